// Zap time by remote keys in TV device mode: the real program under Xvfb, its full-screen
// player on a live channel, Down then OK (OK takes the next channel at once; Down alone
// waits for more presses first), from Down's key-down to the first decoded video frame of
// the new channel in the stand-in native player. Against a warm mpv process (one process
// kept running, `loadfile` over its IPC socket, the stand-in's engine options) on the same
// loopback channels, paced, burst and unpaced (bench/zap_common.h). The contenders zap in
// turns, each paused while the other one zaps; the median per kind and their ratio.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/tv_zap_bench   (ZAPS=n, default 20;
//   ZAP_LOG=<path> writes both engines' logs to <path>.ours and <path>.mpv;
//   needs ffmpeg and mpv: bench/zap/setup.sh)
#include <QStandardPaths>

#include "bench/tv_bench.h"
#include "bench/zap_common.h"
#include "plugins/tv_device/media3_stand_in.h"

namespace oskelu::app {
namespace {

// Video is drawn only on a real display: the X server of xvfb-run, not the offscreen one.
const bool kOnDisplay = [] {
  if (!qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  return true;
}();

constexpr int kChannels = 6;

class TvZapBench : public TvBench {
 protected:
  QObject* tvPlayer() {
    QQuickItem* p = item("tvFullPlayer");
    return p ? p->property("state").value<QObject*>() : nullptr;
  }
  QVariant playerValue(const char* name) {
    QObject* p = tvPlayer();
    return p ? p->property(name) : QVariant();
  }
  bool settled(const QString& title) {
    return playerValue("title").toString() == title && !playerValue("pending").toBool() &&
           playerValue("playing").toBool() && playerValue("keysReady").toBool();
  }
};

TEST_F(TvZapBench, RemoteZapAgainstWarmMpv) {
  (void)kOnDisplay;
  const int zaps = std::max(1, qEnvironmentVariableIntValue("ZAPS") ? qEnvironmentVariableIntValue("ZAPS") : 20);
  const QString mpvProgram = QStandardPaths::findExecutable(QStringLiteral("mpv"));
  ASSERT_FALSE(mpvProgram.isEmpty()) << "the mpv program is missing (bench/zap/setup.sh)";
  bench::ZapChannels channels;
  ASSERT_TRUE(channels.ok());

  // One group of channels, each its own address of the same endless stream.
  QByteArray m3u = "#EXTM3U\n";
  for (int c = 1; c <= kChannels; ++c)
    m3u += "#EXTINF:-1 group-title=\"Zap\",Channel " + QByteArray::number(c) + "\n" + channels.nextUrl().toUtf8() + "\n";
  server.route("/zap.m3u", testing_support::ServerResponse::text(m3u, "audio/x-mpegurl"));
  prepareLibrary(server.url("/zap.m3u").toString());
  startTvApp();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return homeValue("groupLabels").toStringList().contains("Zap"); }, 20000));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  for (int i = 0; i < 6 && selectedGroup() != "Zap"; ++i) key(Qt::Key_Down);
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvFullPlayer"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled("Channel 1"); }, 60000)) << "the first channel did not play";
  plugins::tv_device::Media3StandIn* standIn = plugins::tv_device::Media3StandIn::current();
  ASSERT_NE(standIn, nullptr);
  player::MpvController& engine = standIn->controller();
  const QString zapLog = qEnvironmentVariable("ZAP_LOG");
  if (!zapLog.isEmpty()) engine.setPropertyText("log-file", zapLog + ".ours");

  // The stand-in's engine options on mpv's command line.
  const plugins::tv_device::BufferProfile& profile = plugins::tv_device::kBufferProfiles[0];
  bench::WarmMpv mpv;
  // The stand-in leaves the audio output to the engine's own choice.
  QStringList engineArgs{"--ao=", "--keep-open=yes", "--audio-fallback-to-null=yes",
                         QStringLiteral("--cache-secs=%1").arg(QLatin1String(profile.cacheSecs)),
                         QStringLiteral("--demuxer-readahead-secs=%1").arg(QLatin1String(profile.readaheadSecs))};
  for (const auto& [name, value] : plugins::tv_device::kPictureOptions)
    engineArgs << QStringLiteral("--%1=%2").arg(QLatin1String(name), QLatin1String(value));
  if (!zapLog.isEmpty()) engineArgs << "--log-file=" + zapLog + ".mpv";
  ASSERT_TRUE(mpv.start(mpvProgram, documents() + "/mpv.sock", engineArgs));

