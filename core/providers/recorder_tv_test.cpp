// The recorder on a TV device: the native player, here the scripted peer, writes the
// file; the recorder plays the channel, waits 2 s and asks it to record.
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "core/l10n/text_helpers.h"
#include "core/providers/global_player.h"
#include "core/providers/preference_test_support.h"
#include "core/providers/recorder.h"
#include "core/providers/tv_player.h"
#include "engine/messenger.h"
#include "testing/case_names.h"
#include "testing/media3/scripted_peer.h"
#include "testing/run_task.h"

namespace oskelu::core {
namespace {

using testing_support::PrintTo;

using testing_support::runTask;
using testing_support::ScriptedMedia3Peer;
using testing_support::settleChannels;

// Drives the recorder against a scripted native player and a fake clock, so the moment of each
// request can be checked to the millisecond. recorder() has to run before player() and st(),
// because it builds the container they read from. Time then moves with advance(), and writeFile()
// puts the recording on disk in the player's place. Results are read from the calls the peer
// logged, the recorder's state and the files. The parameterised suites repeat one flow for
// different native answers, stop results and ways of leaving the channel.
constexpr qint64 kClockStartMs = 1709294400000;  // the fake clock's start

using test::live;

std::unique_ptr<l10n::AppLocalizations> texts() {
  return l10n::currentL10n([] { return std::optional<QString>(); });
}

class RecorderTvTest : public ::testing::Test {
 protected:
  // The preferences are flushed while the container still exists, and the container goes before
  // the peer is inspected, so protocol errors caused by disposal count too. The null checks
  // matter: the NobodyListens case, for one, never makes a peer.
  void TearDown() override {
    if (c) runTask(c->read(state::preferencesProvider)->flush());
    c.reset();
    if (peer) {
      EXPECT_TRUE(peer->protocolErrors().isEmpty()) << peer->protocolErrors().join(u"; ").toStdString();
    }
  }

  // Builds the container on the first call only, so withPeer has no effect later. A peer the test
  // made beforehand is kept with its own answers; otherwise one is made that answers recordStart
  // with true.
  RecorderNotifier& recorder(bool withPeer = true) {
    if (!c) {
      if (withPeer && !peer) {
        peer = std::make_unique<ScriptedMedia3Peer>(messenger);
        peer->answer("recordStart", true);
      }
      PlayerEnvironment tv;
      tv.isTV = true;
      c = home.start({
          state::overrideWithValue(documentsFolderProvider, documents()),
          state::overrideWithValue(playerEnvironmentProvider, tv),
          state::overrideWithValue(tvMessengerProvider, QPointer<engine::Messenger>(&messenger)),
      });
      c->notifier(recorderProvider);
      settleChannels();
    }
    return c->notifier(recorderProvider);
  }
  TvPlayerNotifier& player() { return c->notifier(tvPlayerProvider); }
  const RecorderState& st() { return c->read(recorderProvider); }
  QString documents() const { return home.dir.path() + "/Documents"; }
  // Messages sent by timers that come due are delivered only once the channels settle, so moving
  // the clock alone is not enough.
  void advance(qint64 ms) {
    home.clock->advance(ms);
    settleChannels();
  }
  // Starts by hand on a channel the TV player does not play yet.
  void startRecording(const char* id) {
    // The task cannot end until the clock has covered the switch wait, so it is kept aside and
    // awaited after advance(); awaiting it first would hang on the fake clock.
    auto task = recorder().startNow(live(id));
    settleChannels();
    advance(RecorderNotifier::kSwitchWaitMs);
    runTask(std::move(task));
    ASSERT_TRUE(st().active);
  }
  // What the native player would have written by now: MPEG-TS sync bytes, no timestamps.
  void writeFile(qint64 bytes) {
    QFile f(st().active->filePath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'G'));
  }
  // The recorder judges a file off the UI thread: a stop it made by itself ends later.
  bool stopped() { return testing_support::waitUntil([&] { return !st().active; }, std::chrono::seconds(30)); }

