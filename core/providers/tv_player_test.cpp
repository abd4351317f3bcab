/*
 * Runs the TV player notifier against a scripted native peer and a clock moved by hand, so that
 * timers and events fall at exact moments. The fixture builds a container around one messenger; a
 * test then plays items, fires events or advances the clock, and compares the messages the peer
 * received with the published state. Channel traffic is settled after these steps, because answers
 * and events arrive on later turns of the event loop. Stored preferences belong to the
 * installation, so they outlast a container that is built again within a test.
 */
#include "core/providers/tv_player.h"

#include <QVariantMap>
#include <gtest/gtest.h>

#include "core/providers/preference_test_support.h"
#include "core/services/watch_progress.h"
#include "engine/messenger.h"
#include "testing/case_names.h"
#include "testing/media3/scripted_peer.h"
#include "testing/run_task.h"

namespace oskelu::core {
namespace {

using testing_support::PrintTo;

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing_support::runTask;
using testing_support::ScriptedMedia3Peer;
using testing_support::settleChannels;

using test::live;
// The id is part of the address, so items are easy to tell apart. Nothing in the channel makes it
// on-demand: the tests pass isLive = false to play() for that.
Channel film(const char* id) {
  return Channel(QString::fromLatin1(id), QStringLiteral("Film"), QStringLiteral("http://127.0.0.1/vod/%1.mp4").arg(QLatin1String(id)),
                 QStringLiteral("p1"));
}

// The shape _onEvent reads. Without a value the entry holds an invalid variant, which the notifier
// takes as null.
QVariantMap event(const char* name, QVariant value = {}) {
  return {{QStringLiteral("event"), QString::fromLatin1(name)}, {QStringLiteral("value"), value}};
}

// Shared by the plain tests and the surface cases. A test that needs scripted answers before the
// notifier exists makes the peer itself and then calls start().
class TvPlayerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (peer) {
      // Whatever the peer noted as a breach of the protocol fails the test, even when its own
      // checks passed.
      EXPECT_TRUE(peer->protocolErrors().isEmpty()) << peer->protocolErrors().join(u"; ").toStdString();
    }
  }

  // A container whose native channels are answered by the scripted peer.
  TvPlayerNotifier& start(bool withPeer = true) {
    // The old notifier goes first, with its timers and its subscription, before a new one listens
    // on the same messenger. A peer already made by the test is kept.
    container.reset();
    if (withPeer && !peer) peer = std::make_unique<ScriptedMedia3Peer>(messenger);
    container = install.start({state::overrideWithValue(tvMessengerProvider, QPointer<engine::Messenger>(&messenger))});
    // Asking for the notifier creates it, and creation already sends the stored video settings;
    // settling lets those messages through before the test goes on.
    auto& n = container->notifier(tvPlayerProvider);
    settleChannels();
    return n;
  }
  const TvPlayerState& st() { return container->read(tvPlayerProvider); }
  std::shared_ptr<state::Preferences> prefs() { return container->read(state::preferencesProvider); }
  void fire(const char* name, QVariant value = {}) {
    peer->emitEvent(QString::fromLatin1(name), value);
    settleChannels();
  }
  void advance(qint64 ms) {
    // Timers that fall due run during the advance; the messages they send are delivered by the
    // settling after it.
    install.clock->advance(ms);
    settleChannels();
  }
  // Opens the full player on a playing live channel and forgets the calls so far.
  void playLiveOpen(TvPlayerNotifier& n, const char* id) {
    runTask(n.play(live(id)));
    // No surface is attached here, so with a player just opening it is the timer that sends the
    // held address.
    advance(TvPlayerNotifier::kSurfaceWaitMs);
    fire("playing", true);
    fire("state", QStringLiteral("ready"));
    peer->clearCalls();
  }

  // Members are destroyed from the last to the first: the container, whose notifier sends
  // cancelPreload as it ends, goes before the peer, and the peer before the messenger.
  test::Installation install;
  engine::Messenger messenger;
  std::unique_ptr<ScriptedMedia3Peer> peer;
  std::unique_ptr<state::Container> container;
};

// The settings are stored before the notifier exists, so it finds them on creation. A restored
// "high" must not count as high mode, or the calm rule would later step down a profile that no
// rebuffer had raised.
TEST_F(TvPlayerTest, CreationRestoresStoredVideoSettingsWithoutEnteringHighMode) {
  auto p = install.openPrefs();
  runTask(p->setString(kTvResizeModePreference, QStringLiteral("zoom")));
  runTask(p->setString(kTvBufferProfilePreference, QStringLiteral("high")));
  auto& n = start();
  EXPECT_EQ(peer->methods(), (QStringList{"setResizeMode", "setBufferProfile"}));
  EXPECT_EQ(peer->argumentsOf("setResizeMode").at(0), QStringLiteral("zoom"));
  EXPECT_EQ(peer->argumentsOf("setBufferProfile").at(0), QStringLiteral("high"));
  EXPECT_FALSE(n.highBufferMode());
  EXPECT_TRUE(peer->listening());
}

// The peer is made by hand so that the failure is in place before start() creates the notifier,
// which sends setResizeMode straight away.
TEST_F(TvPlayerTest, FailedResizeRestoreSkipsTheProfile) {
  auto p = install.openPrefs();
  runTask(p->setString(kTvResizeModePreference, QStringLiteral("fill")));
  runTask(p->setString(kTvBufferProfilePreference, QStringLiteral("medium")));
  peer = std::make_unique<ScriptedMedia3Peer>(messenger);
  peer->fail("setResizeMode");
  start();
  EXPECT_EQ(peer->methods(), QStringList{"setResizeMode"});
}

// The address waits for the surface, at most 250 ms, and is sent exactly once.
struct SurfaceCase {
  const char* name;
  std::optional<qint64> attachAt;  // ms after play; none: never
  // When setUrl must be out, in ms after play: the attach time or 250, whichever comes first.
  qint64 sentAt;
};
class TvSurfaceTest : public TvPlayerTest, public ::testing::WithParamInterface<SurfaceCase> {};

