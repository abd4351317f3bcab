#pragma once
// A list that names a guide of its own, and the guide a household typed in its place, for
// the cases that move a home by its backup or its cloud copy. Both guides have a programme
// on air on every channel, titled after the guide and the channel's guide key.
#include <QDateTime>

#include "testing/http_server.h"

namespace oskelu::app::test {

struct MovedHome {
  static constexpr char kList[] = "/list.m3u";
  static constexpr char kOwnGuide[] = "/own-guide.xml";
  static constexpr char kTypedGuide[] = "/typed-guide.xml";

  // Alpha News (guide key "a"), Beta Sport ("b") and Gamma Movies ("c"); programmes
  // "From the typed guide a" ... in the typed guide, "From the list's guide a" ... in the
  // list's own.
  static void serve(testing_support::HttpServer& server) {
    using testing_support::ServerResponse;
    server.route(kList, ServerResponse::text("#EXTM3U url-tvg=\"" + server.url(kOwnGuide).toEncoded() +
                                                 "\"\n"
                                                 "#EXTINF:-1 tvg-id=\"a\" group-title=\"News\",Alpha News\n"
                                                 "http://127.0.0.1:9/a\n"
                                                 "#EXTINF:-1 tvg-id=\"b\" group-title=\"Sport\",Beta Sport\n"
                                                 "http://127.0.0.1:9/b\n"
                                                 "#EXTINF:-1 tvg-id=\"c\" group-title=\"Films\",Gamma Movies\n"
                                                 "http://127.0.0.1:9/c\n",
                                             "audio/x-mpegurl"));
    server.route(kOwnGuide, onAir("From the list's guide"));
    server.route(kTypedGuide, onAir("From the typed guide"));
  }

 private:
  static testing_support::ServerResponse onAir(const QByteArray& title) {
    auto stamp = [](qint64 secs) {
      return QDateTime::currentDateTimeUtc().addSecs(secs).toString("yyyyMMddHHmmss").toLatin1() + " +0000";
    };
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tv>";
    for (const char* c : {"a", "b", "c"})
      xml += "<programme channel=\"" + QByteArray(c) + "\" start=\"" + stamp(-3600) + "\" stop=\"" + stamp(3600) +
             "\"><title>" + title + " " + c + "</title></programme>";
    return testing_support::ServerResponse::text(xml + "</tv>", "application/xml");
  }
};

}  // namespace oskelu::app::test
