// The group manager's and the favourite order's states over real boxes.
#include <gtest/gtest.h>

#include "core/providers/channel_notifier.h"
#include "core/providers/favorite_order.h"
#include "core/providers/group_prefs.h"
#include "features/groups/group_pages_state.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::features {
namespace {

using namespace oskelu::core;
using namespace testing_support;
using ui::test::channel;

// A target of 3 equals the size and appends, while 9 is out of range and changes nothing. Both 1
// to 1 and 1 to 2 leave b where it is, since 2 still counts b as present.
TEST(MovedList, ToCountsTheMovedRowAsStillInPlace) {
  const QStringList abc{"a", "b", "c"};
  struct Case {
    int from, to;
    QStringList expected;
  } cases[] = {{0, 2, {"b", "a", "c"}}, {0, 3, {"b", "c", "a"}}, {2, 0, {"c", "a", "b"}},
               {1, 1, abc},             {1, 2, abc},             {0, 9, abc}};
  for (const auto& c : cases) EXPECT_EQ(movedList(abc, c.from, c.to), c.expected) << c.from << "->" << c.to;
}

class GroupPagesTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  std::unique_ptr<GroupManagerState> groups;
  std::unique_ptr<FavoriteOrderState> favourites;
  // The states are destroyed before the fixture's services, on which they were built.
  ~GroupPagesTest() override {
    groups.reset();
    favourites.reset();
  }
  // Reads one role from top to bottom, so a test can compare the order of the rows as a plain
  // list.
  QStringList column(const ui::RowListModel& m, const char* role) {
    QStringList out;
    for (int i = 0; i < m.count(); ++i) out << m.row(i).value(role).toString();
    return out;
  }
  // A channel of a source without positions: groups then sort by name.
  void plain(const QString& id, const QString& playlist, std::optional<QString> group) {
    storeChannel(std::make_shared<Channel>(id, id.toUpper(), "http://127.0.0.1:9/" + id, playlist, std::nullopt,
                                           std::move(group)));
  }
  // The flag is set before storing, so the stored channel is already a favourite when the state is
  // built.
  void favourite(const QString& id, const QString& playlist) {
    auto c = channel(id, "T" + id, playlist);
    c->setFavorite(true);
    storeChannel(c);
  }
};

TEST_F(GroupPagesTest, WithoutAnActivePlaylistThereIsOnlyTheNotice) {
  start();
  groups = std::make_unique<GroupManagerState>(services.get());
  EXPECT_FALSE(groups->hasPlaylist());
  EXPECT_EQ(groups->rows().count(), 0);
}

// Sport is stored before News to show that the names decide the order, with the group for channels
// without a category last. The favourite in News would bring in a favourites row if the state did
// not remove it.
TEST_F(GroupPagesTest, GroupsAreListedAlphabeticallyWithoutFavouritesAndMovingDownOneSwapsThem) {
  storePlaylist("p");
  plain("s", "p", QString("Sport"));
  plain("n", "p", QString("News"));
  plain("u", "p", std::nullopt);
  auto f = std::make_shared<Channel>("f", "F", "http://127.0.0.1:9/f", "p", std::nullopt, QString("News"));
  f->setFavorite(true);
  storeChannel(f);
  start();
  groups = std::make_unique<GroupManagerState>(services.get());
  ASSERT_TRUE(groups->hasPlaylist());
  EXPECT_EQ(column(groups->rows(), "key"), (QStringList{"News", "Sport", "__no_category__"}));
  EXPECT_EQ(column(groups->rows(), "label"), (QStringList{"News", "Sport", "No category"}));

  // Taking News out leaves Sport first, and the insert at 2 - 1 puts News right behind it. The
  // saved order then names all three groups, although only one was moved.
  groups->move(0, 2);  // the first row one down
  ASSERT_TRUE(waitUntil([&] { return column(groups->rows(), "key").first() == "Sport"; }));
  EXPECT_EQ(ref().read(groupPrefsProvider).at("p").order, (QStringList{"Sport", "News", "__no_category__"}));
}

// A hidden group must stay in the list, or the user could neither show it again nor move it. Sport
// is hidden at row 1, moved to row 0 while hidden, and then shown again there.
TEST_F(GroupPagesTest, HidingAGroupKeepsItListedStruckAndInTheSavedOrder) {
  storePlaylist("p");
  storeChannel(channel("s", "S", "p", QString("Sport")));
  storeChannel(channel("n", "N", "p", QString("News")));
  start();
  groups = std::make_unique<GroupManagerState>(services.get());
  groups->toggleHidden("Sport");
  // toggleHidden returns before the save is done, so the test waits for the rebuilt row rather
  // than reading it at once.
  ASSERT_TRUE(waitUntil([&] { return groups->rows().row(1).value("hidden").toBool(); }));
  EXPECT_EQ(ref().read(groupPrefsProvider).at("p").hidden, QStringList{"Sport"});
  groups->move(1, 0);
  ASSERT_TRUE(waitUntil([&] { return groups->keys() == QStringList({"Sport", "News"}); }));
  EXPECT_EQ(ref().read(groupPrefsProvider).at("p").order, (QStringList{"Sport", "News"}));
  groups->toggleHidden("Sport");
  ASSERT_TRUE(waitUntil([&] { return !groups->rows().row(0).value("hidden").toBool(); }));
}

// The favourites come from both playlists, and the channel that is no favourite must not appear.
TEST_F(GroupPagesTest, FavouritesOfEveryPlaylistFollowTheSavedOrderAndTheFirstMoveSavesThemAll) {
  storePlaylist("p");
  storePlaylist("q");
  favourite("a", "p");
  favourite("b", "q");
  favourite("c", "p");
  storeChannel(channel("plain", "Plain", "p"));
  start();
  // The saved order names one real favourite and one id without a channel; the latter must give no
  // row.
  runTask(ref().notifier(favoriteOrderProvider).setOrder({"c", "gone"}));
  favourites = std::make_unique<FavoriteOrderState>(services.get());
  EXPECT_EQ(favourites->ids(), (QStringList{"c", "a", "b"}));  // missing ones after, in stored order
  EXPECT_EQ(column(favourites->rows(), "title"), (QStringList{"Tc", "Ta", "Tb"}));

  // Taking b from the end of c, a, b and putting it in front gives b, c, a. The save replaces the
  // whole order, so the id without a channel is dropped from it.
  favourites->move(2, 0);
  ASSERT_TRUE(waitUntil([&] { return favourites->ids() == QStringList({"b", "c", "a"}); }));
  EXPECT_EQ(ref().read(favoriteOrderProvider), (QStringList{"b", "c", "a"}));
}

TEST_F(GroupPagesTest, NoFavouritesGivesAnEmptyList) {
  storePlaylist("p");
  storeChannel(channel("plain", "Plain", "p"));
  start();
  favourites = std::make_unique<FavoriteOrderState>(services.get());
  EXPECT_EQ(favourites->rows().count(), 0);
}

}  // namespace
}  // namespace oskelu::features
