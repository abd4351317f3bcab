// The channel against an independent receiver (castv2's server side over TLS).
#include "cast/cast_socket.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "cast/cast_error.h"
#include "testing/cast/receiver_peer.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/tls_identity.h"

namespace oskelu::cast {
namespace {

using testing_support::FakeClock;
using testing_support::ReceiverPeer;
using testing_support::TlsIdentity;
using testing_support::runTask;
using testing_support::waitUntil;

// What the stream delivered: messages, errors, and whether it has ended.
struct Collected {
  std::vector<CastSocketMessage> messages;
  std::vector<QString> errors;
  bool done = false;
};

// Connects to a fresh receiver for each test. Members are destroyed in reverse order, so the
// subscription goes before the record its callbacks write to, and the socket before the receiver.
class CastSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!peer.unavailable().isEmpty()) GTEST_FAIL() << peer.unavailable().toStdString();
    socket = runTask(CastSocket::connect(QStringLiteral("127.0.0.1"), peer.port()));
    sub = socket->stream().listen([this](const CastSocketMessage& m) { got.messages.push_back(m); },
                                  [this](const QString& e) { got.errors.push_back(e); },
                                  [this] { got.done = true; });
  }

  // The peer answers to the last sender it heard from.
  void hello() {
    // Carries no id, so it uses up request number 0 in each test that calls it.
    socket->sendMessage("urn:x-cast:test", "sender-1", "receiver-0", Json{{"type", "HELLO"}});
    ASSERT_TRUE(peer.waitForReceived(1));
  }

  ReceiverPeer peer;
  std::unique_ptr<CastSocket> socket;
  Collected got;
  StreamSubscription sub;
};

TEST_F(CastSocketTest, RequestIdsComeFromTheCounterUnlessThePayloadCarriesOne) {
  const Json payloads[] = {
      Json{{"type", "A"}},
      Json{{"type", "B"}, {"requestId", nullptr}},
      Json{{"type", "C"}, {"requestId", 2}},
      Json{{"type", "D"}, {"requestId", 40}},
      Json{{"type", "E"}},
  };
  for (const Json& p : payloads) socket->sendMessage("urn:x-cast:test", "sender-1", "receiver-0", p);
  ASSERT_TRUE(peer.waitForReceived(5));
  const auto r = peer.received();
  // A takes 0, and B takes 1 because a null id counts as missing. C and D keep 2 and 40 without
  // moving the counter, so E also gets 2 and the counter ends at 3.
  const int expected[] = {0, 1, 2, 40, 2};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(r[i]["data"]["requestId"], expected[i]) << i;
    EXPECT_EQ(r[i]["sourceId"], "sender-1");
    EXPECT_EQ(r[i]["destinationId"], "receiver-0");
    EXPECT_EQ(r[i]["namespace"], "urn:x-cast:test");
  }
  // A number from the counter is added after the keys the payload already had.
  EXPECT_EQ(r[0]["data"].dump(), R"({"type":"A","requestId":0})");
  EXPECT_EQ(socket->requestCounter(), 3);
}

TEST_F(CastSocketTest, ReceivesMessagesWithTheirNamespace) {
  hello();
  peer.command({{"cmd", "send"}, {"namespace", "urn:x-cast:one"}, {"data", {{"type", "X"}, {"n", 1}}}});
  peer.command({{"cmd", "send"}, {"namespace", "urn:x-cast:two"}, {"data", {{"type", "Y"}}}});
  // Both messages are awaited together, and the checks by index then also show that they kept the
  // order in which they were sent.
  ASSERT_TRUE(waitUntil([&] { return got.messages.size() == 2; }));
  EXPECT_EQ(got.messages[0].ns, "urn:x-cast:one");
  EXPECT_EQ(got.messages[0].payload["n"], 1);
  EXPECT_EQ(got.messages[1].payload["type"], "Y");
}

TEST_F(CastSocketTest, AFrameWrittenAByteAtATimeArrivesAsOneMessage) {
  hello();
  // The reader sees the frame in many small pieces and must keep what it has until the last byte
  // is there.
  peer.command({{"cmd", "split"}, {"namespace", "urn:x-cast:split"}, {"data", {{"type", "WHOLE"}}}});
  ASSERT_TRUE(waitUntil([&] { return !got.messages.empty(); }));
  // Time for a second message to appear, should the pieces have been taken for more than one.
  testing_support::spinFor(std::chrono::milliseconds(50));
  ASSERT_EQ(got.messages.size(), 1u);
  EXPECT_EQ(got.messages[0].ns, "urn:x-cast:split");
  EXPECT_EQ(got.messages[0].payload["type"], "WHOLE");
}

