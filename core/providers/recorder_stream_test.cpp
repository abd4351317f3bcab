// Recording through the relay while real libmpv (null outputs) plays the channel from a
// paced loopback MPEG-TS stream; the recorder's timers run on the fake clock.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>

#include "core/providers/global_player.h"
#include "engine/messenger.h"
#include "core/providers/preference_test_support.h"
#include "core/providers/recorder.h"
#include "core/services/stream_relay.h"
#include "core/services/transport_stream.h"
#include "core/state/test_wait.h"
#include "player/app_lifecycle.h"
#include "player/mpv_controller.h"
#include "player/player_test_support.h"
#include "testing/case_names.h"
#include "testing/http_server.h"
#include "testing/stream_fixture.h"

namespace oskelu::core {
namespace {

using player::test::pump;
using player::test::waitUntil;
using testing_support::HttpServer;
using testing_support::PrintTo;
using testing_support::ServerResponse;

constexpr int kStreamSeconds = 20;

class RecorderStreamTest : public ::testing::Test {
 protected:
  test::Installation home;
  HttpServer server;
  player::MpvController* mpv = nullptr;
  std::unique_ptr<state::Container> c;
  int liveRequests = 0;
  int liveServes = 1000;  // requests answered with the stream; later ones get 404
  int liveSeconds = kStreamSeconds;  // how much of the stream a request gets

  void SetUp() override {
    ASSERT_TRUE(server.listen());
    // The stream at its own pace: about one second of it per second.
    ServerResponse paced;
    paced.headers = {{"Content-Type", "video/mp2t"}};
    paced.body = testing_support::testStreamBytes({kStreamSeconds});
    paced.chunkSize = int(paced.body.size() / (kStreamSeconds * 20));
    paced.trickleInterval = std::chrono::milliseconds(50);
    server.route("/live.ts", [this, paced](const testing_support::ServerRequest&) {
      if (++liveRequests > liveServes) return ServerResponse::error(404);
      ServerResponse r = paced;
      r.body.truncate(r.body.size() * liveSeconds / kStreamSeconds);
      return r;
    });
    StreamRelay::instance().setClock(home.clock);
    PlayerEnvironment env{[this] {
                            auto p = std::make_unique<player::MpvController>(
                                player::MpvController::Options{QStringLiteral("null"), QStringLiteral("null")});
                            mpv = p.get();
                            return p;
                          },
                          false, nullptr, std::make_shared<player::AppLifecycle>()};
    c = home.start({state::overrideWithValue(playerEnvironmentProvider, env),
                    state::overrideWithValue(documentsFolderProvider, home.dir.path() + "/Documents")});
  }
  void TearDown() override {
    c.reset();
    StreamRelay::instance().stopAll();
    StreamRelay::instance().setClock(state::systemClock());
  }
  RecorderNotifier& recorder() { return c->notifier(recorderProvider); }
  const RecorderState& st() { return c->read(recorderProvider); }
  // The fake clock in one-second steps, with real time for the engine between them.
  void run(int seconds, int realMsPerSecond = 1000) {
    for (int i = 0; i < seconds; ++i) {
      pump(realMsPerSecond);
      home.clock->advance(1000);
    }
  }
  int requestsFor(const QByteArray& path) const {
    int n = 0;
    for (const auto& r : server.requests()) n += r.path() == path;
    return n;
  }
  // Starts recording a channel whose relay refuses what the provider sends: the start
  // fails with that reason once the switch wait is over.
  QString refusedStart(const Channel& channel, const QByteArray& path) {
    auto task = recorder().startNow(channel);
    EXPECT_TRUE(waitUntil([&] { return requestsFor(path) > 0 && !StreamRelay::instance().hasUpstream(); }, 30000));
    home.clock->advance(RecorderNotifier::kSwitchWaitMs);
    try {
      state::test::wait(std::move(task));
    } catch (const RecorderError& e) {
      return e.message();
    }
    return {};
  }
  void start(const Channel& channel = Channel("ch1", "Live One", "/live.ts", "p1")) {
    const Channel served(channel.id(), channel.title(), server.url(channel.streamUrl().toUtf8()).toString(), "p1");
    auto task = recorder().startNow(served);
    pump(300);
    home.clock->advance(RecorderNotifier::kSwitchWaitMs);
    state::test::wait(std::move(task));
    ASSERT_TRUE(st().active);
    const auto& playing = c->read(globalPlayerProvider).channel;
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->id(), channel.id());
    EXPECT_TRUE(playing->streamUrl().startsWith("http://127.0.0.1:")) << "libmpv plays the relay";
  }
};

TEST_F(RecorderStreamTest, TenSecondsRecordedWhilePlayingPlayBackFromStartToEnd) {
  start();
  ASSERT_TRUE(waitUntil([&] { return mpv->playing() && mpv->position() > std::chrono::milliseconds(500); }));
  run(10);
  ASSERT_TRUE(st().active) << "the writing check passed";
  state::test::wait(recorder().stop());
  EXPECT_FALSE(st().lastError.has_value());
  ASSERT_EQ(st().recordings.size(), 1u);
  const Recording rec = st().recordings.front();
  EXPECT_GE(rec.duration.value_or(0), 10);
  EXPECT_GT(QFileInfo(rec.filePath).size(), RecorderNotifier::kMinKeptBytes);
  EXPECT_EQ(liveRequests, 1) << "the provider saw one connection";

  player::MpvController replay(player::MpvController::Options{QStringLiteral("null"), QStringLiteral("null")});
  bool ended = false;
  QString error;
  QObject::connect(&replay, &player::MediaPlayer::endOfStream, [&] { ended = true; });
  QObject::connect(&replay, &player::MediaPlayer::errorOccurred, [&](const QString& e) { error = e; });
  replay.setPropertyText("keep-open", "always");
  replay.setPropertyText("speed", "4");
  replay.open(rec.fileUrl());
  ASSERT_TRUE(waitUntil([&] { return ended || !error.isEmpty(); }, 30000));
  EXPECT_TRUE(ended) << error.toStdString();
  EXPECT_GT(replay.duration(), std::chrono::seconds(5)) << "about ten seconds of picture";
  EXPECT_GE(replay.position(), replay.duration() - std::chrono::seconds(1)) << "played to the end";
}

TEST_F(RecorderStreamTest, StreamThatDiesEndsWithTheNoticeAndKeepsTheClip) {
  liveServes = 1;
  // Long enough that what comes after the switch wait (the recording starts only then,
  // later still on a busy machine) passes the writing check and is worth keeping.
  liveSeconds = 12;
  start();
  // The source ends after its twelve seconds; reconnects find nothing. The fake clock keeps
  // pace with real time meanwhile (not with the turns of the wait, which come faster or
  // slower as the machine is idle or busy), so the player's own reopen rules run too and
  // the recorder's checks judge the stream at its own pace.
  QElapsedTimer real;
  real.start();
  qint64 followed = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        const qint64 now = real.elapsed();
        home.clock->advance(now - followed);
        followed = now;
        return liveRequests > 1;
      },
      40000));
  ASSERT_TRUE(st().active) << st().lastError.value_or(st().lastNotice.value_or("")).toStdString();
  const qint64 written = QFileInfo(st().active->filePath).size();
  EXPECT_GT(written, RecorderNotifier::kMinKeptBytes);
  run(65, 100);
  ASSERT_FALSE(st().active);
  EXPECT_EQ(st().lastNotice, "Recording interrupted: the stream stopped sending data. The clip so far was saved to "
                             "Recordings.");
  ASSERT_EQ(st().recordings.size(), 1u);
  EXPECT_EQ(QFileInfo(st().recordings.front().filePath).size(), written);
}

