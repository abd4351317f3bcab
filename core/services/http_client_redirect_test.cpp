// Which addresses the HTTP client fetches and how it follows redirects, what reaches the
// wire, and that no failure's text shows the credentials of an address.
#include "core/services/http_client.h"

#include <gtest/gtest.h>

#include "core/services/http_client_fixture.h"
#include "core/services/redaction.h"
#include "testing/http_server.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;
using namespace oskelu::core;
using testing_support::HttpServer;
using testing_support::runTask;
using testing_support::ServerResponse;

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreFetched) {
  HttpClient client(fast());
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "data:text/plain,hi",
                          "qrc:/x", "http:///nohost", "not a url"}) {
    try {
      runTask(client.getText(HttpClient::parseUrl(QString::fromUtf8(url))));
      ADD_FAILURE() << url << " fetched";
    } catch (const NetworkError& e) {
      EXPECT_EQ(e.code(), QNetworkReply::ProtocolUnknownError) << url;
    }
  }
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyToSafeSchemes) {
  server.route("/final", ServerResponse::text("landed"));
  server.route("/hop", ServerResponse::redirect(server.baseUrl() + "/final", 301));
  server.route("/to-file", ServerResponse::redirect("file:///etc/passwd"));
  HttpClient client(fast());
  HttpRequest hop;
  hop.url = server.url("/hop");
  const HttpResponse r = runTask(client.send(hop));
  EXPECT_EQ(r.body, "landed");
  EXPECT_EQ(r.url, server.url("/final"));
  EXPECT_THROW(runTask(client.getText(server.url("/to-file"))), HttpException);

  testing_support::TlsHttpServer tls;
  ASSERT_TRUE(tls.listen());
  tls.route("/down", ServerResponse::redirect(server.baseUrl() + "/final"));
  tls.route("/via", ServerResponse::redirect("/down"));  // down to http on a later hop
  HttpOptions o = fast();
  o.extraCaCertificates = {tls.identity().ca};
  HttpClient secure(o);
  for (const char* path : {"/down", "/via"}) {
    try {
      runTask(secure.getText(tls.url(path)), 60s);
      ADD_FAILURE() << "followed https -> http from " << path;
    } catch (const NetworkError& e) {
      EXPECT_EQ(e.code(), QNetworkReply::InsecureRedirectError) << path;
      EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Redirect refused: ")) << e.what();
    }
  }
}

// Each hop is a request of the client's own: the method and body go on as the status
// says, other headers always, a relative address is resolved, and a loop ends.
TEST_F(HttpClientTest, RedirectHopsFollowTheRulesOfEachStatus) {
  server.route("/final", [](const testing_support::ServerRequest& r) {
    return ServerResponse::text(r.method == "HEAD" ? "" : "landed");
  });
  const QByteArray landing = server.baseUrl() + "/final";
  struct Case {
    int status;
    QByteArray method;
    QByteArray location;
    bool keeps;  // the second hop has the method, body and Content-Type of the first; else a bare GET
  };
  const Case cases[] = {
      {303, "POST", landing, false},
      {303, "PUT", landing, false},
      {303, "HEAD", landing, true},
      {307, "POST", landing, true},
      {308, "PUT", landing, true},
      {301, "POST", landing, false},
      {302, "POST", landing, false},
      {302, "DELETE", landing, false},
      {307, "POST", "../final", true},  // relative to /dir/hop
      {302, "GET", "/final", false},
  };
  const QByteArray body = R"({"a":1})";
  HttpClient client(fast());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.status << ' ' << c.method.constData() << " to "
                                      << c.location.constData());
    server.route("/dir/hop", ServerResponse::redirect(c.location, c.status));
    HttpRequest request;
    request.method = c.method;
    request.url = server.url("/dir/hop");
    request.headers = {{"Content-Type", "application/json"}, {"X-Trace", "7"}};
    if (c.method != "HEAD") request.body = body;
    const qsizetype before = server.requests().size();
    const HttpResponse r = runTask(client.send(request));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.url, server.url("/final"));
    EXPECT_EQ(r.body, c.method == "HEAD" ? "" : "landed");

    const QList<testing_support::ServerRequest> seen = server.requests().mid(before);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].method, c.method);
    EXPECT_EQ(seen[0].body, request.body);
    EXPECT_EQ(seen[1].path(), "/final");
    EXPECT_EQ(seen[1].method, c.keeps ? c.method : "GET");
    EXPECT_EQ(seen[1].body, c.keeps ? request.body : QByteArray());
    EXPECT_EQ(seen[1].header("Content-Type"), c.keeps ? "application/json" : "");
    EXPECT_EQ(seen[1].header("X-Trace"), "7");
  }

  server.route("/loop", ServerResponse::redirect("/loop"));
  const qsizetype before = server.requests().size();
  try {
    runTask(client.getBytes(server.url("/loop")));
    ADD_FAILURE() << "a loop ended";
  } catch (const NetworkError& e) {
    EXPECT_EQ(e.code(), QNetworkReply::TooManyRedirectsError);
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(server.baseUrl()))) << e.what();
  }
  EXPECT_EQ(server.requests().size() - before, HttpClient::kMaxRedirects + 1);
}