TEST_F(CastSocketTest, PayloadsThatAreNotObjectsAreDropped) {
  hello();
  for (const char* text : {"", "[]", "[{\"type\":\"X\"}]"}) {
    peer.command({{"cmd", "sendText"}, {"namespace", "urn:x-cast:bad"}, {"text", text}});
  }
  // A valid message sent last acts as the marker: once it is here, the ones before it have been
  // handled, and it must be the only one.
  peer.command({{"cmd", "send"}, {"namespace", "urn:x-cast:good"}, {"data", {{"type", "OK"}}}});
  ASSERT_TRUE(waitUntil([&] { return !got.messages.empty(); }));
  testing_support::spinFor(std::chrono::milliseconds(50));
  ASSERT_EQ(got.messages.size(), 1u);
  EXPECT_EQ(got.messages[0].ns, "urn:x-cast:good");
  // A payload that cannot be used costs only itself; the connection stays open.
  EXPECT_FALSE(got.done);
}

TEST_F(CastSocketTest, AnOversizedFrameClosesTheConnection) {
  hello();
  // Four bytes that form a big-endian length of 65,537, with no body behind them. The announced
  // length alone has to end the connection.
  peer.command({{"cmd", "raw"}, {"hex", "00010001"}});
  ASSERT_TRUE(waitUntil([&] { return got.done; }));
  // Exactly one error: the abort that follows the report must not add another.
  EXPECT_EQ(got.errors.size(), 1u);
  EXPECT_TRUE(peer.waitForEvent("disconnect"));
}

TEST_F(CastSocketTest, ADroppedConnectionEndsTheStream) {
  hello();
  peer.command({{"cmd", "drop"}});
  ASSERT_TRUE(waitUntil([&] { return got.done; }));
  // Nothing arrives once the stream has ended; sending does not crash.
  socket->sendMessage("urn:x-cast:test", "sender-1", "receiver-0", Json{{"type", "LATE"}});
  // With the connection gone there is nothing pending, so flush must return instead of waiting for
  // a write that cannot happen.
  runTask(socket->flush());
}

