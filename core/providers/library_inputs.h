#pragma once
// The playlist and channel state that the views over the library (groups, favourites,
// films and series) are built from, one step removed so that tests of the views can stand
// in for the holders.
#include <QString>

#include <optional>

#include "core/providers/group_keys.h"
#include "core/providers/playlist_notifier.h"
#include "core/state/container.h"

namespace oskelu::core {

// Every playlist, in id order.
extern const state::Provider<PlaylistList> libraryPlaylistsInput;
// Every channel of every playlist, in channel state order.
extern const state::Provider<ChannelList> libraryChannelsInput;
// The channels of the active playlist, in channel state order; empty without one.
extern const state::Provider<ChannelList> activeChannelsInput;
// The active playlist's id, or none.
extern const state::Provider<std::optional<QString>> activePlaylistIdInput;

}  // namespace oskelu::core
