// Sessions, the start sequence and media control against a scripted receiver.
#include "cast/cast_session.h"

#include <gtest/gtest.h>

#include "cast/cast_control.h"
#include "cast/cast_error.h"
#include "testing/cast/receiver_peer.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"

namespace oskelu::cast {
namespace {

using testing_support::ReceiverPeer;
using testing_support::runTask;
using testing_support::waitUntil;
using Msg = ReceiverPeer::Json;

const QString kConnection = QString::fromLatin1(kConnectionNamespace);

// Records what a session publishes from construction onwards; earlier state changes are not in it.
// The listeners hold a bare this, so a Watch must stay where it was built and must not be copied
// or moved.
struct Watch {
  std::vector<CastSessionState> states;
  std::vector<Json> messages;
  std::vector<QString> errors;
  bool messagesDone = false;
  bool statesDone = false;
  StreamSubscription a, b;

  explicit Watch(CastSession& s) {
    a = s.stateStream().listen([this](CastSessionState st) { states.push_back(st); }, {},
                               [this] { statesDone = true; });
    b = s.messageStream().listen([this](const Json& m) { messages.push_back(m); },
                                 [this](const QString& e) { errors.push_back(e); },
                                 [this] { messagesDone = true; });
  }
};

// What the receiver saw, as "namespace-tail TYPE requestId → destination".
std::vector<std::string> trace(ReceiverPeer& peer) {
  // Keeps the part of the namespace after its last dot, so a first CONNECT on
  // "urn:x-cast:com.google.cast.tp.connection" reads "connection CONNECT 0 > receiver-0".
  std::vector<std::string> out;
  for (const Msg& m : peer.received()) {
    const std::string ns = m["namespace"].get<std::string>();
    out.push_back(ns.substr(ns.rfind('.') + 1) + " " + m["data"]["type"].get<std::string>() + " " +
                  m["data"]["requestId"].dump() + " > " + m["destinationId"].get<std::string>());
  }
  return out;
}

// Each test gets its own receiver, manager and fake clock. Steps timed on that clock move only
// when a test advances it, while socket traffic still runs in real time.
class CastSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a receiver
    // that could not start.
    if (!peer->unavailable().isEmpty()) GTEST_FAIL() << peer->unavailable().toStdString();
    device = CastDevice{"Receiver._googlecast._tcp.local", "Living Room", "127.0.0.1", peer->port()};
  }
  void usePeer(const char* mode) {
    // The new receiver listens on its own port, so SetUp runs again to point device at it. Call
    // this before starting a session, which copies the device.
    peer = std::make_unique<ReceiverPeer>(QString::fromLatin1(mode));
    SetUp();
  }
  std::shared_ptr<CastSession> startCasting(const CastMedia& media) {
    return runTask(startCast(manager, device, media, clock));
  }

  std::unique_ptr<ReceiverPeer> peer = std::make_unique<ReceiverPeer>();
  CastDevice device;
  CastSessionManager manager;
  std::shared_ptr<testing_support::FakeClock> clock = std::make_shared<testing_support::FakeClock>();
  const CastMedia media{"http://host.example/live/user/pass/1234.ts", "News One", "http://logo.example/n1.png"};
};

