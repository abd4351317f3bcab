// The player control on real libmpv (null outputs) and streams served from loopback.
// The control's own timers run on the fake clock; the engine's events come in real
// time, so waits are bounded generously and never measured.
#include <QSignalSpy>

#include <cstdio>
#include <gtest/gtest.h>

#include "core/providers/global_player.h"
#include "core/providers/global_player_test_support.h"
#include "core/services/watch_progress.h"
#include "core/state/test_wait.h"
#include "player/mpv_controller.h"
#include "player/player_test_support.h"
#include "testing/http_server.h"
#include "testing/stream_fixture.h"

namespace oskelu::core {
namespace {

using namespace std::chrono_literals;
using player::test::waitUntil;
using test::channelAt;
using test::PlayerHarness;
using testing_support::HttpServer;
using testing_support::ServerResponse;

// Drives the real GlobalPlayerNotifier, built by the harness, against a real MpvController and an
// HTTP server in the same process. Two kinds of time are in play: the harness clock moves only
// when a test advances it and fires the control's timers, while loading, playing and failing take
// real time. A test therefore waits for the engine to reach a state, advances the clock, and then
// pumps so that the engine can act on what the timers asked for.
class GlobalPlayerStreamTest : public ::testing::Test {
 protected:
  GlobalPlayerStreamTest()
      : h([this] {
          auto p = std::make_unique<player::MpvController>(
              player::MpvController::Options{QStringLiteral("null"), QStringLiteral("null")});
          // The control owns the player through the returned pointer; this raw one only lets the
          // tests look at the engine behind it.
          player = p.get();
          return p;
        }) {
    // Builds the control now, so that player is already set when a test attaches a signal spy to
    // it before its first play.
    h.notifier();
  }
  void SetUp() override {
    ASSERT_TRUE(server.listen());
    stream = testing_support::testStreamBytes();
    const ServerResponse live = testing_support::liveStreamResponse();
    // The handler outlives this function, so it holds its own copy of the live response. Any path
    // under /live/ plays, which lets tests make up as many channels as they need; other paths
    // without a route get a 404.
    server.setFallback([live](const testing_support::ServerRequest& r) {
      return r.path().startsWith("/live/") ? live : ServerResponse::error(404);
    });
  }
  GlobalPlayerNotifier& n() { return h.notifier(); }
  // Returns once the stream has been handed to the engine, which may not have opened it yet, so
  // tests still wait for the state they need.
  void play(const Channel& c, PlayOptions o = {}) { state::test::wait(n().play(c, o)); }
  // A watchdog tick, then time for the engine to act on it.
  void tick(int settleMs = 300) {
    // Exactly one watchdog interval, so each call stands for one tick.
    h.inst.clock->advance(GlobalPlayerNotifier::kWatchdogMs);
    player::test::pump(settleMs);
  }
  // Counts exact matches among all requests since the server started. The count is never reset, so
  // cases that share a server use different paths or compare with an earlier count.
  int requestsFor(const QByteArray& path) const {
    int n = 0;
    for (const auto& r : server.requests()) n += r.path() == path;
    return n;
  }
  bool playingSteadily() {
    // A position beyond 300 ms shows that the stream is really advancing, not merely opened.
    return waitUntil([&] { return player->playing() && !player->buffering() && player->position() > 300ms; });
  }