// Credentials go on to the server they were given for, never to another one.
TEST_F(HttpClientTest, ARedirectToAnotherServerGoesWithoutTheCredentials) {
  HttpServer other;
  ASSERT_TRUE(other.listen());
  server.route("/final", ServerResponse::text("here"));
  other.route("/final", ServerResponse::text("there"));
  server.route("/stay", ServerResponse::redirect("/final", 307));
  server.route("/leave", ServerResponse::redirect(other.baseUrl() + "/final", 307));
  // The same address by another name is another server too.
  server.route("/rename", ServerResponse::redirect(
                              QByteArray(server.baseUrl()).replace("127.0.0.1", "localhost") + "/final", 302));
  struct Case {
    const char* path;
    HttpServer* landsOn;
    bool keeps;
  };
  HttpClient client(fast());
  for (const Case& c : {Case{"/stay", &server, true}, Case{"/leave", &other, false}, Case{"/rename", &server, false}}) {
    SCOPED_TRACE(c.path);
    HttpRequest request;
    request.url = server.url(c.path);
    request.headers = {{"Authorization", "Bearer secret"}, {"Cookie", "s=1"},
                       {"Proxy-Authorization", "Basic x"}, {"X-Goog-Api-Key", "k3y"}, {"X-Trace", "7"}};
    EXPECT_EQ(runTask(client.send(request)).body, c.landsOn == &other ? "there" : "here");
    ASSERT_FALSE(c.landsOn->requests().isEmpty());
    const testing_support::ServerRequest landed = c.landsOn->requests().last();
    EXPECT_EQ(landed.path(), "/final");
    EXPECT_EQ(landed.header("Authorization"), c.keeps ? "Bearer secret" : "");
    EXPECT_EQ(landed.header("Cookie"), c.keeps ? "s=1" : "");
    EXPECT_EQ(landed.header("Proxy-Authorization"), c.keeps ? "Basic x" : "");
    EXPECT_EQ(landed.header("X-Goog-Api-Key"), c.keeps ? "k3y" : "");
    EXPECT_EQ(landed.header("X-Trace"), "7");
  }
}

TEST_F(HttpClientTest, AddressesReachTheWireAsEncoded) {
  server.route("/player_api.php", ServerResponse::json("[]"));
  HttpClient client(fast());
  runTask(client.get(HttpClient::parseUrl(server.baseUrl() +
                                          "/player_api.php?username=a%20b&password=c%2Fd%21&action=x")));
  EXPECT_EQ(server.lastRequest().requestLine,
            "GET /player_api.php?username=a%20b&password=c%2Fd%21&action=x HTTP/1.1");

  server.route("/my%20list.m3u", ServerResponse::text("#EXTM3U"));
  EXPECT_EQ(runTask(client.getText(HttpClient::parseUrl(server.baseUrl() + "/my list.m3u"))),
            "#EXTM3U");
  EXPECT_EQ(server.lastRequest().target, "/my%20list.m3u");
}

