#include "player/mpv_controller.h"

#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>

#include "player/player_test_support.h"
#include "testing/http_server.h"
#include "testing/stream_fixture.h"

namespace oskelu::player {
namespace {

using test::waitUntil;
using testing_support::HttpServer;
using testing_support::ServerResponse;

MpvController::Options nullOutputs() { return {QStringLiteral("null"), QStringLiteral("null")}; }

class MpvControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.listen());
    stream = testing_support::testStreamBytes();
    const ServerResponse live = testing_support::liveStreamResponse();
    server.route("/live.ts", live);
  }
  HttpServer server;
  QByteArray stream;
  MpvController player{nullOutputs()};
};

TEST_F(MpvControllerTest, PlaysALoopbackStreamAndPositionAdvances) {
  QSignalSpy started(&player, &MpvController::loadStarted);
  QSignalSpy video(&player, &MpvController::videoStarted);
  const auto opened = std::chrono::steady_clock::now().time_since_epoch();
  player.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return player.position() > std::chrono::milliseconds(500); }));
  // The first picture's time is of this load, not a value left from none or an older one.
  EXPECT_GT(player.videoStartedAtNs(), std::chrono::duration_cast<std::chrono::nanoseconds>(opened).count());
  EXPECT_TRUE(player.playing());
  EXPECT_FALSE(player.buffering());
  EXPECT_EQ(started.count(), 1);
  EXPECT_EQ(video.count(), 1);
  // The test pattern has one video and one audio track.
  ASSERT_TRUE(waitUntil([&] { return player.tracks().size() == 2; }));
  EXPECT_EQ(player.tracks()[0].type, "video");
  EXPECT_EQ(player.tracks()[1].type, "audio");
  EXPECT_EQ(player.audioTrack(), "1");

  player.pause();
  ASSERT_TRUE(waitUntil([&] { return player.paused(); }));
  EXPECT_FALSE(player.playing());
  player.play();
  ASSERT_TRUE(waitUntil([&] { return player.playing(); }));
}

TEST_F(MpvControllerTest, ScriptsAndTheDownloaderHookAreOff) {
  // The engine is made when something first plays.
  player.open(testing_support::testStreamPath({.seconds = 1}));
  EXPECT_EQ(player.propertyText("ytdl"), "no");
  EXPECT_EQ(player.propertyText("load-scripts"), "no");
}

TEST_F(MpvControllerTest, VolumeIsClampedToTheAppRange) {
  for (auto [given, kept] : {std::pair{50.0, 50.0}, {130.0, 100.0}, {-5.0, 0.0}}) {
    player.setVolume(given);
    ASSERT_TRUE(waitUntil([&] { return player.volume() == kept; })) << given;
  }
}

TEST_F(MpvControllerTest, AFileThatEndsReportsTheEndOnce) {
  QSignalSpy ended(&player, &MpvController::endOfStream);
  QSignalSpy errors(&player, &MpvController::errorOccurred);
  player.setPropertyText("keep-open", "always");
  player.open(testing_support::testStreamPath({.seconds = 2}));
  ASSERT_TRUE(waitUntil([&] { return ended.count() >= 1; }));
  test::pump(300);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_EQ(errors.count(), 0);
  EXPECT_FALSE(player.playing());
}

TEST_F(MpvControllerTest, FailedAddressesReportAnErrorWithoutTheAddress) {
  server.route("/gone.ts", ServerResponse::error(404));
  QString refused;
  {
    HttpServer gone;  // a port that was just free again: connections are refused
    ASSERT_TRUE(gone.listen());
    refused = gone.url("/x.ts?password=secret").toString();
  }
  for (const QString& url : {server.url("/gone.ts?username=u&password=secret").toString(), refused}) {
    QSignalSpy errors(&player, &MpvController::errorOccurred);
    player.open(url);
    ASSERT_TRUE(waitUntil([&] { return errors.count() >= 1; }, 20000)) << url.toStdString();
    const QString text = errors.first().first().toString();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains("secret")) << text.toStdString();
    EXPECT_FALSE(player.playing());
  }
}

TEST_F(MpvControllerTest, AReplacedOrStoppedLoadIsNeitherAnEndNorAnError) {
  QSignalSpy ended(&player, &MpvController::endOfStream);
  QSignalSpy errors(&player, &MpvController::errorOccurred);
  player.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return player.playing() && !player.buffering(); }));
  player.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return player.position() > std::chrono::milliseconds(300); }));
  player.stop();
  test::pump(500);
  EXPECT_EQ(ended.count(), 0);
  EXPECT_EQ(errors.count(), 0);
  EXPECT_FALSE(player.playing());
}

