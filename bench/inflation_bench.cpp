// A compressed reply that inflates without end (1.5 GiB of zeros in about 1.5 MB,
// Content-Encoding: gzip) from a loopback host, read as a guide, a playlist and a
// server API reply with the program's own bounds. Prints for each: how far the
// resident memory grew at its peak, the longest time the event loop stood still
// (what the window would show), how long the failure took, and the error.
//
//   inflation_bench [rounds]      (Release build; the figures are the worst round)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/services/epg_service.h"
#include "core/services/http_client.h"
#include "core/services/m3u_parser.h"
#include "testing/http_server.h"
#include "testing/peak_memory.h"
#include "testing/run_task.h"
#include "testing/stall_meter.h"

using namespace std::chrono_literals;
using namespace oskelu::core;

namespace {

struct Figures {
  qint64 peakBytes = 0;
  qint64 stallMs = 0;
  qint64 totalMs = 0;
  QString error;
};

Figures run(const std::function<void()>& request) {
  Figures f;
  testing_support::StallMeter meter;
  QElapsedTimer total;
  total.start();
  f.peakBytes = testing_support::peakGrowth([&] {
    try {
      request();
      f.error = QStringLiteral("none: the request succeeded");
    } catch (const std::exception& e) {
      f.error = QString::fromUtf8(e.what()).section(u':', 0, 0);
    }
  });
  f.totalMs = total.elapsed();
  f.stallMs = meter.longestMs();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  const QByteArray bomb = testing_support::gzipOfZeros(1536);
  std::printf("bomb: %lld bytes, inflating to %lld bytes\n", static_cast<long long>(bomb.size()), 1536LL << 20);

  testing_support::HttpServer server;
  if (!server.listen()) return 1;
  using testing_support::ServerResponse;
  server.route("/guide.xml", ServerResponse::text(bomb, "text/xml").withHeader("Content-Encoding", "gzip"));
  server.route("/list.m3u", ServerResponse::text(bomb, "audio/x-mpegurl").withHeader("Content-Encoding", "gzip"));
  server.route("/player_api.php", ServerResponse::json(bomb).withHeader("Content-Encoding", "gzip"));
  QTemporaryDir cache;

  const struct {
    const char* as;
    std::function<void()> request;
  } cases[] = {
      {"guide",
       [&] {
         EpgServiceOptions o;
         o.cacheFolder = cache.path();
         EpgService epg(o);
         testing_support::runTask(epg.loadEpg(server.baseUrl() + "/guide.xml"), 600s);
       }},
      {"playlist",
       [&] {
         HttpOptions o;
         o.maxBodyBytes = kPlaylistMaxBodyBytes;
         testing_support::runTask(M3uParser::parse(server.baseUrl() + "/list.m3u", "p", o), 600s);
       }},
      {"server API reply",
       [&] {
         HttpClient client;
         testing_support::runTask(client.get(server.url("/player_api.php?username=u&password=p")), 600s);
       }},
  };
  std::printf("%-18s %14s %18s %12s  %s\n", "read as", "peak growth MiB", "longest stall ms", "failed after", "error");
  for (const auto& c : cases) {
    Figures worst;
    for (int r = 0; r < rounds; ++r) {
      const Figures f = run(c.request);
      worst.peakBytes = std::max(worst.peakBytes, f.peakBytes);
      worst.stallMs = std::max(worst.stallMs, f.stallMs);
      worst.totalMs = std::max(worst.totalMs, f.totalMs);
      worst.error = f.error;
    }
    std::printf("%-18s %14.1f %18lld %9lld ms  %s\n", c.as, double(worst.peakBytes) / (1 << 20),
                static_cast<long long>(worst.stallMs), static_cast<long long>(worst.totalMs),
                worst.error.toUtf8().constData());
  }
  return 0;
}
