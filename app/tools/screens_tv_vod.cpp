// Screens of the ten-foot film, series and search panels in TV device mode, reached by
// remote keys alone, against an Xtream-Codes account on the loopback server: films of a
// category with covers (one missing, one failing), series, the episodes overlay in both
// columns, a series without episodes, and search before and after typing.
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

// Draws a cover 120 by 168 pixels: one flat colour with a white ring of radius 36 around (60, 84),
// the exact centre. The colour alone tells the covers apart in a picture.
QByteArray coverPng(QColor color) {
  QImage image(120, 168, QImage::Format_RGB32);
  image.fill(color);
  QPainter p(&image);
  p.setPen(QPen(Qt::white, 6));
  p.drawEllipse(QPoint(60, 84), 36, 36);
  // The painter lets go of the image before it is encoded, so the PNG holds the finished drawing.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Routes the whole account on the test's server: one handler for the JSON API, and three covers.
// The tests below rely on its ids, counts and names, so a change here can move their focus steps
// or their waits.
void serveVodAccount(testing_support::HttpServer& server) {
  const QString base = server.url("/").toString();
  // `arg` puts the base address in place of each %1, and the address ends in a slash, so
  // "%1c1.png" becomes the address of /c1.png. A file name after %1 must not begin with a digit,
  // or it would be read as part of the marker. Film 3 points at a cover this function does not
  // route, and film 4 names none.
  const QByteArray films =
      QStringLiteral(R"([{"stream_id":1,"name":"Die unglaubliche Reise des Kapitäns Wellenbrecher durch die Nacht","category_id":"1","rating":"8.4","stream_icon":"%1c1.png"},
          {"stream_id":2,"name":"Speed Run","category_id":"1","rating":"6.1","stream_icon":"%1c2.png"},
          {"stream_id":3,"name":"Fast Lane","category_id":"1","stream_icon":"%1missing.png"},
          {"stream_id":4,"name":"七人の侍","category_id":"2","rating":"9.0"},
          {"stream_id":5,"name":"Лето","category_id":"2","stream_icon":"%1c3.png"}])")
          .arg(base)
          .toUtf8();
  // Series 10 has episodes and series 11 has none. Their order matters: TvVod opens the first,
  // then steps Down once to the second.
  const QByteArray series =
      QStringLiteral(R"([{"series_id":10,"name":"Harbour Lights","category_id":"5","cover":"%1c3.png"},
          {"series_id":11,"name":"Leere Staffel ohne Folgen","category_id":"5"}])")
          .arg(base)
          .toUtf8();
  // Both lists are captured by value, because the handler answers requests after this function has
  // returned.
  server.route("/player_api.php", [films, series](const testing_support::ServerRequest& r) {
    const QByteArray q = r.query();
    auto is = [&](const char* action) {
      // The name must be followed by "&" or end the query. Without that, "get_series" would also
      // match "get_series_info" and "get_series_categories", and those requests would get the list
      // of series.
      return q.contains(QByteArray("action=") + action + "&") || q.endsWith(QByteArray("action=") + action);
    };
    using testing_support::ServerResponse;
    if (is("get_live_categories")) return ServerResponse::json(R"([{"category_id":"1","category_name":"News"}])");
    // The first two names contain "new" in some letter case, the text TvVodSearch types; the third
    // does not.
    if (is("get_live_streams"))
      return ServerResponse::json(R"([{"stream_id":7,"name":"Alpha News","category_id":"1"},
                                      {"stream_id":8,"name":"Beta News","category_id":"1"},
                                      {"stream_id":9,"name":"Nachrichten Gamma","category_id":"1"}])");
    if (is("get_vod_categories"))
      return ServerResponse::json(R"([{"category_id":"1","category_name":"Action"},{"category_id":"2","category_name":"Klassiker"}])");
    if (is("get_vod_streams")) return ServerResponse::json(films);
    if (is("get_series_categories")) return ServerResponse::json(R"([{"category_id":"5","category_name":"Drama"}])");
    if (is("get_series")) return ServerResponse::json(series);
    // Must stand before the general episodes answer, which does not look at the series and would
    // give series 11 the two seasons below.
    if (q.contains("series_id=11")) return ServerResponse::json(R"({"episodes":{}})");
    if (is("get_series_info"))
      return ServerResponse::json(R"({"episodes":{"1":[{"id":"101","title":"Pilot","episode_num":1},
          {"id":"102","title":"Die zweite Folge mit einem sehr langen Titel, der umbricht","episode_num":2},
          {"id":"103","title":"Drei","episode_num":3}],"2":[{"id":"201","title":"Return","episode_num":1}]}})");
    // A query that matches none of the actions, or has no action, gets an empty array instead of
    // an error.
    return ServerResponse::json("[]");
  });
  server.route("/c1.png", testing_support::ServerResponse::text(coverPng(QColor(0x8E, 0x24, 0xAA)), "image/png"));
  server.route("/c2.png", testing_support::ServerResponse::text(coverPng(QColor(0x00, 0x79, 0x6B)), "image/png"));
  server.route("/c3.png", testing_support::ServerResponse::text(coverPng(QColor(0xE6, 0x51, 0x00)), "image/png"));
}


