// JSON reading: the bounded linear reader against the library's own ordered
// parser (whose object insertion searches every key before it), on
//   - one object of 100,000 keys (a series reply with that many seasons),
//   - a guide cache of 50,000 channels with 3 programmes each, written and read
//     back by the guide service.
// Prints the best of [rounds] runs of each.
//
//   json_read_bench [rounds]      (Release build)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

#include "core/models/json_read.h"
#include "core/services/epg_service.h"

using namespace oskelu::core;

namespace {

double bestMs(int rounds, const std::function<void()>& run) {
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer t;
    t.start();
    run();
    best = std::min(best, t.nsecsElapsed() / 1e6);
  }
  return best;
}

QByteArray manySeasons(int keys) {
  QByteArray doc = R"({"info":{"name":"Show"},"episodes":{)";
  for (int i = 0; i < keys; ++i) {
    if (i) doc += ',';
    doc += '"' + QByteArray::number(i + 1) + R"(":[{"id":")" + QByteArray::number(i) +
           R"(","episode_num":1,"title":"Episode","container_extension":"mkv"}])";
  }
  return doc + "}}";
}

EpgData guide(int channels, int programmes) {
  EpgData data;
  const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'709'769'600'000);
  for (int c = 0; c < channels; ++c) {
    const QString key = QStringLiteral("ch%1.example.tv").arg(c);
    auto& list = data[key];
    for (int p = 0; p < programmes; ++p) {
      EpgProgram program;
      program.channel = key;
      program.setTitle(QStringLiteral("Programme %1").arg(p));
      if (p % 2) program.setDescription(QStringLiteral("About programme %1 on channel %2").arg(p).arg(c));
      program.start = base.addSecs(p * 1800);
      program.end = base.addSecs((p + 1) * 1800);
      list.push_back(std::move(program));
    }
  }
  return data;
}

void row(const char* what, double ours, double library) {
  std::printf("%-44s %10.1f ms   library parser %10.1f ms   (%.0fx)\n", what, ours, library,
              library / std::max(ours, 1e-3));
}

// The floor: the library's parser into unordered objects (sorted maps), which
// keeps no member order and so cannot serve; for scale only.
void floorRow(const char* what, int rounds, std::string_view text, std::size_t& sink) {
  const double ms = bestMs(rounds, [&] { sink += nlohmann::json::parse(text).size(); });
  std::printf("%-44s %10.1f ms\n", what, ms);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::size_t sink = 0;  // keeps the reads from being optimised away

  const QByteArray seasons = manySeasons(100'000);
  const std::string_view text(seasons.constData(), size_t(seasons.size()));
  std::printf("object of 100,000 keys: %.1f MB\n", seasons.size() / 1e6);
  const double oursSeasons = bestMs(rounds, [&] { sink += readJson(text).size(); });
  const double librarySeasons = bestMs(1, [&] { sink += Json::parse(text).size(); });
  row("read 100,000-key object", oursSeasons, librarySeasons);
  floorRow("  (unordered objects, for scale)", rounds, text, sink);

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("epg_cache_bench.json"));
  if (!EpgService::_writeCacheFile(path, guide(50'000, 3))) {
    std::fprintf(stderr, "cannot write the guide cache\n");
    return 1;
  }
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  const QByteArray cache = f.readAll();
  std::printf("guide cache of 50,000 channels: %.1f MB\n", cache.size() / 1e6);
  std::size_t channels = 0;
  const double oursCache = bestMs(rounds, [&] { channels = EpgService::_readCacheFile(path)->size(); });
  const std::string_view cacheText(cache.constData(), size_t(cache.size()));
  const double libraryCache = bestMs(1, [&] { sink += Json::parse(cacheText).size(); });
  row("guide cache read (whole, into guide data)", oursCache, libraryCache);
  const double oursCacheJson = bestMs(rounds, [&] { sink += readJson(cacheText).size(); });
  row("guide cache JSON alone", oursCacheJson, libraryCache);
  floorRow("  (unordered objects, for scale)", rounds, cacheText, sink);
  if (channels != 50'000) {
    std::fprintf(stderr, "read %zu channels\n", channels);
    return 1;
  }
  return sink == 0;
}