// A channel whose timestamps start again every few seconds (a clip looped, as at a
// splice or an advert), and one whose source closes every few seconds and is opened
// again: the file grows throughout, the recording stays on, and its length is the time
// recorded.
struct Interrupted {
  const char* name;
  bool closes;  // else the same connection goes on with timestamps that start again
};
class RecorderStreamInterruptedTest : public RecorderStreamTest, public ::testing::WithParamInterface<Interrupted> {};

TEST_P(RecorderStreamInterruptedTest, TheFileGrowsThroughoutAndTheLengthIsTheTimeRecorded) {
  constexpr int kClipSeconds = 4;
  ServerResponse clip = testing_support::liveStreamResponse({.seconds = kClipSeconds});
  clip.bytesPerSecond = clip.body.size() / kClipSeconds;
  clip.burstBytes = clip.bytesPerSecond;
  if (GetParam().closes) {
    clip.endless = false;
    clip.chunkSize = int(clip.body.size() / (kClipSeconds * 20));
    clip.trickleInterval = std::chrono::milliseconds(50);
  }
  int requests = 0;
  server.route("/clip.ts", [&](const testing_support::ServerRequest&) {
    ++requests;
    return clip;
  });
  start(Channel("ch6", "Clip", "/clip.ts", "p1"));
  constexpr int kSeconds = 24;
  qint64 size = 0;
  for (int window = 0; window < kSeconds / 6; ++window) {
    run(6);
    ASSERT_TRUE(st().active) << "window " << window << ": " << st().lastNotice.value_or("").toStdString()
                             << st().lastError.value_or("").toStdString();
    const qint64 now = QFileInfo(st().active->filePath).size();
    EXPECT_GT(now, size) << "window " << window << ": the file stopped growing";
    size = now;
  }
  if (GetParam().closes) {
    EXPECT_GE(requests, 3) << "the source closed and was opened again";
  }
  state::test::wait(recorder().stop());
  ASSERT_EQ(st().recordings.size(), 1u) << st().lastError.value_or("").toStdString();
  EXPECT_EQ(st().recordings.front().duration, kSeconds);
  EXPECT_FALSE(st().lastNotice);
}

