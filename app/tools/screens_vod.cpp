// Screens of films, series and the global search over a loopback Xtream-Codes account:
// the films grid, a film's page, the series grid, the episodes sheet and search results.
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

using testing_support::ServerRequest;
using testing_support::ServerResponse;

// A poster: a coloured gradient with a few bars, as PNG bytes.
QByteArray poster(QColor colour, int width = 200, int height = 300) {
  // At the default 200 by 300 the bar below starts at (33, 100) and measures 133 by 30, by integer
  // division. All sizes follow from width and height, so the wide backdrop keeps the same layout.
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, height);
  g.setColorAt(0, colour.lighter(150));
  g.setColorAt(1, colour.darker(200));
  p.fillRect(image.rect(), g);
  p.fillRect(QRect(width / 6, height / 3, width * 2 / 3, height / 10), colour.lighter(180));
  // Ends the drawing before the image is encoded.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The account's answers, posters and a backdrop on the server.
void serveAccount(testing_support::HttpServer& server) {
    // The paths below bring their own leading slash, as in base + "/img/0.png".
    const QByteArray base = server.baseUrl();
    const QList<QColor> colours = {QColor("#b71c1c"), QColor("#1a237e"), QColor("#1b5e20"), QColor("#e65100"),
                                   QColor("#4a148c"), QColor("#006064")};
    // Routes /img/0.png to /img/5.png, one for each colour. The films and series below refer to
    // them by these numbers.
    for (int i = 0; i < colours.size(); ++i)
      server.route("/img/" + QByteArray::number(i) + ".png",
                   ServerResponse::text(poster(colours[i]), "image/png"));
    server.route("/img/wide.png", ServerResponse::text(poster(QColor("#37474f"), 640, 360), "image/png"));
    QByteArray films = "[";
    const char* names[] = {"Der unglaublich lange Titel eines deutschen Spielfilms über Freundschaft",
                           "Le Fabuleux Destin", "七人の侍", "Speed Run", "Ночной дозор", "الرسالة", "Broken Poster",
                           "No Poster", "Zorro"};
    // The bound must match the nine entries of `names`; a larger one would read past the array.
    // Ids run from 1 to 9, and the category is i % 3 + 1, so films 1, 4 and 7 share category 1.
    for (int i = 0; i < 9; ++i) {
      // The first six films have a poster, the seventh names an image this function does not
      // route, and the last two have an empty address.
      QByteArray cover = i < 6 ? base + "/img/" + QByteArray::number(i) + ".png" : i == 6 ? base + "/img/missing.png" : "";
      // Names go into the JSON unescaped, so a quote or backslash in one would break the whole
      // list. Every fourth film, i = 0, 4 and 8, has an empty rating; the others get 5 + 0.4 i,
      // for example 5.4 for i = 1 and 7.8 for i = 7.
      films += (i ? "," : "") + QByteArray(R"({"stream_id":)") + QByteArray::number(i + 1) + R"(,"name":")" + names[i] +
               R"(","category_id":")" + QByteArray::number(i % 3 + 1) + R"(","rating":")" +
               (i % 4 ? QByteArray::number(5 + i * 0.4, 'f', 1) : QByteArray()) + R"(","stream_icon":")" + cover + "\"}";
    }
    films += "]";
    // The handler keeps its own copies of the list and the address, since it is called after this
    // function has returned.
    server.route("/player_api.php", [films, base](const ServerRequest& r) {
      const QByteArray q = r.query();
      // Matches a whole action name only: "get_series" must not catch "get_series_info", whose
      // query goes on after the same letters.
      auto is = [&](const char* a) { return q.endsWith(QByteArray("action=") + a) || q.contains(QByteArray("action=") + a + "&"); };
      if (is("get_live_categories")) return ServerResponse::json(R"([{"category_id":"1","category_name":"Nachrichten"}])");
      if (is("get_live_streams"))
        return ServerResponse::json(R"([{"stream_id":7,"name":"Das Erste HD","category_id":"1"},
                                        {"stream_id":8,"name":"Deutsche Welle","category_id":"1"}])");
      if (is("get_vod_categories"))
        return ServerResponse::json(R"([{"category_id":"1","category_name":"Drama"},{"category_id":"2","category_name":"Action"},
                                        {"category_id":"3","category_name":"Dokumentation"}])");
      if (is("get_vod_streams")) return ServerResponse::json(films);
      // The requested id is not read, so every film gets this plot, cast and backdrop.
      if (is("get_vod_info"))
        return ServerResponse::json(R"({"info":{"plot":"Eine Geschichte über Freundschaft, Mut und einen sehr langen Sommer in einer kleinen Stadt am Meer. Als ein Fremder ankommt, ändert sich alles.",
            "cast":"Anna Beispiel, Bruno Muster, Carla Probe","director":"Dora Regie","genre":"Drama / Abenteuer",
            "releasedate":"2019-05-14","duration":"01:58:00","backdrop_path":[")" + base + R"(/img/wide.png"]}})");
      if (is("get_series_categories")) return ServerResponse::json(R"([{"category_id":"5","category_name":"Krimi"}])");
      // The third series has neither a cover nor a category.
      if (is("get_series"))
        return ServerResponse::json(R"([{"series_id":10,"name":"Deutschland 83","category_id":"5","cover":")" + base +
                                    R"(/img/3.png"},{"series_id":11,"name":"ダーク","category_id":"5","cover":")" + base +
                                    R"(/img/4.png"},{"series_id":12,"name":"Ohne Cover"}])");
      // Every series gets these same two seasons, whichever id is asked for.
      if (is("get_series_info"))
        return ServerResponse::json(R"({"episodes":{"1":[{"id":"101","title":"Quantum Leap","episode_num":1},
            {"id":"102","title":"Brave Gutes Kind","episode_num":2},{"id":"103","title":"Atlantischer Kreis mit einem sehr langen Episodentitel der abgeschnitten wird","episode_num":3}],
            "2":[{"id":"201","title":"Zweite Staffel","episode_num":1}]}})");
      return ServerResponse::json("[]");
    });
}

