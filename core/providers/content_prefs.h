#pragma once
// Whether each Xtream-Codes account offers films and series: probed once per playlist
// and remembered in the preferences, so the home screens know which sections to show.
#include <QString>

#include <map>
#include <memory>
#include <set>

#include <QCoroTask>

#include "core/models/iptv_playlist.h"
#include "core/state/container.h"

namespace oskelu::core {

inline constexpr char kContentAskedPrefix[] = "content_asked_";
inline constexpr char kContentVodPrefix[] = "content_vod_";
inline constexpr char kContentSeriesPrefix[] = "content_series_";
inline constexpr char kContentVod[] = "vod";
inline constexpr char kContentSeries[] = "series";

// Playlist id -> {"vod", "series"}; a playlist without an entry was not probed, or has neither.
using ContentPrefs = std::map<QString, std::set<QString>>;

class ContentPrefsNotifier : public state::Notifier<ContentPrefs> {
 public:
  explicit ContentPrefsNotifier(state::Ref ref);

  QCoro::Task<bool> hasBeenChecked(QString playlistId);
  // Writes the three preferences, then publishes.
  QCoro::Task<void> setPreferences(QString playlistId, bool hasVod, bool hasSeries);
  // Forgets that the playlist was probed; the state stays.
  QCoro::Task<void> clearCheckedMark(QString playlistId);

 private:
  static QCoro::Task<void> load(state::Ref ref, ContentPrefsNotifier* self);
};

extern const state::NotifierProvider<ContentPrefsNotifier> contentPrefsProvider;

// Asks an Xtream-Codes account once whether it has films and series (always when
// `force`); an unanswered question leaves the playlist to be asked again.
QCoro::Task<void> probeVodAndSeries(state::Ref ref, std::shared_ptr<IptvPlaylist> playlist, bool force = false);

}  // namespace oskelu::core
