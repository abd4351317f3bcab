/*
 * Derives the group and favourite views from the library inputs, each provider watching the ones
 * it is built from, so that a change of channels, playlist, preferences or sort order passes down
 * the chain. The live views turn the active channels into group keys and an index by group, then
 * into the filtered key list and the sorted channels of one group. The favourite views start from
 * the whole library instead.
 */
#include "core/providers/group_views.h"

#include <algorithm>

#include "core/providers/channel_grouping.h"
#include "core/providers/channel_sort.h"
#include "core/providers/favorite_order.h"
#include "core/providers/group_prefs.h"
#include "core/providers/library_inputs.h"

namespace oskelu::core {

using state::Provider;
using state::Ref;

const Provider<QStringList> liveGroupKeysProvider{
    [](Ref ref) { return liveGroupKeys(ref.watch(activeChannelsInput)); }, "liveGroupKeys"};

const Provider<QStringList> liveGroupsProvider{
    [](Ref ref) {
      const QStringList& keys = ref.watch(liveGroupKeysProvider);
      // Without an active playlist the empty id is looked up; keys without an entry in the
      // preferences stay as they are.
      const QString playlistId = ref.watch(activePlaylistIdInput).value_or(QString());
      return applyGroupPrefs(ref.watch(groupPrefsProvider), playlistId, keys);
    },
    "liveGroups"};

bool activePlaylistHasAdultGroup(state::Ref& ref) {
  const QStringList& keys = ref.read(liveGroupKeysProvider);
  return std::any_of(keys.begin(), keys.end(), [](const QString& key) { return isAdultContent(key); });
}

ChannelsByGroup indexByGroup(const ChannelList& channels) {
  // The records below keep pointers to this map's lists. An unordered_map leaves its elements in
  // place when it grows, so the pointers hold while groups are added.
  ChannelsByGroup index;
  // The channels of one group share a record: the key is looked up once per record, not
  // once per channel.
  GroupRecordSlots<ChannelList*> records;
  // Different records with an equal key lead to the same list, and channels keep their input order
  // within it.
  for (const auto& c : channels) records.find(&c->group(), [&] { return &index[groupKeyOf(*c)]; })->push_back(c);
  return index;
}

const Provider<std::shared_ptr<const ChannelsByGroup>> activeChannelsByGroupProvider{
    [](Ref ref) {
      // One pass per load: a group change then costs its own channels only.
      return std::shared_ptr<const ChannelsByGroup>(
          std::make_shared<ChannelsByGroup>(indexByGroup(ref.watch(activeChannelsInput))));
    },
    "activeChannelsByGroup"};

const state::Family<QString, Provider<ChannelList>> liveGroupChannelsProvider{[](const QString& groupKey) {
  return Provider<ChannelList>(
      [groupKey](Ref ref) {
        ChannelList inGroup;
        // The index files a channel under its own group, so the favourites, which cut across
        // groups, are picked from the full list.
        if (groupKey == kFavoritesGroupKey) {
          inGroup = channelsInGroup(ref.watch(activeChannelsInput), groupKey);
        } else {
          const auto& index = *ref.watch(activeChannelsByGroupProvider);
          if (const auto it = index.find(groupKey); it != index.end()) inGroup = it->second;
        }
        // Both are watched whatever the sort order, so a new favourite order rebuilds this list
        // even when it is sorted by name.
        return applySortOrder(inGroup, ref.watch(channelSortProvider), ref.watch(favoriteOrderProvider));
      },
      "liveGroupChannels");
}};

const ChannelList& KeptGroupChannels::read(state::Ref& ref, const QString& groupKey) {
  const auto& provider = liveGroupChannelsProvider(groupKey);
  // Listened, so that the list is not built again for every key; one group at a time.
  if (key_ != groupKey || !kept_.active()) {
    kept_.close();
    kept_ = ref.listen(provider, [](const ChannelList&, const ChannelList&) {});
    key_ = groupKey;
  }
  return ref.read(provider);
}

std::shared_ptr<Channel> zapTarget(const ChannelList& list, QStringView channelId, int delta) {
  const std::ptrdiff_t i = channelIndex(list, channelId);
  const auto n = std::ptrdiff_t(list.size());
  if (i < 0 || n < 2) return nullptr;
  // The remainder of a negative number is negative in C++, hence the added n: with n = 5, i = 0
  // and delta = -1 it goes -1, 4, 4, the last channel. The outer remainder takes i = 4, delta = 1
  // from 5 back to 0.
  return list[std::size_t(((i + delta) % n + n) % n)];
}

const Provider<ChannelList> favChannelsProvider{
    [](Ref ref) { return favoriteChannels(ref.watch(libraryChannelsInput)); }, "favChannels"};

const Provider<QStringList> favGroupsProvider{[](Ref ref) { return favoriteGroups(ref.watch(favChannelsProvider)); },
                                              "favGroups"};

// An index is a place in favGroupsProvider, not a fixed group: when a favourite in "C" turns
// "__all__", "B", "A" into "__all__", "B", "C", "A", index 2 moves from A to C.
const state::Family<int, Provider<ChannelList>> favGroupChannelsProvider{[](const int& index) {
  return Provider<ChannelList>(
      [index](Ref ref) {
        return favoriteGroupChannels(ref.watch(favChannelsProvider), ref.watch(favGroupsProvider), index);
      },
      "favGroupChannels");
}};

}  // namespace oskelu::core
