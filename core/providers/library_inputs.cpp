#include "core/providers/library_inputs.h"

#include "core/providers/channel_notifier.h"

namespace oskelu::core {

const state::Provider<PlaylistList> libraryPlaylistsInput{[](state::Ref ref) { return ref.watch(playlistsProvider); },
                                                          "libraryPlaylistsInput"};
const state::Provider<ChannelList> libraryChannelsInput{[](state::Ref ref) { return ref.watch(channelsProvider); },
                                                        "libraryChannelsInput"};
const state::Provider<ChannelList> activeChannelsInput{
    [](state::Ref ref) { return ref.watch(activeChannelsProvider); }, "activeChannelsInput"};
const state::Provider<std::optional<QString>> activePlaylistIdInput{
    [](state::Ref ref) { return ref.watch(activePlaylistIdProvider); }, "activePlaylistIdInput"};

}  // namespace oskelu::core