  HttpServer server;
  QByteArray stream;
  player::MpvController* player = nullptr;
  // Declared last on purpose: the initialiser of player has run before the harness can make one,
  // and the harness with its player is destroyed before the server it reads from.
  PlayerHarness h;
};

TEST_F(GlobalPlayerStreamTest, ALiveStreamThatStopsSendingIsReopened) {
  ServerResponse stalling;
  stalling.body = stream.left(stream.size() / 3);  // about three seconds, then silence
  // With the connection left open the engine sees neither an end nor an error, so only the
  // watchdog can notice the silence.
  stalling.holdOpenAfterBody = true;
  server.route("/stall.ts", stalling);
  play(channelAt("s", server.url("/stall.ts").toString()));
  ASSERT_TRUE(playingSteadily());
  // The engine still claims to play while the position freezes.
  std::chrono::microseconds last{-1};
  // Two readings 700 ms apart must agree. The start value of -1 cannot equal a real position, so
  // the first reading never counts as frozen.
  ASSERT_TRUE(waitUntil([&] {
    const auto now = player->position();
    const bool frozen = now == last;
    last = now;
    player::test::pump(700);
    return frozen;
  }, 20000));
  EXPECT_TRUE(player->playing());
  // Still one request: the engine did not reconnect by itself, so the second one below must come
  // from the control.
  EXPECT_EQ(requestsFor("/stall.ts"), 1);
  // The fake clock stood still during the real wait, so the watchdog has not yet seen the frozen
  // position. One tick records it, and kStallTicks (2) more must find it unchanged.
  tick();  // first sight
  tick();  // same: 1
  tick();  // same: 2 → reopened
  EXPECT_TRUE(waitUntil([&] { return requestsFor("/stall.ts") == 2; }));
}

TEST_F(GlobalPlayerStreamTest, APausedLiveStreamIsNeverReopened) {
  play(channelAt("l", server.url("/live/a.ts").toString()));
  ASSERT_TRUE(playingSteadily());
  n().pause();
  ASSERT_TRUE(waitUntil([&] { return player->paused(); }));
  // Five ticks are more than the three that reopen a frozen stream, so a pause mistaken for a
  // stall would show up as a second request.
  for (int i = 0; i < 5; ++i) tick(100);
  EXPECT_EQ(requestsFor("/live/a.ts"), 1);
  EXPECT_TRUE(player->paused());
}

TEST_F(GlobalPlayerStreamTest, AnEndedLiveStreamIsReconnectedAfterASecondOnlyWhileTheChannelIsUnchanged) {
  for (bool switchAway : {false, true}) {
    const QByteArray path = switchAway ? "/end2.ts" : "/end1.ts";
    int served = 0;
    // The first request gets a short finite stream; the source is gone afterwards.
    server.route(path, [&, this](const testing_support::ServerRequest&) {
      // Reconnecting gets a 404, so the test recognises it by the request count and not by
      // playback.
      return served++ == 0 ? ServerResponse::text(stream.left(stream.size() / 5), "video/mp2t")
                           : ServerResponse::error(404);
    });
    QSignalSpy ended(player, &player::MediaPlayer::endOfStream);
    QSignalSpy failed(player, &player::MediaPlayer::errorOccurred);
    QSignalSpy loads(player, &player::MpvController::loadStarted);
    play(channelAt(path, server.url(path).toString()));
    // A stream that is cut short may be reported as an end or as an error; either one should lead
    // to the reopening.
    ASSERT_TRUE(waitUntil([&] { return ended.count() + failed.count() > 0; }, 30000)) << switchAway;
    const int loadsAtEnd = loads.count();
    const int requestsAtEnd = requestsFor(path);
    if (switchAway) {
      const QString other = server.url("/live/b.ts").toString();
      play(channelAt("l", other));
      // The other channel's load has begun before loads are counted.
      ASSERT_TRUE(waitUntil([&] { return loads.count() > loadsAtEnd && player->propertyText("path") == other; }));
    }
    player::test::pump(300);
    const int loadsBefore = loads.count();
    // Checks the delay to the millisecond: 999 ms must load nothing, and the one below completes
    // kReopenDelayMs (1000).
    h.inst.clock->advance(999);
    player::test::pump(300);
    EXPECT_EQ(loads.count(), loadsBefore);
    h.inst.clock->advance(1);
    if (switchAway) {
      // A real second gives a wrongly kept reopen time to reach the server before the count is
      // compared.
      player::test::pump(1000);
      EXPECT_EQ(requestsFor(path), requestsAtEnd);
      EXPECT_EQ(player->propertyText("path"), server.url("/live/b.ts").toString());
    } else {
      EXPECT_TRUE(waitUntil([&] { return requestsFor(path) > requestsAtEnd; }));
      EXPECT_GT(loads.count(), loadsAtEnd);
    }
    n().stop();
  }
}

TEST_F(GlobalPlayerStreamTest, AFilmsPositionIsSavedAndResumed) {
  const QString file = testing_support::testStreamPath({.seconds = 60, .width = 160, .height = 120, .fps = 10});
  const Channel film = channelAt("film", file);
  play(film, {.isLive = false, .startAt = 42s});
  ASSERT_TRUE(waitUntil([&] { return player->position() >= 42s && player->playing(); }));
  n().stop();
  // The position is written asynchronously after the stop, so the test waits for the entry to
  // appear.
  ASSERT_TRUE(h.until([&] { return WatchProgress::get(*h.prefs(), "film").has_value(); }));
  const auto saved = *WatchProgress::get(*h.prefs(), "film");
  EXPECT_GE(saved, 42'000ms);
  // The eight seconds above the start leave room for a slow machine, yet still rule out a position
  // far from where the film was stopped.
  EXPECT_LT(saved, 50'000ms);

  play(film, {.isLive = false, .startAt = saved});
  ASSERT_TRUE(waitUntil([&] { return player->position() >= saved && player->playing(); }));
}

TEST_F(GlobalPlayerStreamTest, AFilmPlayedToItsEndForgetsItsPosition) {
  const QString file = testing_support::testStreamPath({.seconds = 35, .width = 160, .height = 120, .fps = 10});
  const Channel film = channelAt("short", file);
  state::test::wait(WatchProgress::save(h.prefs(), "short", 33s, 35s * 0));
  // Makes sure the entry really exists, so that its absence at the end can only come from playing
  // the film out.
  ASSERT_EQ(WatchProgress::get(*h.prefs(), "short"), 33'000ms);
  // Starting at 33 s of 35 leaves about two seconds to play.
  play(film, {.isLive = false, .startAt = 33s});
  ASSERT_TRUE(waitUntil([&] { return player->ended(); }, 20000));
  EXPECT_TRUE(h.until([&] { return !WatchProgress::get(*h.prefs(), "short").has_value(); }));
  EXPECT_EQ(h.state().channel, film);  // the item stays, on its last picture
}

TEST_F(GlobalPlayerStreamTest, RefusedAndMissingAddressesReportAnErrorAndNeverHang) {
  QString refused;
  {
    // Listening gives this server a port, and leaving the block closes it, so the address is well
    // formed but nothing answers there.
    HttpServer gone;
    ASSERT_TRUE(gone.listen());
    refused = gone.url("/x.ts").toString();
  }
  for (const QString& url : {server.url("/missing.ts").toString(), refused}) {
    QSignalSpy failed(player, &player::MediaPlayer::errorOccurred);
    play(channelAt("bad", url));
    EXPECT_TRUE(waitUntil([&] { return failed.count() > 0; }, 20000)) << url.toStdString();
    EXPECT_FALSE(player->playing());
  }
}

// What providers send in place of a stream: a short page and a longer one, each with and
// without a length (then the connection's close ends it), nothing, or a closed connection.
std::vector<std::pair<QByteArray, ServerResponse>> notAStream() {
  QByteArray shortPage = "<html><body><h1>403</h1><p>Line expired.</p></body></html>\n";
  // Pads the 59-byte page with 141 spaces to exactly 200 bytes.
  shortPage += QByteArray(200 - shortPage.size(), ' ');
  QByteArray longPage = "<html><body>";
  while (longPage.size() < 16 * 1024 - 16) longPage += "<p>Please renew your subscription.</p>\n";
  // The loop adds 39-byte lines to the 12-byte head until 16,368 is reached: 420 lines make 16,392
  // bytes, and this tail brings the page to 16,406, just over 16 KiB.
  longPage += "</body></html>";
  std::vector<std::pair<QByteArray, ServerResponse>> out;
  for (const auto& [name, page] : {std::pair{"short", shortPage}, std::pair{"long", longPage}}) {
    ServerResponse open = ServerResponse::text(page, "text/html");
    open.noLength = true;
    out.emplace_back("/" + QByteArray(name) + "-unsized.ts", open);
    out.emplace_back("/" + QByteArray(name) + "-sized.ts", ServerResponse::text(page, "text/html"));
  }
  // A valid response whose body is empty, unlike the next case, where no response comes at all.
  out.emplace_back("/empty.ts", ServerResponse::text("", "video/mp2t"));
  ServerResponse closes;
  closes.closeWithoutResponse = true;
  out.emplace_back("/closes.ts", closes);
  return out;
}

// The engine with the player's options asks once for what is not a stream, and fails.
TEST_F(GlobalPlayerStreamTest, TheEngineAsksOnceForWhatIsNotAStream) {
  for (const auto& [path, response] : notAStream()) {
    server.route(path, response);
    player::MpvController engine({QStringLiteral("null"), QStringLiteral("null")});
    for (const EngineOption& o : engineOptions(false))
      engine.setPropertyText(QString::fromLatin1(o.name), QString::fromLatin1(o.value));
    QSignalSpy failed(&engine, &player::MediaPlayer::errorOccurred);
    engine.open(server.url(path).toString());
    ASSERT_TRUE(waitUntil([&] { return failed.count() > 0; }, 20000)) << path.constData();
    // Half a second more, so that a retry by the engine itself would be counted. The control's
    // limit on requests relies on each open costing just one.
    player::test::pump(500);
    EXPECT_EQ(requestsFor(path), 1) << path.constData();
  }
}

// The control on top: a handful of requests with a growing wait, then the channel is given
// up and the state says so; nothing more is asked however long the viewer stays.
TEST_F(GlobalPlayerStreamTest, AChannelThatIsNotAStreamIsAskedAHandfulOfTimesThenGivenUp) {
  for (const auto& [path, response] : notAStream()) {
    server.route(path, response);
    QSignalSpy failed(player, &player::MediaPlayer::errorOccurred);
    play(channelAt(path, server.url(path).toString()));
    int atFive = 0;
    // Twenty seconds on the control's clock; each second waits until the engine has given
    // up the open in flight, however slow the machine.
    for (int s = 1; s <= 20; ++s) {
      // Lets an open started by the previous advance get under way before the next line waits for
      // it to end.
      player::test::pump(100);
      ASSERT_TRUE(waitUntil([&] { return !player->playing(); }, 20000)) << path.constData() << " at " << s << " s";
      h.inst.clock->advance(1000);
      if (s == 5) atFive = requestsFor(path);
    }
    player::test::pump(300);
    const int atTwenty = requestsFor(path);
    std::printf("%s: %d requests in 5 s, %d in 20 s\n", path.constData(), atFive, atTwenty);
    EXPECT_GE(failed.count(), 1) << path.constData() << ": the player's error, not a silent retry";
    EXPECT_LE(atFive, 3) << path.constData();
    // The play itself plus every permitted reopen. Each path must reach the full number again, so
    // a new play has to start with a fresh failure count.
    EXPECT_EQ(atTwenty, 1 + ReconnectBackoff::kMaxReopens) << path.constData();
    EXPECT_TRUE(h.state().failed) << path.constData();
    // Twenty ticks are another minute on the control's clock, enough to show that the watchdog
    // does not revive a channel that was given up.
    for (int i = 0; i < 20; ++i) tick(50);
    EXPECT_EQ(requestsFor(path), atTwenty) << path.constData() << ": given up, nothing more";
    n().stop();
  }
}

TEST_F(GlobalPlayerStreamTest, TwentyFastSwitchesLeaveOneStreamOpenAndTheLastChannelPlaying) {
  for (int i = 0; i < 20; ++i) {
    // The returned task is not awaited, so a play may still be under way when the next one starts;
    // the newest has to win.
    n().play(channelAt(QString::number(i), server.url("/live/" + QByteArray::number(i) + ".ts").toString()));
    player::test::pump(100);
  }
  const QString last = server.url("/live/19.ts").toString();
  EXPECT_EQ(h.state().channel->id(), "19");
  ASSERT_TRUE(playingSteadily());
  EXPECT_EQ(player->propertyText("path"), last);
  // Replaced streams may take a moment to close, so the count is first awaited, then checked again
  // half a second later in case an older play opens one late.
  EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 1; }));
  player::test::pump(500);
  EXPECT_EQ(server.openConnections(), 1);
  EXPECT_EQ(server.lastRequest().path(), "/live/19.ts");
}

}  // namespace
}  // namespace oskelu::core