// Every way a request can fail, with credentials in user info, path and query:
// no error text or address may show them in any form.
// Masking takes what could carry a secret, not the words of the message: the status of
// an address of no known shape stays, while the server's own words are still masked.
TEST_F(HttpClientTest, AnErrorOfAnUnknownPathKeepsItsStatusAndWords) {
  server.route("/status/500", ServerResponse::error(500));
  ServerResponse echo = ServerResponse::text("x", "text/plain", 403);
  echo.reason = "Forbidden for alice";
  server.route("/get/alice/S3cr3tPw", echo);
  HttpClient client(fast());
  const QString base = QString::fromLatin1(server.baseUrl());
  try {
    runTask(client.getBytes(server.url("/status/500")));
    ADD_FAILURE();
  } catch (const HttpError& e) {
    EXPECT_EQ(QString::fromStdString(e.what()), "HTTP 500 Internal Server Error: " + base);
  }
  try {
    runTask(client.getBytes(server.url("/get/alice/S3cr3tPw")));
    ADD_FAILURE();
  } catch (const HttpError& e) {
    EXPECT_EQ(QString::fromStdString(e.what()), "HTTP 403 Forbidden for ***: " + base);
  }
}

TEST_F(HttpClientTest, NoErrorTextShowsCredentials) {
  const QString user = QStringLiteral("Us3r Name");
  const QString pass = QStringLiteral("P4ss/w0rd!");
  const QStringList forbidden{user, pass, "Us3r%20Name", "Us3r+Name", "P4ss%2Fw0rd", "P4ss/w0rd",
                              "Us3r", "P4ss", "alice", "S3cr3tPw"};
  // Path-form accounts that no rule can recognise as such.
  const QByteArray playlist = "/playlist/alice/S3cr3tPw/m3u_plus";
  const QByteArray bare = "/alice/S3cr3tPw/12345";
  auto xtream = [&](const QByteArray& base, const QByteArray& kind) {
    return base + "/" + kind + "/Us3r%20Name/P4ss%2Fw0rd!/1.ts";
  };
  auto api = [&](const QByteArray& base, const QByteArray& path) {
    return base + path + "?username=Us3r%20Name&password=P4ss%2Fw0rd!&action=get_live_streams";
  };
  const QByteArray base = server.baseUrl();
  const QByteArray withUserInfo = "http://Us3r%20Name:P4ss%2Fw0rd!@127.0.0.1:" +
                                  QByteArray::number(server.port());

  ServerResponse echo404 = ServerResponse::text("no stream for Us3r Name / P4ss/w0rd!", "text/plain", 404);
  echo404.reason = "Not Found Us3r Name";
  server.route("/live/Us3r%20Name/P4ss%2Fw0rd!/1.ts", echo404);
  server.route("/movie/Us3r%20Name/P4ss%2Fw0rd!/1.ts", ServerResponse::error(500));
  ServerResponse stall;
  stall.delayBeforeHeaders = -1ms;
  server.route("/series/Us3r%20Name/P4ss%2Fw0rd!/1.ts", stall);
  ServerResponse cut = ServerResponse::text(QByteArray(100, 'x'));
  cut.dropAfterBodyBytes = 5;
  server.route("/timeshift/Us3r%20Name/P4ss%2Fw0rd!/1.ts", cut);
  server.route("/player_api.php", ServerResponse::json("{broken P4ss/w0rd!"));
  server.route("/redirect.php", ServerResponse::redirect("file:///Us3r%20Name/P4ss%2Fw0rd!"));
  ServerResponse big = ServerResponse::text(QByteArray(4096, 'b'));
  server.route("/big.php", big);
  ServerResponse echoPath = ServerResponse::text("unknown /playlist/alice/S3cr3tPw/m3u_plus", "text/plain", 404);
  echoPath.reason = "No playlist alice";
  server.route(playlist, echoPath);
  server.route(bare, stall);
  server.route(bare + ".json", ServerResponse::json(QByteArray(1000, '[') + QByteArray(1000, ']')));
  server.route(bare + ".bad", ServerResponse::json("[S3cr3tPw"));
  server.route(bare + ".big", big);
  ServerResponse cutPath = cut;
  server.route(playlist + ".cut", cutPath);
  server.route(playlist + ".hop", ServerResponse::redirect("ftp://127.0.0.1/alice/S3cr3tPw"));

  testing_support::BlackholeListener hole;
  testing_support::TlsHttpServer tls;
  ASSERT_TRUE(tls.listen());

  struct Attempt {
    QByteArray url;
    qint64 maxBody = -1;
  };
  const QList<Attempt> attempts = {
      {xtream(base, "live")},                     // 404 with echoing body and reason
      {xtream(base, "movie")},                    // 500
      {xtream(base, "series")},                   // receive time-out
      {xtream(base, "timeshift")},                // cut short
      {api(base, "/player_api.php")},             // malformed JSON
      {api(base, "/redirect.php")},               // refused redirect
      {api(base, "/big.php"), 100},               // over the body limit
      {api(withUserInfo, "/nowhere.php")},        // user info, 404
      {xtream(hole.url("").toEncoded(), "live")}, // connect time-out
      {xtream("http://127.0.0.1:1", "live")},     // refused
      {xtream(tls.baseUrl(), "live")},            // TLS not trusted
      {api("ftp://127.0.0.1", "/x")},             // scheme refused
      {base + playlist},                          // 404 with echoing body and reason
      {base + bare},                              // receive time-out
      {base + bare + ".json"},                    // nested too deeply
      {base + bare + ".bad"},                     // malformed JSON
      {base + bare + ".big", 100},                // over the body limit
      {base + playlist + ".cut"},                 // cut short
      {base + playlist + ".hop"},                 // refused redirect
      {hole.url("").toEncoded() + bare},          // connect time-out
      {"http://127.0.0.1:1" + playlist},          // refused
      {tls.baseUrl() + playlist},                 // TLS not trusted
      {"rtmp://127.0.0.1" + bare},                // scheme refused
      {"rtsp://alice:S3cr3tPw@127.0.0.1" + bare}, // scheme refused, user info
      {"//127.0.0.1" + bare},                     // no scheme
  };
  HttpOptions o;
  o.connectTimeout = 200ms;
  o.receiveTimeout = 300ms;
  int failures = 0;
  for (const Attempt& a : attempts) {
    HttpClient client(o);
    HttpRequest request;
    request.url = QUrl::fromEncoded(a.url, QUrl::StrictMode);
    ASSERT_TRUE(request.url.isValid()) << a.url.constData();
    request.maxBodyBytes = a.maxBody;
    try {
      const HttpResponse r = runTask(client.send(request), 5s);
      decodeBody(r);
      ADD_FAILURE() << "succeeded: " << redactUrl(request.url).toStdString();
    } catch (const HttpException& e) {
      ++failures;
      const QString what = QString::fromUtf8(e.what());
      for (const QString& f : forbidden) {
        EXPECT_FALSE(what.contains(f, Qt::CaseInsensitive)) << what.toStdString();
        EXPECT_FALSE(e.url().contains(f, Qt::CaseInsensitive)) << e.url().toStdString();
      }
      EXPECT_TRUE(what.contains("127.0.0.1")) << "the host stays for diagnosis: " << what.toStdString();
    }
  }
  EXPECT_EQ(failures, attempts.size());
}
