// The player control's rules on a scripted player and a fake clock.
#include "core/providers/global_player.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <map>
#include <gtest/gtest.h>

#include "core/providers/global_player_test_support.h"
#include "core/providers/session_values.h"
#include "core/services/watch_progress.h"
#include "core/state/test_wait.h"

namespace oskelu::core {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;
using test::channelAt;
using test::PlayerHarness;
using test::ScriptedPlayer;

// Each test gets its own harness, fake clock and scripted player. A test drives the notifier
// through play(), tick() and advance(), then compares the text calls that the player recorded, in
// order, with the ones it expects.
class GlobalPlayerTest : public ::testing::Test {
 protected:
  // The lambda stores the raw pointer in player when the notifier asks for its player. That must
  // happen in the constructor body: player is declared after h, so a pointer stored while h was
  // being built would be overwritten by the nullptr initialiser.
  explicit GlobalPlayerTest(bool isTV = false)
      : h([this] {
          auto p = std::make_unique<ScriptedPlayer>();
          player = p.get();
          return p;
        }, isTV) {
    h.notifier();  // made on first read, with its player
  }

  GlobalPlayerNotifier& n() { return h.notifier(); }
  // Waits for the whole coroutine, so when this returns the player has recorded the calls of that
  // play and they can be checked at once.
  void play(const Channel& c, PlayOptions o = {}) { state::test::wait(n().play(c, o)); }
  void advance(qint64 ms) { h.inst.clock->advance(ms); }
  // One watchdog tick.
  void tick() { advance(GlobalPlayerNotifier::kWatchdogMs); }
  // Reads without clearing, unlike take(). Opens therefore add up until the test calls take(),
  // which matters wherever a test expects exactly one.
  QStringList opens() const { return player->calls.filter(QRegularExpression("^open ")); }

