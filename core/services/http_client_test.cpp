#include "core/services/http_client.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <functional>
#include <string_view>
#include <thread>
#include <type_traits>

#include "core/services/http_client_fixture.h"
#include "testing/http_server.h"
#include "testing/peak_memory.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;
using namespace oskelu::core;
using testing_support::HttpServer;
using testing_support::runTask;
using testing_support::ServerResponse;

namespace {

// A loopback server on a thread of its own: it goes on sending while the test's
// thread is busy.
class ServerOnItsThread {
 public:
  ServerOnItsThread() {
    server_->moveToThread(&thread_);
    thread_.start();
  }
  ~ServerOnItsThread() {
    server_->deleteLater();  // on its thread, as that ends
    thread_.quit();
    thread_.wait();
  }
  ServerOnItsThread(const ServerOnItsThread&) = delete;
  ServerOnItsThread& operator=(const ServerOnItsThread&) = delete;

  // Runs f with the server on the server's thread; hands back what f returns.
  template <typename F>
  auto operator()(F f) {
    using T = std::invoke_result_t<F, HttpServer&>;
    if constexpr (std::is_void_v<T>) {
      QMetaObject::invokeMethod(server_, [&] { f(*server_); }, Qt::BlockingQueuedConnection);
    } else {
      T out{};
      QMetaObject::invokeMethod(server_, [&] { out = f(*server_); }, Qt::BlockingQueuedConnection);
      return out;
    }
  }

 private:
  QThread thread_;
  HttpServer* server_ = new HttpServer;
};

}  // namespace

TEST_F(HttpClientTest, JsonIsDecodedOnlyForJsonContentTypes) {
  const QByteArray doc = R"({"z":1,"a":[2.0,"x"],"m":null})";
  struct Case {
    QByteArray type;
    bool json;
  };
  const Case cases[] = {
      {"application/json", true},
      {"application/json; charset=utf-8", true},
      {"Application/JSON", true},
      {"text/json", true},
      {"application/vnd.api+json", true},
      {"text/html; charset=UTF-8", false},
      {"text/plain", false},
      {"application/jsonp", false},
      {"", false},
  };
  for (const Case& c : cases) {
    server.route("/api", ServerResponse::text(doc, c.type));
    HttpClient client(fast());
    const DecodedBody body = runTask(client.get(server.url("/api")));
    ASSERT_EQ(body.isJson(), c.json) << c.type.constData();
    if (c.json) {
      EXPECT_EQ(body.json->dump(), R"({"z":1,"a":[2.0,"x"],"m":null})");  // order and number forms kept
    } else {
      EXPECT_EQ(body.text, QString::fromUtf8(doc));
    }
  }
}

TEST_F(HttpClientTest, MalformedJsonFailsAndEmptyJsonIsNull) {
  server.route("/bad", ServerResponse::json("{\"a\": secret"));
  server.route("/deep", ServerResponse::json(QByteArray(50'000, '[') + QByteArray(50'000, ']')));
  server.route("/empty", ServerResponse::json(""));
  HttpClient client(fast());
  EXPECT_THROW(runTask(client.get(server.url("/bad"))), BodyError);
  EXPECT_THROW(runTask(client.get(server.url("/deep"))), BodyError);
  EXPECT_TRUE(runTask(client.get(server.url("/empty"))).json->is_null());
}

TEST_F(HttpClientTest, TextIsUtf8WithReplacementCharacters) {
  server.route("/t", ServerResponse::text("a\xFF" "b\xE2\x82" "c\xC3\xA9", "text/plain; charset=latin1"));
  HttpClient client(fast());
  EXPECT_EQ(runTask(client.getText(server.url("/t"))), QString::fromUtf16(u"a\uFFFDb\uFFFDc\u00E9"));
}
TEST_F(HttpClientTest, StatusOutside2xxFailsWithTheStatus) {
  for (int status : {404, 500, 302}) {  // the 302 carries no Location
    server.route("/s", ServerResponse::text("{\"error\":{\"message\":\"EMAIL_EXISTS\"}}",
                                            "application/json", status));
    HttpClient client(fast());
    try {
      runTask(client.get(server.url("/s")));
      ADD_FAILURE() << "status " << status << " accepted";
    } catch (const HttpError& e) {
      EXPECT_EQ(e.status(), status);
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::number(status))) << e.what();
      if (status >= 400) {
        EXPECT_TRUE(e.body().contains("EMAIL_EXISTS"));  // REST error codes
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << "status " << status << ": " << e.what();
    }
  }
}

