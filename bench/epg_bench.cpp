// Guide parsing: a generated XMLTV guide of 2,000 channels x 150 programmes.
// Prints, from one run: a bare libexpat pass over the same bytes that only
// counts elements, our full parse into guide data, the ratio of the two, the
// peak memory of a process that reads the file and parses it (measured in a
// child process so the generator's own memory does not count), and the cache
// write and read times for the same guide; then the peak memory of hostile
// shapes, each as a multiple of the real guide's document: 600,000 one-programme
// channels, a gzip bomb of padding, millions of programmes of one channel, one and
// four endless guide addresses read together, and an unbounded cache of old.
//
//   epg_bench [rounds]            (Release build)
//   epg_bench --memory ours|bare|cache <guide file>   (one pass, memory figures)
//   epg_bench --memory endless <addresses>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <expat.h>
#include <zlib.h>

#include "core/services/epg_parser.h"
#include "core/services/epg_service.h"
#include "testing/http_server.h"
#include "testing/run_task.h"

using namespace oskelu::core;

namespace {

constexpr int kChannels = 2000;
constexpr int kProgrammes = 150;

QByteArray generateGuide() {
  static const char* const words[] = {"news",   "weather", "live",    "report", "caf\xc3\xa9",
                                      "debate", "sport",   "m\xc3\xbcnchen", "drama", "series",
                                      "season", "final",   "studio",  "guests", "music",
                                      "&amp;",  "history", "nature",  "science", "cinema"};
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  static const int durations[] = {15, 30, 45, 60, 90, 120};
  QByteArray out;
  out.reserve(90 << 20);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
         "<tv generator-info-name=\"bench\">\n";
  char buf[64];
  for (int c = 0; c < kChannels; ++c) {
    std::snprintf(buf, sizeof buf, "ch%04d.example.tv", c);
    out += "  <channel id=\"";
    out += buf;
    out += "\"><display-name>Channel ";
    out += QByteArray::number(c);
    out += "</display-name></channel>\n";
  }
  for (int c = 0; c < kChannels; ++c) {
    char channel[32];
    std::snprintf(channel, sizeof channel, "ch%04d.example.tv", c);
    // 2024-03-07 00:00 UTC, in minutes since the epoch.
    qint64 minute = 1709769600LL / 60;
    for (int p = 0; p < kProgrammes; ++p) {
      const qint64 end = minute + durations[next() % 6];
      auto stamp = [](qint64 m) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(m * 60, Qt::UTC);
        return t.toString("yyyyMMddhhmmss").toLatin1() + " +0000";
      };
      out += "  <programme start=\"" + stamp(minute) + "\" stop=\"" + stamp(end) + "\" channel=\"" +
             channel + "\">\n    <title lang=\"en\">";
      for (int w = 0; w < 4; ++w) {
        if (w) out += ' ';
        out += words[next() % 20];
      }
      out += "</title>\n    <desc lang=\"en\">";
      for (int w = 0; w < 14; ++w) {
        if (w) out += ' ';
        out += words[next() % 20];
      }
      out += ".</desc>\n  </programme>\n";
      minute = end;
    }
  }
  out += "</tv>\n";
  return out;
}

// The floor: libexpat over the same bytes, counting elements and nothing else.
long barePass(const QByteArray& bytes) {
  long count = 0;
  XML_Parser p = XML_ParserCreate("UTF-8");
  XML_SetUserData(p, &count);
  XML_SetElementHandler(
      p, [](void* n, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(n); }, nullptr);
  constexpr qsizetype kChunk = 1 << 20;
  for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
    const qsizetype n = std::min(kChunk, bytes.size() - at);
    if (XML_Parse(p, bytes.constData() + at, int(n), at + n >= bytes.size()) != XML_STATUS_OK) break;
  }
  XML_ParserFree(p);
  return count;
}

size_t programmeCount(const EpgData& data) {
  size_t n = 0;
  for (const auto& [k, v] : data) n += v.size();
  return n;
}

long statusKb(const char* field) {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong();
  }
  return -1;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// CPU time of this thread in milliseconds: steadier than wall time on a busy machine.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Child: read the file, run one pass, report memory in kB.
