#include "core/services/epg_service.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>

#include "core/models/json_read.h"
#include "core/state/clock.h"

namespace oskelu::core {

quint32 fnv1a32(const QString& text) {
  quint32 h = 0x811C9DC5u;
  for (const QChar c : text) {
    h ^= c.unicode();
    h *= 16777619u;
  }
  return h;
}

QString appSupportFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool replaceFile(const QString& path, const QByteArray& bytes) {
  const QString tmp = path + QStringLiteral(".tmp");
  QDir().mkpath(QFileInfo(path).absolutePath());
  {
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (f.write(bytes) != bytes.size() || !f.flush()) {
      f.close();
      QFile::remove(tmp);
      return false;
    }
  }
  // QFile::rename refuses to replace an existing file.
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(tmp.toStdU16String()),
                          std::filesystem::path(path.toStdU16String()), ec);
  if (ec) {
    QFile::remove(tmp);
    return false;
  }
  return true;
}

EpgService::EpgService(EpgServiceOptions options)
    : options_(std::move(options)), http_(std::make_shared<HttpClient>(options_.http)) {
  if (!options_.clock) options_.clock = state::systemClock();
}

EpgService::~EpgService() = default;

QString EpgService::_cacheFile(const QString& url) const {
  const QString folder = options_.cacheFolder.isEmpty() ? appSupportFolder() : options_.cacheFolder;
  return QDir(folder).filePath(QStringLiteral("epg_cache_") + QString::number(fnv1a32(url), 16) +
                               QStringLiteral(".json"));
}

QStringList guideUrls(const QString& value) {
  QStringList parts;
  for (const QString& part : value.split(QLatin1Char(','))) {
    const QString trimmed = part.trimmed();
    if (trimmed.isEmpty()) continue;
    if (!trimmed.contains(QLatin1String("://"))) return {value};
    parts << trimmed;
  }
  if (parts.size() < 2) return {value};
  return parts;
}

void mergeGuidePrograms(std::vector<EpgProgram>& kept, std::vector<EpgProgram> later) {
  const auto byStart = [](const EpgProgram& a, const EpgProgram& b) { return a.start < b.start; };
  std::vector<EpgProgram> added;
  for (EpgProgram& p : later) {
    // The kept programme that starts last before p ends is the one p could overlap.
    auto it = std::lower_bound(kept.begin(), kept.end(), p.end,
                               [](const EpgProgram& q, const QDateTime& end) { return q.start < end; });
    if (it != kept.begin() && std::prev(it)->end > p.start) continue;
    if (it != kept.end() && it->start == p.start) continue;  // the same slot
    added.push_back(std::move(p));
  }
  if (added.empty()) return;
  const auto middle = kept.insert(kept.end(), std::make_move_iterator(added.begin()),
                                  std::make_move_iterator(added.end()));
  std::stable_sort(middle, kept.end(), byStart);
  std::inplace_merge(kept.begin(), middle, kept.end(), byStart);
}

namespace {

// One guide: downloaded and read, with only the wanted channels when there are any.
QCoro::Task<EpgData> loadOneGuide(std::shared_ptr<HttpClient> http, QString url,
                                  std::shared_ptr<const QSet<QString>> channels) {
  HttpRequest request;
  request.url = HttpClient::parseUrl(url);
  request.maxBodyBytes = kMaxGuideBytes;
  HttpResponse response = co_await http->send(std::move(request));
  // Named futures and tasks only: GCC 12 mishandles temporaries inside co_await.
  auto parse = QtConcurrent::run(
      [channels](QByteArray bytes) {
        return parseXmltvBytes(bytes, kMaxGuideBytes, channels.get());
      },
      std::move(response.body));
  EpgData data = co_await parse;
  co_return data;
}

// The guides of a list, a few at a time; merged in list order, failures skipped.
QCoro::Task<EpgData> loadGuideList(std::shared_ptr<HttpClient> http, QStringList urls,
                                   std::optional<QSet<QString>> channels) {
  struct Shared {
    QStringList urls;
    std::shared_ptr<const QSet<QString>> channels;  // none: every channel
    std::vector<std::optional<EpgData>> results;
    std::exception_ptr firstError;
    qsizetype next = 0;
  };
  auto shared = std::make_shared<Shared>();
  shared->urls = std::move(urls);
  if (channels) shared->channels = std::make_shared<const QSet<QString>>(std::move(*channels));
  shared->results.resize(size_t(shared->urls.size()));
  auto lane = [](std::shared_ptr<HttpClient> http, std::shared_ptr<Shared> shared) -> QCoro::Task<void> {
    while (shared->next < shared->urls.size()) {
      const qsizetype i = shared->next++;
      try {
        auto one = loadOneGuide(http, shared->urls[i], shared->channels);
        shared->results[size_t(i)] = co_await one;
      } catch (const std::exception&) {
        if (!shared->firstError) shared->firstError = std::current_exception();
      }
    }
  };
  std::vector<QCoro::Task<void>> lanes;
  for (int k = 0; k < EpgService::kGuidesAtOnce && k < shared->urls.size(); ++k) lanes.push_back(lane(http, shared));
  for (auto& running : lanes) co_await running;

  EpgData merged;
  int failed = 0;
  for (auto& result : shared->results) {
    if (!result) {
      ++failed;
      continue;
    }
    for (auto& [key, programs] : *result) {
      auto [it, fresh] = merged.try_emplace(key, std::move(programs));
      if (!fresh) mergeGuidePrograms(it->second, std::move(programs));
    }
    result.reset();
  }
  if (failed == shared->urls.size()) std::rethrow_exception(shared->firstError);
  if (failed > 0) qWarning("%d of %lld guides could not be loaded", failed, static_cast<long long>(shared->urls.size()));
  co_return merged;
}

}  // namespace

