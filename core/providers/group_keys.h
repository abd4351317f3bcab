#pragma once
// Group keys and the channel list type shared by the grouping, sorting and favourite views.
#include <QString>
#include <QStringView>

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

}  // namespace oskelu::core
