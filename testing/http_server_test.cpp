/*
 * Checks the bytes that the test servers put on the wire, using plain sockets in place of an HTTP
 * client. Plain requests mostly go through rawGet, which connects and hands the socket to
 * exchange; the TLS test does its own handshake first and then uses exchange as well. Server and
 * client live on one thread, so the server answers only while an event loop runs here, inside
 * exchange, waitUntil or spinFor. Routes are therefore set before the first request goes out.
 */
#include "testing/http_server.h"

#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <zlib.h>

#include "testing/run_task.h"

using namespace std::chrono_literals;
using testing_support::HttpServer;
using testing_support::ServerResponse;
using testing_support::spinFor;

namespace {

// Sends raw bytes and collects everything until the server closes (or `limit`).
QByteArray exchange(QTcpSocket& socket, const QByteArray& request,
                    std::chrono::milliseconds limit = 3s) {
  QByteArray got;
  QEventLoop loop;
  // The loop is the context object of these connections, so they end with it. A second exchange on
  // the same socket then starts with its own buffer, and no old lambda writes to a dead one.
  QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { got += socket.readAll(); });
  QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
  QTimer::singleShot(limit, &loop, &QEventLoop::quit);
  socket.write(request);
  // A socket that is already unconnected would not emit disconnected again, and the loop would sit
  // out the whole limit.
  if (socket.state() != QAbstractSocket::UnconnectedState) loop.exec();
  got += socket.readAll();
  return got;
}

// The target goes into the request line byte for byte, so callers encode it themselves. The
// blocking connect works without an event loop because the kernel completes the TCP handshake for
// a listening port before the server accepts. EXPECT is used since gtest's ASSERT macros need a
// function returning void.
QByteArray rawGet(HttpServer& server, const QByteArray& target) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, server.port());
  EXPECT_TRUE(socket.waitForConnected(2000));
  return exchange(socket, "GET " + target + " HTTP/1.1\r\nHost: x\r\nX-Probe: 1\r\n\r\n");
}

// Inflates in one call into a 1 MiB buffer; longer content does not reach Z_STREAM_END and gives
// the marker text, as damaged input does. Adding 16 to the window bits makes zlib require a gzip
// header and trailer.
QByteArray gunzip(const QByteArray& gz) {
  z_stream zs{};
  inflateInit2(&zs, 16 + MAX_WBITS);
  QByteArray out(1 << 20, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.constData()));
  zs.avail_in = static_cast<uInt>(gz.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  out.truncate(static_cast<qsizetype>(zs.total_out));
  inflateEnd(&zs);
  return rc == Z_STREAM_END ? out : QByteArray("<bad gzip>");
}

}  // namespace

TEST(HttpServer, RoutesAndCapturesTheRequestAsSent) {
  HttpServer server;
  ASSERT_TRUE(server.listen());
  // The route key is the path still encoded: %20 and %2F must match as sent, without the query.
  server.route("/a%20b%2F", ServerResponse::text("routed", "text/x-test"));

  const QByteArray answer = rawGet(server, "/a%20b%2F?q=%20x");
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.constData();
  EXPECT_TRUE(answer.contains("Content-Type: text/x-test\r\n"));
  EXPECT_TRUE(answer.contains("Content-Length: 6\r\n"));
  EXPECT_TRUE(answer.endsWith("\r\n\r\nrouted"));

  ASSERT_EQ(server.requests().size(), 1);
  const auto req = server.lastRequest();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.requestLine, "GET /a%20b%2F?q=%20x HTTP/1.1");
  EXPECT_EQ(req.path(), "/a%20b%2F");
  // rawGet sends X-Probe, so the lower-case name also exercises the case-insensitive lookup.
  EXPECT_EQ(req.header("x-probe"), "1");

  // No route matches and no fallback is set, hence the 404; the request is captured all the same.
  const QByteArray missing = rawGet(server, "/nowhere?a=1");
  EXPECT_TRUE(missing.startsWith("HTTP/1.1 404 Not Found\r\n"));
  EXPECT_EQ(server.lastRequest().path(), "/nowhere");
  EXPECT_EQ(server.lastRequest().query(), "a=1");
}

TEST(HttpServer, ChunkedAndGzipBodies) {
  HttpServer server;
  ASSERT_TRUE(server.listen());
  ServerResponse chunked = ServerResponse::text("hello chunked world");
  chunked.chunked = true;
  chunked.chunkSize = 5;
  server.route("/chunked", chunked);
  server.route("/file.gz", ServerResponse::gzipFile("plain text"));
  server.route("/enc", ServerResponse::gzipEncoded("plain text"));

  const QByteArray c = rawGet(server, "/chunked");
  EXPECT_TRUE(c.contains("Transfer-Encoding: chunked\r\n"));
  // The 19 body bytes in pieces of 5 give chunks of 5, 5, 5 and 4, then the zero chunk that ends
  // the body.
  EXPECT_TRUE(c.endsWith("\r\n\r\n5\r\nhello\r\n5\r\n chun\r\n5\r\nked w\r\n4\r\norld\r\n0\r\n\r\n"))
      << c.constData();

  const QByteArray f = rawGet(server, "/file.gz");
  EXPECT_TRUE(f.contains("Content-Type: application/gzip\r\n"));
  EXPECT_FALSE(f.contains("Content-Encoding"));
  // indexOf finds the first blank line, which ends the headers, so the same four bytes inside the
  // compressed data would do no harm.
  EXPECT_EQ(gunzip(f.mid(f.indexOf("\r\n\r\n") + 4)), "plain text");

  const QByteArray e = rawGet(server, "/enc");
  EXPECT_TRUE(e.contains("Content-Encoding: gzip\r\n"));
  EXPECT_EQ(gunzip(e.mid(e.indexOf("\r\n\r\n") + 4)), "plain text");
}