TEST_F(HttpClientTest, GzipIsUndoneForTransfersAndKeptForFiles) {
  const QByteArray plain = QByteArray("<tv>") + QByteArray(50000, 'x') + "</tv>";
  server.route("/enc", ServerResponse::gzipEncoded(plain, "application/xml"));
  server.route("/guide.xml.gz", ServerResponse::gzipFile(plain));
  HttpClient client(fast());

  EXPECT_EQ(runTask(client.getBytes(server.url("/enc"))), plain);
  EXPECT_TRUE(server.lastRequest().header("Accept-Encoding").contains("gzip"));

  const QByteArray file = runTask(client.getBytes(server.url("/guide.xml.gz")));
  ASSERT_TRUE(looksGzipped(file));
  EXPECT_EQ(gunzipBounded(file, plain.size()), plain);
}

TEST_F(HttpClientTest, ChunkedAndTrickledBodiesArriveWhole) {
  const QByteArray body = "#EXTM3U\n#EXTINF:-1,One\nhttp://a/1\n";
  ServerResponse chunked = ServerResponse::text(body);
  chunked.chunked = true;
  chunked.chunkSize = 3;
  server.route("/chunked", chunked);
  // Keeps arriving for longer than the receive time-out: only silence counts. The
  // time-out leaves a loaded machine room between pieces.
  const QByteArray longer = body.repeated(4);
  ServerResponse trickle = ServerResponse::text(longer);
  trickle.chunkSize = 2;
  trickle.trickleInterval = 50ms;  // 72 pieces: about 3.6 s in all
  server.route("/slow", trickle);

  HttpOptions o = fast();
  o.receiveTimeout = 1500ms;
  HttpClient client(o);
  EXPECT_EQ(runTask(client.getText(server.url("/chunked"))), QString::fromUtf8(body));
  EXPECT_EQ(runTask(client.getText(server.url("/slow"))), QString::fromUtf8(longer));
}

TEST_F(HttpClientTest, SilenceHitsTheReceiveTimeout) {
  ServerResponse stalled = ServerResponse::text("never");
  stalled.stallAfterHeaders = -1ms;
  server.route("/stall-body", stalled);
  ServerResponse silent;
  silent.delayBeforeHeaders = -1ms;
  server.route("/stall-head", silent);

  HttpOptions o;
  o.connectTimeout = 5s;
  o.receiveTimeout = 200ms;
  for (const char* path : {"/stall-body", "/stall-head"}) {
    HttpClient client(o);
    try {
      runTask(client.getText(server.url(path)), 5s);
      ADD_FAILURE() << path << " answered";
    } catch (const TimeoutError& e) {
      EXPECT_EQ(e.phase(), TimeoutError::Phase::Receive) << path;
    }
  }
}

TEST(HttpClient, AHangingConnectHitsTheConnectTimeout) {
  testing_support::BlackholeListener hole;
  ASSERT_TRUE(hole.valid());
  HttpOptions o;
  o.connectTimeout = 200ms;
  o.receiveTimeout = 20s;
  HttpClient client(o);
  try {
    runTask(client.getBytes(hole.url("/x")), 5s);
    ADD_FAILURE() << "connected";
  } catch (const TimeoutError& e) {
    EXPECT_EQ(e.phase(), TimeoutError::Phase::Connect);
  }
}

TEST(HttpClient, RefusedConnectionIsANetworkError) {
  quint16 port;
  {
    HttpServer gone;
    ASSERT_TRUE(gone.listen());
    port = gone.port();
  }
  HttpClient client(fast());
  try {
    runTask(client.getText(QUrl("http://127.0.0.1:" + QString::number(port) + "/")));
    ADD_FAILURE() << "answered";
  } catch (const NetworkError& e) {
    EXPECT_EQ(e.code(), QNetworkReply::ConnectionRefusedError);
  }
}

TEST_F(HttpClientTest, ABodyCutShortIsANetworkError) {
  ServerResponse cut = ServerResponse::text(QByteArray(1000, 'y'));
  cut.dropAfterBodyBytes = 100;
  server.route("/cut", cut);
  ServerResponse closed;
  closed.closeWithoutResponse = true;
  server.route("/closed", closed);
  HttpClient client(fast());
  // Repeated: the close races with the last bytes read.
  for (int i = 0; i < 20; ++i) {
    EXPECT_THROW(runTask(client.getBytes(server.url("/cut"))), NetworkError);
    EXPECT_THROW(runTask(client.getBytes(server.url("/closed"))), NetworkError);
  }
}

