/*
 * Passes the state of the playlist and channel holders on unchanged, so that views depend on these
 * providers and a test can override them. Each watches its holder, so a change there goes through
 * to the views.
 */
#include "core/providers/library_inputs.h"

#include "core/providers/channel_notifier.h"

namespace oskelu::core {

const state::Provider<PlaylistList> libraryPlaylistsInput{[](state::Ref ref) { return ref.watch(playlistsProvider); },
                                                          "libraryPlaylistsInput"};
// The lists themselves, not copies: they hold every channel of a library.
const state::Provider<ChannelList> libraryChannelsInput{
    state::sharing, [](state::Ref ref) { return ref.watchShared(channelsProvider); }, "libraryChannelsInput"};
const state::Provider<ChannelList> activeChannelsInput{
    state::sharing, [](state::Ref ref) { return ref.watchShared(activeChannelsProvider); }, "activeChannelsInput"};
const state::Provider<std::optional<QString>> activePlaylistIdInput{
    [](state::Ref ref) { return ref.watch(activePlaylistIdProvider); }, "activePlaylistIdInput"};

}  // namespace oskelu::core