namespace oskelu::core {
namespace {

TEST(EngineOptions, EveryRowIsAcceptedByTheEngineInTheFormItReads) {
  for (bool isTV : {false, true}) {
    player::MpvController engine({QStringLiteral("null"), QStringLiteral("null")});
    ASSERT_TRUE(engine.startEngine());  // so each row meets the engine, not a queue
    for (const EngineOption& o : engineOptions(isTV))
      EXPECT_EQ(engine.setPropertyText(QString::fromLatin1(o.name), QString::fromLatin1(o.value)), 0)
          << o.name << '=' << o.value << " tv=" << isTV;
    // The three rows whose value form the engine reads differently.
    EXPECT_EQ(engine.propertyText("deinterlace"), "no");
    // Compared as numbers, because the engine may write the value with more digits than the row
    // has.
    EXPECT_DOUBLE_EQ(engine.propertyText("demuxer-lavf-analyzeduration").toDouble(), isTV ? 2.0 : 0.5);
    EXPECT_DOUBLE_EQ(engine.propertyText("audio-buffer").toDouble(), 0.5);
    EXPECT_EQ(engine.propertyText("keep-open"), "always");
  }
}

TEST(EngineOptions, SubtitleStylesAreAcceptedAndLeavingThePageRestoresTheEnginesOwn) {
  player::MpvController engine({QStringLiteral("null"), QStringLiteral("null")});
  ASSERT_TRUE(engine.startEngine());
  // Compares as numbers when both sides parse, so "32" equals "32.000000"; otherwise the text must
  // match exactly.
  auto same = [](const QString& got, const char* want) {
    bool a = false, b = false;
    const double x = got.toDouble(&a), y = QString::fromLatin1(want).toDouble(&b);
    return a && b ? x == y : got == QLatin1String(want);
  };
  // A fresh engine holds the style the page goes back to.
  for (const EngineOption& o : subtitleStyle(false))
    EXPECT_TRUE(same(engine.propertyText(o.name), o.value)) << o.name << ": " << engine.propertyText(o.name).toStdString();
  // The page style goes first, so the second pass has changed values to undo and proves that the
  // plain style restores them.
  for (bool page : {true, false})
    for (const EngineOption& o : subtitleStyle(page)) {
      EXPECT_EQ(engine.setPropertyText(QString::fromLatin1(o.name), QString::fromLatin1(o.value)), 0) << o.name;
      EXPECT_TRUE(same(engine.propertyText(o.name), o.value)) << o.name;
    }
}

TEST(EngineOptions, OnlyInterlacedPicturesAreDeinterlaced) {
  using namespace std::chrono_literals;
  using player::test::waitUntil;
  for (bool interlaced : {false, true}) {
    player::MpvController engine({QStringLiteral("null"), QStringLiteral("null")});
    for (const EngineOption& o : engineOptions(false))
      engine.setPropertyText(QString::fromLatin1(o.name), QString::fromLatin1(o.value));
    engine.open(testing_support::testStreamPath({.seconds = 4, .fps = 25, .interlaced = interlaced}));
    // Deinterlacing sends one picture per field: twice the coded rate.
    double fps = 0;
    // Waits for more than a second of playback so that the estimated rate rests on a run of
    // pictures, and keeps the last reading for the check below.
    ASSERT_TRUE(waitUntil([&] {
      fps = engine.propertyText("estimated-vf-fps").toDouble();
      return fps > 0 && engine.position() > 1s;
    })) << interlaced;
    // At 25 coded pictures a second, two fields each give 50. The tolerance of 3 keeps the two
    // outcomes well apart: 22 to 28 against 47 to 53.
    EXPECT_NEAR(fps, interlaced ? 50 : 25, 3) << interlaced;
  }
}

}  // namespace
}  // namespace oskelu::core