namespace {
// "deflate" as servers send it: zlib-wrapped, as meant, or raw.
QByteArray deflateBytes(const QByteArray& plain, bool zlibWrapped) {
  z_stream zs{};
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, zlibWrapped ? MAX_WBITS : -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(int(deflateBound(&zs, uLong(plain.size()))), Qt::Uninitialized);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
  zs.avail_in = uInt(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.truncate(qsizetype(zs.total_out));
  deflateEnd(&zs);
  return out;
}
}  // namespace

// A body shorter than it said it would be is a failure, however it came: with a length,
// in chunks, compressed, or compressed in chunks. A load must not take half a playlist
// for the whole of it.
TEST_F(HttpClientTest, ABodyShorterThanItsLengthFailsHoweverItCame) {
  QByteArray plain;
  for (int i = 0; i < 2000; ++i) plain += "#EXTINF:-1,Channel " + QByteArray::number(i) + "\nhttp://s/" + QByteArray::number(i) + "\n";
  auto cut = [](ServerResponse r, qint64 after, bool chunked) {
    r.dropAfterBodyBytes = after;
    r.chunked = chunked;
    r.chunkSize = 4096;
    return r;
  };
  const ServerResponse compressed = ServerResponse::gzipEncoded(plain);
  const struct {
    const char* how;
    ServerResponse response;
  } cases[] = {
      // A plain body in chunks is not here: Qt 6.4 reads a connection that is already
      // closed, with nothing left to read, as the end of any body, chunked or not, so
      // whether such a cut fails depends on timing.
      {"with a length", cut(ServerResponse::text(plain), plain.size() / 2, false)},
      {"compressed, with a length", cut(compressed, compressed.body.size() / 2, false)},
      {"compressed, in chunks", cut(compressed, compressed.body.size() / 2, true)},
  };
  HttpClient client(fast());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    server.route("/cut", c.response);
    for (int i = 0; i < 5; ++i) EXPECT_THROW(runTask(client.getBytes(server.url("/cut"))), NetworkError);
  }
  // Whole, each form arrives whole.
  for (bool chunked : {false, true}) {
    ServerResponse whole = compressed;
    whole.chunked = chunked;
    server.route("/whole", whole);
    EXPECT_EQ(runTask(client.getBytes(server.url("/whole"))), plain);
  }
}

// A small reply that inflates without end fails as soon as it passes the bound, not
// when the receive time-out ends the wait.
TEST_F(HttpClientTest, ACompressedTransferIsBoundedAsItInflates) {
  const QByteArray bomb = testing_support::gzip(QByteArray(64 << 20, '\0'));
  ASSERT_LT(bomb.size(), 1 << 20);
  server.route("/bomb", ServerResponse::json(bomb).withHeader("Content-Encoding", "gzip"));
  HttpOptions o = fast();
  o.receiveTimeout = 120s;  // the time-out must not be what ends it
  o.maxBodyBytes = 8 << 20;
  HttpClient client(o);
  EXPECT_THROW(runTask(client.get(server.url("/bomb")), 60s), BodyError);
  // Deflate, zlib-wrapped or raw, is undone the same way.
  const QByteArray text = "{\"ok\":true}";
  server.route("/deflate", ServerResponse::json(deflateBytes(text, true)).withHeader("Content-Encoding", "deflate"));
  server.route("/raw", ServerResponse::json(deflateBytes(text, false)).withHeader("Content-Encoding", "deflate"));
  EXPECT_EQ(runTask(client.getBytes(server.url("/deflate"))), text);
  EXPECT_EQ(runTask(client.getBytes(server.url("/raw"))), text);
}

