/*
 * Exercises the grouping functions on small hand-written lists and on one large generated
 * playlist. A row of makeChannels starts with the id; the third value is the group, followed by
 * the optional sort index, favourite flag and playlist, which is "p1" when left out. Expected
 * lists are compared whole, so a change in order fails as surely as a missing key. The large test
 * checks relations between the functions, not a full list of keys.
 */
#include "core/providers/channel_grouping.h"

#include <QSet>
#include <gtest/gtest.h>

#include "core/providers/group_sample_channels.h"
#include "core/providers/preference_test_support.h"

namespace oskelu::core {
namespace {

using test::idsOf;
using test::makeChannels;

TEST(GroupOrderTest, AdultNamesAreRecognisedAfterLowerCasing) {
  // The near misses matter as much as the hits: "Nu de Paris" has a space that keeps it from
  // containing "nude", and "18 Kids" lacks the plus sign both numeric markers need.
  const struct {
    std::optional<QString> name;
    bool adult;
  } cases[] = {
      {std::nullopt, false},
      {QString(), false},
      {QStringLiteral("Kids"), false},
      {QStringLiteral("ADULT Channels"), true},
      {QStringLiteral("Desnudos y más"), true},
      {QStringLiteral("Canal ERÓTICO"), true},  // accented capital lowered too
      {QStringLiteral("Filmes PORNÔ"), true},
      {QStringLiteral("Only 18+"), true},
      {QStringLiteral("+18 Club"), true},
      {QStringLiteral("X-Rated Cinema"), true},
      {QStringLiteral("XRATED"), true},
      {QStringLiteral("Nudity Docs"), true},
      {QStringLiteral("NUDE"), true},
      {QStringLiteral("Erotica"), true},
      {QStringLiteral("XXX"), true},
      {QStringLiteral("Adultos"), true},
      {QStringLiteral("18 Kids"), false},     // a bare number is no marker
      {QStringLiteral("Erotico sin tilde"), true},  // "erotic" is a prefix of it
      {QStringLiteral("Sports 1"), false},
      {QStringLiteral("Nu de Paris"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAdultContent(c.name), c.adult) << c.name.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(GroupOrderTest, GroupsFollowTheSmallestSourcePositionOfTheirChannels) {
  // In the case with D, C, E and F only E has an index, so it moves to the front. F has no channel
  // at all and is treated like the unindexed D and C, which keep their given order.
  const struct {
    const char* what;
    ChannelList channels;
    QStringList keys;
    QStringList want;
  } cases[] = {
      {"B at 5, A at 2, C unindexed",
       makeChannels({{"1", "b", "B", 5}, {"2", "a", "A", 2}, {"3", "c", "C"}}),
       {"B", "A", "C"},
       {"A", "B", "C"}},
      {"no sort index: keys unchanged",
       makeChannels({{"1", "b", "B"}, {"2", "a", "A"}}),
       {"B", "A"},
       {"B", "A"}},
      {"smallest index of the group counts",
       makeChannels({{"1", "x", "A", 9}, {"2", "y", "B", 4}, {"3", "z", "A", 1}}),
       {"A", "B"},
       {"A", "B"}},
      {"unindexed keys keep their given order after the indexed",
       makeChannels({{"1", "", "D"}, {"2", "", "C"}, {"3", "", "E", 3}}),
       {"D", "C", "E", "F"},
       {"E", "D", "C", "F"}},
      {"channel without group counts for __no_category__",
       makeChannels({{"1", "", std::nullopt, 0}, {"2", "", "A", 1}}),
       {"A", "__no_category__"},
       {"__no_category__", "A"}},
      {"equal smallest indexes keep the given order",
       makeChannels({{"1", "", "A", 1}, {"2", "", "B", 1}}),
       {"B", "A"},
       {"B", "A"}},
  };
  for (const auto& c : cases) EXPECT_EQ(orderGroupsByPlaylist(c.channels, c.keys), c.want) << c.what;
}

TEST(GroupOrderTest, GroupsOfAPlaylistFallBackToTextOrderWithoutSortIndexes) {
  const ChannelList indexed = makeChannels(
      {{"a", "", "B", 5}, {"b", "", "A", 2}, {"c", "", "C"}, {"d", "", "Z", 0, false, "other"}});
  // Z has the smallest index, 0, but belongs to the playlist "other"; it would come first if the
  // playlist filter were lost.
  EXPECT_EQ(groupsForPlaylist(indexed, "p1"), (QStringList{"A", "B", "C"}));

  // The two channels in "C" must give one key. One accented and one lower-case name are included
  // because a locale-aware sort could place them differently from the code-unit order expected
  // here.
  const ChannelList plain = makeChannels({{"a", "", "C"}, {"b", "", "a"}, {"c", "", "B"}, {"d", "", std::nullopt},
                                          {"e", "", "Ä"}, {"f", "", "C"}});
  // Code-unit order: upper case before lower case, "_" between, non-ASCII last.
  EXPECT_EQ(groupsForPlaylist(plain, "p1"), (QStringList{"B", "C", "__no_category__", "a", "Ä"}));
  EXPECT_EQ(groupsForPlaylist(plain, "missing"), QStringList());
}

TEST(GroupOrderTest, LiveGroupsPutFavoritesFirstAndAdultGroupsLast) {
  const ChannelList unindexed =
      makeChannels({{"1", "", "News"}, {"2", "", "XXX Night"}, {"3", "", "Kids"}, {"4", "", std::nullopt}});
  // First-seen order without sort indexes: no alphabetical fallback here.
  EXPECT_EQ(liveGroupKeys(unindexed), (QStringList{"__favorites__", "News", "Kids", "__no_category__", "XXX Night"}));

  // "Adultos" has index 0 and would lead by source order, yet it must end up behind even C, which
  // has no index.
  const ChannelList indexed =
      makeChannels({{"1", "", "Adultos", 0}, {"2", "", "B", 5}, {"3", "", "A", 2}, {"4", "", "C"}});
  EXPECT_EQ(liveGroupKeys(indexed), (QStringList{"__favorites__", "A", "B", "C", "Adultos"}));
  // Every channel of a run of one group counts, not only its first.
  const ChannelList runs = makeChannels({{"1", "", "B", 7}, {"2", "", "B", 1}, {"3", "", "A", 3}, {"4", "", "A", 4},
                                         {"5", "", "B", 9}});
  // B has indexes 7, 1 and 9, so its smallest is 1 and it precedes A with 3. Counting only the
  // first channel of each run would leave B at 7 and put A first.
  EXPECT_EQ(liveGroupKeys(runs), (QStringList{"__favorites__", "B", "A"}));
  EXPECT_EQ(liveGroupKeys({}), QStringList{"__favorites__"}) << "present even without channels";
}

TEST(GroupOrderTest, FavouriteViews) {
  const ChannelList all = makeChannels({{"1", "", "News", 0, true},
                                        {"2", "", "Sport", 1, false},
                                        {"3", "", "Sport", 2, true},
                                        {"4", "", std::nullopt, 3, true, "p2"},
                                        {"5", "", "News", 4, true, "p2"}});
  const ChannelList favs = favoriteChannels(all);
  EXPECT_EQ(idsOf(favs), (QStringList{"1", "3", "4", "5"}));
  // The keys come from the favourites alone: "Sport" is present thanks to channel 3, as channel 2
  // isn't a favourite. The positions in this list are what the index cases below refer to.
  const QStringList groups = favoriteGroups(favs);
  EXPECT_EQ(groups, (QStringList{"__all__", "News", "Sport", "__no_category__"}));

  // Index 1 joins channels 1 and 5, which share "News" across two playlists. 99 is clamped to the
  // last group, 3, and -4 to 0, which gives all favourites.
  const struct {
    int index;
    QStringList want;
  } cases[] = {{0, {"1", "3", "4", "5"}}, {1, {"1", "5"}},     {2, {"3"}},
               {3, {"4"}},                {99, {"4"}},         {-4, {"1", "3", "4", "5"}}};
  for (const auto& c : cases) EXPECT_EQ(idsOf(favoriteGroupChannels(favs, groups, c.index)), c.want) << c.index;

  EXPECT_TRUE(favoriteGroups({}).isEmpty());
  EXPECT_TRUE(favoriteGroupChannels({}, {}, 0).empty());
  EXPECT_EQ(idsOf(channelsInGroup(all, "__favorites__")), (QStringList{"1", "3", "4", "5"}));
  EXPECT_EQ(idsOf(channelsInGroup(all, "__no_category__")), QStringList{"4"});
}

TEST(GroupOrderTest, LargePlaylistGroupsCoverEveryChannelOnce) {
  const ChannelList channels = sample::generateChannels(100'000);
  const QStringList groups = liveGroupKeys(channels);
  ASSERT_EQ(groups.first(), "__favorites__");
  EXPECT_EQ(QSet<QString>(groups.begin(), groups.end()).size(), groups.size()) << "no key twice";

  // Adult groups form the tail; the others follow the source positions.
  qsizetype firstAdult = groups.size();
  // The search starts at 1 to skip the favourites key. Without a match firstAdult stays at the
  // list size, which the check after the loop rejects, so the tail check can't pass by having
  // nothing to test.
  for (qsizetype i = 1; i < groups.size(); ++i)
    if (isAdultContent(groups[i])) {
      firstAdult = i;
      break;
    }
  EXPECT_LT(firstAdult, groups.size());
  for (qsizetype i = firstAdult; i < groups.size(); ++i) EXPECT_TRUE(isAdultContent(groups[i])) << groups[i].toStdString();
  EXPECT_EQ(groups[1], "__no_category__") << "channel 0 has no group";
  EXPECT_EQ(groups[2], "UK | News") << "channel 1 opens the first named group";

  // Position 0 is left out because the favourites also belong to their own groups and would be
  // counted twice. With that, the group sizes must add up to the whole list.
  std::size_t covered = 0;
  for (qsizetype i = 1; i < groups.size(); ++i) covered += channelsInGroup(channels, groups[i]).size();
  EXPECT_EQ(covered, channels.size());
  EXPECT_EQ(channelsInGroup(channels, "__favorites__").size(), 2000u);
  // The live list has one key more, the favourites; all the others must also be found through the
  // playlist "p1".
  EXPECT_EQ(groupsForPlaylist(channels, "p1").size(), groups.size() - 1);
}

}  // namespace
}  // namespace oskelu::core