// The bomb is a whole gzip file: zlib checks its CRC and length at the end.
TEST(HttpServer, GzipOfZerosInflatesToExactlyThatManyZeros) {
  const QByteArray gz = testing_support::gzipOfZeros(5);
  EXPECT_LT(gz.size(), 8 << 10);
  z_stream zs{};
  ASSERT_EQ(inflateInit2(&zs, 16 + MAX_WBITS), Z_OK);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.constData()));
  zs.avail_in = uInt(gz.size());
  qint64 total = 0;
  bool zeros = true;
  int rc = Z_OK;
  // Inflates in 64 KiB steps, as 5 MiB would not fit the buffer of gunzip. Z_OK means progress
  // with more to come; the end of the stream, an error or input that runs out too early returns
  // another code and ends the loop.
  while (rc == Z_OK) {
    char chunk[64 << 10];
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    const auto n = qsizetype(sizeof chunk - zs.avail_out);
    zeros = zeros && std::all_of(chunk, chunk + n, [](char c) { return c == 0; });
    total += n;
  }
  inflateEnd(&zs);
  EXPECT_EQ(rc, Z_STREAM_END);
  // No input left over means that a single gzip member spans the whole array.
  EXPECT_EQ(zs.avail_in, 0u);
  EXPECT_EQ(total, qint64(5) << 20);
  EXPECT_TRUE(zeros);
}

TEST(HttpServer, EndlessBodyStopsWhenTheClientLeaves) {
  HttpServer server;
  ASSERT_TRUE(server.listen());
  ServerResponse endless;
  endless.endless = true;
  server.route("/live.ts", endless);

  {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // This body has no end, so the 300 ms limit is what brings exchange back, with the connection
    // still open.
    const QByteArray got = exchange(socket, "GET /live.ts HTTP/1.1\r\nHost: x\r\n\r\n", 300ms);
    EXPECT_GT(got.size(), 100 * 1024);
    EXPECT_EQ(server.openConnections(), 1);
    socket.abort();
  }
  EXPECT_TRUE(testing_support::waitUntil([&] { return server.openConnections() == 0; }));
  // Taken once the connection is gone; a pump still running would raise the count during the 200
  // ms of event loop that follow.
  const qint64 sent = server.endlessBytesSent();
  spinFor(200ms);
  EXPECT_EQ(server.endlessBytesSent(), sent);
}

TEST(HttpServer, StallAndDropShapeTheWire) {
  HttpServer server;
  ASSERT_TRUE(server.listen());
  ServerResponse stalled = ServerResponse::text("late body");
  stalled.stallAfterHeaders = 400ms;
  server.route("/stall", stalled);
  ServerResponse dropped = ServerResponse::text("0123456789");
  dropped.dropAfterBodyBytes = 4;
  server.route("/drop", dropped);
  ServerResponse closed;
  closed.closeWithoutResponse = true;
  server.route("/close", closed);

  {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // 150 ms ends well inside the 400 ms stall, so only the headers can have arrived.
    const QByteArray early = exchange(socket, "GET /stall HTTP/1.1\r\n\r\n", 150ms);
    EXPECT_TRUE(early.endsWith("\r\n\r\n")) << "headers only before the stall";
    // An empty request writes nothing; this call just goes on reading the same answer.
    const QByteArray rest = exchange(socket, "", 2s);
    EXPECT_EQ(rest, "late body");
  }
  const QByteArray d = rawGet(server, "/drop");
  // The declared length stays 10 although the connection closes after 4 bytes, which is how a
  // client can tell that the body was cut.
  EXPECT_TRUE(d.contains("Content-Length: 10\r\n"));
  EXPECT_TRUE(d.endsWith("\r\n\r\n0123"));
  EXPECT_EQ(rawGet(server, "/close"), QByteArray());
}

TEST(TlsHttpServer, HandshakeSucceedsOnlyWithItsCa) {
  testing_support::TlsHttpServer server;
  ASSERT_TRUE(server.listen());
  server.route("/", ServerResponse::text("secure"));

  // Client and server share this thread, so the handshake must run on the event loop.
  auto fetch = [&](bool trustCa) {
    QSslSocket socket;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // Without this CA the server's leaf has no trusted issuer, so verification fails and
    // errorOccurred ends the loop.
    if (trustCa) conf.addCaCertificate(server.identity().ca);
    socket.setSslConfiguration(conf);
    QEventLoop loop;
    QObject::connect(&socket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(5s, &loop, &QEventLoop::quit);
    socket.connectToHostEncrypted("127.0.0.1", server.port());
    loop.exec();
    // The loop also ends on an error or after 5 s, so the socket's state decides and not the fact
    // that it returned.
    if (!socket.isEncrypted()) return QByteArray("<no handshake>");
    return exchange(socket, "GET / HTTP/1.1\r\n\r\n");
  };
  EXPECT_TRUE(fetch(true).endsWith("\r\n\r\nsecure"));
  EXPECT_EQ(fetch(false), "<no handshake>");
  EXPECT_TRUE(server.url().toString().startsWith("https://127.0.0.1:"));
}

TEST(BlackholeListener, ConnectionsNeverComplete) {
  testing_support::BlackholeListener hole;
  // A refused connection would also make waitForConnected return false, so the listener must be
  // known to work first.
  ASSERT_TRUE(hole.valid());
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, hole.port());
  EXPECT_FALSE(socket.waitForConnected(300));
}
