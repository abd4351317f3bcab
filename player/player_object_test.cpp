#include "player/player_object.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "player/mpv_controller.h"
#include "player/player_test_support.h"
#include "testing/http_server.h"
#include "testing/stream_fixture.h"

namespace oskelu::player {
namespace {

using test::waitUntil;
using testing_support::HttpServer;
using testing_support::ServerResponse;

class PlayerObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.listen());
    server.route("/live.ts", testing_support::liveStreamResponse());
    server.route("/gone.ts", ServerResponse::error(404));
  }
  HttpServer server;
  MpvController controller{{QStringLiteral("null"), QStringLiteral("null")}};
  PlayerObject player{&controller};
};

TEST_F(PlayerObjectTest, FollowsTheEngineThroughPlayPauseAndStop) {
  EXPECT_EQ(player.state(), PlayerObject::Stopped);
  controller.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return player.state() == PlayerObject::Playing && player.position() > 0.3; }));
  EXPECT_FALSE(player.buffering());
  ASSERT_EQ(player.audioTracks().size(), 1);
  EXPECT_EQ(player.audioTracks()[0].toMap()["id"], "1");
  EXPECT_TRUE(player.subtitleTracks().isEmpty());
  player.togglePause();
  ASSERT_TRUE(waitUntil([&] { return player.state() == PlayerObject::Paused; }));
  player.togglePause();
  ASSERT_TRUE(waitUntil([&] { return player.state() == PlayerObject::Playing; }));
  player.setVolume(40);
  ASSERT_TRUE(waitUntil([&] { return player.volume() == 40; }));
  player.stop();
  ASSERT_TRUE(waitUntil([&] { return player.state() == PlayerObject::Stopped; }));
}

TEST_F(PlayerObjectTest, PauseAndResumeGoThroughThePlayerControlWhenItHasHooks) {
  QStringList calls;
  player.setControls({[&] { calls << "pause"; }, [&] { calls << "resume"; }, [&] { calls << "stop"; }});
  player.pause();
  player.resume();
  player.stop();
  EXPECT_EQ(calls, (QStringList{"pause", "resume", "stop"}));
}

// The player reports what went wrong as a code; the screens put it into words.
TEST_F(PlayerObjectTest, AFailureIsReportedAsACodeAndANewItemClearsIt) {
  QSignalSpy changed(&player, &PlayerObject::errorChanged);
  EXPECT_EQ(player.error(), PlayerObject::NoError);
  controller.open(server.url("/gone.ts?username=me&password=secret").toString());
  ASSERT_TRUE(waitUntil([&] { return player.state() == PlayerObject::Failed; }));
  EXPECT_EQ(player.error(), PlayerObject::PlaybackFailed);
  EXPECT_GE(changed.count(), 1);

  controller.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return player.state() == PlayerObject::Playing; }));
  EXPECT_EQ(player.error(), PlayerObject::NoError);
}

// A channel the control gave up on reads as failed whatever the engine did last (here it
// was stopped), until the control takes it back.
TEST_F(PlayerObjectTest, AnItemTheControlGaveUpOnReadsAsFailed) {
  QSignalSpy changed(&player, &PlayerObject::errorChanged);
  player.setGivenUp(true);
  EXPECT_EQ(player.state(), PlayerObject::Failed);
  EXPECT_EQ(player.error(), PlayerObject::PlaybackFailed);
  EXPECT_EQ(changed.count(), 1);
  controller.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return controller.playing(); }));
  EXPECT_EQ(player.error(), PlayerObject::PlaybackFailed) << "only the control clears it";
  player.setGivenUp(false);
  EXPECT_EQ(player.error(), PlayerObject::NoError);
  EXPECT_EQ(changed.count(), 2);
}

// A stream that stops sending while the engine still claims to play is shown as
// buffering once no new picture has come for a while; the control's watchdog still sees
// it as playing (and reopens it), and a picture that moves again clears it.
TEST(PlayerStallTest, AStreamThatStopsSendingIsShownAsBuffering) {
  HttpServer server;
  ASSERT_TRUE(server.listen());
  const QByteArray stream = testing_support::testStreamBytes();
  ServerResponse stalling;
  stalling.body = stream.left(stream.size() / 4);  // a few seconds, then silence
  stalling.holdOpenAfterBody = true;
  server.route("/stall.ts", stalling);
  server.route("/live.ts", testing_support::liveStreamResponse());
  qint64 now = 0;  // the engine's time runs; the stall clock only when the test says so
  MpvController controller({QStringLiteral("null"), QStringLiteral("null"), [&] { return now; }});
  PlayerObject player(&controller);
  // As the player control sets it: the engine plays on through an empty cache.
  controller.setPropertyText(QStringLiteral("cache-pause"), QStringLiteral("no"));

  controller.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return player.state() == PlayerObject::Playing && player.position() > 0.3; }));
  // A moving picture is never a stall, however the clock runs between pictures.
  for (int i = 0; i < 5; ++i) {
    const double at = player.position();
    ASSERT_TRUE(waitUntil([&] { return player.position() > at; }));
    now += MpvController::kStalledAfterMs - 100;
    test::pump(2 * MpvController::kStallCheckMs);
    EXPECT_FALSE(player.buffering()) << i;
  }

  controller.open(server.url("/stall.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return player.state() == PlayerObject::Playing && player.position() > 0.3; }));
  QSignalSpy changes(&player, &PlayerObject::stateChanged);
  // Once the bytes are used up the picture freezes; the clock moves on.
  ASSERT_TRUE(waitUntil(
      [&] {
        now += 500;
        test::pump(MpvController::kStallCheckMs);
        return player.buffering();
      },
      60000));
  EXPECT_EQ(player.state(), PlayerObject::Loading);
  EXPECT_TRUE(controller.stalled());
  EXPECT_TRUE(controller.playing()) << "the engine still claims to play";
  EXPECT_FALSE(controller.buffering()) << "so the watchdog counts the stall and reopens";
  EXPECT_GE(changes.count(), 1);

  controller.pause();
  ASSERT_TRUE(waitUntil([&] { return player.state() == PlayerObject::Paused; }));
  EXPECT_FALSE(controller.stalled()) << "a paused picture is not waiting for anything";
}

TEST_F(PlayerObjectTest, TheOneSurfaceFollowsTheHostThatAskedLast) {
  QQuickItem page, mini;
  page.setSize({1280, 720});
  mini.setSize({320, 180});
  player.hostSurface(&page);
  EXPECT_EQ(player.surface()->parentItem(), &page);
  EXPECT_EQ(player.surface()->size(), QSizeF(1280, 720));
  player.hostSurface(&mini);
  EXPECT_EQ(player.surface()->parentItem(), &mini);
  EXPECT_EQ(player.surface()->size(), QSizeF(320, 180));
  mini.setSize({400, 225});
  EXPECT_EQ(player.surface()->size(), QSizeF(400, 225));
  page.setSize({10, 10});  // the old host no longer drives it
  EXPECT_EQ(player.surface()->size(), QSizeF(400, 225));
  {
    QQuickItem gone;
    player.hostSurface(&gone);
  }
  EXPECT_EQ(player.surface()->parentItem(), nullptr);  // still alive, owned by the player
}

}  // namespace
}  // namespace oskelu::player
