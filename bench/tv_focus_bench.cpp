// Focus-move latency of the ten-foot home: the real program in TV device mode under Xvfb
// with a loopback playlist of 100,000 channels in 200 groups. A held Down (key-repeat at
// 25 Hz, as a remote sends it) walks the middle panel's groups, each move loading the
// next group's channel column, then the channel column itself. For each key event the time
// from the event to the first frame swapped after it (the frame that shows the new focus)
// is taken; prints median, p95 and worst of each phase and of all 300 frames, and where
// a frame's time goes in each phase.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/tv_focus_bench
#include <QElapsedTimer>
#include <QQuickItem>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "bench/tv_bench.h"

namespace oskelu::app {
namespace {

constexpr int kChannels = 100'000;
constexpr int kGroups = 200;
constexpr int kFramesPerPhase = 150;

using TvFocusBench = TvBench;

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
  Steps groupSteps, channelSteps;
  const auto groups = hold(Qt::Key_Down, kFramesPerPhase, &groupSteps);
  report("groups", groups);

  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid"));
  QTest::qWait(500);
  const auto channels = hold(Qt::Key_Down, kFramesPerPhase, &channelSteps);
  report("channels", channels);

  std::vector<double> all = groups;
  all.insert(all.end(), channels.begin(), channels.end());
  report("all", all);
  reportSteps("groups", groupSteps);
  reportSteps("channels", channelSteps);
}

}  // namespace
}  // namespace oskelu::app
