#pragma once
// Every channel of every playlist, mirrored from the "channels" box, and the load that
// replaces one playlist's channels from its source.
#include <QString>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/models/channel.h"
#include "core/models/iptv_playlist.h"
#include "core/providers/group_keys.h"
#include "core/services/http_client.h"
#include "core/state/container.h"
#include "core/state/one_shot.h"
#include "store/box.h"

namespace oskelu::core {

inline constexpr char kRestoredFavsPrefix[] = "restored_favs_";
// Favourite marks of channels that a reload dropped, per playlist: "id:" + channel id
// and "key:" + title, "|" and the address without credentials. A channel that comes
// back with either is a favourite again.
inline constexpr char kKeptFavsPrefix[] = "kept_favs_";

using ChannelBox = std::shared_ptr<store::Box<Channel>>;

// What a playlist's source gives: its channels in source order and the guide address it
// names, if any.
struct PlaylistSource {
  std::vector<std::shared_ptr<Channel>> channels;
  std::optional<QString> guideUrl;
};

// An Xtream-Codes playlist without a user name or password.
class PlaylistSourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the source: the M3U document, or the Xtream-Codes account's live streams.
// Failures of the download, the server and the parser reach the caller. The
// body bound of `options` is replaced by the one `limits` sets for the source.
QCoro::Task<PlaylistSource> readPlaylistSource(IptvPlaylist playlist, HttpOptions options = {},
                                               HttpLimits limits = {});

// The channel state was reset (a purge, an import) while a load ran: the load did not
// finish, and nothing that follows a load may act on it.
class PlaylistLoadInterrupted : public std::runtime_error {
 public:
  PlaylistLoadInterrupted() : std::runtime_error("the playlist load was interrupted by a reset of the channels") {}
};

// A playlist that had channels read as none (a server answering with an error page): its
// channels and favourites are kept. The message is in the user's language.
class EmptyPlaylistError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using PlaylistSourceReader = std::function<QCoro::Task<PlaylistSource>(IptvPlaylist)>;
// readPlaylistSource with the standard limits; tests replace it.
extern const state::Provider<PlaylistSourceReader> playlistSourceReaderProvider;

// The "channels" box that start-up opened encrypted.
extern const state::Provider<ChannelBox> channelBoxProvider;

class ChannelNotifier : public state::Notifier<ChannelList> {
 public:
  ChannelNotifier(state::Ref ref, ChannelBox box);
  ~ChannelNotifier();

  // Replaces the playlist's channels with its source's and returns the guide address the
  // source names. Favourites carry over by id, by title and address, and by the keys a
  // backup restored; the marks of favourites the source dropped are kept, and come back
  // with their channels on a later load. Loads of one playlist run one after another. The new channels are
  // stored before the ones the source dropped are deleted, so a failure at any step
  // leaves every channel of the last good load in the box; lastUpdated moves only when
  // the load succeeded. A source that gives no channels where there were some fails
  // with EmptyPlaylistError; a reset of the channel state part-way fails with
  // PlaylistLoadInterrupted.
  QCoro::Task<std::optional<QString>> loadFromPlaylist(std::shared_ptr<IptvPlaylist> playlist);

  // Flips the channel's favourite mark, stores it and publishes; an unknown id does
  // nothing. A failed write restores the mark and throws.
  void toggleFavorite(const QString& channelId);

  ChannelList forPlaylist(const QString& playlistId) const;

 private:
  ChannelBox box_;
  // Per playlist, the end of its latest load.
  std::shared_ptr<std::map<QString, state::OneShot>> lastLoads_;
};

// All channels of all playlists, in id order (the box's key order).
extern const state::NotifierProvider<ChannelNotifier> channelsProvider;
// The channels of the active playlist, in state order; empty without an active playlist.
extern const state::Provider<ChannelList> activeChannelsProvider;

}  // namespace oskelu::core