TEST_F(CastSessionTest, StartSequenceConnectsLaunchesAndLoads) {
  auto session = startCasting(media);
  EXPECT_EQ(session->state(), CastSessionState::connected);
  EXPECT_EQ(session->transportId(), "web-5");
  EXPECT_TRUE(session->sessionId().startsWith("client-"));
  ASSERT_EQ(manager.sessions().size(), 1);
  // Sending does not wait for the receiver, so the start can be complete before all four messages
  // have been read at the other end.
  ASSERT_TRUE(peer->waitForReceived(4));
  // The ids come from two sources. Both CONNECTs lack one and take 0 and 1 from the socket's
  // counter; LAUNCH and LOAD carry their own 1 and 2, which leaves the counter alone. That is why
  // 1 appears twice.
  EXPECT_EQ(trace(*peer), (std::vector<std::string>{
                              "connection CONNECT 0 > receiver-0",
                              "receiver LAUNCH 1 > receiver-0",
                              "connection CONNECT 1 > web-5",
                              "media LOAD 2 > web-5",
                          }));
  const auto r = peer->received();
  for (const Msg& m : r) EXPECT_EQ(m["sourceId"], session->sessionId().toStdString());
  // Comparing the dumped text also pins the order of the keys, not just their values.
  EXPECT_EQ(r[1]["data"].dump(), R"({"type":"LAUNCH","appId":"CC1AD845","requestId":1})");
  // The channel's .ts address is expected to arrive as .m3u8, with the HLS content type and a live
  // stream type.
  EXPECT_EQ(r[3]["data"].dump(),
            R"({"type":"LOAD","autoplay":true,"requestId":2,"media":{"contentId":)"
            R"("http://host.example/live/user/pass/1234.m3u8","contentType":"application/x-mpegURL",)"
            R"("streamType":"LIVE","metadata":{"type":0,"title":"News One","images":)"
            R"([{"url":"http://logo.example/n1.png"}]}}})");
}

TEST_F(CastSessionTest, ControlsPlaybackVolumeAndStop) {
  auto session = startCasting(media);
  CastController control(session, manager, clock);
  std::vector<CastControlState> published;
  control.setOnChanged([&](const CastControlState& s) { published.push_back(s); });
  Watch watch(*session);
  // The receiver answers LOAD with BUFFERING (session 7) and GET_STATUS with PAUSED.
  ASSERT_TRUE(waitUntil([&] { return control.mediaSessionId() == 7; }));
  EXPECT_TRUE(control.playing());
  control.requestStatus();
  // playing() turns false only through the PAUSED answer to GET_STATUS, so the toggle below starts
  // from a known state and must send PLAY.
  ASSERT_TRUE(waitUntil([&] { return !control.playing(); }));
  control.togglePlayPause();
  EXPECT_TRUE(control.playing());  // at once, before any status
  control.setVolume(0.3);
  EXPECT_DOUBLE_EQ(control.volume(), 0.3);
  // Four changes have gone through by now: the media session, the pause, the toggle and the
  // volume.
  ASSERT_GE(published.size(), 4u);
  EXPECT_DOUBLE_EQ(published.back().volume, 0.3);
  EXPECT_TRUE(published.back().playing);
  EXPECT_EQ(published.back().mediaSessionId, 7);
  // The task is kept rather than run to its end, because it waits on the fake clock. Eight
  // messages are the four of the start plus GET_STATUS, PLAY, SET_VOLUME and STOP.
  auto stopping = control.stop();
  ASSERT_TRUE(peer->waitForReceived(8));
  // The session is ended only after the receiver had 400 ms to stop.
  clock->advance(399);
  // Real time for the event loop, so that a session ended too early would show in the check below.
  testing_support::spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(manager.sessions().size(), 1);
  clock->advance(1);
  runTask(std::move(stopping));
  EXPECT_TRUE(manager.sessions().isEmpty());
  // The manager drops the session before its socket has finished closing, so the closed state may
  // come later and is waited for.
  ASSERT_TRUE(waitUntil([&] { return watch.statesDone; }));
  EXPECT_EQ(watch.states.back(), CastSessionState::closed);
  EXPECT_EQ(session->state(), CastSessionState::closed);
  ASSERT_TRUE(waitUntil([&] { return control.state().session == CastSessionState::closed; }));

  ASSERT_TRUE(peer->waitForReceived(9));
  const auto t = trace(*peer);
  // Skips the four messages of the start. The controller numbers its own requests from 10, while
  // CLOSE has no id and takes 2, the next value of the socket's counter after the two CONNECTs.
  EXPECT_EQ(std::vector<std::string>(t.begin() + 4, t.end()), (std::vector<std::string>{
                                                                  "media GET_STATUS 10 > web-5",
                                                                  "media PLAY 11 > web-5",
                                                                  "receiver SET_VOLUME 12 > web-5",
                                                                  "media STOP 13 > web-5",
                                                                  "connection CLOSE 2 > web-5",
                                                              }));
  const auto r = peer->received();
  // Indexes count from the first CONNECT: 0 to 3 are the start, 4 is GET_STATUS, 5 PLAY, 6
  // SET_VOLUME and 7 STOP.
  EXPECT_EQ(r[5]["data"]["mediaSessionId"], 7);
  EXPECT_EQ(r[6]["data"].dump(), R"({"type":"SET_VOLUME","volume":{"level":0.3,"muted":false},"requestId":12})");
  EXPECT_EQ(r[7]["data"]["mediaSessionId"], 7);
}

TEST_F(CastSessionTest, WithoutMediaStatusPlayPauseAlternatesOnSessionOne) {
  usePeer("silent");
  // Starts the session alone, without launching an application, so no transport id ever arrives
  // and the receiver platform stays the destination.
  auto session = runTask(manager.startSession(device));
  CastController control(session, manager, clock);
  // With no status to go by, the controller takes the media as playing, so the first toggle sends
  // PAUSE and the second PLAY, both for media session 1.
  control.togglePlayPause();
  control.togglePlayPause();
  ASSERT_TRUE(peer->waitForReceived(3));
  const auto r = peer->received();
  EXPECT_EQ(r[1]["data"].dump(), R"({"type":"PAUSE","mediaSessionId":1,"requestId":10})");
  EXPECT_EQ(r[2]["data"].dump(), R"({"type":"PLAY","mediaSessionId":1,"requestId":11})");
  EXPECT_EQ(r[2]["destinationId"], "receiver-0");  // no application known yet
}

// The receiver's media session id goes back exactly as it came, whatever its size.
TEST_F(CastSessionTest, TheMediaSessionIdIsKeptWhole) {
  usePeer("silent");
  auto session = runTask(manager.startSession(device));
  CastController control(session, manager, clock);
  // Puts the id into the JSON as text, so a test can send a number that no signed 64-bit integer
  // holds.
  const auto status = [&](const char* id, const char* state) {
    peer->command({{"cmd", "sendText"},
                   {"namespace", kMediaNamespace},
                   {"text", std::string(R"({"type":"MEDIA_STATUS","status":[{"mediaSessionId":)") + id +
                                R"(,"playerState":")" + state + R"("}]})"}});
  };
  status("4294967301", "PLAYING");  // 2^32 + 5: an int would keep 5
  ASSERT_TRUE(waitUntil([&] { return control.mediaSessionId() == 4294967301LL; }));
  // Beyond 64 bits it cannot be sent back: the id stays as it was.
  status("18446744073709551615", "PAUSED");
  // The id and the state travel in the same message. Seeing PAUSED take effect proves the message
  // was handled; without this wait the id check would pass simply because nothing had arrived.
  ASSERT_TRUE(waitUntil([&] { return !control.playing(); }));
  EXPECT_EQ(control.mediaSessionId(), 4294967301LL);
  // Paused by the last status, so the toggle sends PLAY, with the id from the status before it.
  control.togglePlayPause();
  ASSERT_TRUE(peer->waitForReceived(2));
  EXPECT_EQ(peer->received().back()["data"].dump(),
            R"({"type":"PLAY","mediaSessionId":4294967301,"requestId":10})");
}

TEST_F(CastSessionTest, HeartbeatIsAnsweredFromTheSocketCounter) {
  auto session = runTask(manager.startSession(device));
  Watch watch(*session);
  // The receiver answers the last sender it heard from, so CONNECT must have reached it before it
  // can send a PING.
  ASSERT_TRUE(peer->waitForReceived(1));
  for (int i = 0; i < 2; ++i) {
    peer->command({{"cmd", "send"}, {"namespace", kHeartbeatNamespace}, {"data", {{"type", "PING"}}}});
  }
  ASSERT_TRUE(peer->waitForReceived(3));
  // CONNECT took number 0, and each PONG, sent without an id, takes the next one: 1, then 2.
  EXPECT_EQ(trace(*peer), (std::vector<std::string>{"connection CONNECT 0 > receiver-0",
                                                    "heartbeat PONG 1 > receiver-0",
                                                    "heartbeat PONG 2 > receiver-0"}));
  // Leaves time for a PING that was wrongly passed on to show up.
  testing_support::spinFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(watch.messages.empty());  // consumed by the session
}

TEST_F(CastSessionTest, CloseFromTheReceiverClosesTheSession) {
  auto session = runTask(manager.startSession(device));
  Watch watch(*session);
  ASSERT_TRUE(peer->waitForReceived(1));
  peer->command({{"cmd", "send"}, {"namespace", kConnectionNamespace}, {"data", {{"type", "CLOSE"}}}});
  ASSERT_TRUE(waitUntil([&] { return watch.statesDone && watch.messagesDone; }));
  // No application was launched, so the session goes from connecting straight to closed and
  // connected is never published.
  EXPECT_EQ(watch.states, std::vector<CastSessionState>{CastSessionState::closed});
  EXPECT_TRUE(peer->waitForEvent("disconnect"));
  EXPECT_TRUE(watch.messages.empty());
  // It stays listed until it is ended.
  EXPECT_EQ(manager.sessions().size(), 1);
  // The message stream has ended by now, so close() sends no second CLOSE and only the entry in
  // the list goes.
  runTask(manager.endSession(session->sessionId()));
  EXPECT_TRUE(manager.sessions().isEmpty());
}

TEST_F(CastSessionTest, ADroppedConnectionClosesTheSession) {
  auto session = startCasting(media);
  Watch watch(*session);
  peer->command({{"cmd", "drop"}});
  // Unlike a CLOSE message, a dropped connection gives the session nothing to answer; the end of
  // the socket's stream alone has to close both streams.
  ASSERT_TRUE(waitUntil([&] { return watch.statesDone && watch.messagesDone; }));
  EXPECT_EQ(watch.states.back(), CastSessionState::closed);
  // Closing a closed session neither throws nor hangs.
  runTask(manager.endSession(session->sessionId()));
}

TEST_F(CastSessionTest, AReceiverThatNeverLaunchesFailsTheStartAfterTwelveSeconds) {
  usePeer("silent");
  auto start = startCast(manager, device, media, clock);
  ASSERT_TRUE(peer->waitForReceived(2));
  // The launch timer must be running on the fake clock before time moves, or the advance would not
  // count towards it.
  ASSERT_TRUE(waitUntil([&] { return clock->pendingTimers() > 0; }));
  clock->advance(kLaunchTimeoutMs - 1);
  testing_support::spinFor(std::chrono::milliseconds(50));
  // One millisecond before the limit the start must still be waiting; the next advance reaches the
  // limit exactly.
  EXPECT_FALSE(start.isReady());
  clock->advance(1);
  EXPECT_THROW(runTask(std::move(start)), CastTimeout);
  // The failed start does not leave its receiver connection behind.
  EXPECT_TRUE(manager.sessions().isEmpty());
  EXPECT_TRUE(peer->waitForEvent("disconnect"));
  // CONNECT used number 0 and LAUNCH brought its own, so CLOSE takes 1. It goes to the platform
  // because no application ever gave a transport id.
  EXPECT_EQ(trace(*peer).back(), "connection CLOSE 1 > receiver-0");
}

TEST_F(CastSessionTest, AStatusWithoutApplicationsIsNeitherUsedNorPassedOn) {
  usePeer("empty");
  auto session = runTask(manager.startSession(device));
  Watch watch(*session);
  // Sent by hand instead of through startCast, which would go on to wait for an application that
  // this receiver never reports.
  session->sendMessage(QString::fromLatin1(kReceiverNamespace), Json{{"type", "LAUNCH"}, {"requestId", 1}});
  ASSERT_TRUE(peer->waitForReceived(2));
  // An unrelated type serves as a marker: sent after the launch was received, it must turn up as
  // the only message, which shows that the empty status was held back.
  peer->command({{"cmd", "send"}, {"namespace", kReceiverNamespace}, {"data", {{"type", "OTHER"}}}});
  ASSERT_TRUE(waitUntil([&] { return !watch.messages.empty(); }));
  testing_support::spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(session->state(), CastSessionState::connecting);
  EXPECT_FALSE(session->transportId());
  ASSERT_EQ(watch.messages.size(), 1u);
  EXPECT_EQ(watch.messages[0]["type"], "OTHER");
}

TEST_F(CastSessionTest, SenderIdsAreNeverTakenTwice) {
  // The first start draws 5. The second draws 5 twice, finds it taken both times, and settles on
  // 7. The list holds exactly the four draws needed, so a further draw would run past its end.
  std::vector<int> draws{5, 5, 5, 7};
  std::size_t next = 0;
  CastSessionManager m([&] { return draws[next++]; });
  auto a = runTask(m.startSession(device));
  auto b = runTask(m.startSession(device));
  EXPECT_EQ(a->sessionId(), "client-5");
  EXPECT_EQ(b->sessionId(), "client-7");
  runTask(m.endSession("client-5"));
  // An unknown id must leave the list as it is; the check below expects b alone to remain.
  runTask(m.endSession("client-unknown"));
  ASSERT_EQ(m.sessions().size(), 1);
  EXPECT_EQ(m.sessions()[0], b);
}

TEST(CastSessionStart, AFailedConnectionFailsTheStart) {
  CastSessionManager manager;
  auto clock = std::make_shared<testing_support::FakeClock>();
  // Nothing is expected to listen on port 1 of the local host, so the connection is refused and
  // the empty media is never sent.
  EXPECT_THROW(runTask(startCast(manager, CastDevice{"x", "x", "127.0.0.1", 1}, CastMedia{}, clock)), CastError);
  EXPECT_TRUE(manager.sessions().isEmpty());
}

TEST(CastSessionState, TextForm) {
  EXPECT_EQ(toString(CastSessionState::connecting), "CastSessionState.connecting");
  EXPECT_EQ(toString(CastSessionState::connected), "CastSessionState.connected");
  EXPECT_EQ(toString(CastSessionState::closed), "CastSessionState.closed");
}

// One row of the table below: an address and the three values expected from it.
struct ContentCase {
  const char* url;
  const char* contentId;
  const char* contentType;
  const char* streamType;
};

TEST(CastContent, SuffixRules) {
  const ContentCase cases[] = {
      {"http://h/movie/u/p/9.mp4", "http://h/movie/u/p/9.mp4", "video/mp4", "BUFFERED"},
      {"http://h/movie/u/p/9.mkv", "http://h/movie/u/p/9.mkv", "video/x-matroska", "BUFFERED"},
      {"http://h/movie/u/p/9.avi", "http://h/movie/u/p/9.avi", "video/x-msvideo", "BUFFERED"},
      {"http://h/movie/9.mp4?x=1", "http://h/movie/9.mp4?x=1", "application/x-mpegURL", "LIVE"},
      {"http://h/movie/9.MP4", "http://h/movie/9.MP4", "application/x-mpegURL", "LIVE"},
      {"http://h/live/u/p/1234.ts", "http://h/live/u/p/1234.m3u8", "application/x-mpegURL", "LIVE"},
      {"http://a.ts.example/live/1.ts", "http://a.ts.example/live/1.m3u8", "application/x-mpegURL", "LIVE"},
      {"http://h/live/1.TS", "http://h/live/1.TS", "application/x-mpegURL", "LIVE"},
      {"http://h/live/index.m3u8", "http://h/live/index.m3u8", "application/x-mpegURL", "LIVE"},
  };
  for (const ContentCase& c : cases) {
    const CastContent got = castContentFor(QString::fromLatin1(c.url));
    // The address is added to each check so that a failure names its row.
    EXPECT_EQ(got.contentId, c.contentId) << c.url;
    EXPECT_EQ(got.contentType, c.contentType) << c.url;
    EXPECT_EQ(got.streamType, c.streamType) << c.url;
  }
}

// Whether a logo is present decides, not its text: no value leaves the images key out, while an
// empty string still gives one image entry.
TEST(CastContent, ImagesOnlyWhenTheChannelHasALogo) {
  const Json none = loadPayload(CastMedia{"http://h/1.mp4", "One", std::nullopt});
  EXPECT_FALSE(none["media"]["metadata"].contains("images"));
  const Json empty = loadPayload(CastMedia{"http://h/1.mp4", "One", QString()});
  EXPECT_EQ(empty["media"]["metadata"]["images"].dump(), R"([{"url":""}])");
}

}  // namespace
}  // namespace oskelu::cast