  test::Installation home;
  // Declared before peer and c, which refer to it, so it is destroyed after them.
  engine::Messenger messenger;
  std::unique_ptr<ScriptedMedia3Peer> peer;
  std::unique_ptr<state::Container> c;
};

TEST_F(RecorderTvTest, StartPlaysTheChannelThenAsksTheNativePlayerAfterTwoSeconds) {
  auto task = recorder().startNow(live("a"), QStringLiteral("Film: Part 2/3"));
  settleChannels();
  ASSERT_TRUE(player().state().channel);
  EXPECT_EQ(player().state().channel->id(), "a");
  EXPECT_EQ(player().state().channel->streamUrl(), live("a").streamUrl()) << "no relay on a TV device";
  // One millisecond short of the wait nothing may be asked yet; advance(1) then lands exactly on
  // it.
  advance(RecorderNotifier::kSwitchWaitMs - 1);
  EXPECT_EQ(peer->count("recordStart"), 0);
  EXPECT_FALSE(st().active);
  advance(1);
  runTask(std::move(task));

  // The colon and the slash vanish from the file name and spaces turn into underscores, so "Film:
  // Part 2/3" becomes "Film_Part_23".
  const QString path = documents() + "/recordings/" + QString::number(kClockStartMs) + "_Film_Part_23.ts";
  ASSERT_EQ(peer->argumentsOf("recordStart"), std::vector<QVariant>{path});
  ASSERT_TRUE(st().active);
  EXPECT_EQ(st().active->filePath, path);
  EXPECT_EQ(st().active->channelName, "Channel a");
  EXPECT_TRUE(QFileInfo(documents() + "/recordings").isDir());
}

TEST_F(RecorderTvTest, ChannelAlreadyPlayingIsRecordedAtOnce) {
  recorder();
  runTask(player().play(live("a")));
  settleChannels();
  // Drops the calls made by play(), so the list below holds just what startNow() sent.
  peer->clearCalls();
  runTask(recorder().startNow(live("a")));
  EXPECT_EQ(peer->methods(), QStringList{"recordStart"}) << "neither a new play nor a wait";
  EXPECT_TRUE(st().active);
}

TEST_F(RecorderTvTest, RefusedStartDoesNotBlockTheNext) {
  // Made before recorder() so that its refusal is kept instead of the default true. The channel
  // already plays, so neither start needs the clock moved.
  peer = std::make_unique<ScriptedMedia3Peer>(messenger);
  peer->answer("recordStart", false);
  recorder();
  runTask(player().play(live("a")));
  EXPECT_THROW(runTask(recorder().startNow(live("a"))), RecorderError);
  peer->answer("recordStart", true);
  runTask(recorder().startNow(live("a")));
  EXPECT_TRUE(st().active);
}

// The native side's answer decides the start; anything but true fails it.
struct RefusalCase {
  const char* name;
  std::function<void(ScriptedMedia3Peer&)> script;  // none: nothing answers at all
};
class RecorderTvRefusalTest : public RecorderTvTest, public ::testing::WithParamInterface<RefusalCase> {};

// An empty script means no peer is made, so nothing listens for recordStart; a script that does
// nothing still makes a peer, one with no answer prepared. The failure must come as the exception
// alone: lastError stays unset and no recording is listed.
TEST_P(RecorderTvRefusalTest, FailsWithCouldNotStartAndChangesNothing) {
  const auto& script = GetParam().script;
  if (script) {
    peer = std::make_unique<ScriptedMedia3Peer>(messenger);
    script(*peer);
  }
  auto task = recorder(bool(script)).startNow(live("a"));
  settleChannels();
  advance(RecorderNotifier::kSwitchWaitMs);
  try {
    runTask(std::move(task));
    FAIL() << "the start succeeded";
  } catch (const RecorderError& e) {
    EXPECT_EQ(e.message(), texts()->recordingCouldNotStart());
  }
  EXPECT_FALSE(st().active);
  EXPECT_FALSE(st().lastError);
  EXPECT_TRUE(st().recordings.empty());
}

// NotATruth answers with a string that would convert to true; it must fail as well, because the
// answer has to be a real boolean.
INSTANTIATE_TEST_SUITE_P(
    Answers, RecorderTvRefusalTest,
    ::testing::Values(RefusalCase{"False", [](ScriptedMedia3Peer& p) { p.answer("recordStart", false); }},
                      RefusalCase{"NoValue", [](ScriptedMedia3Peer&) {}},
                      RefusalCase{"NativeError", [](ScriptedMedia3Peer& p) { p.fail("recordStart"); }},
                      RefusalCase{"NotATruth", [](ScriptedMedia3Peer& p) { p.answer("recordStart", QStringLiteral("true")); }},
                      RefusalCase{"NobodyListens", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether the native side manages to stop does not matter: the file is judged as it is.
class RecorderTvStopTest : public RecorderTvTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RecorderTvStopTest, StopSendsRecordStopAndKeepsTheFile) {
  // Creates the default peer, which the next line dereferences.
  recorder();
  if (GetParam()) peer->fail("recordStop");
  startRecording("a");
  writeFile(200'000);
  advance(10'000);
  peer->clearCalls();
  runTask(recorder().stop());
  EXPECT_EQ(peer->methods(), QStringList{"recordStop"});
  EXPECT_FALSE(st().active);
  ASSERT_EQ(st().recordings.size(), 1u);
  EXPECT_EQ(st().recordings[0].duration, 10) << "from when the native player began writing, after the 2 s wait";
  EXPECT_TRUE(QFileInfo::exists(st().recordings[0].filePath));
  EXPECT_FALSE(st().lastError);
  EXPECT_FALSE(st().lastNotice);
}

INSTANTIATE_TEST_SUITE_P(RecordStop, RecorderTvStopTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Fails" : "Succeeds"); });

TEST_F(RecorderTvTest, TooShortRecordingIsDeletedAfterRecordStop) {
  startRecording("a");
  writeFile(200'000);
  // Copied now because stopping empties active.
  const QString path = st().active->filePath;
  advance(2'000);
  runTask(recorder().stop());
  EXPECT_EQ(peer->count("recordStop"), 1);
  EXPECT_TRUE(st().recordings.empty());
  EXPECT_FALSE(QFileInfo::exists(path));
  // 200000 bytes are 195 whole KiB (200000 / 1024 = 195.3) and 2000 ms are 2 s, the two numbers in
  // the message.
  EXPECT_EQ(st().lastError, texts()->recordingFailedMsg(195, 2, QString()));
}

TEST_F(RecorderTvTest, WritingCheckStopsWhenTheNativePlayerWroteNothing) {
  startRecording("a");
  peer->clearCalls();
  // writeFile() was not called, so the check finds nothing written and the recorder stops by
  // itself; stopped() waits for that in real time.
  advance(RecorderNotifier::kWritingCheckMs);
  EXPECT_TRUE(stopped());
  EXPECT_EQ(peer->count("recordStop"), 1);
  ASSERT_TRUE(st().lastError);
  EXPECT_TRUE(st().lastError->contains(texts()->recordingFileNotCreated()));
}

// The TV player's channel decides, as the desktop player's does on the desktop.
struct SwitchCase {
  const char* name;
  bool playAnother;  // else the player stops
};
class RecorderTvSwitchTest : public RecorderTvTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(RecorderTvSwitchTest, LeavingTheRecordedChannelEndsTheRecording) {
  startRecording("a");
  writeFile(200'000);
  // Six seconds is long enough for the file to be kept, unlike the two in
  // TooShortRecordingIsDeletedAfterRecordStop.
  advance(6'000);
  runTask(player().play(live("a")));  // the same channel again is no switch
  settleChannels();
  ASSERT_TRUE(st().active);
  // Cleared after the repeated play, so the single recordStop below belongs to leaving the
  // channel.
  peer->clearCalls();

  if (GetParam().playAnother) {
    runTask(player().play(live("b")));
  } else {
    runTask(player().stop());
  }
  settleChannels();
  EXPECT_TRUE(stopped());
  EXPECT_EQ(peer->count("recordStop"), 1);
  ASSERT_EQ(st().recordings.size(), 1u);
  EXPECT_EQ(st().lastNotice, texts()->recordingInterruptedMsg(texts()->channelSwitchedDuringRecording()));
}

// A slow native stop: the state changes and stops that come meanwhile judge nothing twice.
TEST_F(RecorderTvTest, StopsDuringASlowRecordStopSaveOnce) {
  startRecording("a");
  writeFile(200'000);
  advance(6'000);
  // With the answer held back, the stop caused by channel b is still pending when channel c, the
  // stop by hand and a recorder tick arrive.
  peer->hold("recordStop");
  runTask(player().play(live("b")));
  settleChannels();
  runTask(player().play(live("c")));
  auto second = recorder().stop(QStringLiteral("by hand"));
  advance(RecorderNotifier::kTickMs);
  settleChannels();
  peer->release();
  settleChannels();
  runTask(std::move(second));
  EXPECT_TRUE(stopped());
  ASSERT_EQ(st().recordings.size(), 1u);
  // The first reason wins: the notice names the channel switch, not the text passed to the second
  // stop().
  EXPECT_EQ(st().lastNotice, texts()->recordingInterruptedMsg(texts()->channelSwitchedDuringRecording()));
}

INSTANTIATE_TEST_SUITE_P(Player, RecorderTvSwitchTest,
                         ::testing::Values(SwitchCase{"PlaysAnother", true}, SwitchCase{"Stops", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oskelu::core
