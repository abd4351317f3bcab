// Frame times of the ten-foot live guide grid: the real program in TV device mode under
// Xvfb with a loopback playlist of 2,000 channels in one group and an XMLTV guide of 150
// programmes each. Held Down (key-repeat at 25 Hz, as a remote sends it) walks the rows,
// then held Right and Left walk the programmes of a row. For each key event the time from
// the event to the first frame swapped after it is taken; prints median, p95 and worst of
// each phase and of all 300 frames.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/tv_guide_bench
#include <QElapsedTimer>
#include <QQuickItem>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "bench/tv_bench.h"

namespace oskelu::app {
namespace {

constexpr int kChannels = 2'000;
constexpr int kProgrammes = 150;
constexpr int kProgrammeMinutes = 20;
constexpr int kFramesPerPhase = 150;

using TvGuideBench = TvBench;

TEST_F(TvGuideBench, HeldArrowsThroughTheGuide) {
  // In this process (not isolated) so that the figures reach the terminal.
  QByteArray m3u = "#EXTM3U url-tvg=\"" + server.url("/guide.xml").toEncoded() + "\"\n";
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
  xml.reserve(kChannels * kProgrammes * 140);
  // Half the programmes before the present, half after.
  const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-qint64(kProgrammes / 2) * kProgrammeMinutes * 60);
  for (int c = 0; c < kChannels; ++c) {
    const QByteArray key = "c" + QByteArray::number(c);
    m3u += "#EXTINF:-1 tvg-id=\"" + key + "\" group-title=\"All\",Channel " + QByteArray::number(c) +
           "\nhttp://127.0.0.1:9/" + key + "\n";
    for (int p = 0; p < kProgrammes; ++p) {
      const QDateTime s = first.addSecs(qint64(p) * kProgrammeMinutes * 60);
      const QDateTime e = s.addSecs(kProgrammeMinutes * 60);
      xml += "<programme start=\"" + s.toString("yyyyMMddHHmmss").toLatin1() + " +0000\" stop=\"" +
             e.toString("yyyyMMddHHmmss").toLatin1() + " +0000\" channel=\"" + key + "\"><title>Programme " +
             QByteArray::number(p) + " of " + key + "</title></programme>\n";
    }
  }
  xml += "</tv>\n";
  server.route("/big.m3u", testing_support::ServerResponse::text(m3u, "audio/x-mpegurl"));
  server.route("/guide.xml", testing_support::ServerResponse::text(xml, "application/xml"));
  prepareLibrary(server.url("/big.m3u").toString());
  startTvApp();
  window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window(), 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return home() && home()->property("groupLabels").toStringList().contains("All"); },
                              300000));
  ASSERT_TRUE(waitFocusIn("tv-sidebar"));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups"));
  for (int i = 0; i < 4 && home()->property("groupIndex").toInt() != 1; ++i) key(Qt::Key_Down);
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("tvGuideCell_0_0") != nullptr; }, 300000)) << "the guide came";
  std::printf("guide: %d channels x %d programmes, window %dx%d\n", kChannels, kProgrammes, window()->width(),
              window()->height());
  QTest::qWait(500);

  const auto rows = hold({Qt::Key_Down}, kFramesPerPhase, kFramesPerPhase);
  report("rows", rows);
  const auto programmes = hold({Qt::Key_Right, Qt::Key_Left}, 15, kFramesPerPhase);
  report("programmes", programmes);
  std::vector<double> all = rows;
  all.insert(all.end(), programmes.begin(), programmes.end());
  report("all", all);
}

}  // namespace
}  // namespace oskelu::app
