#pragma once
// Films, series and episodes of the active Xtream-Codes playlist: the cached copy at
// once, then the server's when the copy is missing or stale. M3U playlists have none.
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/models/iptv_playlist.h"
#include "core/models/series_item.h"
#include "core/models/vod_item.h"
#include "core/providers/library_inputs.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/xtream_service.h"
#include "core/state/container.h"

namespace oskelu::core {

// An Xtream-Codes playlist that cannot be asked (no user name or password).
class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Options of the Xtream-Codes clients made here (120 s receive time-out); tests add a CA.
extern const state::Provider<XtreamOptions> contentXtreamOptionsProvider;

extern const state::StreamProvider<std::vector<VodItem>> vodItemsProvider;
extern const state::StreamProvider<std::vector<SeriesItem>> seriesItemsProvider;
extern const state::Family<QString, state::StreamProvider<std::vector<SeriesEpisode>>> seriesEpisodesProvider;

// "__all__", the categories that are not adult, then the adult ones; empty without items.
extern const state::Provider<QStringList> vodCategoriesProvider;
extern const state::Provider<QStringList> seriesCategoriesProvider;

// Cache keys of the lists.
QString vodCacheKey(const QString& playlistId);
QString seriesCacheKey(const QString& playlistId);
QString episodesCacheKey(const QString& playlistId, const QString& seriesId);

// The category keys as the category providers order them (exposed for the screens' search).
QStringList contentCategoryKeys(const std::vector<std::optional<QString>>& categories);

}  // namespace oskelu::core
