/*
 * Static helpers that register canned answers on a loopback HTTP server, so that a test can sign
 * in to an account and browse it. In each account the /player_api.php handler picks its JSON by
 * the action in the query, and the stream ids in that JSON reappear in the /live paths that serve
 * the video. Both functions register /player_api.php and the live paths of ids 7 and 8, so on one
 * server their routes would collide.
 */
#pragma once
// Xtream-Codes accounts on the loopback server for the ten-foot browsing cases and their
// screenshots: one with long lists (40 documentary channels, a category of 60 films, 30
// series, and a few names in German, Cyrillic and Arabic), and a small one with its own
// guide to switch to.
#include <QDateTime>

#include "testing/http_server.h"
#include "testing/stream_fixture.h"

namespace oskelu::app::test {

struct TvLibrary {
  static constexpr int kDocs = 40, kFilms = 60, kSeries = 30;

  // Pads to two digits, so 3 gives "03" and names sorted as text keep the order of their numbers.
  static QByteArray two(int n) { return QByteArray::number(n).rightJustified(2, '0'); }

  // The account with long lists; its documentary channels play.
  static void serveLongLists(testing_support::HttpServer& server) {
    using testing_support::ServerResponse;
    QByteArray live = "[", films = "[", series = "[";
    for (int i = 1; i <= kDocs; ++i)
      live += (i > 1 ? "," : "") + QByteArray(R"({"stream_id":)") + QByteArray::number(i) + R"(,"name":"Docu )" +
              two(i) + R"(","category_id":"1"})";
    // Incremented before use, so these four get ids 101 to 104, clear of the documentary channels'
    // 1 to 40. The stream routes below stop at kDocs, so these are listed without a stream.
    int id = 100;
    for (const char* name : {"News 01", "Новости 24", "الأخبار مباشر", "Nachrichten aus der Region am Abend"})
      live += R"(,{"stream_id":)" + QByteArray::number(++id) + R"(,"name":")" + name +
              R"(","category_id":"2"})";
    // Films 61 and 62 fall into category 2, which leaves exactly kFilms in category 1. The rating
    // takes the last digit of the number: film 13 gets 7.3.
    for (int i = 1; i <= kFilms + 2; ++i) {
      const QByteArray name = i == 3 ? QByteArray("Die unglaubliche Reise des Kapitäns Wellenbrecher durch die Nacht")
                              : i == 7 ? QByteArray("Летние истории")
                                       : "Film " + two(i);
      films += (i > 1 ? "," : "") + QByteArray(R"({"stream_id":)") + QByteArray::number(i) + R"(,"name":")" + name +
               R"(","category_id":")" + (i <= kFilms ? "1" : "2") + R"(","rating":"7.)" + QByteArray::number(i % 10) +
               R"(","container_extension":"ts"})";
    }
    for (int i = 1; i <= kSeries; ++i)
      series += (i > 1 ? "," : "") + QByteArray(R"({"series_id":)") + QByteArray::number(i) + R"(,"name":"Series )" +
                two(i) + R"(","category_id":"5"})";
    live += "]";
    films += "]";
    series += "]";
    // The lists are captured by value because the handler answers requests after this function has
    // returned.
    server.route("/player_api.php", [live, films, series](const testing_support::ServerRequest& r) {
      const QByteArray q = r.query();
      // Matches the whole action value, ended by "&" or the end of the query. A plain search for
      // get_series would also hit get_series_categories and get_series_info.
      auto is = [&](const char* action) {
        return q.contains(QByteArray("action=") + action + "&") || q.endsWith(QByteArray("action=") + action);
      };
      if (is("get_live_categories"))
        return ServerResponse::json(
            R"([{"category_id":"1","category_name":"Docs"},{"category_id":"2","category_name":"Nachrichten und Reportagen aus aller Welt"}])");
      if (is("get_live_streams")) return ServerResponse::json(live);
      if (is("get_vod_categories"))
        return ServerResponse::json(R"([{"category_id":"1","category_name":"Long"},{"category_id":"2","category_name":"Short"}])");
      if (is("get_vod_streams")) return ServerResponse::json(films);
      if (is("get_series_categories")) return ServerResponse::json(R"([{"category_id":"5","category_name":"Drama"}])");
      if (is("get_series")) return ServerResponse::json(series);
      // The series id asked for is not looked at: each series has the same single episode.
      if (is("get_series_info"))
        return ServerResponse::json(R"({"episodes":{"1":[{"id":"101","title":"Pilot","episode_num":1}]}})");
      // Any other request, also one without an action, gets an empty list.
      return ServerResponse::json("[]");
    });
    const ServerResponse stream = testing_support::liveStreamResponse({.seconds = 60});
    for (int i = 1; i <= kDocs; ++i) server.route("/live/ann/pw/" + QByteArray::number(i) + ".ts", stream);
  }

  // A small account, user "ann", with two channels that play and its own guide: "Xtream
  // Show" on the first channel now.
  static void serveXtreamBox(testing_support::HttpServer& server) {
    using testing_support::ServerResponse;
    // Read once, so the programme runs from 15 minutes before this call to an hour after it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The time is converted to UTC first, which makes the fixed +0000 offset true.
    auto stamp = [](const QDateTime& t) { return t.toUTC().toString("yyyyMMddHHmmss").toLatin1() + " +0000"; };
    server.route("/player_api.php", [](const testing_support::ServerRequest& r) {
      const QByteArray q = r.query();
      if (q.contains("action=get_live_categories"))
        return ServerResponse::json(R"([{"category_id":"1","category_name":"Xtream Live"}])");
      if (q.contains("action=get_live_streams"))
        return ServerResponse::json(
            R"([{"stream_id":7,"name":"Xtream One","category_id":"1","epg_channel_id":"x1.tv"},
                {"stream_id":8,"name":"Xtream Two","category_id":"1","epg_channel_id":"x2.tv"}])");
      return ServerResponse::json("[]");
    });
    // The programme's channel matches the epg_channel_id of Xtream One; Xtream Two's x2.tv has no
    // entry.
    server.route("/xmltv.php",
                 ServerResponse::text("<?xml version=\"1.0\"?><tv><programme start=\"" + stamp(now.addSecs(-900)) +
                                          "\" stop=\"" + stamp(now.addSecs(3600)) +
                                          "\" channel=\"x1.tv\"><title>Xtream Show</title></programme></tv>",
                                      "application/xml"));
    for (const char* id : {"7", "8"})
      server.route(QByteArray("/live/ann/pw/") + id + ".ts", testing_support::liveStreamResponse({.seconds = 60}));
  }
};

}  // namespace oskelu::app::test
