// A household moves to a new home by its backup file: what refers to channels not stored
// there yet (the favourites and their order) waits for its playlists' loads, and a guide
// address it typed stays its own.
#include <gtest/gtest.h>

#include "core/providers/move_home_test_support.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/backup_test_support.h"
#include "core/services/secure_store.h"
#include "core/state/clock.h"

namespace oskelu::core {
namespace {

using testing_support::runTask;

// One home's stores under a container, as after a start.
struct Residence {
  test::Home home;
  std::shared_ptr<testing_support::FakeClock> clock = std::make_shared<testing_support::FakeClock>();
  std::unique_ptr<state::Container> container;

  Residence() {
    runTask(home.stores.prefs->setString(QStringLiteral("appLocale"), QStringLiteral("en")));
    start();
  }
  // A new start over the same folders (the guide marks pass the start-up migration).
  void start() {
    container.reset();
    home.open();
    runTask(SecureStore::migrateFromPrefs(home.secrets, home.stores.prefs));
    container = std::make_unique<state::Container>(std::vector<state::Override>{
        state::overrideWithValue(state::preferencesProvider, home.stores.prefs),
        state::overrideWithValue(secretStoreProvider, std::shared_ptr<SecretStore>(home.secrets)),
        state::overrideWithValue(state::clockProvider, std::shared_ptr<state::Clock>(clock)),
        state::overrideWithValue(playlistBoxProvider, home.stores.playlists),
        state::overrideWithValue(channelBoxProvider, home.stores.channels)});
  }
  state::Ref ref() { return *container; }
  auto& prefs() { return *home.stores.prefs; }
};

QStringList titlesAmong(const QStringList& titles, const QStringList& of) {
  QStringList out;
  for (const QString& t : titles)
    if (of.contains(t)) out << t;
  return out;
}

TEST(MoveHome, TheFavouriteOrderAndATypedGuideComeBackWithThePlaylistsLoads) {
  test::TwoProviders providers;
  Residence a;
  const QStringList order = test::liveAMonth(a.ref(), providers);
  ASSERT_EQ(test::favouritesInOrder(a.ref()), order);
  const QStringList idsInOrder = a.ref().read(favoriteOrderProvider);
  const QString backup = runTask(BackupService::exportJson(a.home.stores, a.clock->now()));

  Residence b;
  EXPECT_TRUE(runTask(BackupService::importJson(b.home.stores, backup)).startsWith("2 playlist(s)"));
  b.start();  // a start between the import and the first load loses nothing
  EXPECT_EQ(b.ref().read(channelSortProvider), ChannelSortOrder::custom);
  EXPECT_TRUE(b.ref().read(favoriteOrderProvider).isEmpty()) << "no channel is stored yet";

  // The M3U first: its favourites in the household's order, the Xtream ones still waiting.
  const auto playlists = b.ref().read(playlistsProvider);
  ASSERT_EQ(playlists.size(), 2u);
  EXPECT_EQ(test::loadAsTheHomeDoes(b.ref(), playlists[0]), providers.typedGuide())
      << "the address it typed, not the one its list names";
  const QStringList m3uTitles{"Docu 01", "Cha\u00EEne Cin\u00E9ma 1",
                              "\u0642\u0646\u0627\u0629 \u0627\u0644\u0623\u062E\u0628\u0627\u0631"};
  EXPECT_EQ(test::favouritesInOrder(b.ref()), titlesAmong(order, m3uTitles));
  EXPECT_TRUE(b.prefs().contains("restored_fav_order"));

  // Then the account: each of its favourites between its neighbours of the old home.
  EXPECT_EQ(test::loadAsTheHomeDoes(b.ref(), playlists[1]), providers.xtreamGuide())
      << "the account's own guide address was not typed";
  EXPECT_EQ(test::favouritesInOrder(b.ref()), order);
  EXPECT_EQ(b.ref().read(favoriteOrderProvider), idsInOrder);
  EXPECT_EQ(b.prefs().getStringList(kFavoriteOrderPreference), idsInOrder) << "stored for the next start";
  for (const char* spent : {"restored_fav_order", "restored_favs_m", "restored_favs_x", "epg_url_restored_m",
                            "epg_url_restored_x", "epg_url_typed_x"})
    EXPECT_FALSE(b.prefs().contains(spent)) << spent;

  // The typed address stays the household's through later starts and reloads.
  b.start();
  for (const auto& p : b.ref().read(playlistsProvider)) {
    if (p->id != "m") continue;
    EXPECT_EQ(test::loadAsTheHomeDoes(b.ref(), p), providers.typedGuide());
  }
  EXPECT_EQ(test::favouritesInOrder(b.ref()), order);
}

// Loaded the other way round, the account's favourites wait for no neighbour: they go
// first, and the M3U's take their places around them.
TEST(MoveHome, TheOrderComesBackWhicheverListLoadsFirst) {
  test::TwoProviders providers;
  Residence a;
  const QStringList order = test::liveAMonth(a.ref(), providers);
  const QString backup = runTask(BackupService::exportJson(a.home.stores, a.clock->now()));
  Residence b;
  runTask(BackupService::importJson(b.home.stores, backup));
  b.start();
  const auto playlists = b.ref().read(playlistsProvider);
  ASSERT_EQ(playlists.size(), 2u);
  test::loadAsTheHomeDoes(b.ref(), playlists[1]);
  EXPECT_EQ(test::favouritesInOrder(b.ref()), (QStringList{"Sport Nine", "Sport Seven"}));
  test::loadAsTheHomeDoes(b.ref(), playlists[0]);
  EXPECT_EQ(test::favouritesInOrder(b.ref()), order);
}

// The source names the address the backup carries: nothing was typed, and a later change
// of the source's address is followed.
TEST(MoveHome, ARestoredAddressThatTheSourceNamesIsNotTheUsers) {
  test::TwoProviders providers;
  Residence a;
  runTask(a.ref().notifier(playlistsProvider).add(providers.m3u()));
  test::loadAsTheHomeDoes(a.ref(), providers.m3u());
  const QString own = providers.base() + "/own-guide.xml";
  ASSERT_EQ(runTask(SecureStore::readEpgUrl(a.home.secrets, "m")), own);
  const QString backup = runTask(BackupService::exportJson(a.home.stores, a.clock->now()));
  Residence b;
  runTask(BackupService::importJson(b.home.stores, backup));
  b.start();
  const auto playlist = b.ref().read(playlistsProvider).front();
  EXPECT_EQ(test::loadAsTheHomeDoes(b.ref(), playlist), own);
  EXPECT_FALSE(b.prefs().contains("epg_url_typed_m"));
  EXPECT_FALSE(b.prefs().contains("epg_url_restored_m"));
}

}  // namespace
}  // namespace oskelu::core