namespace {
// The most the kernel lets a TCP receive buffer grow to, or -1 when it cannot be read.
qint64 receiveBufferMax() {
  QFile f(QStringLiteral("/proc/sys/net/ipv4/tcp_rmem"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> fields = f.readAll().simplified().split(' ');
  bool ok = false;
  const qint64 max = fields.size() == 3 ? fields[2].toLongLong(&ok) : -1;
  return ok ? max : -1;
}
}  // namespace

// A body of many megabytes is in memory once while it arrives, not twice whenever
// its block grows. Besides the body, Qt's network thread may hold one read of the socket
// while our thread waits for a core: as much as the kernel's receive buffer holds, so the
// body is made large enough that a second copy stands out above that.
TEST_F(HttpClientTest, ALargeBodyIsHeldOnceWhileItArrives) {
  const qint64 socketBatch = receiveBufferMax();
  qint64 block = 32 << 20;
  while (socketBatch > 0 && block < 4 * socketBatch) block *= 2;
  const qint64 body = block + block / 8;  // just past a doubling of the block
  // A host with a huge receive buffer would need gigabytes to tell, and a sanitizer's
  // memory is no measure: there only the transfer is checked.
  const bool measured = testing_support::kPeakGrowthMeasured && socketBatch > 0 && block <= (256 << 20);

  ServerResponse endless;
  endless.endless = true;
  server.route("/endless", endless);
  HttpOptions o = fast();
  o.receiveTimeout = 60s;
  HttpClient client(o);
  HttpRequest request;
  request.url = server.url("/endless");
  request.maxBodyBytes = measured ? body : 36 << 20;
  const qint64 growth = testing_support::peakGrowth([&] { EXPECT_THROW(runTask(client.send(request), 60s), BodyError); });
  if (growth >= 0 && measured) {
    // Held twice, it would take block + body.
    EXPECT_LT(growth, body * 11 / 10 + socketBatch) << growth << " for a body of " << body;
  }
}

TEST_F(HttpClientTest, EndlessBodiesStopAtTheirLimit) {
  ServerResponse endless;
  endless.endless = true;
  server.route("/endless", endless);
  HttpClient client(fast());
  HttpRequest request;
  request.url = server.url("/endless");
  request.maxBodyBytes = 1 << 20;
  EXPECT_THROW(runTask(client.send(request), 10s), BodyError);
  EXPECT_TRUE(testing_support::waitUntil([&] { return server.openConnections() == 0; }))
      << "the client hung up";

  // Every client has a bound, and every way of asking is held to it.
  EXPECT_EQ(HttpOptions{}.maxBodyBytes, kApiMaxBodyBytes);
  HttpOptions small = fast();
  small.maxBodyBytes = 1 << 20;
  HttpClient bounded(small);
  EXPECT_THROW(runTask(bounded.getBytes(server.url("/endless")), 10s), BodyError);
  EXPECT_THROW(runTask(bounded.getText(server.url("/endless")), 10s), BodyError);
  EXPECT_THROW(runTask(bounded.get(server.url("/endless")), 10s), BodyError);
  server.route("/two", ServerResponse::text(QByteArray(2 << 20, 'x')));
  server.route("/one", ServerResponse::gzipEncoded(QByteArray(1 << 20, 'x')));
  EXPECT_THROW(runTask(bounded.getBytes(server.url("/two"))), BodyError);
  EXPECT_EQ(runTask(bounded.getBytes(server.url("/one"))).size(), 1 << 20);
  HttpRequest unbounded;
  unbounded.url = server.url("/two");
  unbounded.maxBodyBytes = -1;
  EXPECT_EQ(runTask(bounded.send(unbounded)).body.size(), 2 << 20);

  // Compressed data that never ends its member: inflating stops at the bound.
  const QByteArray zeros = testing_support::gzip(QByteArray(8 << 20, '\0'));
  const QByteArray stream = zeros.left(zeros.size() - 8);  // no trailer: the member never ends
  server.route("/endless.gz", ServerResponse::text(stream, "application/gzip"));
  const QByteArray got = runTask(client.getBytes(server.url("/endless.gz")));
  ASSERT_EQ(got, stream);
  EXPECT_THROW(gunzipBounded(got, 1 << 20), GunzipError);
}

TEST(HttpClient, TlsIsVerifiedUnlessTheCaIsGiven) {
  testing_support::TlsHttpServer server;
  ASSERT_TRUE(server.listen());
  server.route("/", ServerResponse::text("secure"));

  HttpClient untrusting(fast());
  try {
    runTask(untrusting.getText(server.url("/")));
    ADD_FAILURE() << "self-signed server accepted";
  } catch (const NetworkError& e) {
    EXPECT_EQ(e.code(), QNetworkReply::SslHandshakeFailedError);
  }

  HttpOptions o = fast();
  o.extraCaCertificates = {server.identity().ca};
  HttpClient trusting(o);
  EXPECT_EQ(runTask(trusting.getText(server.url("/"))), "secure");

  // A certificate for another name is refused even from a trusted CA.
  testing_support::TlsHttpServer other({"example.test"});
  ASSERT_TRUE(other.listen());
  other.route("/", ServerResponse::text("secure"));
  HttpOptions otherCa = fast();
  otherCa.extraCaCertificates = {other.identity().ca};
  HttpClient wrongName(otherCa);
  try {
    runTask(wrongName.getText(other.url("/")));
    ADD_FAILURE() << "certificate for another name accepted";
  } catch (const NetworkError& e) {
    EXPECT_EQ(e.code(), QNetworkReply::SslHandshakeFailedError);
  }
}

// The read bound holds Qt back from the socket while the body's reader is busy, on
// every hop: the one after a redirect too.
TEST(HttpClientBound, ABodyWaitsWhileItsReaderIsBusyAlsoAfterARedirect) {
  for (const QByteArray path : {"/endless", "/moved"}) {
    SCOPED_TRACE(path.constData());
    ServerOnItsThread server;
    ASSERT_TRUE(server([](HttpServer& s) { return s.listen(); }));
    server([](HttpServer& s) {
      ServerResponse endless;
      endless.endless = true;
      s.route("/endless", endless);
      s.route("/moved", ServerResponse::redirect("/endless"));
    });
    const auto sent = [&] { return server([](HttpServer& s) { return s.endlessBytesSent(); }); };

    HttpOptions o = fast();
    o.receiveTimeout = 60s;
    HttpClient client(o);
    HttpRequest request;
    request.url = server([&](HttpServer& s) { return s.url(path); });
    request.maxBodyBytes = -1;  // no body bound: only the read bound holds the socket back
    QCoro::Task<HttpResponse> pending = client.send(request);
    // Runs the client only until the endless body starts to flow; then it turns busy.
    const auto end = std::chrono::steady_clock::now() + testing_support::patient(10s);
    while (sent() == 0 && std::chrono::steady_clock::now() < end) QCoreApplication::processEvents();
    ASSERT_GT(sent(), 0) << "the body never started";

    std::this_thread::sleep_for(1500ms);  // the reader is busy; Qt must not read on
    // Counted before the reader runs again: until the close takes effect it may read at
    // full speed, as it should.
    const qint64 sentWhileBusy = sent();

    client.close();
    EXPECT_THROW(runTask(std::move(pending)), NetworkError);
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return server([](HttpServer& s) { return s.openConnections(); }) == 0; }));
    EXPECT_LT(sentWhileBusy, 64 << 20) << "read into memory while the reader was busy (" << sent() << " in all)";
    EXPECT_EQ(server([](HttpServer& s) { return s.requests().size(); }), path == "/moved" ? 2 : 1);
  }
}

