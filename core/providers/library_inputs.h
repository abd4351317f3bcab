#pragma once
// The channel and playlist state that the group and favourite views are built from: the
// channel holder's lists and the active playlist id, one step removed so that tests of the
// views can stand in for the holders.
#include <QString>

#include <optional>

#include "core/providers/group_keys.h"
#include "core/state/container.h"

namespace oskelu::core {

// Every channel of every playlist, in channel state order.
extern const state::Provider<ChannelList> libraryChannelsInput;
// The channels of the active playlist, in channel state order; empty without one.
extern const state::Provider<ChannelList> activeChannelsInput;
// The active playlist's id, or none.
extern const state::Provider<std::optional<QString>> activePlaylistIdInput;

}  // namespace oskelu::core
