// Frame times of the programme grid while it scrolls: the real program under Xvfb with a
// loopback playlist of 2,000 channels and a guide of 150 programmes each. By default the
// programmes last 30 minutes from a day back (a usual guide: 16 of them in the grid's eight
// hours); OSKELU_GRID_DENSE=1 squeezes all 150 into the window (3 min 12 s each), the worst
// case. Scrolls down, sideways and both ways a step per frame and prints the time between
// frames, how many grid rows exist (only those in view should) with the programmes they
// draw, and for the slowest frames where their time went (bench/frame_phases.h).
//
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bin/guide_grid_bench
//   OSKELU_GRID_DENSE=1 xvfb-run -a -s "-screen 0 1280x720x24" build/bin/guide_grid_bench
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/app_harness.h"
#include "bench/frame_phases.h"

namespace oskelu::app {
namespace {

constexpr int kChannels = 2000;
constexpr int kProgrammes = 150;
constexpr int kFrames = 300;

class GridBench : public test::AppHarness {
 protected:
  void serveBigGuide() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool dense = qEnvironmentVariableIntValue("OSKELU_GRID_DENSE") == 1;
    // Dense: 150 programmes of 3 min 12 s cover the grid's eight hours from 2.5 h back.
    const int length = dense ? 192 : 1800;
    const QDateTime first = now.addSecs(dense ? -9000 : -86400);
    auto stamp = [](const QDateTime& t) { return t.toString("yyyyMMddHHmmss").toLatin1() + " +0000"; };
    std::vector<QByteArray> stamps;
    for (int p = 0; p <= kProgrammes; ++p) stamps.push_back(stamp(first.addSecs(qint64(p) * length)));
    QByteArray m3u = "#EXTM3U url-tvg=\"" + server.url("/big.xml").toEncoded() + "\"\n";
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    xml.reserve(kChannels * kProgrammes * 130);
    static const char* groups[] = {"News", "Sport", "Film", "Kids"};
    for (int c = 0; c < kChannels; ++c) {
      const QByteArray key = "c" + QByteArray::number(c);
      m3u += "#EXTINF:-1 tvg-id=\"" + key + "\" group-title=\"" + groups[c % 4] + "\",Channel " +
             QByteArray::number(c) + "\nhttp://127.0.0.1:9/" + key + "\n";
      for (int p = 0; p < kProgrammes; ++p)
        xml += "<programme start=\"" + stamps[size_t(p)] + "\" stop=\"" + stamps[size_t(p + 1)] + "\" channel=\"" +
               key + "\"><title>Programme " + QByteArray::number(p) + "</title></programme>\n";
    }
    xml += "</tv>\n";
    server.route("/big.m3u", testing_support::ServerResponse::text(m3u, "audio/x-mpegurl"));
    server.route("/big.xml", testing_support::ServerResponse::text(xml, "application/xml"));
  }

  struct Alive {
    int rows = 0, programmes = 0;
  };
  static void count(QQuickItem* item, Alive& alive) {
    if (item->objectName().startsWith(QLatin1String("gridRow_"))) {
      ++alive.rows;
      alive.programmes += item->property("cellCount").toInt();
    }
    for (QQuickItem* child : item->childItems()) count(child, alive);
  }
  Alive alive() {
    Alive a;
    count(window()->contentItem(), a);
    return a;
  }

  // Runs `step` before each of kFrames frames; returns the times between frames in ms.
  std::vector<double> scroll(const char* phase, const std::function<void(int)>& step) {
    std::vector<double> times;
    bench::FramePhases phases(window());
    QElapsedTimer clock;
    int frame = 0;
    bool done = false;
    // A plain event loop, as the program runs: waiting with qWaitFor would sleep 10 ms
    // whenever a frame is not yet due, and the figures would be the bench's own sleeps.
    QEventLoop loop;
    auto conn = QObject::connect(window(), &QQuickWindow::frameSwapped, window(), [&] {
      if (frame > 0) times.push_back(double(clock.nsecsElapsed()) / 1e6);
      clock.restart();
      if (frame == kFrames) {
        done = true;
        loop.quit();
        return;
      }
      step(frame++);
      window()->update();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    window()->update();
    loop.exec();
    EXPECT_TRUE(done);
    QObject::disconnect(conn);
    bench::FramePhases::printWorst(phase, phases.frames());
    return times;
  }

  static void report(const char* phase, std::vector<double> t, Alive alive) {
    std::sort(t.begin(), t.end());
    auto at = [&](double q) { return t.empty() ? 0 : t[std::min(t.size() - 1, size_t(q * double(t.size())))]; };
    std::printf("%-12s frames %4zu  median %6.2f ms  p95 %6.2f ms  p99 %6.2f ms  max %6.2f ms  rows alive %d (%d programmes)\n",
                phase, t.size(), at(0.5), at(0.95), at(0.99), t.empty() ? 0 : t.back(), alive.rows, alive.programmes);
  }
};

TEST_F(GridBench, ScrollFrameTimes) {
  // In this process (not isolated) so that the figures reach the terminal.
  serveBigGuide();
  prepareLibrary(server.url("/big.m3u").toString());
  startApp();
  window()->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return titles().size() == 4; }, 60000));
  QElapsedTimer opened;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    click("guideButton");
    if (!waitVisible("epgGridScreen", 5000)) return false;
    if (modelRows("gridRows", "channelId").size() == kChannels) return true;
    QTest::keyClick(window(), Qt::Key_Escape);
    QTest::qWait(1000);
    return false;
  }, 180000));
  opened.start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return item("gridRow_0") != nullptr; }, 10000));
  QQuickItem* rows = item("gridRows");
  QQuickItem* strip = item("gridStrip");
  ASSERT_TRUE(rows && strip);
  std::printf("grid: %d channels x %d programmes, window %dx%d\n", kChannels, kProgrammes, window()->width(),
              window()->height());

  const qreal maxY = rows->property("contentHeight").toReal() - rows->height();
  const qreal maxX = strip->property("contentWidth").toReal() - strip->width();
  auto vertical = scroll("vertical", [&](int f) { rows->setProperty("contentY", std::min(maxY, f * 26.0 * 7)); });
  report("vertical", vertical, alive());
  auto sideways = scroll("sideways", [&](int f) {
    const qreal x = std::fmod(f * 12.0, 2 * maxX);
    strip->setProperty("contentX", x < maxX ? x : 2 * maxX - x);
  });
  report("sideways", sideways, alive());
  auto both = scroll("diagonal", [&](int f) {
    rows->setProperty("contentY", std::fmod(f * 40.0, maxY));
    const qreal x = std::fmod(f * 9.0, 2 * maxX);
    strip->setProperty("contentX", x < maxX ? x : 2 * maxX - x);
  });
  report("diagonal", both, alive());
}

}  // namespace
}  // namespace oskelu::app
