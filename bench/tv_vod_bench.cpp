// Frame times of the ten-foot films list: the real program in TV device mode under Xvfb
// with an Xtream-Codes account on the loopback server, of 20,000 films (the "All" list
// walked) or of one category of 2,000 films among short ones. A held Down (key-repeat at
// 25 Hz, as a remote sends it) walks the list for 300 key events, the list scrolling with
// the focus; for each, the time from the event to the first frame swapped after it (the
// frame that shows the new focus). Prints median, p95 and worst.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/tv_vod_bench [--gtest_filter=TvVodBench.<case>]
//
// One case a run (the box store is the process's); a second one is skipped.
#include <QElapsedTimer>
#include <QQuickItem>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/tv_bench.h"

namespace oskelu::app {
namespace {

constexpr int kFilms = 20'000;
constexpr int kCategories = 40;
constexpr int kFrames = 300;

class TvVodBench : public TvBench {
 protected:
  // An Xtream-Codes account of `films` films, film f in category categoryOf(f) of
  // `categories`; the program started on it with the films list's first row focused, the
  // category at `categoryIndex` of the middle panel (0 is "All") showing `shown` films.
  void startOn(int films, int categories, const std::function<int(int)>& categoryOf, int categoryIndex, int shown) {
    // The box store is the process's: one program a run, so that the figures of each case
    // reach the terminal (an isolated child's would not).
    static bool started = false;
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    if (started) GTEST_SKIP() << "one case a run: --gtest_filter=" << self->test_suite_name() << "." << self->name();
    started = true;
    QByteArray categoryList = "[";
    for (int c = 0; c < categories; ++c)
      categoryList += (c ? "," : "") + QByteArray(R"({"category_id":")") + QByteArray::number(c) +
                      R"(","category_name":"Category )" + QByteArray::number(c) + "\"}";
    categoryList += "]";
    QByteArray filmList = "[";
    filmList.reserve(films * 120);
    for (int f = 0; f < films; ++f)
      filmList += (f ? "," : "") + QByteArray(R"({"stream_id":)") + QByteArray::number(f + 1) +
                  R"(,"name":"Film number )" + QByteArray::number(f) + R"(","category_id":")" +
                  QByteArray::number(categoryOf(f)) + R"(","rating":"7.)" + QByteArray::number(f % 10) +
                  R"(","container_extension":"ts"})";
    filmList += "]";
    server.route("/player_api.php", [categoryList, filmList](const testing_support::ServerRequest& r) {
      const QByteArray q = r.query();
      if (q.contains("action=get_vod_categories")) return testing_support::ServerResponse::json(categoryList);
      if (q.contains("action=get_vod_streams")) return testing_support::ServerResponse::json(filmList);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return home()->property("groupLabels").toStringList().size() > categoryIndex; },
                                120000));
    key(Qt::Key_Down, categoryIndex);
    ASSERT_TRUE(QTest::qWaitFor([&] { return home()->property("groupIndex").toInt() == categoryIndex; }, 10000));
    key(Qt::Key_Right);
    ASSERT_TRUE(waitFocusIn("vod-items"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("vod-items")->property("count").toInt() == shown; }, 120000));
    std::printf("library: %d films in %d categories, %d in the list walked, window %dx%d\n", films, categories,
                shown, window()->width(), window()->height());
    QTest::qWait(500);
  }
  // Held Down for `frames` key events; the focused row must have followed it into view.
  void walk(const char* phase, int frames) {
    const std::vector<double> times = hold(Qt::Key_Down, frames);
    report(phase, times);
    const int reached = item("vod-items")->property("currentIndex").toInt();
    EXPECT_GE(reached, frames / 2) << "the held key moved the focus";
    QQuickItem* row = item("tvVodTile_" + QString::number(reached));
    ASSERT_NE(row, nullptr) << "the focused row is built";
    QQuickItem* list = item("vod-items");
    const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    EXPECT_TRUE(shown.contains(centre)) << "the focused row is in view";
  }
};

TEST_F(TvVodBench, HeldDownThroughTwentyThousandFilms) {
  // In this process (not isolated) so that the figures reach the terminal.
  ASSERT_NO_FATAL_FAILURE(startOn(kFilms, kCategories, [](int f) { return f % kCategories; }, 0, kFilms));
  if (IsSkipped()) return;
  walk("films", kFrames);
}

// One long category among short ones: its 2,000 films walked from the top.
TEST_F(TvVodBench, HeldDownThroughACategoryOfTwoThousandFilms) {
  constexpr int kLong = 2'000, kOthers = 200;
  ASSERT_NO_FATAL_FAILURE(startOn(kLong + kOthers, 5, [](int f) { return f < kLong ? 0 : 1 + f % 4; }, 1, kLong));
  if (IsSkipped()) return;
  walk("category", kFrames);
}

}  // namespace
}  // namespace oskelu::app