// The address belongs to its load: play() after the engine dropped an item opens that
// address again; after a stop there is no item, and play() opens nothing.
TEST_F(MpvControllerTest, PlayOpensADroppedItemAgainButNothingAfterAStop) {
  server.route("/later.ts", ServerResponse::error(404));
  QSignalSpy errors(&player, &MpvController::errorOccurred);
  player.open(server.url("/later.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return errors.count() >= 1 && player.idle(); }, 20000));
  EXPECT_FALSE(player.buffering());
  server.route("/later.ts", testing_support::liveStreamResponse());
  player.play();
  ASSERT_TRUE(waitUntil([&] { return player.playing() && player.position() > std::chrono::milliseconds(300); }));
  EXPECT_GT(player.videoStartedAtNs(), 0);

  player.stop();
  ASSERT_TRUE(waitUntil([&] { return player.idle(); }));
  EXPECT_EQ(player.videoStartedAtNs(), 0) << "no picture of a load that is gone";
  player.play();
  test::pump(500);
  EXPECT_FALSE(player.playing());
  EXPECT_FALSE(player.buffering());
}

// A zap from a paused channel plays the new one, and the first picture of each item is
// told once, also when it has the size of the one before; an item without a picture
// tells none.
TEST_F(MpvControllerTest, EachItemsFirstPictureIsToldOnceAndAZapPlays) {
  QSignalSpy video(&player, &MpvController::videoStarted);
  player.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return video.count() == 1 && player.playing(); }));
  player.pause();
  ASSERT_TRUE(waitUntil([&] { return player.paused(); }));
  player.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return video.count() == 2 && player.playing(); }));
  ASSERT_TRUE(waitUntil([&] { return player.position() > std::chrono::milliseconds(300); }));

  player.open(testing_support::testStreamPath({.seconds = 2}) + ".missing");
  test::pump(500);
  player.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return video.count() == 3; }));
  test::pump(300);
  EXPECT_EQ(video.count(), 3);
}

// A zap drops the old stream at once instead of waiting for a read under way; a stop
// sent right after an open wins over it (both go to the engine in turn).
TEST_F(MpvControllerTest, AZapDropsTheOldStreamAtOnceAndAStopRightAfterAnOpenHolds) {
  EXPECT_EQ(player.propertyText("demuxer-termination-timeout").toDouble(), 0.0);
  QSignalSpy started(&player, &MpvController::loadStarted);
  for (int i = 0; i < 3; ++i) {
    player.open(server.url("/live.ts").toString());
    player.stop();
  }
  ASSERT_TRUE(waitUntil([&] { return player.propertyText("idle-active") == "yes"; }));
  test::pump(1000);
  EXPECT_EQ(started.count(), 0) << "the engine's late start of a stopped load is no new item";
  EXPECT_EQ(player.propertyText("idle-active"), "yes");
  EXPECT_FALSE(player.playing());
  EXPECT_FALSE(player.buffering());
}

// A second open before the first item's events were read: the engine has started the
// first one and played it on, and all it said of it waits in the queue. Only the second
// one's start counts, the first one's times and picture are not passed off as the
// second's, and the second's first picture is told.
TEST_F(MpvControllerTest, AnItemReplacedBeforeItsEventsWereReadLendsTheNewOneNothing) {
  using namespace std::chrono_literals;
  const QString first = testing_support::testStreamPath({.seconds = 60, .width = 160, .height = 120});
  QStringList told;
  QList<microseconds> positions, durations;
  QObject::connect(&player, &MpvController::loadStarted, [&] { told << "start"; });
  QObject::connect(&player, &MpvController::videoStarted, [&] { told << "picture"; });
  QObject::connect(&player, &MpvController::positionChanged, [&] { positions << player.position(); });
  QObject::connect(&player, &MediaPlayer::durationChanged, [&] { durations << player.duration(); });
  player.setPropertyText("start", "40");
  player.open(first);
  // This thread reads nothing meanwhile; the engine plays the file from 0:40 on.
  QThread::msleep(1500);
  player.setPropertyText("start", "none");
  const qint64 secondOpenedAt =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  player.open(server.url("/live.ts").toString());
  ASSERT_TRUE(waitUntil([&] { return player.videoShown() && player.position() > 300ms; }));
  EXPECT_EQ(told.join(u' ').toStdString(), "start picture");
  EXPECT_GT(player.videoStartedAtNs(), secondOpenedAt);
  // The first item was past 0:40 of 1:00; the live stream has just begun.
  for (microseconds at : positions) EXPECT_LT(at, 30s) << at.count();
  for (microseconds length : durations) EXPECT_LT(length, 30s) << length.count();
  EXPECT_TRUE(player.playing());
}

TEST_F(MpvControllerTest, DisposedPlayerRefusesPropertiesAndIgnoresCommands) {
  player.dispose();
  EXPECT_TRUE(player.disposed());
  EXPECT_THROW(player.setPropertyText("vid", "auto"), PlayerDisposedError);
  player.open(server.url("/live.ts").toString());
  player.play();
  player.stop();
  EXPECT_FALSE(player.playing());
}

}  // namespace
}  // namespace oskelu::player
