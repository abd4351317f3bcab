#pragma once
// The guide service and the loaded guide, shared by the home screens and the library keeper.
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "core/models/iptv_playlist.h"
#include "core/services/epg_parser.h"
#include "core/state/container.h"

namespace oskelu::core {

class EpgService;
// The one guide service, made on first use with the container's clock.
extern const state::Provider<std::shared_ptr<EpgService>> epgServiceProvider;
// The loaded guide: guide channel key to its programmes sorted by start.
extern const state::StateProvider<EpgData> epgDataProvider;
// Shows a guide in place of the one shown; the one replaced is freed off the UI thread.
void showGuide(state::Ref ref, EpgData guide);
// Shows none, when one is shown: a guide that belongs to no playlist (the last one was
// removed) holds its memory for nothing.
void letGoOfGuide(state::Ref ref);

// A guide address the user typed for a playlist (in the settings) is kept through the
// playlist's loads (marked under SecureStore::kTypedGuidePrefix); otherwise each load keeps
// the address its source names. A backup carries the address, not the mark: a restored
// address that differs from the one the source names at the next load counts as typed.
// Stores the typed address as the playlist's guide address, marked as the user's.
QCoro::Task<void> setTypedGuideAddress(state::Ref ref, QString playlistId, QString address);
// After a load whose source named `fromSource`: the address to load now, stored for the
// next start (the typed one when there is one). With `forgetWhenNone` a source that names
// none takes the stored address away (an edited playlist).
QCoro::Task<std::optional<QString>> keepGuideAddress(state::Ref ref, QString playlistId,
                                                     std::optional<QString> fromSource, bool forgetWhenNone = false);

// The quiet guide load of the home screens and the library keeper: the cached guide at
// `url` is shown, then a fresh one when it is not empty, both only for the active
// playlist's channels; a failure keeps what is shown. A guide that arrives after `owner`
// went, the container closed or another playlist became active is dropped. `playlistId`
// names the playlist the guide is of, when the caller knows it: a load that ends after
// another playlist was chosen (and perhaps this one again) shows nothing of it unless that
// playlist is the active one. Everything the load uses is held by value in its own frame.
QCoro::Task<void> loadGuideQuietly(state::Ref ref, QString url, QPointer<QObject> owner,
                                   std::optional<QString> playlistId = std::nullopt);
// The guide of a playlist whose channels are stored, from the address its last load kept
// (the cached copy first, as loadGuideQuietly): none when it keeps none. Nothing happens
// once another playlist is active.
QCoro::Task<void> loadSavedGuide(state::Ref ref, QString playlistId, QPointer<QObject> owner);
// A playlist last loaded a day or more ago is loaded again, and then its guide, without a
// word: a failure keeps the stored channels.
inline constexpr qint64 kPlaylistDayOldMs = 24LL * 3600 * 1000;
QCoro::Task<void> refreshIfDayOld(state::Ref ref, std::shared_ptr<IptvPlaylist> playlist, QPointer<QObject> owner);

}  // namespace oskelu::core