  PlayerHarness h;
  // Not owned here: the unique_ptr is handed to the code under test, and this pointer is for
  // setting the script and reading the calls.
  ScriptedPlayer* player = nullptr;
  const Channel live = channelAt("c1", "http://example.net/live/1.ts");
  const Channel other = channelAt("c2", "http://example.net/live/2.ts");
  const Channel film = channelAt("f1", "http://example.net/movie/1.mkv");
};

// Writes each row the way ScriptedPlayer::setPropertyText records it, so {"cache", "yes"} becomes
// "set cache=yes" and whole lists can be compared, order included.
QStringList optionCalls(std::initializer_list<std::pair<const char*, const char*>> rows) {
  QStringList out;
  for (auto [k, v] : rows) out << QStringLiteral("set %1=%2").arg(k, v);
  return out;
}

// Builds the expected calls from subtitleStyle itself, so the tests using it check when the style
// is sent and in what order. Its values for the full page are pinned separately in the
// SubtitleStyle test.
QStringList styleCalls(bool fullPlayerOpen) {
  QStringList out;
  for (const EngineOption& o : subtitleStyle(fullPlayerOpen)) out << QStringLiteral("set %1=%2").arg(o.name, o.value);
  return out;
}

// The rows that desktop and TV share, in the order they are set. The order counts: the tests
// compare complete lists, and the failing-option test expects exactly the first three.
const QStringList kCommonRows = optionCalls({
    {"hwdec", "mediacodec-copy"},
    {"hwdec-codecs", "h264,hevc,mpeg2video,vp8,vp9,av1"},
    {"stream-lavf-o", "reconnect=1,reconnect_delay_max=2"},
    {"demuxer-lavf-o", "live=1"},
    {"cache", "yes"},
    {"cache-pause", "no"},
    {"video-sync", "audio"},
    {"vd-lavc-dr", "yes"},
    {"vf", "yadif=mode=send_field:deint=interlaced"},
    {"gpu-dumb-mode", "yes"},
    {"scale", "bilinear"},
    {"dscale", "bilinear"},
    {"cscale", "bilinear"},
    {"keep-open", "always"},
});

TEST_F(GlobalPlayerTest, FirstPlaySetsTheDesktopOptionsInOrderThenVidThenOpens) {
  play(live);
  QStringList expected = kCommonRows;
  expected << optionCalls({{"demuxer-lavf-probesize", "1500000"},
                           {"demuxer-lavf-analyzeduration", "0.5"},
                           {"cache-secs", "5"},
                           {"demuxer-readahead-secs", "3"},
                           {"framedrop", "decoder+vo"},
                           {"vd-lavc-fast", "yes"},
                           {"vd-lavc-skiploopfilter", "nonref"},
                           {"network-timeout", "10"},
                           {"audio-buffer", "0.5"},
                           {"vid", "auto"}})
           << "open " + live.streamUrl() << styleCalls(true);
  // take() also empties the record, so the check after the second play sees that play's calls
  // alone.
  EXPECT_EQ(player->take(), expected);

  // The options are set once per controller.
  play(other);
  // vid=auto is set again before every open, but the subtitle style is not repeated because the
  // page is still open.
  EXPECT_EQ(player->take(), (QStringList{"set vid=auto", "open " + other.streamUrl()}));
}

TEST(SubtitleStyle, TheFullPageShowsWhite32PixelTextOnATranslucentBox) {
  std::map<QByteArray, QByteArray> page;
  for (const EngineOption& o : subtitleStyle(true)) page[o.name] = o.value;
  const std::map<QByteArray, QByteArray> want = {
      {"sub-scale-by-window", "no"}, {"sub-font-size", "32"},     {"sub-bold", "no"},
      {"sub-color", "#FFFFFFFF"},     {"sub-border-color", "#AA000000"}, {"sub-ass-force-style", "BorderStyle=3"},
      {"sub-back-color", "#AA000000"}, {"sub-border-size", "0"},
      {"sub-align-x", "center"},      {"sub-align-y", "bottom"},  {"sub-margin-x", "16"},
      {"sub-margin-y", "24"}};
  // A name missing from the style reads as an empty value here and fails the comparison. Names
  // beyond this table are not checked by this loop.
  for (const auto& [name, value] : want) EXPECT_EQ(page[name], value) << name.constData();
  // Leaving the page sets back every name it set.
  QSet<QByteArray> pageNames, engineNames;
  for (const EngineOption& o : subtitleStyle(true)) pageNames << o.name;
  for (const EngineOption& o : subtitleStyle(false)) engineNames << o.name;
  // Only the names are compared. A name present in the page style alone would keep its page value
  // after the page closes.
  EXPECT_EQ(pageNames, engineNames);
}

TEST_F(GlobalPlayerTest, SubtitlesTakeThePageStyleOnlyWhileThePageIsOpen) {
  play(live);
  player->take();
  player->isPlaying = true;
  // The steps run in order on one player, each starting from the state the previous one left.
  // Closing an already closed page must send nothing, and stopping from the open page must restore
  // the closed style after the stop call.
  const struct {
    const char* step;
    std::function<void()> act;
    QStringList calls;
  } steps[] = {
      {"to the mini player", [&] { n().setFullPlayerOpen(false); }, styleCalls(false)},
      {"still closed", [&] { n().setFullPlayerOpen(false); }, {}},
      {"page again", [&] { n().setFullPlayerOpen(true); }, styleCalls(true)},
      {"stop", [&] { n().stop(); }, QStringList{"stop"} << styleCalls(false)},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.act();
    EXPECT_EQ(player->take(), s.calls);
  }
}

class GlobalPlayerTvTest : public GlobalPlayerTest {
 protected:
  // Passes isTV through to the player environment; the harness and the helpers stay the same.
  GlobalPlayerTvTest() : GlobalPlayerTest(true) {}
};

TEST_F(GlobalPlayerTvTest, FirstPlaySetsTheTvOptions) {
  play(live);
  QStringList expected = kCommonRows;
  expected << optionCalls({{"framedrop", "decoder+vo"},
                           {"vd-lavc-fast", "yes"},
                           {"vd-lavc-skiploopfilter", "all"},
                           {"vd-lavc-skipidct", "nonref"},
                           {"vd-lavc-threads", "0"},
                           {"demuxer-lavf-probesize", "8000000"},
                           {"demuxer-lavf-analyzeduration", "2"},
                           {"cache-secs", "30"},
                           {"demuxer-readahead-secs", "20"},
                           {"demuxer-max-bytes", "150MiB"},
                           {"demuxer-max-back-bytes", "50MiB"},
                           {"network-timeout", "20"},
                           {"audio-buffer", "0.5"},
                           {"vid", "auto"}})
           << "open " + live.streamUrl();
  // The comparison is exact, so it also shows that the first play on TV sends no subtitle style
  // after the open, unlike the desktop.
  EXPECT_EQ(player->take(), expected);
}

TEST_F(GlobalPlayerTest, AnOptionThatFailsAbandonsTheRestButPlaybackGoesOn) {
  // Three property sets succeed while the counter falls from 3 to 0. The fourth throws
  // PlayerDisposedError before it is recorded, so the list holds three rows and then the open.
  player->failAfterProperties = 3;
  play(live);
  EXPECT_EQ(player->take(), kCommonRows.mid(0, 3) << "open " + live.streamUrl());
  // A negative value lifts the limit, so any option missing from the next list was left out by the
  // notifier and not refused by the player.
  player->failAfterProperties = -1;
  play(live);  // not retried
  EXPECT_EQ(player->take(), (QStringList{"set vid=auto", "open " + live.streamUrl()}));
}

TEST_F(GlobalPlayerTest, PlayPublishesTheItemAndTellsTheNativeSide) {
  // Calls to the native side arrive through the event loop, so they must be let in before pip is
  // read. setPipAllowed is already there before anything has played.
  h.settle();
  EXPECT_EQ(h.pip, QStringList{"setPipAllowed true"});
  EXPECT_FALSE(h.state().channel);
  play(film, {.isLive = false});
  EXPECT_EQ(h.state().channel, film);
  EXPECT_TRUE(h.state().isFullPlayerOpen);
  EXPECT_FALSE(h.state().isLive);
  // Closing the page changes that one flag; the item and its on-demand kind must survive.
  n().setFullPlayerOpen(false);
  EXPECT_EQ(h.state().channel, film);
  EXPECT_FALSE(h.state().isFullPlayerOpen);
  EXPECT_FALSE(h.state().isLive);
  n().stop();
  h.settle();
  EXPECT_FALSE(h.state().channel);
  EXPECT_TRUE(h.state().isLive);
  // pip is not cleared in between, so this is the full history. "Title f1" is the title channelAt
  // builds from the id.
  EXPECT_EQ(h.pip, (QStringList{"setPipAllowed true", "startPlayback Title f1", "setVideoVisible true",
                                "stopPlayback", "setVideoVisible false"}));
}

TEST_F(GlobalPlayerTest, PlayingTheSameItemOpensItAgain) {
  play(live);
  play(live);
  EXPECT_EQ(opens().size(), 2);
}

TEST_F(GlobalPlayerTest, StartPositionSeeksOnceAtTheFirstKnownDuration) {
  struct Case {
    std::optional<microseconds> startAt;
    int seeks;
  };
  // The cases share one player, and clearing the record after each play keeps their seeks apart. A
  // missing, zero or negative start means no seek.
  for (const Case& c : {Case{std::nullopt, 0}, Case{0us, 0}, Case{-5s, 0}, Case{90s, 1}}) {
    play(film, {.isLive = false, .startAt = c.startAt});
    player->take();
    player->setDuration(0us);  // skipped
    // The first duration above zero triggers the seek. The later change to 3601 s must not seek
    // again, which would throw the viewer back.
    player->setDuration(3600s);
    player->setDuration(3601s);
    EXPECT_EQ(player->calls.filter("seek").size(), c.seeks);
    if (c.seeks) {
      // Positions are recorded in microseconds, so 90 s appears as 90000000.
      EXPECT_EQ(player->calls.filter("seek").first(), "seek 90000000");
    }
  }
}

TEST_F(GlobalPlayerTest, APlayOrStopBeforeTheDurationCancelsThePendingSeek) {
  play(film, {.isLive = false, .startAt = 90s});
  play(live);
  player->setDuration(10s);
  play(film, {.isLive = false, .startAt = 90s});
  n().stop();
  player->setDuration(10s);
  // The record is not cleared in this test, so one check covers both the pending seek dropped by a
  // new play and the one dropped by stop.
  EXPECT_TRUE(player->calls.filter("seek").isEmpty());
}

TEST_F(GlobalPlayerTest, IdleLiveStreamIsToldToPlayUnlessTheUserPaused) {
  play(live);
  // The scripted open() and play() set isPlaying to true, so the test has to switch it off before
  // each tick to imitate an idle engine.
  player->isPlaying = false;
  player->take();
  tick();
  player->isPlaying = false;
  tick();
  EXPECT_EQ(player->take(), (QStringList{"play", "play"}));

  n().pause();
  EXPECT_EQ(player->take(), QStringList{"pause"});
  // To the watchdog a paused player looks just like an idle one. The notifier must remember that
  // the user paused, or the first of these ticks would start playback again.
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_TRUE(player->take().isEmpty());
  n().resume();
  EXPECT_EQ(player->take(), QStringList{"play"});
}

TEST_F(GlobalPlayerTest, FrozenLiveStreamIsReopenedAtTheSecondTickThatSeesTheSamePosition) {
  play(live);
  player->take();
  player->pos = 5s;
  tick();  // first sight of 5 s
  tick();  // same: 1
  EXPECT_TRUE(opens().isEmpty());
  tick();  // same: 2 → reopen
  EXPECT_EQ(opens(), QStringList{"open " + live.streamUrl()});

  // A position that moves clears the count.
  player->take();
  // Each position is seen twice, which is one repeat. If the count carried over from 6 s to 7 s,
  // the last tick would bring it to two and reopen the stream.
  player->pos = 6s;
  tick();
  tick();
  player->pos = 7s;
  tick();
  tick();
  EXPECT_TRUE(opens().isEmpty());
}

TEST_F(GlobalPlayerTest, BufferingNeverCountsAsAStall) {
  play(live);
  player->take();
  player->pos = 5s;
  player->isBuffering = true;
  // Ten ticks at one position are far more than the two repeats that reopen a stream, so the
  // buffering flag alone holds the watchdog back.
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_TRUE(player->calls.isEmpty());
}

TEST_F(GlobalPlayerTest, EndsAndErrorsInTheThreeSecondsAfterAStallReopenCauseNothing) {
  play(live);
  player->pos = 5s;
  tick();
  tick();
  tick();  // stall reopen
  player->take();
  emit player->endOfStream();
  emit player->errorOccurred("loading failed");
  // Longer than the one-second wait of a first reopen but still inside the window, so silence here
  // means the signals were dropped and not merely delayed.
  advance(2900);
  EXPECT_TRUE(opens().isEmpty());
  advance(200);  // the window is over
  emit player->endOfStream();
  // The second reopen in a row waits twice as long.
  advance(1999);
  // The stall reopen was the first in the row, so this end waits 2000 ms: nothing at 1999, the
  // open one millisecond later.
  EXPECT_TRUE(opens().isEmpty());
  advance(1);
  EXPECT_EQ(opens(), QStringList{"open " + live.streamUrl()});
}

// A channel that fails at once every time (a provider closing the connection, a page in
// place of the stream) is asked a handful of times, not every second: each reopen in a
// row doubles the wait, and after four the channel is given up and the state says so.
// Playing steadily for four ticks, a new play or the viewer's resume starts afresh.
TEST_F(GlobalPlayerTest, AChannelThatKeepsFailingIsReopenedLessOftenThenGivenUp) {
  play(live);
  player->take();
  // Fake time since the first failure, moved on in steps of 100 ms, so the reopen times are
  // cumulative.
  qint64 at = 0;
  QList<qint64> reopenedAt;
  const auto fail = [&] {
    player->isPlaying = false;  // the engine went idle on the error
    emit player->errorOccurred("loading failed");
  };
  // Needs a record without opens on entry; otherwise the loop ends at once and no time passes. The
  // 60 s limit turns a reopen that does not come into a failed check instead of an endless loop.
  const auto failUntilReopened = [&] {
    fail();
    for (int ms = 0; ms < 60'000 && opens().isEmpty(); ms += 100) {
      advance(100);
      at += 100;
    }
    reopenedAt << at;
    EXPECT_EQ(player->take().filter(QRegularExpression("^(open|play)")), QStringList{"open " + live.streamUrl()})
        << "the watchdog does not hurry a waiting reopen";
  };
  for (int i = 0; i < ReconnectBackoff::kMaxReopens; ++i) failUntilReopened();
  // The waits are 1, 2, 4 and 8 s, and each failure comes right after the reopen before it: 1000,
  // then 1000 + 2000 = 3000, then 7000 and 15000.
  EXPECT_EQ(reopenedAt, (QList<qint64>{1000, 3000, 7000, 15'000}));
  EXPECT_FALSE(h.state().failed);

  fail();
  EXPECT_TRUE(h.state().failed) << "given up at the fifth failure in a row";
  EXPECT_EQ(h.state().channel, live) << "the channel stays chosen, with its error";
  EXPECT_EQ(player->take(), QStringList{"stop"}) << "the provider's connection goes";
  for (int i = 0; i < 40; ++i) tick();  // two minutes: neither a reopen nor the watchdog's play
  emit player->endOfStream();
  emit player->errorOccurred("loading failed");
  // Well past the longest wait of 8 s, so a reopen scheduled by the two late signals would have
  // shown up.
  advance(60'000);
  EXPECT_TRUE(player->take().isEmpty());

  n().resume();  // the viewer asks again
  EXPECT_FALSE(h.state().failed);
  // After giving up, the player has been stopped, so resuming opens the stream again; after an
  // ordinary pause it only sends play.
  EXPECT_EQ(player->take(), QStringList{"open " + live.streamUrl()});
  fail();
  advance(1000);
  EXPECT_EQ(opens(), QStringList{"open " + live.streamUrl()}) << "afresh: one second";

  // Four ticks of a moving picture: the channel recovered.
  player->take();
  for (int i = 0; i < 2; ++i) failUntilReopened();
  player->isPlaying = true;
  for (int i = 1; i <= ReconnectBackoff::kSteadyTicks; ++i) {
    // The position has to differ at every tick; a fixed one would count as a stall and not as
    // steady playing.
    player->pos = std::chrono::seconds(i);
    tick();
  }
  player->take();
  emit player->endOfStream();
  // Three reopens came before the recovery, so without a fresh start this wait would be 8 s.
  advance(1000);
  EXPECT_EQ(opens(), QStringList{"open " + live.streamUrl()});

  // A new play starts afresh too, and clears a given-up channel.
  for (int i = 0; i < ReconnectBackoff::kMaxReopens; ++i) failUntilReopened();
  fail();
  ASSERT_TRUE(h.state().failed);
  play(other);
  EXPECT_FALSE(h.state().failed);
  player->take();
  emit player->errorOccurred("loading failed");
  advance(1000);
  EXPECT_EQ(opens(), QStringList{"open " + other.streamUrl()});
}

// A stream that freezes again after each reopen is reopened with the same back-off, then
// given up.
TEST_F(GlobalPlayerTest, AStreamThatKeepsStallingIsReopenedLessOftenThenGivenUp) {
  play(live);
  player->take();
  int reopens = 0;
  for (int t = 0; t < 40; ++t) {  // two minutes of a frozen picture
    // The scripted open() leaves the position alone, so the picture stays frozen after each
    // reopen.
    player->pos = 5s;
    tick();
    reopens += int(opens().size());
    player->take();
  }
  EXPECT_EQ(reopens, ReconnectBackoff::kMaxReopens) << "immediate, then after 2, 4 and 8 s";
  EXPECT_TRUE(h.state().failed);
}

TEST_F(GlobalPlayerTest, EndedOrFailedLiveStreamIsReopenedAfterASecondOnlyWhileTheChannelIsUnchanged) {
  for (bool byError : {false, true}) {
    play(live);
    player->take();
    if (byError) emit player->errorOccurred("loading failed"); else emit player->endOfStream();
    advance(999);
    EXPECT_TRUE(opens().isEmpty());
    advance(1);
    EXPECT_EQ(opens(), QStringList{"open " + live.streamUrl()});

    if (byError) emit player->errorOccurred("loading failed"); else emit player->endOfStream();
    // The new play arrives within the one-second wait. The reopen still pending for the old
    // channel must be dropped, or it would replace the one just chosen.
    play(other);
    player->take();
    advance(1000);
    EXPECT_TRUE(opens().isEmpty()) << byError;
  }
}

TEST_F(GlobalPlayerTest, EmptyErrorsAndOnDemandErrorsCauseNothing) {
  play(live);
  player->take();
  emit player->errorOccurred("");
  advance(2000);
  play(film, {.isLive = false});
  player->take();
  emit player->errorOccurred("loading failed");
  advance(2000);
  EXPECT_TRUE(opens().isEmpty());
}

TEST_F(GlobalPlayerTest, OnDemandPositionIsSavedWhilePlayingAndOnLeavingAndForgottenAtTheEnd) {
  play(film, {.isLive = false});
  player->pos = 40s;
  player->dur = 3600s;
  tick();
  // Polls because preference writes finish on a worker; a direct read after tick() or stop() could
  // come too early.
  auto stored = [&](std::optional<std::chrono::milliseconds> v) {
    return h.until([&] { return WatchProgress::get(*h.prefs(), "f1") == v; });
  };
  EXPECT_TRUE(stored(40'000ms));

  player->pos = 50s;
  play(live);  // the outgoing item's position
  // Read without polling: play() waits for the outgoing item's save before it completes.
  EXPECT_EQ(WatchProgress::get(*h.prefs(), "f1"), std::chrono::milliseconds(50'000));

  play(film, {.isLive = false});
  player->pos = 60s;
  n().stop();
  EXPECT_TRUE(stored(60'000ms));

  play(film, {.isLive = false});
  emit player->endOfStream();
  EXPECT_TRUE(stored(std::nullopt));
}

TEST_F(GlobalPlayerTest, FastSwitchingLeavesTheLastChannelPlaying) {
  play(film, {.isLive = false});
  // Gives the film a position worth saving, so the first switch has a write to wait on while the
  // later ones come in.
  player->pos = 40s;
  player->take();
  // Not waited for, as a quick zapper does: the first waits on the film's save.
  std::vector<QCoro::Task<void>> plays;
  for (int i = 0; i < 20; ++i) plays.push_back(n().play(channelAt(QString::number(i), QStringLiteral("http://h/%1").arg(i))));
  for (auto& t : plays) state::test::wait(std::move(t));
  EXPECT_EQ(h.state().channel->id(), "19");
  // Only the last open is fixed. Whether the overtaken channels were opened on the way is left
  // free.
  EXPECT_EQ(opens().last(), "open http://h/19");
}

TEST_F(GlobalPlayerTest, SleepTimerPausesAndNeverStops) {
  play(live);
  n().setSleepTimer(15);
  // The clock has not moved since the timer was set, so the end time can be compared exactly.
  const QDateTime ends = h.inst.clock->now().addSecs(15 * 60);
  EXPECT_EQ(n().sleepMinutes(), 15);
  EXPECT_EQ(n().sleepEndsAt(), ends);
  EXPECT_EQ(h.container->read(sleepTimerEndsProvider), ends);
  n().stop();  // does not cancel it
  play(live);
  player->take();
  // The position stays at zero for the whole quarter of an hour. Without this flag the watchdog
  // would see a stall, reopen and finally give up with a stop, which the check below rules out.
  player->isBuffering = true;  // not a frozen picture for a quarter of an hour
  advance(15 * 60'000);
  player->isBuffering = false;
  EXPECT_EQ(player->calls.filter(QRegularExpression("^(pause|stop)$")), QStringList{"pause"});
  EXPECT_FALSE(n().sleepMinutes());
  EXPECT_FALSE(h.container->read(sleepTimerEndsProvider));
  EXPECT_EQ(h.state().channel, live);
  // Paused by the timer: the watchdog leaves the idle stream alone.
  player->take();
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_TRUE(player->calls.isEmpty());

  n().setSleepTimer(30);
  n().setSleepTimer(std::nullopt);
  EXPECT_FALSE(h.container->read(sleepTimerEndsProvider));
  // One minute past the cancelled end, so a timer left running would have paused by now.
  advance(31 * 60'000);
  EXPECT_TRUE(player->calls.filter("pause").isEmpty());
}

TEST_F(GlobalPlayerTest, HidingSwitchesVideoOffKeepsSoundAndSavesThePosition) {
  h.lifecycle->setHidden(true);  // nothing plays: nothing happens
  h.lifecycle->setHidden(false);
  // Even the engine options are absent, since they are set at the first play and not when the
  // player is made.
  EXPECT_TRUE(player->calls.isEmpty());

  play(film, {.isLive = false});
  player->pos = 45s;
  player->take();
  h.lifecycle->setHidden(true);
  EXPECT_EQ(player->take(), QStringList{"set vid=no"});
  EXPECT_TRUE(h.until([&] { return WatchProgress::get(*h.prefs(), "f1") == 45'000ms; }));
  // Checked after the wait above, which runs the event loop and so lets the native call arrive.
  EXPECT_TRUE(h.pip.endsWith("setVideoVisible false"));

  // Shown again: the user's pause is forgotten and the item plays on.
  n().pause();
  player->take();
  h.lifecycle->setHidden(false);
  EXPECT_EQ(player->take(), (QStringList{"set vid=auto", "play"}));

  play(live);
  player->isPlaying = false;
  h.lifecycle->setHidden(true);
  player->take();
  h.lifecycle->setHidden(false);
  // A live stream found idle is opened afresh on showing, whereas the paused film above was only
  // told to play on.
  EXPECT_EQ(player->take(), (QStringList{"set vid=auto", "open " + live.streamUrl()}));
}

TEST_F(GlobalPlayerTest, PictureInPictureCalls) {
  play(live);
  // Calls in from the native side and waits for the handler, so its effect is in place on return.
  auto call = [&](const char* method) {
    state::test::wait(h.messenger.invokeAppMethod(QString::fromLatin1(kPipChannel), method));
  };
  // While the small window shows the video, hiding changes nothing.
  call("onPipEntered");
  player->take();
  h.lifecycle->setHidden(true);
  EXPECT_TRUE(player->calls.isEmpty());

  call("onPipExited");
  advance(500);
  // Leaving the small window starts a delayed stop. Showing the app within the delay calls it off,
  // so the channel is still chosen afterwards.
  h.lifecycle->setHidden(false);  // shown first: playback goes on
  advance(1000);
  EXPECT_EQ(h.state().channel, live);

  // This time no showing follows, so the stop goes ahead once the delay has run out.
  call("onPipExited");
  advance(GlobalPlayerNotifier::kPipExitStopMs);
  EXPECT_FALSE(h.state().channel);
  EXPECT_TRUE(player->calls.contains("stop"));
}

TEST_F(GlobalPlayerTest, DisposeReleasesThePlayerAndStopsTimers) {
  play(live);
  n().setSleepTimer(1);
  n().dispose();
  EXPECT_TRUE(player->disposedFlag);
  // Both the watchdog and the sleep timer were running, and neither may be left to fire on a
  // disposed notifier.
  EXPECT_EQ(h.inst.clock->pendingTimers(), 0);
}

}  // namespace
}  // namespace oskelu::core