QCoro::Task<EpgData> EpgService::loadEpg(QString url, std::optional<QSet<QString>> channels) {
  // Nothing of `this` is touched after the first suspension.
  const std::shared_ptr<HttpClient> http = http_;
  const QString cacheFile = _cacheFile(url);
  const QStringList urls = guideUrls(url);
  auto load = urls.size() > 1
                  ? loadGuideList(http, urls, std::move(channels))
                  : loadOneGuide(http, url, nullptr);
  EpgData data = co_await load;
  if (!data.empty()) startCacheWrite(cacheFile, data);
  co_return data;
}

QCoro::Task<std::optional<EpgData>> EpgService::loadCached(QString url) {
  const QString path = _cacheFile(url);
  const QFileInfo info(path);
  if (!info.exists()) co_return std::nullopt;
  const qint64 age = options_.clock->nowMs() - info.lastModified().toMSecsSinceEpoch();
  if (age > kCacheValidityMs) co_return std::nullopt;
  auto data = co_await QtConcurrent::run(&EpgService::_readCacheFile, path);
  if (!data || data->empty()) co_return std::nullopt;
  co_return data;
}

QFuture<bool> EpgService::_saveCache(const QString& url, EpgData data) const {
  return startCacheWrite(_cacheFile(url), std::move(data));
}

QFuture<bool> EpgService::startCacheWrite(const QString& path, EpgData data) {
  return QtConcurrent::run(&EpgService::_writeCacheFile, path, std::move(data));
}

bool EpgService::_writeCacheFile(QString path, EpgData data) {
  try {
    // A local date-time costs a time-zone lookup to convert, and one
    // programme's start is usually the previous one's end.
    QDateTime lastTime;
    qint64 lastMs = 0;
    auto msOf = [&](const QDateTime& t) {
      if (lastTime.isValid() && t == lastTime) return lastMs;
      lastTime = t;
      lastMs = t.toMSecsSinceEpoch();
      return lastMs;
    };
    std::string out;
    out.reserve(1 << 20);
    out += '{';
    bool firstChannel = true;
    for (const auto& [key, programs] : data) {
      if (!firstChannel) out += ',';
      firstChannel = false;
      out += Json(json_fields::fromQString(key)).dump();
      out += ":[";
      bool first = true;
      for (const EpgProgram& p : programs) {
        if (!first) out += ',';
        first = false;
        // The JSON form of EpgProgram, with the times converted through msOf.
        Json j = Json::object();
        j["c"] = json_fields::fromQString(p.channel);
        j["t"] = json_fields::fromQString(p.title);
        if (p.description) j["d"] = json_fields::fromQString(*p.description);
        j["s"] = msOf(p.start);
        j["e"] = msOf(p.end);
        out += j.dump();
      }
      out += ']';
    }
    out += '}';
    return replaceFile(path, QByteArray::fromRawData(out.data(), qsizetype(out.size())));
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<EpgData> EpgService::_readCacheFile(QString path) {
  try {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    f.close();
    const Json doc = readJson(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!doc.is_object()) return std::nullopt;
    // Each local date-time costs a time-zone lookup, and programmes share
    // their times, so times seen before are reused.
    std::unordered_map<qint64, QDateTime> times;
    auto timeAt = [&times](const Json& p, const char* field) {
      const qint64 ms = json_fields::integer(p, field);
      auto it = times.find(ms);
      if (it == times.end()) it = times.emplace(ms, QDateTime::fromMSecsSinceEpoch(ms)).first;
      return it->second;
    };
    EpgData data;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      if (!it.value().is_array()) return std::nullopt;
      std::vector<EpgProgram> programs;
      programs.reserve(it.value().size());
      for (const Json& p : it.value()) {
        // The rules of EpgProgram::fromJson, with the times looked up above.
        EpgProgram& program = programs.emplace_back();
        program.channel = json_fields::text(p, "c");
        program.title = json_fields::text(p, "t");
        if (p.contains("d")) program.description = json_fields::text(p, "d");
        program.start = timeAt(p, "s");
        program.end = timeAt(p, "e");
      }
      data[json_fields::toQString(it.key())] = std::move(programs);
    }
    return data;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace oskelu::core
