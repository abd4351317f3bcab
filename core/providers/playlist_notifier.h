#pragma once
// The playlists and the active playlist.
//
// IptvPlaylistNotifier mirrors the "playlists" box (at most five playlists);
// ActivePlaylistIdNotifier keeps the id of the playlist whose channels are shown. Every
// change is written first and published after, so the state never shows a change that
// the box or the preferences do not hold.
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/models/iptv_playlist.h"
#include "core/state/container.h"
#include "store/box.h"

namespace oskelu::core {

inline constexpr int kMaxPlaylists = 5;
inline constexpr char kActivePlaylistPreference[] = "active_playlist_id";

using PlaylistList = std::vector<std::shared_ptr<IptvPlaylist>>;
using PlaylistBox = std::shared_ptr<store::Box<IptvPlaylist>>;

// A sixth playlist was refused; what() is the localised text the screens show.
class PlaylistLimitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The "playlists" box that start-up opened encrypted.
extern const state::Provider<PlaylistBox> playlistBoxProvider;

class IptvPlaylistNotifier : public state::Notifier<PlaylistList> {
 public:
  IptvPlaylistNotifier(state::Ref ref, PlaylistBox box);

  // Stores the playlist under its id and publishes the box's playlists. A new id while
  // five are stored throws PlaylistLimitError and changes nothing; an id already stored
  // is replaced whatever the count.
  QCoro::Task<void> add(std::shared_ptr<IptvPlaylist> playlist);
  // Replaces the playlist stored under its id (no limit).
  QCoro::Task<void> update(std::shared_ptr<IptvPlaylist> playlist);
  // Deletes the playlist stored under that id.
  QCoro::Task<void> remove(QString playlistId);

  const PlaylistBox& box() const { return box_; }

 private:
  PlaylistBox box_;
};

// Every playlist, in id order (the box's key order).
extern const state::NotifierProvider<IptvPlaylistNotifier> playlistsProvider;

class ActivePlaylistIdNotifier : public state::Notifier<std::optional<QString>> {
 public:
  // Starts at the remembered playlist when it still exists, else at the first playlist;
  // follows the list: when the active playlist goes, the first remaining one (or none)
  // becomes active without touching the remembered id.
  explicit ActivePlaylistIdNotifier(state::Ref ref);

  // Remembers the id, then publishes it. The id is not checked against the playlists.
  QCoro::Task<void> set(QString playlistId);

 private:
  state::Subscription followList_;
};

extern const state::NotifierProvider<ActivePlaylistIdNotifier> activePlaylistIdProvider;

}  // namespace oskelu::core
