/*
 * Checks the keys, the channel order and the updates of the group and favourite views. Most tests
 * start a container with wiredInputs(), where setting channelState or activeId is enough to change
 * what the views are built from. Preferences, sort order and favourite order still go through
 * their own holders. The last test fills real boxes instead and toggles favourites through the
 * channel holder.
 */
#include "core/providers/group_views.h"

#include <gtest/gtest.h>

#include "core/models/record_adapters.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/channel_sort.h"
#include "core/providers/favorite_order.h"
#include "core/providers/group_prefs.h"
#include "core/providers/library_inputs.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/preference_test_support.h"
#include "core/state/test_wait.h"
#include "store/kest.h"

namespace oskelu::core {
namespace {

using state::Provider;
using state::Ref;
using state::test::wait;
using test::idsOf;
using test::Installation;
using test::makeChannels;

// Stand-ins for the channel holder and the active playlist id.
const state::StateProvider<ChannelList> channelState{[](Ref) { return ChannelList{}; }, "testChannels"};
const state::StateProvider<std::optional<QString>> activeId{[](Ref) { return std::optional<QString>("p1"); },
                                                           "testActiveId"};

// Keeps the relation between the inputs that the views count on: the active channels are those of
// the library whose playlist is the active one, in the same order, and none when no id is set.
std::vector<state::Override> wiredInputs() {
  return {
      state::Override(libraryChannelsInput, Provider<ChannelList>([](Ref ref) { return ref.watch(channelState); })),
      state::Override(activePlaylistIdInput,
                      Provider<std::optional<QString>>([](Ref ref) { return ref.watch(activeId); })),
      state::Override(activeChannelsInput, Provider<ChannelList>([](Ref ref) {
                        ChannelList out;
                        // The id and the channels are both watched, so setting either one rebuilds
                        // the active list.
                        const auto id = ref.watch(activeId);
                        for (const auto& c : ref.watch(channelState))
                          if (id && c->playlistId() == *id) out.push_back(c);
                        return out;
                      })),
  };
}

// A row is id, title, group, source position, favourite and playlist, with p1 where no playlist is
// given. The favourites are a1, a4 and b1, and b1 is the only channel of p2. a3 has no position,
// which matters when sorting by source.
ChannelList library() {
  return makeChannels({{"a1", "Zeta", "B", 5, true},
                       {"a2", "alpha", "A", 2},
                       {"a3", "Mid", "C"},
                       {"a4", "beta", "A", 7, true},
                       {"a5", "Late", "XXX Adults", 0},
                       {"b1", "Other", "News", 0, true, "p2"}});
}

TEST(GroupViewsTest, LiveGroupsFollowTheActivePlaylistAndItsPreferences) {
  Installation home;
  auto c = home.start(wiredInputs());
  c->set(channelState, library());
  // B comes first in the channel list but A comes first here, so the keys do not follow channel
  // order. News belongs to p2 and is absent.
  EXPECT_EQ(c->read(liveGroupsProvider), (QStringList{"__favorites__", "A", "B", "C", "XXX Adults"}));

  // The checks look at the last list published, so they do not depend on how many publishes a
  // change causes.
  std::vector<QStringList> seen;
  c->listen(liveGroupsProvider, [&](const QStringList&, const QStringList& next) { seen.push_back(next); });
  wait(c->notifier(groupPrefsProvider).setOrder("p1", {"B"}));
  EXPECT_EQ(seen.back(), (QStringList{"__favorites__", "B", "A", "C", "XXX Adults"}));
  wait(c->notifier(groupPrefsProvider).toggleHidden("p1", "__favorites__"));
  wait(c->notifier(groupPrefsProvider).toggleHidden("p1", "XXX Adults"));
  EXPECT_EQ(seen.back(), (QStringList{"__favorites__", "B", "A", "C"})) << "__favorites__ cannot be hidden";
  EXPECT_TRUE(activePlaylistHasAdultGroup(*c)) << "a hidden adult group still asks for the parental set-up";

  c->set(activeId, QStringLiteral("p2"));
  EXPECT_EQ(seen.back(), (QStringList{"__favorites__", "News"})) << "p2's groups, p1's preferences not applied";
  EXPECT_FALSE(activePlaylistHasAdultGroup(*c));
  // No active playlist means no channels, yet the favourites key is still listed.
  c->set(activeId, std::nullopt);
  EXPECT_EQ(seen.back(), QStringList{"__favorites__"});
}

TEST(GroupViewsTest, GroupChannelsAreSortedByTheChosenOrder) {
  Installation home;
  auto c = home.start(wiredInputs());
  c->set(channelState, library());
  const auto& groupA = liveGroupChannelsProvider(QStringLiteral("A"));
  // a2 has source position 2 and a4 has 7.
  EXPECT_EQ(idsOf(c->read(groupA)), (QStringList{"a2", "a4"}));
  // b1 is a favourite as well, but of p2, so the active playlist's favourites leave it out.
  EXPECT_EQ(idsOf(c->read(liveGroupChannelsProvider(QStringLiteral("__favorites__")))), (QStringList{"a1", "a4"}));

  wait(c->notifier(channelSortProvider).set(ChannelSortOrder::nameZa));
  // Z to A puts "beta" before "alpha".
  EXPECT_EQ(idsOf(c->read(groupA)), (QStringList{"a4", "a2"}));
  wait(c->notifier(channelSortProvider).set(ChannelSortOrder::custom));
  EXPECT_EQ(idsOf(c->read(groupA)), (QStringList{"a2", "a4"})) << "empty custom order keeps the input";
  // Only a4 is listed, so a2 goes after it.
  wait(c->notifier(favoriteOrderProvider).setOrder({"a4"}));
  EXPECT_EQ(idsOf(c->read(groupA)), (QStringList{"a4", "a2"}));
  // A key that no channel has gives an empty list, not an error.
  EXPECT_TRUE(c->read(liveGroupChannelsProvider(QStringLiteral("Unknown"))).empty());
}

// A channel as a playlist reader makes it: its group record shared with its neighbours.
std::shared_ptr<Channel> scoped(ChannelScopes& scopes, const QString& id, const std::optional<QString>& group) {
  // Lengths of the five texts that share one string: the id fills the three that are present, and
  // -1 marks the two that are absent.
  const Channel::Layout size{id.size(), id.size(), -1, -1, id.size()};
  // The buffer starts uninitialised, so the lengths above must match the texts given to
  // writePacked, which fills it.
  QString packed(size.size(), Qt::Uninitialized);
  const Channel::Layout layout = Channel::writePacked(reinterpret_cast<char16_t*>(packed.data()), QStringView(id),
                                                      QStringView(id), std::optional<QStringView>(),
                                                      std::optional<QStringView>(), QStringView(id));
  return std::make_shared<Channel>(packed, layout, scopes.get(QStringLiteral("p1"), group), false, std::nullopt, 0,
                                   std::nullopt);
}

TEST(GroupViewsTest, TheGroupIndexKeepsEveryRunOfSharedGroupRecordsInItsGroup) {
  Installation home;
  auto c = home.start(wiredInputs());
  ChannelScopes first, second;  // two readers: equal groups in different records
  const std::optional<QString> a(QStringLiteral("A")), b(QStringLiteral("B")), none;
  // Group A has to be gathered from three runs: 1 and 2, then 4 after a channel of B, then 7 from
  // the second reader's record. 5 and 6 have no group at all.
  c->set(channelState, ChannelList{scoped(first, "1", a), scoped(first, "2", a), scoped(first, "3", b),
                                   scoped(first, "4", a), scoped(first, "5", none), scoped(first, "6", none),
                                   scoped(second, "7", a), scoped(second, "8", b)});
  const ChannelsByGroup& index = *c->read(activeChannelsByGroupProvider);
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(idsOf(index.at("A")), (QStringList{"1", "2", "4", "7"}));
  EXPECT_EQ(idsOf(index.at("B")), (QStringList{"3", "8"}));
  // Channels without a group share a key of their own, so they are not lost from the index.
  EXPECT_EQ(idsOf(index.at(kNoCategoryGroupKey.toString())), (QStringList{"5", "6"}));
  EXPECT_EQ(c->read(liveGroupKeysProvider), (QStringList{"__favorites__", "A", "B", "__no_category__"}));
}

TEST(GroupViewsTest, AFavouriteFlippedInPlaceReachesTheFavouriteViews) {
  Installation home;
  auto c = home.start(wiredInputs());
  // Copies of this list share the channel objects, so the flag set below also changes the channels
  // the container already holds.
  const ChannelList channels = library();
  c->set(channelState, channels);
  const auto& favGroup = liveGroupChannelsProvider(QStringLiteral("__favorites__"));
  EXPECT_EQ(idsOf(c->read(favGroup)), (QStringList{"a1", "a4"}));
  EXPECT_EQ(idsOf(c->read(favChannelsProvider)), (QStringList{"a1", "a4", "b1"}));

  // As the channel holder toggles: the same objects, republished.
  channels[2]->setFavorite(true);
  // The pointers are the same as before, so comparing them would show no difference; the views
  // must be rebuilt all the same.
  c->set(channelState, channels);
  EXPECT_EQ(idsOf(c->read(favGroup)), (QStringList{"a1", "a4", "a3"})) << "by source position, unindexed last";
  // This view keeps channel state order, so a3 stands between a1 and a4 here, while the sorted
  // group view above puts it last.
  EXPECT_EQ(idsOf(c->read(favChannelsProvider)), (QStringList{"a1", "a3", "a4", "b1"}));
  // Groups in the order the favourites first show them: a1 in B, a3 in C, a4 in A, b1 in News.
  EXPECT_EQ(c->read(favGroupsProvider), (QStringList{"__all__", "B", "C", "A", "News"}));
}

TEST(GroupViewsTest, FavouriteGroupIndexesAreClamped) {
  Installation home;
  auto c = home.start(wiredInputs());
  // Without favourites not even "__all__" is listed, so index 0 has no group to point at and must
  // still give an empty list.
  EXPECT_TRUE(c->read(favGroupsProvider).isEmpty());
  EXPECT_TRUE(c->read(favGroupChannelsProvider(0)).empty());

  c->set(channelState, library());
  EXPECT_EQ(c->read(favGroupsProvider), (QStringList{"__all__", "B", "A", "News"}));
  // Four groups make 0 to 3 the valid indexes: 42 falls back to 3, which is News with b1, and -1
  // to 0, which is all favourites.
  const struct {
    int index;
    QStringList want;
  } cases[] = {{0, {"a1", "a4", "b1"}}, {1, {"a1"}}, {2, {"a4"}}, {3, {"b1"}}, {42, {"b1"}}, {-1, {"a1", "a4", "b1"}}};
  for (const auto& k : cases) EXPECT_EQ(idsOf(c->read(favGroupChannelsProvider(k.index))), k.want) << k.index;
}

// The views over the real holders and a real "channels" box.
TEST(GroupViewsTest, ViewsFollowTheChannelHolder) {
  Installation home;
  store::KestImpl kest;
  kest.init(home.dir.path());
  registerRecordAdapters(kest);
  auto playlists = kest.openBoxNow<IptvPlaylist>("playlists");
  auto channelBox = kest.openBoxNow<Channel>("channels");
  playlists->putNow(QStringLiteral("p1"), std::make_shared<IptvPlaylist>("p1", "One", IptvPlaylistType::m3u,
                                                                         "http://example.net/one.m3u"));
  // The boxes are filled before the container starts, so the holders find the records when they
  // are first read.
  for (const auto& c : library()) channelBox->putNow(c->id(), c);
  auto c = home.start({state::overrideWithValue(playlistBoxProvider, playlists),
                       state::overrideWithValue(channelBoxProvider, channelBox)});

  // No playlist has been chosen here; p1, the only one stored, is taken as active.
  EXPECT_EQ(c->read(liveGroupsProvider), (QStringList{"__favorites__", "A", "B", "C", "XXX Adults"}));
  // b1 counts although its playlist p2 has no record in the playlists box.
  EXPECT_EQ(idsOf(c->read(favChannelsProvider)), (QStringList{"a1", "a4", "b1"}));
  std::vector<QStringList> favGroups;
  c->listen(favGroupsProvider, [&](const QStringList&, const QStringList& next) { favGroups.push_back(next); });
  c->notifier(channelsProvider).toggleFavorite("a3");
  // Stops the test before back() is called on an empty vector, which is undefined. The toggle is
  // not waited for, so the listener must have run by the time it returns.
  ASSERT_FALSE(favGroups.empty());
  EXPECT_EQ(favGroups.back(), (QStringList{"__all__", "B", "C", "A", "News"}));
  EXPECT_EQ(idsOf(c->read(liveGroupChannelsProvider(QStringLiteral("__favorites__")))),
            (QStringList{"a1", "a4", "a3"}));
  // With a3 added above there are four favourites, and these calls clear one each, so the last one
  // must publish an empty list.
  c->notifier(channelsProvider).toggleFavorite("a1");
  c->notifier(channelsProvider).toggleFavorite("a3");
  c->notifier(channelsProvider).toggleFavorite("a4");
  c->notifier(channelsProvider).toggleFavorite("b1");
  EXPECT_TRUE(favGroups.back().isEmpty());
  EXPECT_TRUE(c->read(favGroupChannelsProvider(0)).empty());
}

}  // namespace
}  // namespace oskelu::core
