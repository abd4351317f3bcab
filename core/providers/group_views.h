#pragma once
// The derived group and favourite views that the channel lists, group lists and managers of
// both interfaces watch. Recomputed when what they watch changes.
#include <QString>
#include <QStringList>

#include <memory>
#include <unordered_map>

#include "core/providers/group_keys.h"
#include "core/state/container.h"

namespace oskelu::core {

// Group keys of the active playlist: "__favorites__", the other groups, adult groups last,
// before the playlist's group preferences.
extern const state::Provider<QStringList> liveGroupKeysProvider;
// The same keys filtered and ordered by the playlist's group preferences.
extern const state::Provider<QStringList> liveGroupsProvider;
// Whether the active playlist has an adult group, hidden or not: read from the group keys
// that the homes keep anyway, not from every channel.
bool activePlaylistHasAdultGroup(state::Ref& ref);
// The active playlist's channels by group key, in channel order.
using ChannelsByGroup = std::unordered_map<QString, ChannelList>;
extern const state::Provider<std::shared_ptr<const ChannelsByGroup>> activeChannelsByGroupProvider;
// The index that provider holds, for any list of channels; reads only what a channel never
// changes, so a worker may build it.
ChannelsByGroup indexByGroup(const ChannelList& channels);
// The active playlist's channels of one group ("__favorites__": the favourite ones), sorted
// by the chosen order.
extern const state::Family<QString, state::Provider<ChannelList>> liveGroupChannelsProvider;
// The channels of one group as liveGroupChannelsProvider gives them, kept built between reads
// (zap keys, a channel list opened again) while the group stays the same. Both players zap
// through it. Closed with its owner.
class KeptGroupChannels {
 public:
  const ChannelList& read(state::Ref& ref, const QString& groupKey);
  void close() { kept_.close(); }

 private:
  QString key_;
  state::Subscription kept_;
};
// The channel `delta` places from `channelId` in a zap list, wrapping at both ends; null
// when the channel is not in it or it holds no other.
std::shared_ptr<Channel> zapTarget(const ChannelList& list, QStringView channelId, int delta);

// The favourite channels of every playlist, in channel state order.
extern const state::Provider<ChannelList> favChannelsProvider;
// Empty without favourites; else "__all__" and the favourites' group keys, first seen first.
extern const state::Provider<QStringList> favGroupsProvider;
// The favourites of the group at an index of favGroupsProvider (clamped; 0 = all); not sorted.
extern const state::Family<int, state::Provider<ChannelList>> favGroupChannelsProvider;

}  // namespace oskelu::core
