/*
 * Puts a TV player screen under test with its library, its playback and its key input. A test
 * calls library() first, then open() or openFilm(), which start playback and only then build the
 * screen; press(), tap() and advance() drive it from there. Playing, key presses and clock steps
 * each end in settleChannels(), so a test can check the outcome straight after the call.
 */
#pragma once
// The TV player's state over real boxes, the real TV player controller talking to a
// scripted native player, and the fake clock: the fixture its tests share.
#include <gtest/gtest.h>

#include "core/providers/channel_notifier.h"
#include "core/providers/epg_providers.h"
#include "core/providers/global_player.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/recorder.h"
#include "core/providers/tv_player.h"
#include "engine/messenger.h"
#include "features/tv/player/tv_player_screen_state.h"
#include "features/ui/screen_test_support.h"
#include "testing/case_names.h"
#include "testing/media3/scripted_peer.h"

namespace oskelu::tv {

using testing_support::PrintTo;

using namespace oskelu::core;
using namespace testing_support;
using ms = std::chrono::milliseconds;

inline std::shared_ptr<Channel> ch(const QString& id, const QString& group, std::optional<qint64> number,
                                   bool favorite = false) {
  // n1 and n2 are in the guide under their ids; the others have no guide.
  const std::optional<QString> guide = id == "n1" || id == "n2" ? std::optional(id) : std::nullopt;
  return std::make_shared<Channel>(id, "Title " + id, "http://127.0.0.1:9/" + id, "p", std::nullopt, group,
                                   guide, favorite, number);
}

class TvPlayerScreenTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  // Declared before the peer, which is constructed from it. Members are destroyed in reverse
  // order, so the screen goes first and the messenger last.
  engine::Messenger messenger;
  std::unique_ptr<ScriptedMedia3Peer> peer = std::make_unique<ScriptedMedia3Peer>(messenger);
  std::unique_ptr<TvPlayerScreenState> screen;

  TvPlayerScreenTest() {
    PlayerEnvironment tv;
    tv.isTV = true;
    // Filled in the constructor, so the overrides are in place before library() calls start().
    overrides = {state::overrideWithValue(tvMessengerProvider, QPointer<engine::Messenger>(&messenger)),
                 state::overrideWithValue(playerEnvironmentProvider, tv),
                 state::overrideWithValue(documentsFolderProvider, dir.path() + "/Documents")};
    peer->answer("recordStart", true);
  }
  ~TvPlayerScreenTest() override {
    // The screen disposes itself while the container it reads still exists. A test that never
    // started has no container, hence the check before the flush.
    screen.reset();
    if (container) runTask(container->read(state::preferencesProvider)->flush());
  }

  // News n1..n3 (numbers 1..3), Sport s1 (12), Single z1, XXX Adult x1 (40).
  void library(bool numbered = true) {
    // A failed ASSERT leaves only this function and the test body goes on. The two waits matter
    // because find() throws while the channels are not loaded, and the screen looks up groups and
    // guide by the active playlist.
    storePlaylist("p");
    auto num = [&](qint64 n) { return numbered ? std::optional<qint64>(n) : std::nullopt; };
    for (const auto& c : {ch("n1", "News", num(1)), ch("x1", "XXX Adult", num(40)), ch("n2", "News", num(2)),
                          ch("s1", "Sport", num(12)), ch("n3", "News", num(3)), ch("z1", "Single", num(5))})
      storeChannel(c);
    start();
    ASSERT_TRUE(waitUntil([&] { return ref().read(channelsProvider).size() == 6; }));
    ASSERT_TRUE(waitUntil([&] { return ref().read(activePlaylistIdProvider).has_value(); }));
  }
  TvPlayerNotifier& player() { return ref().notifier(tvPlayerProvider); }
  Channel find(const QString& id) {
    for (const auto& c : ref().read(channelsProvider))
      if (c->id() == id) return *c;
    // An unknown id ends the test with an exception instead of handing back an empty channel that
    // would play.
    throw std::runtime_error("no channel");
  }
  void play(const Channel& c, bool live = true, std::optional<QString> origin = std::nullopt) {
    runTask(player().play(c, {.isLive = live, .originGroup = origin}));
    settleChannels();
  }
  // The full player on that channel, its first frame drawn.
  void open(const QString& id, std::optional<QString> origin = std::nullopt) {
    // Playback comes before the screen, because the screen takes the player's current channel as
    // its input channel when it is built. The other way round it would start with none.
    play(find(id), true, origin);
    screen = std::make_unique<TvPlayerScreenState>(services.get());
    screen->frameDone();
  }
  void openFilm(qint64 positionMs, qint64 durationMs) {
    // The answers are set before anything plays, so no query can come ahead of them. The film is
    // not stored in the library, so find() and the channel list do not know it.
    peer->answer("position", positionMs);
    peer->answer("duration", durationMs);
    play(Channel("f1", "Film", "http://127.0.0.1:9/f1.mp4", "p"), false);
    screen = std::make_unique<TvPlayerScreenState>(services.get());
    screen->frameDone();
  }
  void press(Qt::Key key, KeyKind kind = KeyKind::down) {
    // Needs a screen from open() or openFilm(). A repeat counts as pressed too: down gives (true,
    // false), repeat (true, true) and up (false, false).
    screen->onKey(classify(key, kind != KeyKind::up, kind == KeyKind::repeat));
    settleChannels();
  }
  void tap(Qt::Key key) {
    press(key);
    press(key, KeyKind::up);
  }
  void advance(qint64 msDelta) {
    clock->advance(msDelta);
    settleChannels();
  }
  // What the player has, not what the overlays show: while a zap is pending, the screen's title
  // already names the next channel and this still gives the old one.
  QString playing() {
    const auto& c = ref().read(tvPlayerProvider).channel;
    return c ? c->id() : QString();
  }
  std::vector<qint64> seeks() {
    std::vector<qint64> out;
    for (const auto& v : peer->argumentsOf("seekTo")) out.push_back(v.toLongLong());
    return out;
  }
};


}  // namespace oskelu::tv