TEST_F(CastSocketTest, CloseEndsTheStreamAndFlushHandsOverWhatWasWritten) {
  // Large enough that the data may not leave in a single write, which gives flush something to
  // wait for before close.
  socket->sendMessage("urn:x-cast:test", "sender-1", "receiver-0",
                      Json{{"type", "BIG"}, {"fill", std::string(40'000, 'x')}});
  runTask(socket->flush());
  socket->close();
  ASSERT_TRUE(waitUntil([&] { return got.done; }));
  ASSERT_TRUE(peer.waitForReceived(1));
  EXPECT_EQ(peer.received()[0]["data"]["fill"].get<std::string>().size(), 40'000u);
  // Closing from this side is a normal end and must not be reported as an error.
  EXPECT_TRUE(got.errors.empty());
}

TEST(CastSocketConnect, ARefusedConnectionFails) {
  // Listens just long enough to learn a free port. Once closed, nobody answers there and the
  // connection is refused.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const int port = probe.serverPort();
  probe.close();
  EXPECT_THROW(runTask(CastSocket::connect(QStringLiteral("127.0.0.1"), port)), CastError);
}

TEST(CastSocketConnect, APeerThatIsNotTlsFails) {
  QTcpServer plain;
  ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
  // Answers the TLS greeting with plain text and hangs up. Whether the handshake error or the
  // disconnect is noticed first, the caller gets a CastError.
  QObject::connect(&plain, &QTcpServer::newConnection, [&] {
    QTcpSocket* s = plain.nextPendingConnection();
    s->write("HTTP/1.0 400 Bad Request\r\n\r\n");
    s->disconnectFromHost();
  });
  EXPECT_THROW(runTask(CastSocket::connect(QStringLiteral("127.0.0.1"), plain.serverPort())), CastError);
}

TEST(CastSocketConnect, AReceiverThatNeverCompletesTlsIsGivenUpAfterTheTimeOut) {
  // Takes the connection and says nothing, as a hung receiver does.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  QTcpSocket* accepted = nullptr;
  bool closed = false;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    accepted = silent.nextPendingConnection();
    QObject::connect(accepted, &QTcpSocket::disconnected, [&] { closed = true; });
  });
  auto clock = std::make_shared<FakeClock>();
  // The task runs up to its first wait at once, so the timer is already set on the fake clock when
  // the time is advanced below.
  auto task = CastSocket::connect(QStringLiteral("127.0.0.1"), silent.serverPort(), clock);
  ASSERT_TRUE(waitUntil([&] { return accepted != nullptr; }));
  // With a limit of 10,000 ms this stops at 9,999, where the timer is not due yet; the single
  // millisecond after it makes it due.
  clock->advance(CastSocket::kConnectTimeoutMs - 1);
  QCoreApplication::processEvents();
  clock->advance(1);
  EXPECT_THROW(runTask(std::move(task)), CastTimeout);
  // The connecting step owns the socket, so throwing destroys it, and the peer sees the
  // disconnect.
  EXPECT_TRUE(waitUntil([&] { return closed; })) << "the connection is not left open";
}

// A TLS receiver that completes the handshake and then stays quiet.
class QuietTlsServer : public QTcpServer {
 public:
  explicit QuietTlsServer(QSslConfiguration config) : config_(std::move(config)) {}
  bool encrypted = false;

 protected:
  // Replaces the default handling, which would create a plain QTcpSocket, with a TLS socket on the
  // same descriptor. The server is its parent and deletes it.
  void incomingConnection(qintptr descriptor) override {
    auto* s = new QSslSocket(this);
    s->setSslConfiguration(config_);
    // The socket needs its descriptor before it can start the server's side of the handshake.
    s->setSocketDescriptor(descriptor);
    QObject::connect(s, &QSslSocket::encrypted, this, [this] { encrypted = true; });
    s->startServerEncryption();
  }

 private:
  QSslConfiguration config_;
};

// Between the sender and that receiver: passes the bytes both ways and, once the
// handshake is done, can put junk where the receiver's TLS records belong.
class TlsTap : public QObject {
 public:
  TlsTap() : receiver(TlsIdentity::create().serverConfiguration()) {
    receiver.listen(QHostAddress::LocalHost);
    front_.listen(QHostAddress::LocalHost);
    QObject::connect(&front_, &QTcpServer::newConnection, this, [this] {
      sender_ = front_.nextPendingConnection();
      QObject::connect(sender_, &QTcpSocket::disconnected, this, [this] { senderGone = true; });
      toReceiver_ = new QTcpSocket(this);
      // The sender's first bytes may arrive while this connection is still being made; QTcpSocket
      // buffers what is written in the meantime.
      toReceiver_->connectToHost(QHostAddress::LocalHost, receiver.serverPort());
      QObject::connect(sender_, &QTcpSocket::readyRead, this, [this] { toReceiver_->write(sender_->readAll()); });
      QObject::connect(toReceiver_, &QTcpSocket::readyRead, this, [this] {
        const QByteArray bytes = toReceiver_->readAll();
        // After the cut the receiver's own records are dropped, so the junk is the next thing the
        // sender reads.
        if (!cut_) sender_->write(bytes);
      });
    });
  }
  int port() const { return front_.serverPort(); }
  void sendJunk() {
    cut_ = true;
    // A whole application-data record whose contents no key made.
    sender_->write(QByteArray::fromHex("1703030020") + QByteArray(32, 'j'));
  }
  QuietTlsServer receiver;
  bool senderGone = false;

 private:
  QTcpServer front_;
  // Both sockets are null until a sender connects, so sendJunk may be called only after that.
  QTcpSocket* sender_ = nullptr;
  QTcpSocket* toReceiver_ = nullptr;
  bool cut_ = false;
};

TEST(CastSocketConnect, JunkWhereTlsRecordsBelongIsReportedAndClosesTheConnection) {
  TlsTap tap;
  auto socket = runTask(CastSocket::connect(QStringLiteral("127.0.0.1"), tap.port()));
  // The sender can finish its part of the handshake before the receiver does. Junk sent earlier
  // would disturb the handshake instead of the open connection.
  ASSERT_TRUE(waitUntil([&] { return tap.receiver.encrypted; }));
  Collected got;
  auto sub = socket->stream().listen([&](const CastSocketMessage& m) { got.messages.push_back(m); },
                                     [&](const QString& e) { got.errors.push_back(e); }, [&] { got.done = true; });
  tap.sendJunk();
  // The error is reported before the stream ends, so it is awaited first and the end separately.
  ASSERT_TRUE(waitUntil([&] { return !got.errors.empty(); }));
  EXPECT_TRUE(waitUntil([&] { return got.done; })) << "the stream ends";
  EXPECT_TRUE(waitUntil([&] { return tap.senderGone; })) << "the connection is closed";
}

}  // namespace
}  // namespace oskelu::cast
