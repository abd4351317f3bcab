// Focus-move latency of the ten-foot home: the real program in TV device mode under Xvfb
// with a loopback playlist of 100,000 channels in 200 groups. A held Down (key-repeat at
// 25 Hz, as a remote sends it) walks the middle panel's groups, each move loading the
// next group's channel column, then the channel column itself. For each key event the time
// from the event to the first frame swapped after it (the frame that shows the new focus)
// is taken; prints median, p95 and worst of each phase and of all 300 frames.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/tv_focus_bench
#include <QElapsedTimer>
#include <QQuickItem>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "app/app_harness.h"

namespace oskelu::app {
namespace {

constexpr int kChannels = 100'000;
constexpr int kGroups = 200;
constexpr int kFramesPerPhase = 150;
constexpr int kRepeatMs = 40;  // 25 Hz

class TvFocusBench : public test::AppHarness {
 protected:
  QObject* home() {
    QQuickItem* h = item("tvHomeScreen");
    return h ? h->property("state").value<QObject*>() : nullptr;
  }

  // Holds Down for `frames` key events at 25 Hz; for each, the milliseconds from the
  // event to the next swapped frame.
  std::vector<double> holdDown(int frames) {
    std::vector<double> out;
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> swappedAt{-1};
    // Straight from the render thread, so the figure holds no wait of the UI thread.
    auto conn = QObject::connect(
        window(), &QQuickWindow::frameSwapped, window(), [&] { swappedAt.store(clock.nsecsElapsed()); },
        Qt::DirectConnection);
    for (int i = 0; i < frames; ++i) {
      const qint64 sent = clock.nsecsElapsed();
      swappedAt.store(-1);
      QTest::simulateEvent(window(), true, Qt::Key_Down, {}, {}, i > 0);
      window()->update();
      if (!QTest::qWaitFor([&] { return swappedAt.load() >= 0; }, 5000)) break;
      out.push_back(double(swappedAt.load() - sent) / 1e6);
      const qint64 next = sent + qint64(kRepeatMs) * 1'000'000;
      while (clock.nsecsElapsed() < next) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      if (i + 1 < frames) QTest::simulateEvent(window(), false, Qt::Key_Down, {}, {}, true);
    }
    QTest::simulateEvent(window(), false, Qt::Key_Down, {}, {}, false);
    QObject::disconnect(conn);
    return out;
  }

  static void report(const char* phase, std::vector<double> t) {
    std::sort(t.begin(), t.end());
    auto at = [&](double q) { return t.empty() ? 0 : t[std::min(t.size() - 1, size_t(q * double(t.size())))]; };
    std::printf("%-8s frames %4zu  median %6.2f ms  p95 %6.2f ms  worst %6.2f ms\n", phase, t.size(), at(0.5),
                at(0.95), t.empty() ? 0 : t.back());
  }
};

TEST_F(TvFocusBench, HeldArrowsThroughGroupsAndChannels) {
  // In this process (not isolated) so that the figures reach the terminal.
  QByteArray m3u = "#EXTM3U\n";
  m3u.reserve(kChannels * 90);
  for (int c = 0; c < kChannels; ++c)
    m3u += "#EXTINF:-1 group-title=\"Group " + QByteArray::number(c % kGroups) + "\",Channel " +
           QByteArray::number(c) + "\nhttp://127.0.0.1:9/c" + QByteArray::number(c) + "\n";
  server.route("/big.m3u", testing_support::ServerResponse::text(m3u, "audio/x-mpegurl"));
  prepareLibrary(server.url("/big.m3u").toString());
  startTvApp();
  window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window(), 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return home() && home()->property("groupLabels").toStringList().size() > kGroups / 2; },
                              300000));
  ASSERT_TRUE(waitFocusIn("tv-sidebar"));
  std::printf("library: %d channels in %d groups, window %dx%d\n", kChannels, kGroups, window()->width(),
              window()->height());

  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups"));
  QTest::qWait(500);
  const auto groups = holdDown(kFramesPerPhase);
  report("groups", groups);

  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid"));
  QTest::qWait(500);
  const auto channels = holdDown(kFramesPerPhase);
  report("channels", channels);

  std::vector<double> all = groups;
  all.insert(all.end(), channels.begin(), channels.end());
  report("all", all);
}

}  // namespace
}  // namespace oskelu::app