  int playing = 1;  // the channel number on screen
  // Down, then OK; the milliseconds from Down's key-down to the new channel's first frame.
  // The milliseconds to the new item's start (the keys handled, the old item torn down).
  auto ours = [&](double* ms, double* startMs) {
    int frames = 0;
    QElapsedTimer t;
    auto seen = QObject::connect(&engine, &player::MpvController::videoStarted, [&] { ++frames; });
    auto started = QObject::connect(&engine, &player::MpvController::loadStarted,
                                    [&] { *startMs = t.nsecsElapsed() / 1e6; });
    engine.play();  // the other contender's turn paused it
    t.start();
    const qint64 zappedAt = bench::steadyNs();  // ours is timed as in zap_bench
    QTest::keyClick(window(), Qt::Key_Down);
    QTest::keyClick(window(), Qt::Key_Select);
    const bool shown = bench::runUntil([&] { return frames > 0; });
    *ms = (engine.videoStartedAtNs() - zappedAt) / 1e6;
    QObject::disconnect(seen);
    QObject::disconnect(started);
    playing = playing % kChannels + 1;
    // The screen takes the next keys once it shows the new channel playing.
    return shown && QTest::qWaitFor([&] { return settled("Channel " + QString::number(playing)); }, 20000);
  };
  auto theirs = [&](double* ms, double* startMs) { return mpv.zap(channels.nextUrl(), startMs, ms); };

  std::printf("TV zap time, Down+OK key-down to the first decoded video frame, %d zaps per kind "
              "(640x360, keyframe every 1 s)\n\n",
              zaps);
  struct Row {
    const char* kind;
    double ours, theirs, paired, oursStart, theirsStart;
  };
  std::vector<Row> rows;
  for (const bench::StreamKind& k : channels.kinds()) {
    channels.setKind(k);
    channels.setJoin(0);
    double warm = 0, warmStart = 0;
    // Warm-up: both play a channel of this kind; not counted.
    mpv.pause();
    ASSERT_TRUE(ours(&warm, &warmStart)) << k.name;
    engine.pause();
    ASSERT_TRUE(theirs(&warm, &warmStart)) << k.name;
    std::vector<double> o, m, ratios, os, ms;
    for (int i = 0; i < zaps; ++i) {
      channels.setJoin(i + 1);
      double a = 0, b = 0, as = 0, bs = 0;
      // Alternated: who goes first changes every zap.
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn == 0) == (i % 2 == 0)) {
          mpv.pause();
          QCoreApplication::processEvents();
          ASSERT_TRUE(ours(&a, &as)) << "no picture (" << k.name << ")";
        } else {
          engine.pause();
          QCoreApplication::processEvents();
          ASSERT_TRUE(theirs(&b, &bs)) << "mpv showed no picture (" << k.name << ")";
        }
      }
      o.push_back(a);
      m.push_back(b);
      ratios.push_back(a / b);
      os.push_back(as);
      ms.push_back(bs);
      std::printf("  %-7s zap %2d: ours %7.1f ms (start %5.1f)   mpv %7.1f ms (start %5.1f)\n", k.name, i + 1, a, as,
                  b, bs);
    }
    rows.push_back({k.name, bench::median(o), bench::median(m), bench::median(ratios), bench::median(os),
                    bench::median(ms)});
  }
  // The start is when the new item begins loading: for ours after the keys went through
  // the screen and the native player's channel, and the old item was torn down.
  std::printf("\nmedians        key-down to the first picture        ratio    ratio of     to the new item's start\n");
  std::printf("                  ours (keys)   mpv (loadfile)    ours / mpv   each pair        ours        mpv\n");
  for (const Row& r : rows)
    std::printf("  %-8s %8.1f ms      %8.1f ms         %5.2f       %5.2f     %8.1f ms %8.1f ms\n", r.kind, r.ours,
                r.theirs, r.ours / r.theirs, r.paired, r.oursStart, r.theirsStart);
  std::printf("  (target: a ratio of at most 1.10 for each kind)\n");
  bench::printLoad();
}

}  // namespace
}  // namespace oskelu::app
