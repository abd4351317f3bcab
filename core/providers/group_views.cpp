#include "core/providers/group_views.h"

#include "core/providers/channel_grouping.h"
#include "core/providers/channel_sort.h"
#include "core/providers/favorite_order.h"
#include "core/providers/group_prefs.h"
#include "core/providers/library_inputs.h"

namespace oskelu::core {

using state::Provider;
using state::Ref;

const Provider<QStringList> liveGroupsProvider{
    [](Ref ref) {
      const QStringList keys = liveGroupKeys(ref.watch(activeChannelsInput));
      const QString playlistId = ref.watch(activePlaylistIdInput).value_or(QString());
      return applyGroupPrefs(ref.watch(groupPrefsProvider), playlistId, keys);
    },
    "liveGroups"};

const state::Family<QString, Provider<ChannelList>> liveGroupChannelsProvider{[](const QString& groupKey) {
  return Provider<ChannelList>(
      [groupKey](Ref ref) {
        const ChannelList inGroup = channelsInGroup(ref.watch(activeChannelsInput), groupKey);
        return applySortOrder(inGroup, ref.watch(channelSortProvider), ref.watch(favoriteOrderProvider));
      },
      "liveGroupChannels");
}};

const Provider<ChannelList> favChannelsProvider{
    [](Ref ref) { return favoriteChannels(ref.watch(libraryChannelsInput)); }, "favChannels"};

const Provider<QStringList> favGroupsProvider{[](Ref ref) { return favoriteGroups(ref.watch(favChannelsProvider)); },
                                              "favGroups"};

const state::Family<int, Provider<ChannelList>> favGroupChannelsProvider{[](const int& index) {
  return Provider<ChannelList>(
      [index](Ref ref) {
        return favoriteGroupChannels(ref.watch(favChannelsProvider), ref.watch(favGroupsProvider), index);
      },
      "favGroupChannels");
}};

}  // namespace oskelu::core