TEST_F(Screens, Vod) {
  RUN_ISOLATED();
  serveAccount(server);
  prepareLibrary(QString::fromLatin1(server.baseUrl()), core::IptvPlaylistType::xtream, "ann", "pw");
  applyShotLook();
  startApp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return titles().size() == 1; }, 20000));
  // The dialog may or may not open. It gets one second to appear and is cancelled if it does, so
  // that the clicks below reach the tabs.
  if (waitVisible("parentalChoiceDialog", 1000)) {
    ASSERT_TRUE(click("dialogCancel"));
  }
  ASSERT_TRUE(waitVisible("tab_movies"));
  ASSERT_TRUE(click("tab_movies"));
  ASSERT_TRUE(waitVisible("filmsGrid"));
  // A fixed pause gives the posters time to load, because the grid can be visible before its
  // images are.
  QTest::qWait(1000);
  shot("films");
  ASSERT_TRUE(click("filmsCard_pl-1_vod_1"));
  ASSERT_TRUE(waitVisible("filmDetails"));
  QTest::qWait(1000);
  shot("film-details");
  // Leaves the film's page, so that the series tab can be clicked.
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(click("tab_series"));
  ASSERT_TRUE(waitVisible("seriesGrid"));
  QTest::qWait(800);
  shot("series");
  ASSERT_TRUE(click("seriesCard_10"));
  // Episode 103 is the last of season 1 and has the long title, so waiting for it puts that title
  // into the picture.
  ASSERT_TRUE(waitVisible("episode_103"));
  shot("episodes");
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(click("searchButton"));
  ASSERT_TRUE(waitVisible("globalSearch"));
  shot("search-empty");
  // The field needs the focus first: the keys below are sent to the window, which passes them to
  // the focused item.
  ASSERT_TRUE(click("globalSearchField"));
  // Typed one key at a time, this makes "de", which occurs in names of each kind: the channel
  // "Deutsche Welle", the film "Le Fabuleux Destin" and the series "Deutschland 83".
  QTest::keyClick(window(), 'd');
  QTest::keyClick(window(), 'e');
  ASSERT_TRUE(waitVisible("globalSearchResults"));
  QTest::qWait(500);
  shot("search");
}

}  // namespace
}  // namespace oskelu::app::test
