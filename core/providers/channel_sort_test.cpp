/*
 * Checks how a channel list is ordered, how a stored number becomes an order, and how the chosen
 * order survives a restart. The sorting tests build lists in memory, pass them through
 * applySortOrder and compare ids or titles, so they need neither a container nor a file. Small
 * tables fix exact results, ties included, while the large and the whole-plane lists check
 * properties that any correct result must have. The last two tests go through channelSortProvider
 * and real preferences, opening the same Installation again to see what was stored.
 */
#include "core/providers/channel_sort.h"

#include <QSet>
#include <gtest/gtest.h>

#include "core/providers/group_sample_channels.h"
#include "core/providers/preference_test_support.h"
#include "core/state/test_wait.h"

namespace oskelu::core {
namespace {

using state::test::wait;
using test::idsOf;
using test::Installation;
using test::makeChannels;

TEST(ChannelSortTest, TheFiveOrders) {
  // Listed in id order, as the channel state lists them; titles, marks and indexes vary.
  const ChannelList channels = makeChannels({{"a", "beta", "G", 3},
                                             {"b", "Alpha", "G", std::nullopt, true},
                                             {"c", "gamma", "G", 1},
                                             {"d", "alpha", "G", 3, true},
                                             {"e", "Échos", "G"},
                                             {"f", "zulu", "G", 0}});
  // The default row runs f (0), c (1), then a and d, both 3, in input order, then b and e without
  // an index. In the name rows "Échos" sorts after "zulu" because é (U+00E9) is a higher code unit
  // than z (U+007A). b and d are both "alpha" once lower-cased and stay in input order in both
  // directions, so Z-A is not simply A-Z reversed.
  const struct {
    const char* what;
    ChannelSortOrder order;
    // Filled in the last two rows alone. With e, c, e the second e overrides the first, so c
    // stands at 1 and e at 2, and the unlisted f, a, d, b follow.
    QStringList favoriteOrder;
    QStringList want;
  } cases[] = {
      {"default: indexed ascending, ties and unindexed in input order", ChannelSortOrder::defaultOrder, {},
       {"f", "c", "a", "d", "b", "e"}},
      {"name A-Z by lower-cased code units", ChannelSortOrder::nameAz, {}, {"b", "d", "a", "c", "f", "e"}},
      {"name Z-A", ChannelSortOrder::nameZa, {}, {"e", "f", "c", "a", "b", "d"}},
      {"favourites first", ChannelSortOrder::favoritesFirst, {}, {"b", "d", "a", "c", "e", "f"}},
      {"custom with an empty order is the playlist's order", ChannelSortOrder::custom, {},
       {"f", "c", "a", "d", "b", "e"}},
      {"custom: listed first, unknown ids ignored, unlisted after in the playlist's order", ChannelSortOrder::custom,
       {"zz", "d", "f"}, {"d", "f", "c", "a", "b", "e"}},
      {"custom: a repeated id takes its later position", ChannelSortOrder::custom, {"e", "c", "e"},
       {"c", "e", "f", "a", "d", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(idsOf(applySortOrder(channels, c.order, c.favoriteOrder)), c.want) << c.what;
  }
  EXPECT_EQ(idsOf(channels), (QStringList{"a", "b", "c", "d", "e", "f"})) << "input untouched";
}

// Positions are looked up by id, not by object: x is first put at 0, then at 2, while y stays at
// 1. Sorting by those gives y, then both x objects in input order.
TEST(ChannelSortTest, DefaultOrderPlacesARepeatedIdAtItsLaterPosition) {
  // Two objects share id "x": both take the later position among the unindexed.
  ChannelList channels = makeChannels({{"x", "first"}, {"y", "middle"}, {"x", "last"}});
  const ChannelList sorted = applySortOrder(channels, ChannelSortOrder::defaultOrder, {});
  QStringList titles;
  for (const auto& c : sorted) titles.append(c->title());
  EXPECT_EQ(titles, (QStringList{"middle", "first", "last"}));
}

// The default order by index, whether the indexes number the list without a gap or not.
TEST(ChannelSortTest, DefaultOrderByIndexWithAndWithoutGapsAndRepeats) {
  using Row = std::tuple<const char*, std::optional<qint64>>;
  // The row with an index twice is the delicate one: 5, 6, 6, 8 spans four numbers and has four
  // channels, although 7 is missing. A shortcut that only compared the span with the count would
  // take it for a gapless list and lose a channel or misplace it.
  const struct {
    const char* what;
    std::vector<Row> rows;  // id and index, in input order
    QStringList want;
  } cases[] = {
      {"every index once, from 5 on", {{"a", 7}, {"b", 5}, {"c", 8}, {"d", 6}}, {"b", "d", "a", "c"}},
      {"a gap", {{"a", 9}, {"b", 5}, {"c", 8}, {"d", 6}}, {"b", "d", "c", "a"}},
      {"an index twice fills the range: ties in input order", {{"a", 6}, {"b", 5}, {"c", 6}, {"d", 8}},
       {"b", "a", "c", "d"}},
      {"one unindexed, after the others", {{"a", 2}, {"b", std::nullopt}, {"c", 0}, {"d", 1}}, {"c", "d", "a", "b"}},
      {"a negative start", {{"a", -1}, {"b", -3}, {"c", -2}}, {"b", "c", "a"}},
  };
  for (const auto& c : cases) {
    ChannelList channels;
    for (const auto& [id, index] : c.rows) channels.push_back(test::makeChannel({id, id, "G", index}));
    EXPECT_EQ(idsOf(applySortOrder(channels, ChannelSortOrder::defaultOrder, {})), c.want) << c.what;
  }
}

// Exact results would be unwieldy at this size, so each order is checked for completeness and then
// pair by pair against its own rule.
TEST(ChannelSortTest, OrdersOfALargePlaylistArePermutationsInOrder) {
  const ChannelList channels = sample::generateChannels(100'000);
  for (auto order : {ChannelSortOrder::defaultOrder, ChannelSortOrder::nameAz, ChannelSortOrder::nameZa,
                     ChannelSortOrder::favoritesFirst, ChannelSortOrder::custom}) {
    const ChannelList sorted = applySortOrder(channels, order, {channels[500]->id(), channels[7]->id()});
    ASSERT_EQ(sorted.size(), channels.size());
    // Pointers are collected rather than ids: with equal list sizes, as many distinct pointers as
    // entries means that no channel object was put in twice at the expense of another.
    QSet<const Channel*> seen;
    for (const auto& c : sorted) seen.insert(c.get());
    EXPECT_EQ(seen.size(), qsizetype(channels.size())) << int(order);
    for (std::size_t i = 1; i < sorted.size(); ++i) {
      const Channel& a = *sorted[i - 1];
      const Channel& b = *sorted[i];
      switch (order) {
        case ChannelSortOrder::defaultOrder:
          // Strictly less, and both indexes are dereferenced, so this holds only while the
          // generated channels all have an index and no two share one.
          ASSERT_LT(*a.sortIndex(), *b.sortIndex());
          break;
        case ChannelSortOrder::nameAz:
          ASSERT_LE(a.title().toLower(), b.title().toLower());
          break;
        case ChannelSortOrder::nameZa:
          ASSERT_GE(a.title().toLower(), b.title().toLower());
          break;
        case ChannelSortOrder::favoritesFirst:
          // Compares bools: a favourite after a non-favourite gives false >= true and fails, while
          // equal neighbours pass.
          ASSERT_GE(a.isFavorite(), b.isFavorite());
          break;
        case ChannelSortOrder::custom:
          // Custom has no rule between neighbours; its first three places are checked after the
          // loop.
          break;
      }
    }
  }
  // The two listed channels lead in the order given, 500 before 7, and channel 0 opens the
  // unlisted rest in the playlist's order.
  const ChannelList custom = applySortOrder(channels, ChannelSortOrder::custom, {channels[500]->id(), channels[7]->id()});
  EXPECT_EQ(custom[0], channels[500]);
  EXPECT_EQ(custom[1], channels[7]);
  EXPECT_EQ(custom[2], channels[0]);
}

TEST(ChannelSortTest, NameOrdersLowerCaseEveryCodeUnitAsQStringDoes) {
  // One channel per code unit of the basic plane, plus texts whose lower case is longer or
  // that hold surrogate pairs; the order must be that of QString::toLower.
  ChannelList channels;
  for (char32_t u = 0; u < 0x10000; ++u) {
    // A surrogate on its own is half a character, not a title. Leaving out these 2,048 units keeps
    // 63,488 titles.
    if (QChar::isSurrogate(u)) continue;
    const QString title{QChar(char16_t(u))};
    channels.push_back(std::make_shared<Channel>(QString::number(u), title, QString(), QStringLiteral("p1")));
  }
  // İ lower-cases to two code units, so a comparison that maps one unit to one unit would go wrong
  // here. Ǆ and ǅ share one lower case and must tie.
  for (const char* t : {"İstanbul", "i̇stanbul", "İ", "ISTANBUL", "𝐀lpha", "𝐚lpha", "Ǆemal", "ǅemal", "ΣΊΣΥΦΟΣ"}) {
    channels.push_back(std::make_shared<Channel>(QString::fromUtf8(t), QString::fromUtf8(t), QString(),
                                                 QStringLiteral("p1")));
  }
  for (bool descending : {false, true}) {
    ChannelList want = channels;
    // The reference order. Descending swaps the operands instead of reversing the result, which
    // keeps equal titles in input order as the ascending sort does.
    std::stable_sort(want.begin(), want.end(), [&](const auto& a, const auto& b) {
      return descending ? b->title().toLower() < a->title().toLower() : a->title().toLower() < b->title().toLower();
    });
    const ChannelList got =
        applySortOrder(channels, descending ? ChannelSortOrder::nameZa : ChannelSortOrder::nameAz, {});
    ASSERT_EQ(got.size(), want.size());
    // Lower-cased titles are compared, not ids, so the order within a tie is not checked here; the
    // small table covers that.
    for (std::size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(got[i]->title().toLower(), want[i]->title().toLower()) << "at " << i << (descending ? " Z-A" : " A-Z");
  }
}

// These numbers are what the preferences hold, so renumbering the orders would change the meaning
// of choices already stored.
TEST(ChannelSortTest, StoredIndexesMapToOrders) {
  const struct {
    qint64 index;
    std::optional<ChannelSortOrder> want;
  } cases[] = {{0, ChannelSortOrder::defaultOrder}, {1, ChannelSortOrder::nameAz},
               {2, ChannelSortOrder::nameZa},       {3, ChannelSortOrder::favoritesFirst},
               {4, ChannelSortOrder::custom},       {5, std::nullopt},
               {-1, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(channelSortOrderFromIndex(c.index), c.want) << c.index;
}

TEST(ChannelSortTest, TheHolderRestoresTheStoredOrder) {
  Installation home;
  {
    // The inner block ends this container before the preferences are opened again, so the checks
    // after it see what set() stored and not a value still in memory.
    auto c = home.start();
    EXPECT_EQ(c->read(channelSortProvider), ChannelSortOrder::defaultOrder);
    int published = 0;
    // Listening starts after the first read, so the count covers changes and not the initial
    // value.
    c->listen(channelSortProvider, [&](ChannelSortOrder, ChannelSortOrder) { ++published; });
    wait(c->notifier(channelSortProvider).set(ChannelSortOrder::nameZa));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(c->read(channelSortProvider), ChannelSortOrder::nameZa);
  }
  EXPECT_EQ(home.openPrefs()->getInt("channel_sort_order"), 2);
  EXPECT_EQ(home.start()->read(channelSortProvider), ChannelSortOrder::nameZa);
}

// 5 is one past the last order and -1 one below the first. The text "2" would name a valid order
// if it were parsed, but a value of another type counts as unset.
TEST(ChannelSortTest, AStoredValueOutOfRangeOrOfTheWrongTypeLeavesTheDefault) {
  for (const auto& write : std::vector<std::function<QCoro::Task<void>(state::Preferences&)>>{
           [](state::Preferences& p) { return p.setInt("channel_sort_order", 5); },
           [](state::Preferences& p) { return p.setInt("channel_sort_order", -1); },
           [](state::Preferences& p) { return p.setString("channel_sort_order", "2"); },
       }) {
    Installation home;
    // Written before the container starts, so the provider meets the bad value on its first read.
    // A new Installation per case keeps the previous value out.
    wait(write(*home.openPrefs()));
    EXPECT_EQ(home.start()->read(channelSortProvider), ChannelSortOrder::defaultOrder);
  }
}

}  // namespace
}  // namespace oskelu::core