INSTANTIATE_TEST_SUITE_P(Channels, RecorderStreamInterruptedTest,
                         ::testing::Values(Interrupted{"TimestampsStartAgain", false},
                                           Interrupted{"SourceClosesAndReopens", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A provider sending the channel far faster than it plays (a clip looped as fast as the
// socket goes): the recording grows at the channel's own pace, not the disk's, and lists
// the time it recorded.
TEST_F(RecorderStreamTest, AnUpstreamFasterThanRealTimeIsRecordedAtItsOwnPace) {
  const QByteArray clip = testing_support::testStreamBytes({kStreamSeconds});
  ServerResponse flood;
  flood.headers = {{"Content-Type", "video/mp2t"}};
  flood.body = clip;
  flood.endless = true;
  server.route("/flood.ts", flood);
  QElapsedTimer elapsed;
  elapsed.start();
  start(Channel("ch4", "Flood", "/flood.ts", "p1"));
  run(8);
  state::test::wait(recorder().stop());
  const double seconds = elapsed.elapsed() / 1000.0;
  ASSERT_EQ(st().recordings.size(), 1u) << st().lastError.value_or("").toStdString();
  const Recording rec = st().recordings.front();
  const qint64 written = QFileInfo(rec.filePath).size();
  const double bytesPerSecond = double(clip.size()) / kStreamSeconds;
  std::printf("flood recording: %lld bytes in %.1f s (stream %.0f bytes/s), listed %lld s; %lld bytes sent\n",
              static_cast<long long>(written), seconds, bytesPerSecond,
              static_cast<long long>(rec.duration.value_or(-1)), static_cast<long long>(server.endlessBytesSent()));
  const double allowed = seconds * (100 + ts::Pacer::kMarginPercent) / 100 + ts::Pacer::kAheadMs / 1000.0 + 1;
  EXPECT_LE(written, qint64(bytesPerSecond * allowed) + 64 * 1024);
  EXPECT_LE(rec.duration.value_or(0), qint64(allowed + 64 * 1024 / bytesPerSecond));
  EXPECT_GE(rec.duration.value_or(0), 5);
}

// A channel that answers with a page: nothing is recorded, the start says why, and the
// player goes back to the channel's own address, asking a few times a minute.
TEST_F(RecorderStreamTest, APageInPlaceOfTheStreamIsNotRecordedAndNotStormed) {
  QByteArray page;
  for (int i = 0; i < 40; ++i) page += "<html><body><h1>Line expired</h1></body></html>\n";
  server.route("/expired.ts", ServerResponse::text(page, "text/html"));
  const Channel channel("ch2", "Expired", server.url("/expired.ts").toString(), "p1");
  EXPECT_EQ(refusedStart(channel, "/expired.ts"), "Recording error: the server sent a page instead of a video stream");
  EXPECT_FALSE(st().active);
  ASSERT_TRUE(c->read(globalPlayerProvider).channel);
  EXPECT_EQ(c->read(globalPlayerProvider).channel->streamUrl(), channel.streamUrl());
  run(60, 100);
  EXPECT_LE(requestsFor("/expired.ts"), 9) << "one through the relay, then the player's back-off";
  EXPECT_TRUE(QDir(home.dir.path() + "/Documents/recordings").isEmpty());
}

// An HLS channel cannot be recorded through the relay; it goes on playing directly.
TEST_F(RecorderStreamTest, AnHlsChannelIsNotRecordedButPlaysOn) {
  server.route("/hls/index.m3u8",
               ServerResponse::text("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:20\n#EXTINF:20.0,\nseg.ts\n"
                                    "#EXT-X-ENDLIST\n",
                                    "application/vnd.apple.mpegurl"));
  server.route("/hls/seg.ts", ServerResponse::text(testing_support::testStreamBytes({kStreamSeconds}), "video/mp2t"));
  const Channel channel("ch3", "Segments", server.url("/hls/index.m3u8").toString(), "p1");
  EXPECT_EQ(refusedStart(channel, "/hls/index.m3u8"),
            "Recording error: this channel streams HLS, which can't be recorded here");
  EXPECT_FALSE(st().active);
  EXPECT_TRUE(waitUntil([&] { return mpv->playing() && mpv->position() > std::chrono::milliseconds(500); }, 30000));
  EXPECT_EQ(mpv->propertyText("path"), channel.streamUrl()) << "played from its own address";
}

}  // namespace
}  // namespace oskelu::core
