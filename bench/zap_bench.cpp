// Zap time: from the zap to the first decoded video frame of the new channel, for our
// player control (in process) and for a warm mpv process (one process kept running,
// `loadfile` over its IPC socket, the same engine options), on loopback MPEG-TS channels
// with a keyframe every second, sent three ways:
//   paced    at real time, as a live channel plays;
//   burst    one second at once, then real time, as real servers send;
//   unpaced  as fast as the player reads.
// Each zap joins the stream at another point, so most joins land between keyframes.
// The two contenders zap in turns, each from the channel it plays (paused while the other
// one zaps, playing again just before its own zap).
//
//   build/bin/zap_bench [zaps per kind]   (needs ffmpeg and mpv: bench/zap/setup.sh)
#include <QGuiApplication>
#include <QStandardPaths>

#include "bench/zap_common.h"
#include "core/providers/global_player.h"
#include "core/state/container.h"
#include "core/state/preferences.h"
#include "player/mpv_controller.h"
#include "testing/temp_dir.h"

namespace {

using namespace oskelu;
using bench::median;
using bench::runUntil;

// One contender: zap to a channel and wait for its first decoded picture.
struct Contender {
  const char* name;
  std::function<bool(const QString& url)> zap;  // false: no picture
  std::function<void()> pause;
  std::vector<double> ms;       // to the first picture
  std::vector<double> startMs;  // to the new item's start (the old one torn down)
  double lastMs = 0;
  double lastStartMs = 0;
};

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
  bench::ZapChannels channels;
  if (!channels.ok()) return 2;

  // Ours: the player control as the program uses it, its engine's picture made by libmpv.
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
  int channel = 0;
  Contender ours{"ours", {}, [&] { control.pause(); }};
  ours.zap = [&](const QString& url) {
    int frames = 0;
    QElapsedTimer t;
    auto started = QObject::connect(engine, &player::MpvController::loadStarted,
                                    [&] { ours.lastStartMs = t.nsecsElapsed() / 1e6; });
    auto seen = QObject::connect(engine, &player::MpvController::videoStarted, [&] { ++frames; });
    // A zap comes while a channel plays: what the other contender's turn paused plays on.
    control.resume();
    t.start();
    // Ours is timed by when the engine's word of the picture reached this thread, as mpv's
    // is by when its event is read from the socket.
    const qint64 zappedAt = bench::steadyNs();
    control.play(core::Channel(QString::number(++channel), QStringLiteral("bench"), url, "p"));
    const bool shown = runUntil([&] { return frames > 0; });
    ours.lastMs = (engine->videoStartedAtNs() - zappedAt) / 1e6;
    QObject::disconnect(started);
    QObject::disconnect(seen);
    return shown;
  };

  // Theirs: the same engine options on the command line.
  QStringList engineArgs;
  for (const core::EngineOption& o : core::engineOptions(false))
    engineArgs << QStringLiteral("--%1=%2").arg(QString::fromLatin1(o.name), QString::fromLatin1(o.value));
  bench::WarmMpv mpv;
  if (!mpv.start(mpvProgram, dir.path() + "/mpv.sock", engineArgs)) {
    std::fprintf(stderr, "zap_bench: mpv did not start\n");
    return 2;
  }
  Contender theirs{"mpv", {}, [&] { mpv.pause(); }};
  theirs.zap = [&](const QString& url) { return mpv.zap(url, &theirs.lastStartMs, &theirs.lastMs); };

  std::printf("zap time, zap to the first decoded video frame, %d zaps per kind (640x360, keyframe every 1 s)\n\n",
              zaps);
  struct Medians {
    double ours, theirs, oursStart, theirsStart, pairedRatio;
  };
  std::vector<Medians> medians;
  for (const bench::StreamKind& k : channels.kinds()) {
    channels.setKind(k);
    for (Contender* c : {&ours, &theirs}) {
      c->ms.clear();
      c->startMs.clear();
    }
    // Warm-up: both play a channel of this kind; not counted.
    channels.setJoin(0);
    theirs.pause();
    if (!ours.zap(channels.nextUrl())) return 1;
    ours.pause();
    if (!theirs.zap(channels.nextUrl())) return 1;
    for (int i = 0; i < zaps; ++i) {
      channels.setJoin(i + 1);
      // Alternated: who goes first changes every zap.
      Contender* order[2] = {&ours, &theirs};
      if (i % 2) std::swap(order[0], order[1]);
      for (Contender* c : order) {
        Contender* other = c == &ours ? &theirs : &ours;
        other->pause();
        QCoreApplication::processEvents();
        if (!c->zap(channels.nextUrl())) {
          std::fprintf(stderr, "zap_bench: %s showed no picture (%s)\n", c->name, k.name);
          return 1;
        }
        c->ms.push_back(c->lastMs);
        c->startMs.push_back(c->lastStartMs);
      }
      std::printf("  %-7s zap %2d: ours %7.1f ms (start %5.1f)   mpv %7.1f ms (start %5.1f)\n", k.name, i + 1,
                  ours.ms.back(), ours.startMs.back(), theirs.ms.back(), theirs.startMs.back());
    }
    std::vector<double> ratios;
    for (size_t z = 0; z < ours.ms.size(); ++z) ratios.push_back(ours.ms[z] / theirs.ms[z]);
    medians.push_back({median(ours.ms), median(theirs.ms), median(ours.startMs), median(theirs.startMs), median(ratios)});
  }
  // The start is when the new item begins loading, the old one torn down; the rest is the
  // engine opening, probing and decoding up to the first picture.
  // The same join points for both, zap by zap: the ratio of each pair says the same with
  // less of the noise of a shared machine.
  std::printf("\nmedians        to the first picture        ratio    ratio of     to the new item's start\n");
  std::printf("                  ours        mpv    ours / mpv   each pair        ours        mpv\n");
  for (size_t i = 0; i < medians.size(); ++i)
    std::printf("  %-8s %8.1f ms %8.1f ms      %5.2f       %5.2f     %8.1f ms %8.1f ms\n", channels.kinds()[i].name,
                medians[i].ours, medians[i].theirs, medians[i].ours / medians[i].theirs, medians[i].pairedRatio,
                medians[i].oursStart, medians[i].theirsStart);
  std::printf("  (target: a ratio of at most 1.00 for each kind)\n");
  bench::printLoad();
  control.dispose();
  return 0;
}
