#pragma once
// How channels are grouped and filtered for display: the group keys of a playlist in the
// source's order, the adult-name test, and the favourites views. Pure functions over the
// channel list; the providers in group_views.h wire them to the state.
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/providers/group_keys.h"

namespace oskelu::core {

// True when the lower-cased name holds one of the adult markers; false for none.
bool isAdultContent(const std::optional<QString>& name);

// What a channel's group record (Channel::group(), shared by the channels of one playlist
// and group) maps to during one pass over live channels: the last record's at once (a
// source's channels often come in runs), another's found by its address, worked out by
// `make` the first time. Channels made one by one, each with its own record, stop being
// remembered past a bound.
template <class Slot>
class GroupRecordSlots {
 public:
  template <class Make>
  Slot find(const std::optional<QString>* record, Make make) {
    if (record == last_) return lastSlot_;
    last_ = record;
    if (auto it = known_.constFind(record); it != known_.cend()) return lastSlot_ = *it;
    lastSlot_ = make();
    if (known_.size() < kMaxRecords) known_.insert(record, lastSlot_);
    return lastSlot_;
  }

 private:
  static constexpr qsizetype kMaxRecords = 4096;
  QHash<const std::optional<QString>*, Slot> known_;
  const std::optional<QString>* last_ = nullptr;
  Slot lastSlot_{};
};

// The keys sorted by the smallest sortIndex of their channels; keys without one follow in
// their given order. Unchanged when no channel has a sortIndex.
QStringList orderGroupsByPlaylist(const ChannelList& channels, const QStringList& groupKeys);

// The distinct group keys of one playlist's channels (taken in list order): by the source's
// order, or by text when no channel has a sortIndex.
QStringList groupsForPlaylist(const ChannelList& channels, const QString& playlistId);

// The live group list before the user's preferences: "__favorites__", then the groups of the
// channels by the source's order (first-seen order without sort indexes), adult ones last.
QStringList liveGroupKeys(const ChannelList& activeChannels);

// The channels of one group in list order; "__favorites__" gives the favourite ones.
ChannelList channelsInGroup(const ChannelList& channels, const QString& groupKey);

// The favourite channels, in list order.
ChannelList favoriteChannels(const ChannelList& channels);

// Empty without favourites; else "__all__" and the distinct group keys of the favourites in
// first-seen order.
QStringList favoriteGroups(const ChannelList& favorites);

// The favourites of the group at `index` of `groups` (clamped into the list; 0 is all of
// them); empty without favourites.
ChannelList favoriteGroupChannels(const ChannelList& favorites, const QStringList& groups, int index);

}  // namespace oskelu::core
