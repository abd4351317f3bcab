#pragma once
// Group keys and the channel list type shared by the grouping, sorting and favourite views,
// and the one way a channel is found in a list by its id.
#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <vector>

#include "core/models/channel.h"

namespace oskelu::core {

// The channel holder's own objects; the views share them, never copy the records.
using ChannelList = std::vector<std::shared_ptr<Channel>>;

// Keys that exist only in views; screens show them through localised labels.
inline constexpr QStringView kAllGroupsKey = u"__all__";
inline constexpr QStringView kFavoritesGroupKey = u"__favorites__";
inline constexpr QStringView kNoCategoryGroupKey = u"__no_category__";

// Position of a key or channel id missing from a custom order: after every listed one.
inline constexpr int kUnlistedPosition = 0x100000;

inline QString groupKeyOf(const Channel& channel) {
  return channel.group() ? *channel.group() : kNoCategoryGroupKey.toString();
}

// Where the channel with this id stands in `list`, or -1. Ids are compared in place: no
// text is made per row of a list that may hold millions.
inline std::ptrdiff_t channelIndex(const ChannelList& list, QStringView id) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] && list[i]->idView() == id) return std::ptrdiff_t(i);
  return -1;
}

// The channel with this id in `list`, or null.
inline std::shared_ptr<Channel> channelWithId(const ChannelList& list, QStringView id) {
  const std::ptrdiff_t i = channelIndex(list, id);
  return i < 0 ? nullptr : list[std::size_t(i)];
}

}  // namespace oskelu::core
