/*
 * Checks how per-playlist hidden groups and group order are applied to a list of keys, published,
 * stored and read back, then does the same for the custom favourite order. Tests that need storage
 * make an Installation, whose start() and openPrefs() work on the same stored preferences. A
 * second start() therefore stands for the next launch and must rebuild its state from what was
 * written before. Results of writes go through wait(), which also brings a failed write back as an
 * exception.
 */
#include "core/providers/group_prefs.h"

#include <QFile>
#include <gtest/gtest.h>

#include "core/providers/favorite_order.h"
#include "core/providers/preference_test_support.h"
#include "core/state/test_wait.h"

namespace oskelu::core {
namespace {

using state::test::wait;
using test::Installation;

TEST(GroupPrefsTest, ApplyFiltersAndOrders) {
  // In a GroupPrefs the first list holds the hidden groups and the second the order.
  const GroupPrefsMap prefs{
      {"p", GroupPrefs{{"Hidden", "__favorites__"}, {}}},
      {"ordered", GroupPrefs{{}, {"B"}}},
      {"both", GroupPrefs{{"C"}, {"C", "A", "B", "A"}}},
  };
  const QStringList groups{"__favorites__", "A", "B", "Hidden", "C"};
  const struct {
    const char* what;
    QString playlist;
    bool includeHidden;
    QStringList want;
  } cases[] = {
      {"no entry: unchanged", "other", false, groups},
      {"hidden dropped, __favorites__ kept", "p", false, {"__favorites__", "A", "B", "C"}},
      {"hidden kept on request", "p", true, groups},
      {"only B listed: B first, the rest after in their order", "ordered", false,
       {"__favorites__", "B", "A", "Hidden", "C"}},
      {"a key listed twice takes its later position", "both", false, {"__favorites__", "B", "A", "Hidden"}},
      {"with hidden ones", "both", true, {"__favorites__", "C", "B", "A", "Hidden"}},
  };
  // Traced for "both": the order C, A, B, A counts A at its later place, giving C, B, A. The
  // unlisted "Hidden" follows, since these preferences hide C and not it. C then stays or goes
  // with includeHidden.
  for (const auto& c : cases) EXPECT_EQ(applyGroupPrefs(prefs, c.playlist, groups, c.includeHidden), c.want) << c.what;

  // "__favorites__" goes first even when the order puts it elsewhere or the input does.
  const GroupPrefsMap moved{{"p", GroupPrefs{{}, {"A", "__favorites__"}}}};
  EXPECT_EQ(applyGroupPrefs(moved, "p", {"A", "B", "__favorites__"}), (QStringList{"__favorites__", "A", "B"}));
}

TEST(GroupPrefsTest, ChangesArePublishedStoredAndRestored) {
  Installation home;
  {
    // The block ends this container before the store is opened again, so the checks after it see
    // what was stored and not what was held in memory.
    auto c = home.start();
    auto& holder = c->notifier(groupPrefsProvider);
    EXPECT_TRUE(c->read(groupPrefsProvider).empty());
    int published = 0;
    c->listen(groupPrefsProvider, [&](const GroupPrefsMap&, const GroupPrefsMap&) { ++published; });

    wait(holder.setOrder("p1", {"B", "A"}));
    wait(holder.toggleHidden("p1", "Kids"));
    wait(holder.toggleHidden("p1", "__favorites__"));
    wait(holder.toggleHidden("p2", "News"));
    wait(holder.toggleHidden("p2", "News"));  // shown again
    // Five calls make five publishes: hiding News and showing it again count separately, and
    // listening adds none by itself.
    EXPECT_EQ(published, 5);
    EXPECT_EQ(c->read(groupPrefsProvider).at("p1"), (GroupPrefs{{"Kids", "__favorites__"}, {"B", "A"}}));
    // The favourites key is recorded as hidden like Kids, but apply() drops only Kids.
    EXPECT_EQ(holder.apply("p1", {"__favorites__", "A", "Kids", "B"}), (QStringList{"__favorites__", "B", "A"}));
  }
  auto prefs = home.openPrefs();
  EXPECT_EQ(prefs->getStringList("group_order_p1"), (QStringList{"B", "A"}));
  EXPECT_EQ(prefs->getStringList("hidden_groups_p1"), (QStringList{"Kids", "__favorites__"}));
  EXPECT_EQ(prefs->getStringList("hidden_groups_p2"), QStringList());

  auto c = home.start();
  const GroupPrefsMap restored = c->read(groupPrefsProvider);
  EXPECT_EQ(restored.at("p1"), (GroupPrefs{{"Kids", "__favorites__"}, {"B", "A"}}));
  // Showing the last hidden group again leaves p2 with an empty entry, not without one, so at()
  // finds it and the map has two entries.
  EXPECT_EQ(restored.at("p2"), GroupPrefs{});
  EXPECT_EQ(restored.size(), 2u);
}

TEST(GroupPrefsTest, PlaylistIdsAreTheRestOfTheKeyAndOtherKeysAreIgnored) {
  Installation home;
  auto prefs = home.openPrefs();
  wait(prefs->setStringList("hidden_groups_a_b", {"X"}));
  wait(prefs->setStringList("group_order_a_b", {"Y"}));
  wait(prefs->setStringList("group_order_", {"Z"}));
  wait(prefs->setInt("hidden_groups", 3));  // no underscore: not ours
  wait(prefs->setStringList("content_vod_a_b", {"W"}));
  auto c = home.start();
  // Everything after the prefix is the id, underscores included: "hidden_groups_a_b" and
  // "group_order_a_b" meet in one entry for "a_b", and "group_order_" gives the empty id.
  const GroupPrefsMap want{{"a_b", GroupPrefs{{"X"}, {"Y"}}}, {"", GroupPrefs{{}, {"Z"}}}};
  EXPECT_EQ(c->read(groupPrefsProvider), want);
}

TEST(GroupPrefsTest, AnEntryOfTheWrongTypeLeavesTheEmptyMap) {
  Installation home;
  auto prefs = home.openPrefs();
  // A good entry beside the damaged one: the load gives up the whole map and does not keep p1
  // alone.
  wait(prefs->setStringList("group_order_p1", {"A"}));
  wait(prefs->setString("hidden_groups_p2", "News"));
  EXPECT_TRUE(home.start()->read(groupPrefsProvider).empty());
}

TEST(GroupPrefsTest, AnInvalidatedHolderReloadsWhatAnImportWrote) {
  Installation home;
  auto c = home.start();
  wait(c->notifier(groupPrefsProvider).setOrder("p1", {"A"}));
  // This write goes straight to the store, past the holder, so the holder still gives "A" until it
  // is invalidated.
  wait(c->read(state::preferencesProvider)->setStringList("group_order_p1", {"Imported"}));
  EXPECT_EQ(c->read(groupPrefsProvider).at("p1").order, QStringList{"A"});
  c->invalidate(groupPrefsProvider);
  EXPECT_EQ(c->read(groupPrefsProvider).at("p1").order, QStringList{"Imported"});
}

TEST(FavoriteOrderTest, TheOrderIsPublishedStoredAndRestored) {
  Installation home;
  {
    auto c = home.start();
    EXPECT_TRUE(c->read(favoriteOrderProvider).isEmpty());
    wait(c->notifier(favoriteOrderProvider).setOrder({"c3", "c1", "gone"}));
    EXPECT_EQ(c->read(favoriteOrderProvider), (QStringList{"c3", "c1", "gone"}));
  }
  EXPECT_EQ(home.start()->read(favoriteOrderProvider), (QStringList{"c3", "c1", "gone"}));

  Installation damaged;
  // A number where a list belongs must give an empty order, not an error at start.
  wait(damaged.openPrefs()->setInt("favorite_custom_order", 1));
  EXPECT_TRUE(damaged.start()->read(favoriteOrderProvider).isEmpty());
}

TEST(FavoriteOrderTest, AFailedWriteReachesTheCallerAfterThePublish) {
  Installation home;
  // A file where the store's folder should be: every write fails.
  auto prefs = state::Preferences::open(home.dir.file("blocker/preferences.json"));
  {
    // Created after the store is opened, so that the write meets the obstacle and not the opening.
    QFile blocker(home.dir.file("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  state::Container broken({state::overrideWithValue(state::preferencesProvider, prefs)});
  EXPECT_THROW(wait(broken.notifier(favoriteOrderProvider).setOrder({"x"})), state::PreferencesError);
  // The new order stays published although it could not be stored, so the caller learns of the
  // failure from the exception and not from the state.
  EXPECT_EQ(broken.read(favoriteOrderProvider), QStringList{"x"});
}

}  // namespace
}  // namespace oskelu::core
