// Zap time: from play to the first decoded video frame, on a loopback MPEG-TS with a
// keyframe every second, for our player control and for the mpv command line with its
// default options, side by side on the same stream and the same join points.
//
//   build/bin/zap_bench [zaps]     (needs ffmpeg and mpv; bench/zap/setup.sh installs them)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/providers/global_player.h"
#include "core/state/clock.h"
#include "core/state/container.h"
#include "core/state/preferences.h"
#include "player/mpv_controller.h"
#include "testing/http_server.h"
#include "testing/stream_fixture.h"
#include "testing/temp_dir.h"

namespace {

using namespace oskelu;
using testing_support::HttpServer;
using testing_support::ServerResponse;

constexpr int kPacket = 188;  // MPEG-TS packet size: joins land on packet boundaries

bool runUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int zaps = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
  const QString mpvProgram = QStandardPaths::findExecutable(QStringLiteral("mpv"));
  if (mpvProgram.isEmpty()) {
    std::fprintf(stderr, "zap_bench: the mpv program is missing (bench/zap/setup.sh)\n");
    return 2;
  }

  // A live channel: joining at a point that moves through the stream, so most joins
  // land between keyframes and wait for the next one.
  const QByteArray stream = testing_support::testStreamBytes({.seconds = 20, .width = 640, .height = 360, .fps = 25});
  HttpServer server;
  if (!server.listen()) return 2;
  int join = 0;
  server.setFallback([&](const testing_support::ServerRequest&) {
    const qsizetype step = (stream.size() / 20) * 37 / 100 / kPacket * kPacket;  // ~0.37 s
    const qsizetype at = (join * step) % (stream.size() / kPacket * kPacket);
    ServerResponse r;
    r.headers = {{"Content-Type", "video/mp2t"}};
    r.body = stream.mid(at) + stream.left(at);
    r.endless = true;
    return r;
  });

  testing_support::TempDir dir;
  auto prefs = state::Preferences::openIn(dir.path());
  core::PlayerEnvironment env;
  player::MpvController* engine = nullptr;
  env.makePlayer = [&] {
    auto p = std::make_unique<player::MpvController>(player::MpvController::Options{"null", "null"});
    engine = p.get();
    return p;
  };
  state::Container container({state::overrideWithValue(state::preferencesProvider, prefs),
                              state::overrideWithValue(core::playerEnvironmentProvider, env)});
  auto& control = container.notifier(core::globalPlayerProvider);

  std::vector<double> ours, theirs, theirLoads;
  for (int i = -1; i < zaps; ++i) {  // zap -1 warms both up and is not counted
    join = std::max(i, 0);
    const QString url = server.url("/live/" + QByteArray::number(i + 1) + ".ts").toString();

    int frames = 0;
    auto conn = QObject::connect(engine, &player::MpvController::videoStarted, [&] { ++frames; });
    QElapsedTimer t;
    t.start();
    control.play(core::Channel(QString::number(i), QStringLiteral("bench"), url, QStringLiteral("p")));
    if (!runUntil([&] { return frames > 0; }, 20000)) {
      std::fprintf(stderr, "zap_bench: our player showed no picture\n");
      return 1;
    }
    const double oursMs = t.nsecsElapsed() / 1e6;
    QObject::disconnect(conn);
    control.stop();

    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::MergedChannels);
    bool shown = false;
    QByteArray log;
    QObject::connect(&mpv, &QProcess::readyRead, [&] {
      log += mpv.readAll();
      // mpv announces its video output once the first frame has been decoded.
      if (log.contains("VO: [")) shown = true;
    });
    QElapsedTimer m;
    m.start();
    // Default options; the log level and times only add lines to read.
    mpv.start(mpvProgram, {"--no-config", "--vo=null", "--ao=null", "--msg-time", "--msg-level=all=v", url});
    if (!runUntil([&] { return shown; }, 20000)) {
      std::fprintf(stderr, "zap_bench: mpv showed no picture\n");
      return 1;
    }
    const double mpvMs = m.nsecsElapsed() / 1e6;
    // mpv's own clock, from the start of loading the address to its video output:
    // the same span without the program's start.
    double loadAt = -1, voAt = -1;
    for (const QByteArray& line : log.split('\n')) {
      const qsizetype close = line.indexOf(']');
      if (!line.startsWith('[') || close < 0) continue;
      const double at = line.mid(1, close - 1).trimmed().toDouble() * 1000;
      if (loadAt < 0 && line.contains("Running hook: ytdl_hook/on_load")) loadAt = at;
      if (voAt < 0 && line.contains("VO: [")) voAt = at;
    }
    const double mpvLoadMs = loadAt >= 0 && voAt >= 0 ? voAt - loadAt : 0;
    mpv.kill();
    mpv.waitForFinished(5000);
    if (i < 0) continue;
    ours.push_back(oursMs);
    theirs.push_back(mpvMs);
    theirLoads.push_back(mpvLoadMs);
    std::printf("zap %2d: ours %7.1f ms   mpv %7.1f ms (from its load start %7.1f ms)\n", i + 1, oursMs, mpvMs,
                mpvLoadMs);
  }
  const double a = median(ours), b = median(theirs), c = median(theirLoads);
  std::printf("\nzap time, play to first decoded video frame, medians of %d zaps\n", zaps);
  std::printf("  ours                                 %8.1f ms\n", a);
  std::printf("  mpv command line, program start      %8.1f ms\n", b);
  std::printf("  mpv command line, its load start     %8.1f ms\n", c);
  std::printf("  ratio ours / mpv (program start)     %8.2f   (target: at most 1.10)\n", a / b);
  std::printf("  ratio ours / mpv (its load start)    %8.2f\n", a / c);
  control.dispose();
  return 0;
}