// The program on the account, the sidebar focused once the film and series rows show;
// then `toSection(n)` walks the sidebar to section n and enters it.
#define START_TV_VOD()                                                                                  \
  serveVodAccount(server);                                                                              \
  prepareLibrary(QString::fromLatin1(server.baseUrl()), core::IptvPlaylistType::xtream, "ann", "pw");   \
  applyShotLook();                                                                                      \
  startTvApp();                                                                                         \
  window()->show();                                                                                     \
  ASSERT_TRUE(waitFocusIn("tv-sidebar"));                                                               \
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("tvSidebarRow_2") && item("tvSidebarRow_3"); }, 20000)); \
  auto section = [&] { return tvHome()->property("highlightedSection").toInt(); }; \
  auto toSection = [&](int n) {                                                                         \
    for (int i = 0; i < 8 && section() != n; ++i) {                                                     \
      key(section() < n ? Qt::Key_Down : Qt::Key_Up);                                                   \
      (void)QTest::qWaitFor([&] { return section() == n; }, 1000);                                      \
    }                                                                                                   \
    key(Qt::Key_Right);                                                                                 \
    return QTest::qWaitFor(                                                                             \
        [&] { return tvHome()->property("activeSection").toInt() == n; }, 5000); \
  };                                                                                                    \
  /* Lets covers arrive and animations settle before a picture. */                                      \
  auto settle = [] { QTest::qWait(600); }

// Walks films first, then series, in one run. Each key is sent only where the focus is known, so
// the waits between the keys are part of the path.
TEST_F(Screens, TvVod) {
  RUN_ISOLATED();
  // Expands into the test body, so a failed assertion in it ends this test. It also declares
  // `section`, `toSection` and `settle`, used below.
  START_TV_VOD();
  ASSERT_TRUE(toSection(2));
  ASSERT_TRUE(waitFocusIn("tv-groups"));
  key(Qt::Key_Down);
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("vod-items"));
  // Three items mean that category 1 is showing, with films 1, 2 and 3. Category 2 has two films
  // and the whole account five, so the count also tells that the list has caught up with the
  // group.
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("vod-items")->property("count").toInt() == 3; }, 10000));
  settle();
  shot("tv-films");
  key(Qt::Key_Down);
  settle();
  shot("tv-films-second");
  key(Qt::Key_Left);
  ASSERT_TRUE(waitFocusIn("tv-groups"));
  key(Qt::Key_Down);
  settle();
  shot("tv-films-category");

  // `toSection` steers with Up and Down on the sidebar, so the focus has to be back there before
  // the next call.
  key(Qt::Key_Left);
  ASSERT_TRUE(waitFocusIn("tv-sidebar"));
  ASSERT_TRUE(toSection(3));
  ASSERT_TRUE(waitFocusIn("tv-groups"));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("series-items"));
  settle();
  shot("tv-series");
  key(Qt::Key_Select);
  // The row for season 1 comes from the "1" key of the episodes answer, so its appearance shows
  // that the answer has arrived.
  ASSERT_TRUE(waitVisible("tvSeasonRow_1"));
  settle();
  shot("tv-episodes-seasons");
  // From the seasons into the episodes column, then one row down, towards the second episode with
  // its long title.
  key(Qt::Key_Right);
  key(Qt::Key_Down);
  settle();
  shot("tv-episodes");
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("series-items"));
  // One step down from the series opened before, to series 11, whose empty "episodes" object leads
  // to the message awaited next.
  key(Qt::Key_Down);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvNoEpisodes"));
  settle();
  shot("tv-episodes-none");
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("series-items"));
}

// Runs search through the remote's on-screen keyboard, once with matches and once without, and
// marks a favourite on the way for the last picture.
TEST_F(Screens, TvVodSearch) {
  RUN_ISOLATED();
  START_TV_VOD();
  ASSERT_TRUE(toSection(4));
  ASSERT_TRUE(waitFocusIn("search-field"));
  settle();
  shot("tv-search-empty");
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvKeyboard"));
  ASSERT_TRUE(typeOnTvKeyboard("new"));
  ASSERT_TRUE(waitFocusIn("search-field"));
  key(Qt::Key_Down);
  ASSERT_TRUE(waitFocusIn("search-results"));
  // Menu marks the focused result as a favourite, which the last picture needs. Down then moves on
  // to the next result.
  key(Qt::Key_Menu);
  key(Qt::Key_Down);
  settle();
  shot("tv-search-results");
  // Two steps: one back to the first result, one from there to the field.
  key(Qt::Key_Up, 2);
  ASSERT_TRUE(waitFocusIn("search-field"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvKeyboard"));
  // No name in the account contains "zq", so the message appears whether the text replaces the
  // earlier "new" or follows it.
  ASSERT_TRUE(typeOnTvKeyboard("zq"));
  ASSERT_TRUE(waitVisible("tvSearchMessage"));
  settle();
  shot("tv-search-none");
  // The favourites browser (no sidebar row leads there), with the one marked above.
  ASSERT_TRUE(QMetaObject::invokeMethod(tvHome(), "confirmSection", Q_ARG(int, 1)));
  // The tile exists only because a result was marked earlier; without that key this wait would run
  // out.
  ASSERT_TRUE(waitVisible("tvFavoriteTile_0"));
  settle();
  shot("tv-favorites");
}

}  // namespace
}  // namespace oskelu::app::test
