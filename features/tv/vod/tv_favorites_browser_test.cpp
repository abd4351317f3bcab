// The favourites list of the ten-foot home over real boxes and the fake clock: a short OK
// plays with the favourites as origin, an OK held past 600 ms toggles once, the menu key
// toggles, and the focus stays on a row when the list shrinks.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/tv_player.h"
#include "features/tv/vod/tv_favorites_browser_state.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::tv {
namespace {

using namespace testing_support;
using namespace oskelu::core;
using ui::test::channel;

class TvFavoritesTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  std::unique_ptr<TvFavoritesBrowserState> favs;

  TvFavoritesTest() {
    source = [](const IptvPlaylist& p) {
      PlaylistSource s;
      s.channels = {channel("a", "Alpha", p.id, QString("News"), 0), channel("b", "Beta", p.id, QString("Sport"), 1),
                    channel("c", "Gamma", p.id, QString("News"), 2)};
      return s;
    };
  }
  // Drops the state and its watcher while the fixture they read from is still whole.
  ~TvFavoritesTest() override { favs.reset(); }

  // The order matters: the account is stored before the start, and the favourites are marked
  // before the state exists, so its first refresh already finds them.
  void open(const QStringList& favorites) {
    storePlaylist("p");
    start();
    auto p = std::make_shared<IptvPlaylist>("p", "L", IptvPlaylistType::m3u, "http://127.0.0.1:9/l.m3u");
    runTask(ref().notifier(channelsProvider).loadFromPlaylist(p));
    runTask(ref().notifier(activePlaylistIdProvider).set("p"));
    for (const QString& id : favorites) ref().notifier(channelsProvider).toggleFavorite(id);
    favs = std::make_unique<TvFavoritesBrowserState>();
    favs->setServices(services.get());
  }
  QStringList ids() const {
    QStringList out;
    for (int i = 0; i < favs->rows().count(); ++i) out << favs->rows().at(i)->id();
    return out;
  }
  bool press(Qt::Key key, KeyKind kind = KeyKind::down) {
    return favs->key(classify(key, kind != KeyKind::up, kind == KeyKind::repeat));
  }
  // An unknown id reads as false, the same as a channel that is no favourite.
  bool favorite(const QString& id) {
    for (const auto& c : ref().read(channelsProvider))
      if (c->id() == id) return c->isFavorite();
    return false;
  }
  const TvPlayerState& player() { return ref().read(tvPlayerProvider); }
};

TEST_F(TvFavoritesTest, AShortOkPlaysWithTheFavouritesAsOrigin) {
  open({"a", "c"});
  ASSERT_EQ(ids(), (QStringList{"a", "c"}));
  EXPECT_TRUE(press(Qt::Key_Down));
  EXPECT_TRUE(press(Qt::Key_Return));
  // The press alone is only taken; it is the release that plays the row.
  EXPECT_TRUE(press(Qt::Key_Return, KeyKind::up));
  ASSERT_TRUE(waitUntil([&] { return player().channel.has_value(); }));
  EXPECT_EQ(player().channel->id(), "c");
  EXPECT_TRUE(player().isLive);
  EXPECT_EQ(ref().notifier(tvPlayerProvider).lastOriginGroup(), std::optional<QString>("__favorites__"));
}

TEST_F(TvFavoritesTest, AnOkHeldPastSixHundredMillisecondsTogglesOnceAndDoesNotPlay) {
  open({"a", "c"});
  EXPECT_TRUE(press(Qt::Key_Return));
  // Exactly 600 ms is still a short hold, so this repeat goes untaken and changes nothing. One
  // more millisecond, 601 in all, makes the next repeat the long press.
  clock->advance(600);
  EXPECT_FALSE(press(Qt::Key_Return, KeyKind::repeat));
  EXPECT_TRUE(favorite("a"));
  clock->advance(1);
  EXPECT_TRUE(press(Qt::Key_Return, KeyKind::repeat));
  EXPECT_FALSE(favorite("a"));
  // The long press fires once per hold. A second toggle here would bring "a" back and break the
  // wait for a list of "c" alone.
  EXPECT_FALSE(press(Qt::Key_Return, KeyKind::repeat));
  // The release after a long press is taken, but must not count as a short press.
  EXPECT_TRUE(press(Qt::Key_Return, KeyKind::up));
  // Gives a playback started by mistake time to show before the check.
  spinFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(player().channel.has_value());
  // The list lost its first row; the focus stays on a row.
  ASSERT_TRUE(waitUntil([&] { return ids() == QStringList{"c"}; }));
  EXPECT_EQ(favs->focusedIndex(), 0);
}

TEST_F(TvFavoritesTest, TheMenuKeyTogglesAndLeftLeaves) {
  open({"a", "b", "c"});
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  EXPECT_EQ(favs->focusedIndex(), 2);
  // On the last of three rows Down is taken, yet the focus stays at 2.
  EXPECT_TRUE(press(Qt::Key_Down));
  EXPECT_EQ(favs->focusedIndex(), 2);
  EXPECT_TRUE(press(Qt::Key_Menu));
  // The row leaves only once the provider's change has reached the state, hence the wait. The
  // focus is then clamped from 2 to 1.
  ASSERT_TRUE(waitUntil([&] { return favs->rows().count() == 2; }));
  EXPECT_FALSE(favorite("c"));
  EXPECT_EQ(favs->focusedIndex(), 1) << "the last row stays focused";
  QSignalSpy back(favs.get(), &TvFavoritesBrowserState::backRequested);
  EXPECT_TRUE(press(Qt::Key_Left));
  EXPECT_TRUE(press(Qt::Key_Back));
  EXPECT_EQ(back.count(), 2);
  // Right has no meaning in this list, so it is left for others to handle.
  EXPECT_FALSE(press(Qt::Key_Right));
}

}  // namespace
}  // namespace oskelu::tv
