// The loopback relay against real sockets: tokens, one client, one upstream, the armed
// file, upstream failures, pages and playlists in place of a stream, stalls, redirects,
// the idle close, and the bounds on a slow client and a fast upstream.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <limits>
#include <thread>

#include "core/services/stream_relay.h"
#include "core/services/transport_stream.h"
#include "testing/fake_clock.h"
#include "testing/http_server.h"
#include "testing/run_task.h"
#include "testing/stream_fixture.h"
#include "testing/temp_dir.h"

namespace oskelu::core {
namespace {

using testing_support::HttpServer;
using testing_support::ServerResponse;
// Generous: sockets, threads and TLS are slow on a busy machine; waits end at the condition.
template <class Pred>
bool waitUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  return testing_support::waitUntil(std::move(done), limit);
}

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

// Seven MPEG-TS packets with varying content (no timestamps), `fill` shifting the bytes.
QByteArray pattern(int fill = 0) {
  QByteArray p;
  for (int i = 0; i < 188 * 7; ++i) p.append(i % 188 == 0 ? char(0x47) : char((i + fill) % 251));
  return p;
}

// Events of the relay's thread reach its state on this one's loop.
void pump(int ms) { testing_support::spinFor(std::chrono::milliseconds(ms)); }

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
    // At a live channel's pace.
    live.bytesPerSecond = 256 * 1024;
    live.burstBytes = 32 * 1024;
    upstream.route("/paced", live);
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
  // Paced: unpaced, a client this busy thread is slow to read falls 8 MiB behind and is
  // let go, as it should be, but that is not what this case is about.
  const QString url = relay.start(up("/paced"));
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
    ASSERT_TRUE(waitUntil([&] { return c.closed() && !relay.hasUpstream() && !relay.hasClient(); })) << path;
    EXPECT_TRUE(c.received.startsWith("HTTP/1.1 502 ")) << "an error the player sees, not an empty stream";
    EXPECT_TRUE(c.body().isEmpty()) << path;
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
  ASSERT_TRUE(waitUntil([&] { return c.body().size() > 10'000 || c.closed(); }));
  EXPECT_GT(c.body().size(), 10'000) << c.received.left(100).toStdString();
  EXPECT_EQ(upstream.requests().size(), 2);
}

// Each hop is a request of the relay's own: a relative address, a chain, and a loop
// that ends in an error for the player.
TEST_F(RelayTest, RedirectChainsAreFollowedAndLoopsEnd) {
  upstream.route("/relative", ServerResponse::redirect("/moved"));
  upstream.route("/loop", ServerResponse::redirect("/loop"));
  Client chained(relay.start(up("/relative")));
  ASSERT_TRUE(waitUntil([&] { return chained.body().size() > 10'000 || chained.closed(); }));
  EXPECT_EQ(chained.body().left(pattern().size()), pattern());
  EXPECT_EQ(upstream.requests().size(), 3);
  EXPECT_EQ(relay.upstreamRequests(), 1u) << "one upstream, however many hops";

  Client looped(relay.start(up("/loop")));
  ASSERT_TRUE(waitUntil([&] { return looped.closed(); }));
  EXPECT_TRUE(looped.received.startsWith("HTTP/1.1 502 ")) << looped.received.left(40).toStdString();
  EXPECT_EQ(upstream.requests().size(), 3 + 1 + StreamRelay::kMaxRedirects);
}

TEST_F(RelayTest, NewUpstreamUrlDropsTheOpenUpstream) {
  HttpServer other;
  ASSERT_TRUE(other.listen());
  ServerResponse live;
  live.body = pattern(100);
  live.endless = true;
  other.route("/live", live);

  const QString url = relay.start(up("/live"));
  Client first(url);
  ASSERT_TRUE(waitUntil([&] { return first.body().size() > 1000; }));
  EXPECT_EQ(relay.start(QString::fromLatin1(other.baseUrl() + "/live")), url);
  EXPECT_TRUE(waitUntil([&] { return first.closed(); })) << "the client of the old upstream is closed";
  Client second(url);
  ASSERT_TRUE(waitUntil([&] { return second.body().size() > 10'000; }));
  EXPECT_EQ(second.body().left(live.body.size()), live.body);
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

// A provider that answers 200 with a page or a playlist: the player gets an error it
// acts on (with its back-off), never an empty stream to reconnect to at once, and the
// recorder learns why.
TEST_F(RelayTest, WhatIsNotAStreamIsRefusedWithAnError) {
  QByteArray page;
  for (int i = 0; i < 20; ++i) page += "<html><body>Your line has expired. Please renew.</body></html>\n";
  const struct {
    const char* path;
    ServerResponse response;
    StreamRelay::Refusal why;
  } cases[] = {
      {"/expired", ServerResponse::text(page, "text/html"), StreamRelay::Refusal::NotMedia},
      {"/short", ServerResponse::text("Forbidden", "text/plain"), StreamRelay::Refusal::NotMedia},
      {"/empty", ServerResponse::text("", "video/mp2t"), StreamRelay::Refusal::NotMedia},
      {"/index.m3u8", ServerResponse::text("#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg1.ts\n",
                                           "application/vnd.apple.mpegurl"),
       StreamRelay::Refusal::Playlist},
  };
  const QString file = dir.path() + "/rec.ts";
  for (const auto& c : cases) {
    upstream.route(c.path, c.response);
    QList<StreamRelay::Refusal> refused;
    const auto seen = QObject::connect(&relay, &StreamRelay::upstreamRefused,
                                       [&](StreamRelay::Refusal why) { refused.append(why); });
    const QString url = relay.start(up(c.path));
    relay.armFile(file);
    Client client(url);
    ASSERT_TRUE(waitUntil([&] { return client.closed() && refused.size() == 1; })) << c.path;
    QObject::disconnect(seen);
    EXPECT_TRUE(client.received.startsWith("HTTP/1.1 502 ")) << c.path << ": " << client.received.left(40).toStdString();
    EXPECT_EQ(refused.at(0), c.why) << c.path;
    relay.disarmFile();
    EXPECT_EQ(QFileInfo(file).size(), 0) << "nothing of it reaches the recording: " << c.path;
    relay.stopAll();
  }
}

TEST_F(RelayTest, AStreamAfterSomeJunkIsPassedOnFromItsFirstPacket) {
  ServerResponse junk;
  junk.body = QByteArray("\r\n\0\0", 4) + pattern();
  upstream.route("/junk", junk);
  Client c(relay.start(up("/junk")));
  ASSERT_TRUE(waitUntil([&] { return c.closed(); }));
  EXPECT_EQ(c.body(), pattern());
}

// A provider that stops sending while holding the connection: the relay opens it again
// by itself (the player's reopens reach only the relay), into the same file, and less
// often the longer it keeps stalling.
TEST_F(RelayTest, AStalledUpstreamIsOpenedAgainWithABackOff) {
  ServerResponse stalling;
  stalling.body = pattern().repeated(40);
  stalling.holdOpenAfterBody = true;
  upstream.route("/stall", stalling);
  const QString file = dir.path() + "/rec.ts";
  const QString url = relay.start(up("/stall"));
  relay.armFile(file);
  Client c(url);
  ASSERT_TRUE(waitUntil([&] { return c.body().size() == stalling.body.size(); }));
  const auto requests = [&] { return upstream.requests().size(); };
  // Checked once a second: the last bytes were seen at the first check.
  clock->advance(StreamRelay::kStallMs - StreamRelay::kStallCheckMs);
  pump(50);
  EXPECT_EQ(requests(), 1) << "not yet a stall";
  clock->advance(2 * StreamRelay::kStallCheckMs);
  ASSERT_TRUE(waitUntil([&] { return requests() == 2 && c.body().size() == 2 * stalling.body.size(); }))
      << "opened again after " << StreamRelay::kStallMs << " ms without bytes";
  EXPECT_TRUE(relay.hasClient()) << "the player keeps its connection and gets the new bytes";
  EXPECT_TRUE(waitUntil([&] { return QFileInfo(file).size() == 2 * stalling.body.size(); }));

  // Two minutes more of a provider that keeps stalling: a few requests, not one every 5 s.
  for (int s = 0; s < 120; ++s) {
    clock->advance(1000);
    pump(20);
  }
  EXPECT_GE(requests(), 4);
  EXPECT_LE(requests(), 6);
  relay.disarmFile();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray written = f.readAll();
  EXPECT_EQ(written.size() % stalling.body.size(), 0);
  EXPECT_GE(written.size(), 3 * stalling.body.size()) << "the recording goes on in the same file";
  EXPECT_EQ(written.left(stalling.body.size()), stalling.body);
}

TEST_F(RelayTest, RedirectsFromHttpsToHttpAreFollowedButOnlyToWebAddresses) {
  testing_support::TlsHttpServer tls;
  ASSERT_TRUE(tls.listen());
  tls.route("/tv", ServerResponse::redirect(upstream.baseUrl() + "/live"));
  tls.route("/local", ServerResponse::redirect("file:///etc/passwd"));
  relay.setExtraCaCertificates({tls.identity().ca});
  Client c(relay.start(QString::fromLatin1(tls.baseUrl() + "/tv")));
  // TLS set-up (the system's certificates are read once) can be slow on a busy machine.
  ASSERT_TRUE(waitUntil([&] { return c.body().size() > 10'000 || c.closed(); }, std::chrono::seconds(90)));
  ASSERT_GT(c.body().size(), 10'000) << c.received.size() << " bytes: " << c.received.left(100).toStdString();
  EXPECT_EQ(upstream.requests().size(), 1);
  EXPECT_EQ(c.body().left(pattern().size()), pattern());

  Client local(relay.start(QString::fromLatin1(tls.baseUrl() + "/local")));
  ASSERT_TRUE(waitUntil([&] { return local.closed(); }))
      << local.received.size() << " bytes: " << local.received.left(100).toStdString() << " upstream "
      << relay.hasUpstream() << " client " << relay.hasClient() << " requests " << tls.requests().size();
  EXPECT_TRUE(local.received.startsWith("HTTP/1.1 502 "));
}

// A provider sending a channel far faster than it plays (a clip looped as fast as the
// socket goes): the relay reads it at the stream's own pace, so the recording grows at
// about the channel's rate, not at the disk's.
TEST_F(RelayTest, AnUpstreamFasterThanRealTimeIsReadAtTheStreamsOwnPace) {
  const QByteArray clip = testing_support::testStreamBytes({.seconds = 4, .width = 160, .height = 120, .fps = 25});
  ServerResponse flood;
  flood.body = clip;
  flood.endless = true;  // as fast as the relay takes it
  upstream.route("/flood", flood);
  const QString file = dir.path() + "/rec.ts";
  QElapsedTimer elapsed;
  elapsed.start();
  const QString url = relay.start(up("/flood"));
  relay.armFile(file);
  Client c(url);
  // Long enough to use up the lead and go on at the stream's pace.
  pump(6000);
  relay.disarmFile();
  const double seconds = elapsed.elapsed() / 1000.0;
  const double bytesPerSecond = clip.size() / 4.0;
  const qint64 written = QFileInfo(file).size();
  const std::optional<qint64> length = ts::scanFile(file).lengthMs;
  std::printf("flood: %lld bytes written in %.1f s (%.0f bytes/s stream), %.1f s of stream; %lld bytes sent\n",
              static_cast<long long>(written), seconds, bytesPerSecond, length.value_or(0) / 1000.0,
              static_cast<long long>(upstream.endlessBytesSent()));
  const double streamSecondsAllowed = seconds * (100 + ts::Pacer::kMarginPercent) / 100 + ts::Pacer::kAheadMs / 1000.0;
  EXPECT_LE(written, qint64(bytesPerSecond * (streamSecondsAllowed + 1)) + 64 * 1024);
  EXPECT_GE(written, qint64(bytesPerSecond * 8)) << "the lead and more came at once";
  ASSERT_TRUE(length);
  // One read step past the allowance at most.
  EXPECT_LE(*length, qint64((streamSecondsAllowed + 1 + 64 * 1024 / bytesPerSecond) * 1000));
  EXPECT_GE(c.body().size(), written / 2) << "the player got the stream too";
  EXPECT_TRUE(relay.hasUpstream()) << "waiting for the stream's time is not a stall";
}

// A disk that would fall below the reserve: the recording ends at once, with its reason.
TEST_F(RelayTest, ARecordingThatWouldFillTheDiskEndsAtOnce) {
  QList<StreamRelay::FileLimit> limits;
  QObject::connect(&relay, &StreamRelay::fileLimitReached, [&](StreamRelay::FileLimit why) { limits << why; });
  relay.setFileReserve(std::numeric_limits<qint64>::max() / 2);  // more than any disk has free
  const QString file = dir.path() + "/rec.ts";
  Client c(relay.start(up("/live")));
  relay.armFile(file);
  ASSERT_TRUE(waitUntil([&] { return limits.size() == 1; }));
  EXPECT_EQ(limits.at(0), StreamRelay::FileLimit::DiskFull);
  EXPECT_FALSE(relay.isFileArmed());
  ASSERT_TRUE(waitUntil([&] { return c.body().size() > 100'000; })) << "the player goes on";
  EXPECT_EQ(QFileInfo(file).size(), 0);
  relay.setFileReserve(StreamRelay::kFileReserveBytes);
}

// An upstream faster than the disk: the relay's reading waits for its writing, on its
// own thread, so the window goes on and memory stays bounded. A pipe nobody reads is
// the slowest disk there is. The bound holds after a redirect too.
struct StuckDisk : RelayTest, ::testing::WithParamInterface<const char*> {};

TEST_P(StuckDisk, AFastUpstreamAndAStuckDiskHoldNeitherTheWindowNorUnboundedMemory) {
  const QString fifo = dir.path() + "/stuck.ts";
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  const int reader = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  relay.armFile(fifo);
  Client c(relay.start(up(GetParam())));
  // The window keeps turning while the relay waits on the pipe, until the upstream sees
  // that nobody takes its bytes.
  qint64 sent = -1;
  // Not an ASSERT: the pipe is drained below whatever happened, or the relay's thread
  // would hold the test's end for ever.
  const bool heldBack = waitUntil(
      [&] {
        const qint64 now = upstream.endlessBytesSent();
        const bool still = now == sent && now > 0;
        sent = now;
        pump(300);
        return still || now > 64 * 1024 * 1024;  // ends before an unbounded read fills the machine
      },
      std::chrono::seconds(60));
  EXPECT_TRUE(heldBack) << "the upstream still sends after a minute: " << sent << " bytes";
  EXPECT_LT(upstream.endlessBytesSent(), 64 * 1024 * 1024) << "held back, not read into memory";

  // Let the pipe drain so that the relay's thread can stop.
  std::atomic<bool> done{false};
  std::thread drain([&] {
    char buffer[65536];
    while (!done) {
      if (::read(reader, buffer, sizeof buffer) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  relay.stopAll();
  done = true;
  drain.join();
  ::close(reader);
}

INSTANTIATE_TEST_SUITE_P(RelayTest, StuckDisk, ::testing::Values("/live", "/moved"),
                         [](const auto& info) { return std::string(info.param[1] == 'l' ? "Direct" : "Redirected"); });

}  // namespace
}  // namespace oskelu::core
