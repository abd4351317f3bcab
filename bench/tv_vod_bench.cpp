// Frame times of the ten-foot films list: the real program in TV device mode under Xvfb
// with an Xtream-Codes account of 20,000 films on the loopback server. A held Down (key-
// repeat at 25 Hz, as a remote sends it) walks the "All" list for 300 key events; for
// each, the time from the event to the first frame swapped after it (the frame that shows
// the new focus). Prints median, p95 and worst.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/tv_vod_bench
#include <QElapsedTimer>
#include <QQuickItem>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "bench/tv_bench.h"

namespace oskelu::app {
namespace {

constexpr int kFilms = 20'000;
constexpr int kCategories = 40;
constexpr int kFrames = 300;

using TvVodBench = TvBench;

TEST_F(TvVodBench, HeldDownThroughTwentyThousandFilms) {
  // In this process (not isolated) so that the figures reach the terminal.
  QByteArray categories = "[";
  for (int c = 0; c < kCategories; ++c)
    categories += (c ? "," : "") + QByteArray(R"({"category_id":")") + QByteArray::number(c) +
                  R"(","category_name":"Category )" + QByteArray::number(c) + "\"}";
  categories += "]";
  QByteArray films = "[";
  films.reserve(kFilms * 120);
  for (int f = 0; f < kFilms; ++f)
    films += (f ? "," : "") + QByteArray(R"({"stream_id":)") + QByteArray::number(f + 1) + R"(,"name":"Film number )" +
             QByteArray::number(f) + R"(","category_id":")" + QByteArray::number(f % kCategories) +
             R"(","rating":"7.)" + QByteArray::number(f % 10) + R"(","container_extension":"ts"})";
  films += "]";
  server.route("/player_api.php", [categories, films](const testing_support::ServerRequest& r) {
    const QByteArray q = r.query();
    if (q.contains("action=get_vod_categories")) return testing_support::ServerResponse::json(categories);
    if (q.contains("action=get_vod_streams")) return testing_support::ServerResponse::json(films);
    if (q.contains("action=get_live_categories"))
      return testing_support::ServerResponse::json(R"([{"category_id":"1","category_name":"News"}])");
    if (q.contains("action=get_live_streams"))
      return testing_support::ServerResponse::json(R"([{"stream_id":1,"name":"One","category_id":"1"}])");
    return testing_support::ServerResponse::json("[]");
  });
  prepareLibrary(QString::fromLatin1(server.baseUrl()), core::IptvPlaylistType::xtream, "ann", "pw");
  startTvApp();
  window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window(), 20000));
  ASSERT_TRUE(waitFocusIn("tv-sidebar"));
  // The films row shows once the account has answered.
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("tvSidebarRow_2") != nullptr; }, 120000));
  for (int i = 0; i < 4 && home()->property("highlightedSection").toInt() != 2; ++i) {
    key(Qt::Key_Down);
    (void)QTest::qWaitFor([&] { return home()->property("highlightedSection").toInt() == 2; }, 1000);
  }
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups"));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("vod-items"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("vod-items")->property("count").toInt() == kFilms; }, 120000));
  std::printf("library: %d films in %d categories, window %dx%d\n", kFilms, kCategories, window()->width(),
              window()->height());
  QTest::qWait(500);
  report("films", hold(Qt::Key_Down, kFrames));
}

}  // namespace
}  // namespace oskelu::app
