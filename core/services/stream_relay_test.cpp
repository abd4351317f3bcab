// The loopback relay against real sockets: tokens, one client, one upstream, the armed
// file, upstream failures, redirects, the idle close and the bound on a slow client.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>

#include "core/services/stream_relay.h"
#include "testing/fake_clock.h"
#include "testing/http_server.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace oskelu::core {
namespace {

using testing_support::HttpServer;
using testing_support::ServerResponse;
using testing_support::waitUntil;

// A raw HTTP client that keeps everything it receives.
struct Client {
  QTcpSocket socket;
  QByteArray received;
  explicit Client(const QString& url, qint64 readBuffer = 0) {
    const QUrl u(url);
    if (readBuffer > 0) socket.setReadBufferSize(readBuffer);
    else QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    socket.connectToHost(u.host(), quint16(u.port()));
    socket.write("GET " + u.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
  QByteArray body() const { return received.mid(received.indexOf("\r\n\r\n") + 4); }
};

QByteArray pattern() {
  QByteArray p;
  for (int i = 0; i < 188 * 7; ++i) p.append(char(i % 251));
  return p;
}

struct RelayTest : ::testing::Test {
  std::shared_ptr<testing_support::FakeClock> clock = std::make_shared<testing_support::FakeClock>();
  StreamRelay relay;
  HttpServer upstream;
  testing_support::TempDir dir;
  void SetUp() override {
    relay.setClock(clock);
    ASSERT_TRUE(upstream.listen());
    ServerResponse live;
    live.body = pattern();
    live.endless = true;
    upstream.route("/live", live);
    upstream.route("/missing", ServerResponse::error(404));
    upstream.route("/broken", ServerResponse::error(500));
    upstream.route("/moved", ServerResponse::redirect(upstream.baseUrl() + "/live"));
  }
  QString up(const char* path) { return QString::fromLatin1(upstream.baseUrl() + path); }
};

TEST_F(RelayTest, LocalUrlHasLoopbackPortAndToken) {
  const QString url = relay.start(up("/live"));
  static const QRegularExpression form(R"(^http://127\.0\.0\.1:\d+/live\.ts\?t=[A-Za-z0-9_-]{22}$)");
  EXPECT_TRUE(form.match(url).hasMatch()) << url.toStdString();
  EXPECT_EQ(relay.start(up("/live")), url) << "same server, same address";
  relay.stopAll();
  EXPECT_FALSE(relay.isRunning());
  const QString next = relay.start(up("/live"));
  EXPECT_NE(QUrl(next).query(), QUrl(url).query()) << "a new server has a new token";
  EXPECT_EQ(upstream.requests().size(), 0) << "start alone does not contact the upstream";
}

TEST_F(RelayTest, WrongOrMissingTokenIsForbidden) {
  const QString url = relay.start(up("/live"));
  QString changed = url;
  changed[changed.size() - 1] = changed.back() == u'A' ? u'B' : u'A';
  const QString noToken = url.left(url.indexOf(u'?'));
  const QString empty = url.left(url.indexOf(u'=') + 1);
  for (const QString& bad : {changed, noToken, empty}) {
    Client c(bad);
    ASSERT_TRUE(waitUntil([&] { return c.closed(); })) << bad.toStdString();
    EXPECT_TRUE(c.received.startsWith("HTTP/1.1 403 ")) << c.received.left(40).toStdString();
  }
  EXPECT_EQ(upstream.requests().size(), 0);
  EXPECT_FALSE(relay.hasClient());
}

TEST_F(RelayTest, ServesAnyPathAndWritesTheSameBytesToTheFile) {
  QString url = relay.start(up("/live"));
  url.replace("/live.ts", "/other/path");
  const QString file = dir.path() + "/rec.ts";
  relay.armFile(file);
  Client c(url);
  ASSERT_TRUE(waitUntil([&] { return c.body().size() > 200'000; }));
  EXPECT_TRUE(c.received.startsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(c.received.contains("Content-Type: video/mp2t\r\n"));
  EXPECT_TRUE(c.received.contains("cache-control: no-store\r\n"));
  EXPECT_FALSE(c.received.left(c.received.indexOf("\r\n\r\n")).contains("Content-Length"));
  EXPECT_EQ(upstream.lastRequest().header("User-Agent"), StreamRelay::kUserAgent);
  relay.disarmFile();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray written = f.readAll();
  ASSERT_GT(written.size(), 0);
  const QByteArray p = pattern();
  EXPECT_EQ(written.left(p.size()), p) << "the file starts with the stream's first chunk";
  const QByteArray body = c.body();
  EXPECT_EQ(body.left(written.size()), written.left(body.size())) << "client and file saw the same bytes";
}

TEST_F(RelayTest, SecondClientReplacesTheFirstOverOneUpstream) {
  const QString url = relay.start(up("/live"));
  Client first(url);
  ASSERT_TRUE(waitUntil([&] { return first.body().size() > 10'000; }));
  Client second(url);
  ASSERT_TRUE(waitUntil([&] { return first.closed() && second.body().size() > 10'000; }));
  EXPECT_EQ(upstream.requests().size(), 1);
  EXPECT_TRUE(relay.hasClient());
}

TEST_F(RelayTest, FailingUpstreamClosesTheClientAndTheServerGoesIdle) {
  for (const char* path : {"/missing", "/broken"}) {
    const QString url = relay.start(up(path));
    Client c(url);
    ASSERT_TRUE(waitUntil([&] { return c.closed(); })) << path;
    EXPECT_TRUE(c.body().isEmpty()) << path;
    EXPECT_FALSE(relay.hasUpstream());
    clock->advance(StreamRelay::kIdleCloseMs - 1);
    EXPECT_TRUE(relay.isRunning());
    clock->advance(1);
    EXPECT_FALSE(relay.isRunning()) << path;
  }
}

TEST_F(RelayTest, IdleCloseWaitsWhileAFileIsArmed) {
  const QString url = relay.start(up("/missing"));
  relay.armFile(dir.path() + "/rec.ts");
  Client c(url);
  ASSERT_TRUE(waitUntil([&] { return c.closed(); }));
  clock->advance(StreamRelay::kIdleCloseMs);
  EXPECT_TRUE(relay.isRunning()) << "a recording keeps the relay";
  EXPECT_EQ(relay.start(up("/missing")), url);
}

TEST_F(RelayTest, RedirectIsFollowed) {
  Client c(relay.start(up("/moved")));
  ASSERT_TRUE(waitUntil([&] { return c.body().size() > 10'000; }));
  EXPECT_EQ(upstream.requests().size(), 2);
}

TEST_F(RelayTest, NewUpstreamUrlDropsTheOpenUpstream) {
  HttpServer other;
  ASSERT_TRUE(other.listen());
  ServerResponse live;
  live.body = QByteArray(4096, 'x');
  live.endless = true;
  other.route("/live", live);

  const QString url = relay.start(up("/live"));
  Client first(url);
  ASSERT_TRUE(waitUntil([&] { return first.body().size() > 1000; }));
  EXPECT_EQ(relay.start(QString::fromLatin1(other.baseUrl() + "/live")), url);
  EXPECT_TRUE(waitUntil([&] { return first.closed(); })) << "the client of the old upstream is closed";
  Client second(url);
  ASSERT_TRUE(waitUntil([&] { return second.body().size() > 10'000; }));
  EXPECT_EQ(second.body().left(4096), QByteArray(4096, 'x'));
  EXPECT_EQ(other.requests().size(), 1);
}

TEST_F(RelayTest, SlowClientIsDroppedWhileTheFileKeepsEverything) {
  const QString url = relay.start(up("/live"));
  const QString file = dir.path() + "/rec.ts";
  relay.armFile(file);
  Client slow(url, 1024);  // reads 1 KiB and then nothing
  ASSERT_TRUE(waitUntil([&] { return relay.hasUpstream(); }));
  ASSERT_TRUE(waitUntil([&] { return !relay.hasClient(); }, std::chrono::seconds(20)))
      << "a client that falls behind is let go";
  EXPECT_TRUE(relay.hasUpstream()) << "the recording goes on without the client";
  const qint64 atDrop = QFileInfo(file).size();
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(file).size() > atDrop + 4 * StreamRelay::kMaxClientBacklog; },
                        std::chrono::seconds(20)));
  relay.disarmFile();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray p = pattern();
  const QByteArray head = f.read(p.size() * 100);
  for (qsizetype i = 0; i + p.size() <= head.size(); i += p.size()) ASSERT_EQ(head.mid(i, p.size()), p) << i;
}

}  // namespace
}  // namespace oskelu::core