int memoryChild(const QString& mode, const QString& path) {
  const long base = statusKb("VmRSS:");
  QByteArray bytes = mode == "cache" ? QByteArray() : readFile(path);
  const long loaded = statusKb("VmRSS:");
  size_t n = 0;
  const double cpu = threadCpuMs();
  if (mode == "endless") {
    // Guides that never end, named together in one playlist header, read as the program does.
    testing_support::HttpServer server;
    if (!server.listen()) return 1;
    auto endless = testing_support::ServerResponse::text(QByteArray(64 * 1024, ' '), "text/xml");
    endless.endless = true;
    server.route("/endless.xml", endless);
    QStringList urls;
    for (int i = 0; i < path.toInt(); ++i)
      urls << QString::fromLatin1(server.baseUrl()) + "/endless.xml?n=" + QString::number(i);
    EpgService service;
    try {
      testing_support::runTask(service.loadEpg(urls.join(','), QSet<QString>{"c"}), std::chrono::minutes(10));
    } catch (const std::exception&) {
      n = 0;  // every one of them fails at the shared bound
    }
  } else if (mode == "cache") {
    const auto data = EpgService::_readCacheFile(path);
    n = data ? programmeCount(*data) : 0;
  } else if (mode == "ours") {
    const EpgData data = parseXmltvBytes(bytes);
    n = programmeCount(data);
  } else {
    n = size_t(barePass(bytes));
  }
  std::printf("%ld %ld %ld %zu %.0f\n", base, loaded, statusKb("VmHWM:"), n, threadCpuMs() - cpu);
  return 0;
}

// Hostile but well-formed: every programme on a channel of its own.
QByteArray oneProgrammeChannels(int count) {
  QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
  out.reserve(qsizetype(count) * 130);
  for (int i = 0; i < count; ++i) {
    out += "<programme start=\"20240307200000 +0000\" stop=\"20240307210000 +0000\" channel=\"ch" +
           QByteArray::number(i) + ".example.tv\"><title>t</title></programme>\n";
  }
  out += "</tv>\n";
  return out;
}

// Gzip made piece by piece, so that a bench never holds a large document whole.
class GzipPieces {
 public:
  GzipPieces() { deflateInit2(&zs_, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY); }
  ~GzipPieces() { deflateEnd(&zs_); }
  void push(const QByteArray& in, int flush = Z_NO_FLUSH) {
    char buf[1 << 16];
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs_.avail_in = uInt(in.size());
    do {
      zs_.next_out = reinterpret_cast<Bytef*>(buf);
      zs_.avail_out = sizeof buf;
      deflate(&zs_, flush);
      out_.append(buf, qsizetype(sizeof buf - zs_.avail_out));
    } while (zs_.avail_out == 0);
  }
  QByteArray finish(const QByteArray& last) {
    push(last, Z_FINISH);
    return out_;
  }

 private:
  z_stream zs_{};
  QByteArray out_;
};

// A small gzip file that inflates to `inflated` bytes of padding inside a
// well-formed guide.
QByteArray paddingBomb(qint64 inflated) {
  GzipPieces gz;
  const QByteArray chunk(1 << 20, ' ');
  gz.push("<tv><programme start=\"20240307200000 +0000\" stop=\"20240307210000 +0000\" channel=\"a\">"
          "<title>t</title></programme>");
  for (qint64 done = 0; done < inflated; done += chunk.size()) gz.push(chunk);
  return gz.finish("</tv>");
}

// A small gzip of `count` programmes of one channel: every one the same (all on one
// day), or one a minute for years.
QByteArray oneChannelMillions(qint64 count, bool everyMinute) {
  GzipPieces gz;
  gz.push("<tv>");
  QByteArray piece;
  const qint64 base = 1704067200;  // 2024-01-01 00:00 UTC
  for (qint64 i = 0; i < count; ++i) {
    const QByteArray t =
        QDateTime::fromSecsSinceEpoch(base + (everyMinute ? 60 * i : 0), Qt::UTC).toString("yyyyMMddhhmmss").toLatin1();
    piece += "<programme channel=\"c\" start=\"" + t + " +0000\" stop=\"" + t + " +0000\"><title>t</title></programme>\n";
    if (piece.size() > (1 << 20)) {
      gz.push(piece);
      piece.clear();
    }
  }
  return gz.finish(piece + "</tv>");
}