// Walks one second in steps of 10 ms and checks the count at each, so an address sent too early,
// too late or twice fails at the step where it happens.
TEST_P(TvSurfaceTest, SetUrlGoesOutOnceAtAttachOrAfterTheWait) {
  const SurfaceCase& c = GetParam();
  auto& n = start();
  runTask(n.play(live("a")));
  EXPECT_TRUE(st().isFullPlayerOpen);
  EXPECT_EQ(peer->count("setUrl"), 0);
  qint64 elapsed = 0;
  while (elapsed < 1000) {
    if (c.attachAt && *c.attachAt == elapsed) fire("surfaceAttached");
    // The check follows the attach of the same step: with attachAt 120 the count is 0 at 110 and 1
    // at 120. Without an attach it turns at 250, when the timer has run.
    EXPECT_EQ(peer->count("setUrl"), elapsed < c.sentAt ? 0 : 1) << "at " << elapsed;
    advance(10);
    elapsed += 10;
  }
  fire("surfaceAttached");  // a late one finds nothing held back
  ASSERT_EQ(peer->count("setUrl"), 1);
  EXPECT_EQ(peer->argumentsOf("setUrl").at(0), QStringLiteral("http://127.0.0.1/live/a.ts"));
}

// The cases lie on both sides of the 250 ms wait. In attachedTooLate the timer has sent the
// address at 250, and the attach at 400 must add nothing.
INSTANTIATE_TEST_SUITE_P(Cases, TvSurfaceTest,
                         ::testing::Values(SurfaceCase{"attachAt0", 0, 0}, SurfaceCase{"attachAt120", 120, 120},
                                           SurfaceCase{"attachAt240", 240, 240},
                                           SurfaceCase{"neverAttached", std::nullopt, 250},
                                           SurfaceCase{"attachedTooLate", 400, 250}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TvPlayerTest, WithTheFullPlayerOpenTheAddressGoesOutAtOnce) {
  auto& n = start();
  playLiveOpen(n, "a");
  // Inside the call, before the event loop turns: the key that zapped is still being handled.
  auto playing = n.play(live("b"));
  // play() runs at once up to its wait for the setUrl answer. Leaving a live channel saves no
  // position, so nothing before that point has to wait for the event loop.
  EXPECT_EQ(peer->methods(), (QStringList{"cancelPreload", "setUrl"}));
  EXPECT_EQ(peer->argumentsOf("setUrl").at(0), live("b").streamUrl());
  EXPECT_EQ(st().channel->id(), "b");
  EXPECT_FALSE(st().pictureShown);
  runTask(std::move(playing));
  EXPECT_EQ(peer->methods(), (QStringList{"cancelPreload", "setUrl"}));
  // Goes past the 250 ms surface wait, to show that no second copy of the address was held back.
  advance(300);
  EXPECT_EQ(peer->count("setUrl"), 1);
}

// After stop() both ways of releasing a held address are tried, the timer and a late attach;
// neither may start what was just stopped.
TEST_F(TvPlayerTest, StopDropsAnAddressStillHeldForTheSurface) {
  auto& n = start();
  runTask(n.play(live("a")));
  runTask(n.stop());
  advance(1000);
  fire("surfaceAttached");
  EXPECT_EQ(peer->count("setUrl"), 0);
  EXPECT_EQ(peer->count("stop"), 1);
  EXPECT_FALSE(st().channel);
}

TEST_F(TvPlayerTest, PreviousChannelFollowsLiveZapsOnly) {
  auto& n = start();
  struct Step {
    Channel channel;
    bool isLive;
    // What previousChannelId() must give after this step.
    std::optional<QString> previous;
  };
  const std::vector<Step> steps{
      {live("a"), true, std::nullopt},
      {live("b"), true, QStringLiteral("a")},
      {live("b"), true, QStringLiteral("a")},  // the same channel again
      {film("f"), false, QStringLiteral("a")},  // a film leaves it
      {live("c"), true, QStringLiteral("f")},  // whatever kind played before
  };
  // One notifier goes through the steps in order, so each expectation builds on the plays before
  // it.
  for (const Step& s : steps) {
    runTask(n.play(s.channel, {.isLive = s.isLive}));
    EXPECT_EQ(n.previousChannelId(), s.previous) << s.channel.id().toStdString();
    EXPECT_EQ(st().isLive, s.isLive);
    EXPECT_EQ(st().channel->id(), s.channel.id());
  }
}

// The group in memory follows each play, while the stored channel and group change with live plays
// alone. That is why lastOriginGroup() gives "films" while the preference still holds the
// favourites.
TEST_F(TvPlayerTest, LivePlayStoresLastChannelAndOriginGroupOnDemandTouchesNeither) {
  auto& n = start();
  runTask(n.play(live("a"), {.originGroup = QStringLiteral("__favorites__")}));
  runTask(prefs()->flush());
  EXPECT_EQ(prefs()->getString(kTvLastChannelPreference), QStringLiteral("a"));
  EXPECT_EQ(prefs()->getString(kTvLastOriginGroupPreference), QStringLiteral("__favorites__"));
  EXPECT_EQ(n.lastOriginGroup(), QStringLiteral("__favorites__"));

  runTask(n.play(film("f"), {.isLive = false, .originGroup = QStringLiteral("films")}));
  runTask(prefs()->flush());
  EXPECT_EQ(prefs()->getString(kTvLastChannelPreference), QStringLiteral("a"));
  EXPECT_EQ(prefs()->getString(kTvLastOriginGroupPreference), QStringLiteral("__favorites__"));
  EXPECT_EQ(n.lastOriginGroup(), QStringLiteral("films"));

  // A missing group and an empty one both remove the stored key, so "b" is not left paired with
  // the group of "a".
  for (std::optional<QString> none : {std::optional<QString>(), std::optional<QString>(QString())}) {
    runTask(n.play(live("b"), {.originGroup = none}));
    runTask(prefs()->flush());
    EXPECT_EQ(prefs()->getString(kTvLastChannelPreference), QStringLiteral("b"));
    EXPECT_FALSE(prefs()->contains(kTvLastOriginGroupPreference));
  }
}

// The position is stored as 754 of 6000 seconds and comes out as a seek to 754'000 ms. Buffering
// does not trigger it, and the second "ready" finds the pending position already used.
TEST_F(TvPlayerTest, OnDemandItemSeeksToItsStoredPositionAtTheFirstReadyOnce) {
  runTask(WatchProgress::save(install.openPrefs(), QStringLiteral("f"), seconds(754), seconds(6000)));
  auto& n = start();
  runTask(n.play(film("f"), {.isLive = false}));
  // Only a live play cancels a preload.
  EXPECT_EQ(peer->count("cancelPreload"), 0);
  advance(250);
  fire("state", QStringLiteral("buffering"));
  EXPECT_EQ(peer->count("seekTo"), 0);
  fire("state", QStringLiteral("ready"));
  fire("state", QStringLiteral("ready"));
  ASSERT_EQ(peer->count("seekTo"), 1);
  EXPECT_EQ(peer->argumentsOf("seekTo").at(0).toLongLong(), 754'000);
}

TEST_F(TvPlayerTest, SeekSendsWholeMilliseconds) {
  auto& n = start();
  // 12'345'999 microseconds are cut to 12'345 ms, not rounded up.
  runTask(n.seekTo(std::chrono::microseconds(12'345'999)));
  EXPECT_EQ(peer->argumentsOf("seekTo").at(0).toLongLong(), 12'345);
}

// Zapping from the film asks for its position before the live address is sent and stores it under
// the film's id. Playing the film to its end then clears that entry.
TEST_F(TvPlayerTest, LeavingAFilmSavesItsPositionAndItsEndForgetsIt) {
  peer = std::make_unique<ScriptedMedia3Peer>(messenger);
  peer->answer("position", 90'500);
  peer->answer("duration", 3'600'000);
  auto& n = start();
  runTask(n.play(film("f"), {.isLive = false}));
  runTask(n.play(live("a")));
  runTask(prefs()->flush());
  EXPECT_EQ(WatchProgress::get(*prefs(), QStringLiteral("f")), milliseconds(90'500));

  runTask(n.play(film("f"), {.isLive = false}));
  fire("state", QStringLiteral("ended"));
  runTask(prefs()->flush());
  EXPECT_FALSE(WatchProgress::get(*prefs(), QStringLiteral("f")));
  // Well past the one-second reconnect delay: the end of a film must not be taken for a broken
  // stream.
  advance(2000);
  EXPECT_EQ(peer->count("retry"), 0);
}

// Follows the whole life of high mode: three rebuffers switch to it, a further one only puts off
// its end, and ten calm minutes lead back to "medium".
TEST_F(TvPlayerTest, RebufferRuleSwitchesToHighOnceAndStepsDownAfterTenCalmMinutes) {
  auto& n = start();
  playLiveOpen(n, "a");
  auto rebuffer = [&] {
    fire("state", QStringLiteral("buffering"));
    fire("state", QStringLiteral("ready"));
  };
  rebuffer();
  advance(60'000);
  rebuffer();
  advance(59'000);
  // Two rebuffers lie within the window so far, one short of the switch.
  EXPECT_EQ(peer->count("setBufferProfile"), 0);
  advance(1'000);  // exactly 120 s after the first: it still counts
  rebuffer();
  EXPECT_TRUE(n.highBufferMode());
  ASSERT_EQ(peer->argumentsOf("setBufferProfile"), std::vector<QVariant>{QStringLiteral("high")});
  runTask(prefs()->flush());
  EXPECT_EQ(prefs()->getString(kTvBufferProfilePreference), QStringLiteral("high"));

  advance(30'000);
  rebuffer();  // only moves the calm period on
  EXPECT_EQ(peer->count("setBufferProfile"), 1);
  // The watchdog ticks every 3 s counted from play(), which was 250 ms before the first rebuffer.
  // The last tick in this stretch therefore comes 599'750 ms after the latest rebuffer, and the
  // next one at 602'750 ms, so the step down waits for that one.
  advance(599'999);  // every tick so far came before the 600 s
  EXPECT_EQ(peer->count("setBufferProfileLazy"), 0);
  advance(3'000);  // the first tick at 600 s or later
  EXPECT_EQ(peer->argumentsOf("setBufferProfileLazy"), std::vector<QVariant>{QStringLiteral("medium")});
  EXPECT_FALSE(n.highBufferMode());
  runTask(prefs()->flush());
  EXPECT_EQ(prefs()->getString(kTvBufferProfilePreference), QStringLiteral("medium"));
}

// Three ways of not reaching the rule: rebuffers too far apart, buffering without playing before
// it, and an on-demand item.
TEST_F(TvPlayerTest, RebuffersSpreadBeyondTheWindowOrOnDemandNeverSwitch) {
  auto& n = start();
  playLiveOpen(n, "a");
  for (int i = 0; i < 3; ++i) {
    fire("state", QStringLiteral("buffering"));
    fire("state", QStringLiteral("ready"));
    // Spaced 60'001 ms apart, the first and third rebuffers are 120'002 ms apart, just beyond the
    // window, so no more than two count together.
    advance(60'001);
  }
  EXPECT_EQ(peer->count("setBufferProfile"), 0);
  // Buffering that was not preceded by playing is no rebuffer.
  fire("playing", false);
  for (int i = 0; i < 3; ++i) fire("state", QStringLiteral("buffering"));
  EXPECT_EQ(peer->count("setBufferProfile"), 0);

  runTask(n.play(film("f"), {.isLive = false}));
  fire("playing", true);
  for (int i = 0; i < 4; ++i) {
    fire("state", QStringLiteral("buffering"));
    fire("state", QStringLiteral("ready"));
  }
  EXPECT_FALSE(n.highBufferMode());
  EXPECT_EQ(peer->count("setBufferProfile"), 0);
}

// Play was called 250 ms earlier, so each advance of 3000 ms holds one tick. The second idle tick
// sends "play" and sets the count back to zero, and two more ticks send the next.
TEST_F(TvPlayerTest, WatchdogPlaysAnIdleLiveChannelEverySecondTick) {
  auto& n = start();
  playLiveOpen(n, "a");
  fire("playing", false);
  fire("state", QStringLiteral("idle"));
  advance(3000);
  EXPECT_EQ(peer->count("play"), 0);
  advance(3000);
  EXPECT_EQ(peer->count("play"), 1);
  advance(6000);
  EXPECT_EQ(peer->count("play"), 2);

  n.pause();
  settleChannels();
  // Ten ticks pass here; a pause by the user must keep the watchdog quiet through them.
  advance(30'000);
  EXPECT_EQ(peer->count("play"), 2);
  EXPECT_EQ(peer->count("retry"), 0);
}

// A live channel gets its address set again, a film gets "retry"; both after ten ticks of
// buffering in a row.
TEST_F(TvPlayerTest, StuckBufferingIsSetAgainEveryTenTicks) {
  struct Case {
    bool isLive;
    const char* method;
  };
  for (const Case& c : {Case{true, "setUrl"}, Case{false, "retry"}}) {
    // The peer is replaced for the second case, so its counts start from zero.
    peer.reset();
    auto& n = start();
    runTask(n.play(c.isLive ? live("a") : film("f"), {.isLive = c.isLive}));
    advance(250);
    fire("state", QStringLiteral("buffering"));
    peer->clearCalls();
    // Nine ticks fall in this stretch and the tenth in the next 3 seconds.
    advance(27'000);
    EXPECT_EQ(peer->count(c.method), 0) << c.method;
    advance(3'000);
    EXPECT_EQ(peer->count(c.method), 1) << c.method;
    advance(30'000);
    EXPECT_EQ(peer->count(c.method), 2) << c.method;
    EXPECT_EQ(peer->count("play"), 0) << "buffering is not idle";
  }
}

// Both kinds of break take the same path. The extra "error" arrives while a reconnect is waiting,
// so it neither moves the timer nor adds a second retry.
TEST_F(TvPlayerTest, EndOrErrorOfALiveChannelRetriesASecondLater) {
  for (const char* trigger : {"ended", "error"}) {
    peer.reset();
    auto& n = start();
    playLiveOpen(n, "a");
    if (QLatin1String(trigger) == QLatin1String("ended"))
      fire("state", QStringLiteral("ended"));
    else
      fire("error", QStringLiteral("source error"));
    fire("error");  // a second request within the second is ignored
    // One millisecond short of the delay, then exactly on it.
    advance(999);
    EXPECT_EQ(peer->count("retry"), 0) << trigger;
    advance(1);
    EXPECT_EQ(peer->count("retry"), 1) << trigger;
    advance(5000);
    EXPECT_EQ(peer->count("retry"), 1) << trigger;
  }
}

// A channel that fails every time (a refusal, a page in place of the stream) is asked a
// handful of times with a growing wait, then given up: the state says so, the native
// player lets go, and neither the watchdog nor later events ask for it again until the
// viewer does, or zaps on.
TEST_F(TvPlayerTest, ALiveChannelThatKeepsFailingIsRetriedLessOftenThenGivenUp) {
  auto& n = start();
  playLiveOpen(n, "a");
  QList<qint64> retriedAt;
  qint64 at = 0;
  for (int i = 0; i < ReconnectBackoff::kMaxReopens; ++i) {
    // Each round reports a full failure, idle and then error, so that the watchdog too would have
    // a reason to start the channel while the back-off is waiting.
    fire("playing", false);
    fire("state", QStringLiteral("idle"));
    fire("error");
    const int before = peer->count("retry");
    // Advances in steps of 100 ms to find when the retry goes out; the limit of 60 s ends the loop
    // if none comes.
    for (int ms = 0; ms < 60'000 && peer->count("retry") == before; ms += 100) {
      advance(100);
      at += 100;
    }
    retriedAt << at;
    // The retry gets as far as buffering and no further, which must not count as a success that
    // resets the back-off.
    fire("state", QStringLiteral("buffering"));
  }
  // Times add up over the rounds: waits of 1, 2, 4 and 8 seconds put the retries at 1, 3, 7 and 15
  // seconds.
  EXPECT_EQ(retriedAt, (QList<qint64>{1000, 3000, 7000, 15'000}));
  EXPECT_EQ(peer->count("play"), 0) << "the watchdog does not hurry a waiting retry";
  EXPECT_TRUE(st().failed) << "the failure shows while the channel is tried again";
  EXPECT_EQ(peer->count("stop"), 0);

  // The fifth failure finds no attempt left.
  fire("state", QStringLiteral("idle"));
  fire("error");
  EXPECT_TRUE(st().failed);
  EXPECT_FALSE(st().isPlaying);
  EXPECT_FALSE(st().isBuffering);
  EXPECT_EQ(st().channel->id(), "a");
  EXPECT_EQ(peer->count("stop"), 1) << "the native player lets go of the provider";
  peer->clearCalls();
  // Forty watchdog ticks, and the events after them, must all leave a given-up channel alone.
  advance(120'000);
  fire("error");
  fire("state", QStringLiteral("ended"));
  advance(60'000);
  EXPECT_TRUE(peer->methods().isEmpty()) << peer->methods().join(u',').toStdString();

  // The state says failed, so the press goes to retry(): the address is set again, and no "play"
  // or "pause" is sent.
  n.togglePlayPause();  // OK on the error: try again
  settleChannels();
  EXPECT_FALSE(st().failed);
  EXPECT_EQ(peer->methods(), QStringList{"setUrl"});
  fire("error");
  advance(1000);
  EXPECT_EQ(peer->count("retry"), 1) << "afresh: one second";

  // With the error above this makes one failure more than the allowed attempts. Ten seconds
  // outlast the longest wait, 8 s, so each reconnect has run before the next error.
  for (int i = 0; i < ReconnectBackoff::kMaxReopens; ++i) {
    fire("error");
    advance(10'000);
  }
  ASSERT_TRUE(st().failed);
  peer->clearCalls();
  runTask(n.play(live("b")));  // zapping on works at once
  settleChannels();
  EXPECT_FALSE(st().failed);
  EXPECT_EQ(peer->methods(), (QStringList{"cancelPreload", "setUrl"}));
}

// After an error the failure shows, but a retry that then never leaves buffering is
// still watched, and given up in the end.
TEST_F(TvPlayerTest, ARetryAfterAnErrorThatHangsInBufferingIsGivenUp) {
  auto& n = start();
  runTask(n.play(live("a")));
  advance(250);
  fire("error");
  advance(1000);
  ASSERT_EQ(peer->count("retry"), 1);
  fire("state", QStringLiteral("buffering"));
  EXPECT_TRUE(st().failed);
  // The error used one of the four attempts. Three stuck rounds of 30 s use the others, and the
  // next one gives up; the loop ends as soon as "stop" is seen.
  for (int i = 0; i <= ReconnectBackoff::kMaxReopens && peer->count("stop") == 0; ++i) advance(30'000);
  EXPECT_TRUE(st().failed);
  EXPECT_EQ(peer->count("stop"), 1) << "the native player lets go of the provider";
}

// No error is ever reported here; the watchdog's count alone must end it. Four rounds of 30
// seconds set the address again, and the fifth gives up.
TEST_F(TvPlayerTest, AChannelThatNeverLeavesBufferingIsGivenUp) {
  auto& n = start();
  runTask(n.play(live("a")));
  advance(250);
  fire("state", QStringLiteral("buffering"));
  peer->clearCalls();
  for (int i = 0; i < ReconnectBackoff::kMaxReopens; ++i) advance(30'000);
  EXPECT_EQ(peer->count("setUrl"), ReconnectBackoff::kMaxReopens);
  // Until the attempts run out the state shows plain buffering, since only an error event or
  // giving up sets failed.
  EXPECT_FALSE(st().failed);
  advance(30'000);
  EXPECT_TRUE(st().failed);
  EXPECT_EQ(peer->count("setUrl"), ReconnectBackoff::kMaxReopens);
  EXPECT_EQ(peer->count("stop"), 1);
}

// Covers the ways a scheduled retry loses its reason: a pause, a change of channel, and an item
// that is not live.
TEST_F(TvPlayerTest, ReconnectLeavesAPausedOrReplacedItemAlone) {
  auto& n = start();
  playLiveOpen(n, "a");
  fire("error");
  n.pause();
  advance(1000);
  EXPECT_EQ(peer->count("retry"), 0);
  fire("error");  // paused: not even scheduled
  // The item is marked failed, so resume() goes through retry(), which sends setUrl; the count of
  // "retry" messages therefore stays at zero.
  n.resume();
  advance(1000);
  EXPECT_EQ(peer->count("retry"), 0);

  // The reconnect for "a" is waiting when "b" is played, and play() cancels it.
  fire("error");
  runTask(n.play(live("b")));
  advance(1000);
  EXPECT_EQ(peer->count("retry"), 0);

  runTask(n.play(film("f"), {.isLive = false}));
  fire("error");
  advance(2000);
  EXPECT_EQ(peer->count("retry"), 0);
}

// After a pause a live channel has its address set again, which leads back to the live edge; a
// film goes on with "play".
TEST_F(TvPlayerTest, ResumeGoesBackToTheLiveEdgeOrPlays) {
  auto& n = start();
  playLiveOpen(n, "a");
  n.pause();
  n.resume();
  settleChannels();
  EXPECT_EQ(peer->methods(), (QStringList{"pause", "setUrl"}));
  runTask(n.play(film("f"), {.isLive = false}));
  peer->clearCalls();
  n.resume();
  settleChannels();
  EXPECT_EQ(peer->methods(), QStringList{"play"});
}

// The peer reports "playing" only when the test fires it, so the state still says playing after
// the first pause.
TEST_F(TvPlayerTest, TogglePlayPauseDecidesByWhatTheNativeSideReports) {
  auto& n = start();
  playLiveOpen(n, "a");
  n.togglePlayPause();  // playing: pauses
  settleChannels();
  n.togglePlayPause();  // still reported playing: pauses again, whatever userPaused says
  settleChannels();
  fire("playing", false);
  n.togglePlayPause();
  settleChannels();
  EXPECT_EQ(peer->methods(), (QStringList{"pause", "pause", "play"}));
}

// The first timer, 30 minutes, is replaced by one of a minute. The stop after 60'000 ms shows that
// the second counts, and the cleared state shows that it is a real stop and not a pause.
TEST_F(TvPlayerTest, SleepTimerStopsPlayback) {
  auto& n = start();
  playLiveOpen(n, "a");
  const qint64 before = install.clock->nowMs();
  n.setSleepTimer(30);
  EXPECT_EQ(n.sleepMinutes(), 30);
  EXPECT_EQ(n.sleepEndsAt()->toMSecsSinceEpoch(), before + 30 * 60'000);
  n.setSleepTimer(1);  // replaces the running one
  advance(60'000);
  EXPECT_EQ(peer->count("stop"), 1);
  EXPECT_EQ(peer->count("pause"), 0);
  EXPECT_FALSE(st().channel);
  EXPECT_FALSE(st().isFullPlayerOpen);
  EXPECT_FALSE(n.sleepMinutes());
  EXPECT_FALSE(n.sleepEndsAt());

  n.setSleepTimer(5);
  n.setSleepTimer(std::nullopt);
  EXPECT_FALSE(n.sleepEndsAt());
  // Past the five minutes of the cancelled timer; the one stop is still the earlier one.
  advance(600'000);
  EXPECT_EQ(peer->count("stop"), 1);
}

TEST_F(TvPlayerTest, TracksAreReadFromTheAnswerAndAnyMalformedEntryGivesNone) {
  const QVariantMap audio{{"group", 0}, {"track", 1}, {"type", "audio"}, {"language", "fin"},
                          {"label", QVariant()}, {"selected", true}};
  // Numbers as doubles: 2.0 is read as 2 and 0.7 as 0. The "yes" is text and not a bool, so the
  // track is not selected.
  const QVariantMap text{{"group", 2.0}, {"track", 0.7}, {"type", "text"}, {"language", QVariant()},
                         {"label", "Forced"}, {"selected", "yes"}};
  QVariantMap noGroup = audio;
  noGroup.remove("group");
  QVariantMap numericLabel = text;
  numericLabel["label"] = 3;
  struct Case {
    const char* name;
    QVariant answer;
    bool failing;
    std::vector<TvTrack> expected;
  };
  // The cases with a bad entry put a good one before it, so an empty result shows that the whole
  // list is dropped and not just the entry.
  const std::vector<Case> cases{
      {"twoTracks", QVariantList{audio, text}, false,
       {TvTrack{0, 1, "audio", QStringLiteral("fin"), std::nullopt, true},
        TvTrack{2, 0, "text", std::nullopt, QStringLiteral("Forced"), false}}},
      {"none", QVariant(), false, {}},
      {"entryWithoutGroup", QVariantList{audio, noGroup}, false, {}},
      {"labelNotText", QVariantList{audio, numericLabel}, false, {}},
      {"notAList", QVariant(QStringLiteral("tracks")), false, {}},
      {"entryNotAMap", QVariantList{audio, 5}, false, {}},
      {"nativeError", QVariant(), true, {}},
  };
  for (const Case& c : cases) {
    peer.reset();  // one handler per channel: the old peer's goes first
    peer = std::make_unique<ScriptedMedia3Peer>(messenger);
    peer->answer("getTracks", c.answer);
    if (c.failing) peer->fail("getTracks");
    auto& n = start();
    EXPECT_EQ(runTask(n.getTracks()), c.expected) << c.name;
  }
}

TEST_F(TvPlayerTest, TrackChoiceAndSubtitlesOff) {
  auto& n = start();
  // Only the two numbers that address the track are sent; the type stays behind.
  runTask(n.setTrack(TvTrack{1, 3, "audio", std::nullopt, std::nullopt, false}));
  runTask(n.disableSubtitles());
  EXPECT_EQ(peer->methods(), (QStringList{"setTrack", "disableTextTrack"}));
  EXPECT_EQ(peer->argumentsOf("setTrack").at(0), (QVariantMap{{"group", 1}, {"track", 3}}));
}

// The same answer is given to the position, the duration and the start of a recording, to show how
// strictly each reads it: a number never means recording, and true never means a time.
TEST_F(TvPlayerTest, PositionDurationAndRecordingAnswers) {
  struct Case {
    const char* name;
    QVariant answer;
    bool failing;
    qint64 ms;
    bool recording;
  };
  // 9'000'000'000 does not fit in 32 bits and must come through whole. 12.9 is cut to 12, and the
  // text "12" is not read as a number.
  for (const Case& c : {Case{"integer", 4200, false, 4200, false}, Case{"large", qint64(9'000'000'000), false, 9'000'000'000, false},
                        Case{"fraction", 12.9, false, 12, false}, Case{"none", QVariant(), false, 0, false},
                        Case{"text", QStringLiteral("12"), false, 0, false}, Case{"true", true, false, 0, true},
                        Case{"failure", 5, true, 0, false}}) {
    peer.reset();
    peer = std::make_unique<ScriptedMedia3Peer>(messenger);
    for (const char* m : {"position", "duration", "recordStart"}) {
      peer->answer(m, c.answer);
      if (c.failing) peer->fail(m);
    }
    auto& n = start();
    EXPECT_EQ(runTask(n.getPosition()).count(), c.ms) << c.name;
    EXPECT_EQ(runTask(n.getDuration()).count(), c.ms) << c.name;
    EXPECT_EQ(runTask(n.recordStart(QStringLiteral("/tmp/rec.ts"))), c.recording) << c.name;
  }
}

TEST_F(TvPlayerTest, ResizeModeIsStoredOnlyAfterTheNativeSideTookIt) {
  auto& n = start();
  runTask(n.setResizeMode(QStringLiteral("ratio_4_3")));
  EXPECT_EQ(prefs()->getString(kTvResizeModePreference), QStringLiteral("ratio_4_3"));
  // From here on the call fails, so "zoom" must not replace the stored "ratio_4_3".
  peer->fail("setResizeMode");
  runTask(n.setResizeMode(QStringLiteral("zoom")));
  EXPECT_EQ(prefs()->getString(kTvResizeModePreference), QStringLiteral("ratio_4_3"));
}

TEST_F(TvPlayerTest, PreloadAndRecordingMessages) {
  auto& n = start();
  runTask(n.preloadChannel(QStringLiteral("http://127.0.0.1/live/next.ts")));
  runTask(n.cancelPreload());
  runTask(n.recordStop());
  EXPECT_EQ(peer->methods(), (QStringList{"preload", "cancelPreload", "recordStop"}));
  EXPECT_EQ(peer->argumentsOf("preload").at(0), QStringLiteral("http://127.0.0.1/live/next.ts"));
}

// Five events that must be ignored: a bare text, a list, an unknown name, a state that is not
// text, and a map without a name.
TEST_F(TvPlayerTest, EventsOfUnknownShapeOrNameChangeNothing) {
  auto& n = start();
  playLiveOpen(n, "a");
  int changes = 0;
  container->listen(tvPlayerProvider, [&](const TvPlayerState&, const TvPlayerState&) { ++changes; });
  for (const QVariant& e : {QVariant(QStringLiteral("playing")), QVariant(QVariantList{"playing", false}),
                            QVariant(event("volume", 3)), QVariant(event("state", 7)), QVariant(QVariantMap{{"value", false}})}) {
    peer->emitRaw(e);
    settleChannels();
  }
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(st().isPlaying);
  EXPECT_FALSE(st().isBuffering);
  // Three ticks pass without a message, so the watchdog also still sees a channel that plays.
  advance(9000);
  EXPECT_TRUE(peer->methods().isEmpty());
}

// play() hangs in its wait for the native answer, but "b" is already published, so the events
// fired meanwhile apply to it. The release then lets play() finish without undoing them.
TEST_F(TvPlayerTest, EventsDuringASlowSetUrlMeetTheStateAsItIsThen) {
  auto& n = start();
  playLiveOpen(n, "a");
  peer->hold("setUrl");
  bool done = false;
  // Kept in a named local: the coroutine reads the lambda's captures after its wait, so the lambda
  // must outlive it.
  auto task = [&]() -> QCoro::Task<void> {
    co_await n.play(live("b"));
    done = true;
  };
  auto running = task();
  settleChannels();
  EXPECT_FALSE(done);
  EXPECT_EQ(st().channel->id(), QStringLiteral("b"));
  fire("playing", false);
  fire("state", QStringLiteral("buffering"));
  EXPECT_TRUE(st().isBuffering);
  EXPECT_FALSE(st().isPlaying);
  peer->release();
  settleChannels();
  EXPECT_TRUE(done);
}

// The fresh state after stop() has isLive set again, so these events do reach _reconnect(); the
// missing channel is what ends it there. With the watchdog cancelled, no "play" follows either.
TEST_F(TvPlayerTest, LateEventsAfterStopAndABrokenStreamAreHarmless) {
  auto& n = start();
  playLiveOpen(n, "a");
  runTask(n.stop());
  fire("error");
  fire("state", QStringLiteral("ended"));
  advance(5000);
  EXPECT_EQ(peer->count("retry"), 0);
  EXPECT_EQ(peer->count("play"), 0);
  // The event stream is lost here, but calls go by their own channel, so the next play() still
  // publishes its item.
  peer->endStreamWithError();
  settleChannels();
  runTask(n.play(live("b")));
  EXPECT_EQ(st().channel->id(), QStringLiteral("b"));
}

// One cancelPreload is the whole farewell. The time after it shows that the watchdog has ended,
// and when the container goes the destructor's own dispose() does nothing more.
TEST_F(TvPlayerTest, DisposeCancelsPreloadAndStopsListening) {
  auto& n = start();
  playLiveOpen(n, "a");
  n.dispose();
  settleChannels();
  EXPECT_EQ(peer->methods(), QStringList{"cancelPreload"});
  EXPECT_FALSE(peer->listening());
  advance(30'000);
  EXPECT_EQ(peer->methods(), QStringList{"cancelPreload"});
}

// A native side that does not know a method answers "not implemented": the controller
// takes it as a failure of that call alone, with the call's empty answer.
TEST_F(TvPlayerTest, MethodsTheNativeSideDoesNotKnowGiveTheirEmptyAnswers) {
  auto& n = start();
  for (const char* m : {"position", "duration", "getTracks", "recordStart", "setResizeMode"}) peer->refuse(m);
  // Answers are set for two refused methods as well, so the 0 and the false below can only come
  // from the refusal.
  peer->answer("position", 5000);
  peer->answer("recordStart", true);
  playLiveOpen(n, "a");
  EXPECT_EQ(runTask(n.getPosition()).count(), 0);
  EXPECT_EQ(runTask(n.getDuration()).count(), 0);
  EXPECT_TRUE(runTask(n.getTracks()).empty());
  EXPECT_FALSE(runTask(n.recordStart(QStringLiteral("/tmp/x.ts"))));
  runTask(n.setResizeMode(QStringLiteral("fill")));
  EXPECT_FALSE(prefs()->contains(kTvResizeModePreference)) << "a refused call skips its store";
  n.togglePlayPause();
  settleChannels();
  EXPECT_EQ(peer->count("pause"), 1) << "the calls it knows still go";
  EXPECT_EQ(st().channel->id(), QStringLiteral("a"));
}

// An error marks the item failed until it plays, or until another item is played.
TEST_F(TvPlayerTest, AnErrorMarksTheItemFailedUntilItPlays) {
  auto& n = start();
  playLiveOpen(n, "a");
  EXPECT_FALSE(st().failed);
  fire("playing", false);
  fire("error", QStringLiteral("HTTP error 404"));
  EXPECT_TRUE(st().failed);
  fire("state", QStringLiteral("buffering"));
  EXPECT_TRUE(st().failed) << "buffering again is not playing";
  fire("playing", true);
  EXPECT_FALSE(st().failed);

  // This error comes while the item is still reported playing; the event alone sets the flag.
  fire("error", QStringLiteral("refused"));
  ASSERT_TRUE(st().failed);
  runTask(n.play(live("b")));
  EXPECT_FALSE(st().failed) << "a new item starts afresh";
  fire("error", QStringLiteral("refused"));
  runTask(n.stop());
  EXPECT_FALSE(st().failed);
}

// "firstFrame" names the address whose first picture the native side drew: only the
// item asked for last counts, and each new start (a play, the viewer's retry) waits for
// its own picture again. A native side that reports pictures says so first, by one
// without an address; playing then no longer stands for a picture.
TEST_F(TvPlayerTest, TheFirstPictureIsTheItemsOwn) {
  auto& n = start();
  // Fired before a play, when there is no channel it could match, so all it does is tell the
  // notifier that this native side reports pictures.
  fire("firstFrame", QString());
  playLiveOpen(n, "a");
  EXPECT_FALSE(st().pictureShown) << "playing is not a picture";
  fire("firstFrame", QStringLiteral("http://127.0.0.1/live/a.ts"));
  EXPECT_TRUE(st().pictureShown);
  peer->clearCalls();

  runTask(n.play(live("b")));
  EXPECT_FALSE(st().pictureShown);
  EXPECT_TRUE(st().isPlaying) << "the flag stays the channel before's until the native side speaks";
  // The address of the channel before, no address and a number: none of them names the item now
  // asked for.
  for (const QVariant& other : {QVariant(QStringLiteral("http://127.0.0.1/live/a.ts")), QVariant(), QVariant(7)})
    fire("firstFrame", other);
  EXPECT_FALSE(st().pictureShown);
  fire("firstFrame", QStringLiteral("http://127.0.0.1/live/b.ts"));
  EXPECT_TRUE(st().pictureShown);

  // Given up, then asked again by the viewer: a fresh start of it.
  fire("playing", false);
  // Ten seconds outlast the longest back-off wait, so each round is a failure of its own until the
  // attempts run out.
  for (int i = 0; i <= ReconnectBackoff::kMaxReopens && !st().givenUp; ++i) {
    fire("error");
    advance(10'000);
  }
  ASSERT_TRUE(st().givenUp);
  EXPECT_TRUE(st().failed);
  peer->clearCalls();
  n.retry();
  settleChannels();
  EXPECT_EQ(peer->methods(), QStringList{"setUrl"});
  EXPECT_FALSE(st().failed);
  EXPECT_FALSE(st().givenUp);
  // retry() clears the flag although the address is the same, so a new "firstFrame" for it is
  // needed.
  EXPECT_FALSE(st().pictureShown);
  fire("firstFrame", QStringLiteral("http://127.0.0.1/live/b.ts"));
  fire("playing", true);
  EXPECT_TRUE(st().pictureShown);

  runTask(n.stop());
  EXPECT_FALSE(st().pictureShown);
}

// A native side that speaks only the older events never says it drew a picture: its
// playing report after a start stands for one, or the cover would never lift.
TEST_F(TvPlayerTest, ANativeSideThatNeverReportsPicturesShowsOnPlaying) {
  // No "firstFrame" is ever fired here, so playing keeps standing for the picture: each new play
  // clears the flag, a report of not playing leaves it clear, and the next playing report sets it.
  auto& n = start();
  runTask(n.play(live("a")));
  advance(TvPlayerNotifier::kSurfaceWaitMs);
  EXPECT_FALSE(st().pictureShown);
  fire("playing", true);
  EXPECT_TRUE(st().pictureShown);
  runTask(n.play(live("b")));
  EXPECT_FALSE(st().pictureShown);
  fire("playing", false);
  EXPECT_FALSE(st().pictureShown);
  fire("playing", true);
  EXPECT_TRUE(st().pictureShown);
}

// A desktop: nothing answers either channel; every operation ends quietly with its
// empty answer and the controller still keeps its own state.
TEST_F(TvPlayerTest, WhereNothingAnswersEveryCallEndsQuietly) {
  // Two ways of having nobody at the other end: a messenger without a peer, and no messenger at
  // all, where not even the event subscription is made.
  for (bool noMessenger : {false, true}) {
    if (noMessenger)
      container = install.start({state::overrideWithValue(tvMessengerProvider, QPointer<engine::Messenger>())});
    else
      start(/*withPeer=*/false);
    auto& n = container->notifier(tvPlayerProvider);
    runTask(n.play(live("a"), {.originGroup = QStringLiteral("News")}));
    // Lets the timer send the held address into nothing.
    advance(250);
    runTask(n.play(live("b")));
    runTask(n.play(film("f"), {.isLive = false}));
    // "b" took over from "a", and the film after it leaves the previous channel alone; this
    // bookkeeping needs no native side.
    EXPECT_EQ(n.previousChannelId(), QStringLiteral("a"));
    EXPECT_TRUE(st().isFullPlayerOpen);
    EXPECT_FALSE(st().isPlaying);
    EXPECT_EQ(runTask(n.getPosition()).count(), 0);
    EXPECT_EQ(runTask(n.getDuration()).count(), 0);
    EXPECT_TRUE(runTask(n.getTracks()).empty());
    EXPECT_FALSE(runTask(n.recordStart(QStringLiteral("/tmp/x.ts"))));
    runTask(n.setResizeMode(QStringLiteral("fill")));
    EXPECT_FALSE(prefs()->contains(kTvResizeModePreference));
    n.pause();
    n.resume();
    n.togglePlayPause();
    runTask(n.seekTo(seconds(5)));
    runTask(n.setTrack({}));
    runTask(n.disableSubtitles());
    runTask(n.preloadChannel(QStringLiteral("http://127.0.0.1/x")));
    // Twenty watchdog ticks run without an answer. The item is never reported as buffering, so
    // none of them counts a failure.
    advance(60'000);
    runTask(n.stop());
    EXPECT_FALSE(st().channel);
    container.reset();
  }
}

TEST(TvPlayerStateTest, CopyWithKeepsWhatIsNotGiven) {
  TvPlayerState s;
  EXPECT_FALSE(s.channel);
  EXPECT_TRUE(s.isLive);
  s = s.copyWith({.channel = live("a"), .isPlaying = true});
  s = s.copyWith({.isLive = false});
  EXPECT_EQ(s.channel->id(), QStringLiteral("a"));
  EXPECT_TRUE(s.isPlaying);
  EXPECT_FALSE(s.isLive);
  EXPECT_FALSE(s.isFullPlayerOpen);
  // Naming the field with an empty value is the same as leaving it out, so the channel stays.
  s = s.copyWith({.channel = std::nullopt});
  EXPECT_TRUE(s.channel);
}

}  // namespace
}  // namespace oskelu::core