TEST_F(HttpClientTest, SendCarriesMethodHeadersAndBody) {
  server.route("/v1/accounts:signUp", [](const testing_support::ServerRequest& r) {
    return ServerResponse::json("{\"method\":\"" + r.method + "\",\"len\":" +
                                QByteArray::number(r.body.size()) + "}");
  });
  HttpClient client(fast());
  HttpRequest request;
  request.method = "POST";
  request.url = server.url("/v1/accounts:signUp?key=k");
  request.headers = {{"Content-Type", "application/json"}};
  request.body = R"({"email":"a@b"})";
  const HttpResponse r = runTask(client.send(request));
  EXPECT_EQ(decodeBody(r).json->dump(), R"({"method":"POST","len":15})");
  EXPECT_EQ(server.lastRequest().header("Content-Type"), "application/json");
  EXPECT_EQ(server.lastRequest().body, R"({"email":"a@b"})");
}

TEST_F(HttpClientTest, ClosingTheClientEndsRunningRequests) {
  ServerResponse stalled = ServerResponse::text("x");
  stalled.delayBeforeHeaders = -1ms;
  server.route("/wait", stalled);
  auto client = std::make_unique<HttpClient>(fast());
  QCoro::Task<QString> pending = client->getText(server.url("/wait"));
  testing_support::spinFor(100ms);
  client.reset();
  try {
    runTask(std::move(pending), 2s);
    ADD_FAILURE() << "answered";
  } catch (const NetworkError& e) {
    EXPECT_EQ(e.code(), QNetworkReply::OperationCanceledError);
  }
}

// A caller that drops its client as soon as a request fails: the failure resumes
// it from within a signal of the reply (body bound, time-out), which must outlive it.
TEST_F(HttpClientTest, AClientDroppedOnFailureLeavesQtWhole) {
  ServerResponse endless = ServerResponse::text("x");
  endless.endless = true;
  server.route("/endless", endless);
  ServerResponse stalled = ServerResponse::text("x");
  stalled.stallAfterHeaders = -1ms;
  server.route("/stall", stalled);
  auto once = [](QUrl url) -> QCoro::Task<bool> {
    HttpOptions o = fast();
    o.receiveTimeout = 50ms;
    o.maxBodyBytes = 64 << 10;
    try {
      HttpClient client(o);
      co_await client.getBytes(url);
    } catch (const HttpException&) {
      co_return true;
    }
    co_return false;
  };
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(runTask(once(server.url("/endless")), 5s));
    EXPECT_TRUE(runTask(once(server.url("/stall")), 5s));
  }
}