// Runs the memory child on a file: {base, loaded, peak, programmes, cpu ms}, empty on failure.
QList<QByteArray> memoryRun(const QString& self, const char* mode, const QString& path) {
  QProcess child;
  child.start(self, {"--memory", mode, path});
  child.waitForFinished(-1);
  const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
  return f.size() == 5 ? f : QList<QByteArray>();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 4 && args[1] == "--memory") return memoryChild(args[2], args[3]);
  const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;

  QTemporaryDir dir;
  const QString guidePath = dir.filePath("guide.xml");
  {
    const QByteArray guide = generateGuide();
    QFile f(guidePath);
    if (!f.open(QIODevice::WriteOnly) || f.write(guide) != guide.size()) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(guidePath));
      return 1;
    }
  }
  // Keep a copy for profiling the parse alone: epg_bench --memory ours <file>
  if (qEnvironmentVariableIsSet("EPG_BENCH_KEEP")) QFile::copy(guidePath, qEnvironmentVariable("EPG_BENCH_KEEP"));
  const QByteArray bytes = readFile(guidePath);
  const double mb = double(bytes.size()) / (1 << 20);
  std::printf("guide: %d channels x %d programmes, %lld bytes (%.1f MiB)\n", kChannels, kProgrammes,
              static_cast<long long>(bytes.size()), mb);

  std::vector<double> bare, ours, bareCpu, oursCpu;
  long elements = 0;
  size_t programmes = 0;
  EpgData data;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    double cpu = threadCpuMs();
    elements = barePass(bytes);
    bareCpu.push_back(threadCpuMs() - cpu);
    bare.push_back(t.nsecsElapsed() / 1e6);
    data = EpgData();
    t.restart();
    cpu = threadCpuMs();
    data = parseXmltvBytes(bytes);
    oursCpu.push_back(threadCpuMs() - cpu);
    ours.push_back(t.nsecsElapsed() / 1e6);
    programmes = programmeCount(data);
  }
  std::printf("bare libexpat pass:   wall median %7.1f ms (min %.1f), CPU median %7.1f ms; %ld elements\n",
              median(bare), *std::min_element(bare.begin(), bare.end()), median(bareCpu), elements);
  std::printf("full parse:           wall median %7.1f ms (min %.1f), CPU median %7.1f ms; %zu programmes, %zu channels\n",
              median(ours), *std::min_element(ours.begin(), ours.end()), median(oursCpu), programmes, data.size());
  std::printf("ratio full / bare:    wall %.2f, CPU %.2f  (target <= 1.2)\n", median(ours) / median(bare),
              median(oursCpu) / median(bareCpu));

  for (const char* mode : {"bare", "ours"}) {
    const QList<QByteArray> f = memoryRun(app.applicationFilePath(), mode, guidePath);
    if (f.isEmpty()) {
      std::printf("memory (%s): child failed\n", mode);
      continue;
    }
    const double base = f[0].toDouble() / 1024, loaded = f[1].toDouble() / 1024, peak = f[2].toDouble() / 1024;
    std::printf("peak memory (%s): %.1f MiB in all (%.2f x file), %.1f MiB above the process before "
                "reading (%.2f x file); file in memory %.1f MiB\n",
                mode, peak, peak / mb, peak - base, (peak - base) / mb, loaded - base);
  }

  // Hostile shapes: growth of the parse over the document it reads.
  {
    constexpr int kOneProgrammeChannels = 600000;
    const QString path = dir.filePath("one-programme-channels.xml");
    qint64 size = 0;
    {
      const QByteArray hostile = oneProgrammeChannels(kOneProgrammeChannels);
      size = hostile.size();
      if (!writeFile(path, hostile)) return 1;
    }
    const QList<QByteArray> f = memoryRun(app.applicationFilePath(), "ours", path);
    if (!f.isEmpty()) {
      const double growth = (f[2].toDouble() - f[1].toDouble()) * 1024;
      std::printf("hostile, %d one-programme channels (%.1f MiB): parse peak %.1f MiB above the loaded file, "
                  "%.2f x the document\n",
                  kOneProgrammeChannels, size / 1048576.0, growth / 1048576.0, growth / double(size));
    }
    QFile::remove(path);
  }
  {
    const qint64 inflated = qint64(1536) << 20;  // past the bound: read up to it, then dropped
    const QString path = dir.filePath("bomb.xml.gz");
    const QByteArray bomb = paddingBomb(inflated);
    if (!writeFile(path, bomb)) return 1;
    const QList<QByteArray> f = memoryRun(app.applicationFilePath(), "ours", path);
    if (!f.isEmpty()) {
      std::printf("hostile, gzip of %.1f MiB inflating to %.0f MiB: parse peak %.1f MiB above the loaded file, "
                  "CPU %.0f ms, %s programmes kept\n",
                  bomb.size() / 1048576.0, inflated / 1048576.0, (f[2].toDouble() - f[1].toDouble()) / 1024,
                  f[4].toDouble(), f[3].constData());
    }
    QFile::remove(path);
  }

  // The largest real guide above, against what hostile guides now cost.
  for (const bool everyMinute : {false, true}) {
    const qint64 count = everyMinute ? 3000000 : 9600000;
    const QString path = dir.filePath("millions.xml.gz");
    const QByteArray gz = oneChannelMillions(count, everyMinute);
    if (!writeFile(path, gz)) return 1;
    const QList<QByteArray> f = memoryRun(app.applicationFilePath(), "ours", path);
    if (!f.isEmpty()) {
      const double growth = (f[2].toDouble() - f[1].toDouble()) / 1024;
      std::printf("hostile, %.1f MiB gzip of %lld programmes of one channel (%s): parse peak %.1f MiB above the "
                  "loaded file, %.2f x the real guide's document; %s programmes kept\n",
                  gz.size() / 1048576.0, static_cast<long long>(count), everyMinute ? "one a minute" : "all alike",
                  growth, growth / mb, f[3].constData());
    }
    QFile::remove(path);
  }
  for (const char* count : {"1", "4"}) {
    const QList<QByteArray> f = memoryRun(app.applicationFilePath(), "endless", QString::fromLatin1(count));
    if (!f.isEmpty()) {
      const double growth = (f[2].toDouble() - f[0].toDouble()) / 1024;
      std::printf("hostile, %s endless guide address(es) in one header: peak %.1f MiB, %.2f x the real guide's "
                  "document\n",
                  count, growth, growth / mb);
    }
  }
  {
    // A cache an older version wrote without bounds: one channel, one programme a minute.
    const QString path = dir.filePath("old_cache.json");
    {
      QFile f(path);
      if (!f.open(QIODevice::WriteOnly)) return 1;
      f.write("{\"c\":[");
      QByteArray piece;
      for (qint64 i = 0; i < 2500000; ++i) {
        if (i) piece += ',';
        piece += "{\"c\":\"c\",\"t\":\"programme title\",\"s\":" + QByteArray::number(1704067200000LL + i * 60000) +
                 ",\"e\":" + QByteArray::number(1704067260000LL + i * 60000) + "}";
        if (piece.size() > (1 << 20)) {
          f.write(piece);
          piece.clear();
        }
      }
      f.write(piece + "]}");
    }
    const qint64 size = QFileInfo(path).size();
    const QList<QByteArray> f = memoryRun(app.applicationFilePath(), "cache", path);
    if (!f.isEmpty()) {
      const double growth = (f[2].toDouble() - f[0].toDouble()) / 1024;
      std::printf("hostile cache of %.0f MiB read back: peak %.1f MiB, %.2f x the real guide's document; %s "
                  "programmes kept\n",
                  size / 1048576.0, growth, growth / mb, f[3].constData());
    }
    QFile::remove(path);
  }

  const QString cachePath = dir.filePath("epg_cache.json");
  std::vector<double> writes, reads;
  size_t readBack = 0;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    if (!EpgService::_writeCacheFile(cachePath, data)) {
      std::printf("cache write failed\n");
      return 1;
    }
    writes.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    const auto back = EpgService::_readCacheFile(cachePath);
    reads.push_back(t.nsecsElapsed() / 1e6);
    readBack = back ? programmeCount(*back) : 0;
  }
  std::printf("cache write:          median %8.1f ms  (%lld bytes)\n", median(writes),
              static_cast<long long>(QFile(cachePath).size()));
  std::printf("cache read:           median %8.1f ms  (%zu programmes back)\n", median(reads), readBack);
  return readBack == programmes ? 0 : 1;
}
