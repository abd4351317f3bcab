/*
 * Keeps the active playlist's channels and guide up to date. A change in the watched state runs
 * `refresh()`, which rebuilds the titles, lets `check()` decide on a load and asks for the guide
 * if this playlist has none yet. An hourly timer calls `check()` as well, for old lists and failed
 * loads. A finished load ends in `refresh()` again, so the markers for attempted, failed and
 * guided playlists are what keep this circle from repeating work.
 */
#include "features/home/library_keeper.h"

#include <QPointer>

#include <algorithm>
#include <limits>
#include <QtDebug>

#include "core/providers/channel_notifier.h"
#include "core/providers/epg_providers.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/epg_service.h"
#include "core/services/redaction.h"
#include "core/services/secure_store.h"
#include "core/services/xtream_service.h"

namespace oskelu::features {

using namespace oskelu::core;

LibraryKeeper::LibraryKeeper(state::Ref ref, QObject* parent) : QObject(parent), watcher_(ref, this) {
  connect(&watcher_, &state::StateWatcher::changed, this, &LibraryKeeper::refresh);
  hourly_ = watcher_.ref().read(state::clockProvider)->periodic(kCheckIntervalMs, [this] { check(true, true); });
  refresh();
  check(true);
}

void LibraryKeeper::refresh() {
  const auto& channels = watcher_.watch(activeChannelsProvider);
  watcher_.watch(activePlaylistIdProvider);
  // The state is in id order; the list shows the source's order.
  std::vector<std::shared_ptr<Channel>> ordered(channels.begin(), channels.end());
  // Channels without an index sort last. The stable sort keeps them, and any ties, in id order.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return a->sortIndex().value_or(std::numeric_limits<qint64>::max()) <
           b->sortIndex().value_or(std::numeric_limits<qint64>::max());
  });
  QStringList titles;
  titles.reserve(int(ordered.size()));
  for (const auto& c : ordered) titles << c->title();
  titles_ = titles;
  // check() may start a load that replaces the list `channels` refers to.
  const bool hasChannels = !channels.empty();
  Q_EMIT changed();
  check(false);
  const auto id = watcher_.ref().read(activePlaylistIdProvider);
  // The id is read again here, after `check()`, and `guided_` limits this to one guide request per
  // playlist until a load succeeds.
  if (id && hasChannels && guided_ != *id) loadGuide(*id);
}

void LibraryKeeper::check(bool includeAge, bool retryFailed) {
  // One load at a time: the refresh triggered by a load's own changes must not start another.
  if (loading_) return;
  state::Ref& ref = watcher_.ref();
  const std::optional<QString> id = ref.read(activePlaylistIdProvider);
  if (!id) return;
  std::shared_ptr<IptvPlaylist> playlist;
  for (const auto& p : ref.read(playlistsProvider))
    if (p->id == *id) playlist = p;
  if (!playlist) return;
  const bool empty = ref.read(activeChannelsProvider).empty();
  const qint64 age = ref.read(state::clockProvider)->nowMs() - playlist->lastUpdated.toMSecsSinceEpoch();
  // An empty list is loaded once per playlist at once; after a failed load the hourly
  // check tries again.
  const bool retry = retryFailed && empty && failed_ == *id;
  if ((empty && attempted_ != *id) || retry || (includeAge && age >= kStaleAfterMs)) load(*id);
}

void LibraryKeeper::load(const QString& playlistId) {
  // Marked before the load starts, so a source that fails or has no channels is not requested
  // again by the closing `refresh()`.
  attempted_ = playlistId;
  loading_ = true;
  Q_EMIT changed();
  state::Ref ref = watcher_.ref();
  std::shared_ptr<IptvPlaylist> playlist;
  for (const auto& p : ref.read(playlistsProvider))
    if (p->id == playlistId) playlist = p;
  // The values are passed as parameters and not captured, because the lambda object is gone by the
  // time the coroutine resumes. `self` turns null if the keeper is destroyed meanwhile.
  [](state::Ref ref, QPointer<LibraryKeeper> self, std::shared_ptr<IptvPlaylist> playlist) -> QCoro::Task<void> {
    QString error;
    try {
      const std::optional<QString> guide = co_await ref.notifier(channelsProvider).loadFromPlaylist(playlist);
      // The guide address is kept for the next start (one the user typed stays).
      if (ref.mounted()) {
        // A failure to store the address is swallowed on its own, so it does not turn a successful
        // channel load into an error.
        try {
          co_await keepGuideAddress(ref, playlist->id, guide);
        } catch (const std::exception&) {
        }
      }
    } catch (const std::exception& e) {
      error = redactText(QString::fromUtf8(e.what()));
      qWarning("Playlist not loaded: %s", qPrintable(error));
    }
    if (!self) co_return;
    self->loading_ = false;
    self->lastError_ = error;
    // Remembering the playlist that failed lets the hourly check retry it while its list is empty;
    // success clears the mark.
    self->failed_ = error.isEmpty() ? QString() : playlist->id;
    // A fresh load may name another guide.
    if (error.isEmpty()) self->guided_.clear();
    Q_EMIT self->changed();
    self->refresh();
  }(ref, this, playlist);
}

void LibraryKeeper::loadGuide(const QString& playlistId) {
  // Set before the address is read, so a refresh during that wait does not request the same guide
  // twice.
  guided_ = playlistId;
  state::Ref ref = watcher_.ref();
  std::shared_ptr<IptvPlaylist> playlist;
  for (const auto& p : ref.read(playlistsProvider))
    if (p->id == playlistId) playlist = p;
  if (!playlist) return;
  [](state::Ref ref, QPointer<LibraryKeeper> self, std::shared_ptr<IptvPlaylist> playlist) -> QCoro::Task<void> {
    std::optional<QString> url;
    // An Xtream guide address is derived from the account, so it needs no stored entry; other
    // types read theirs from the secret store.
    if (playlist->type == IptvPlaylistType::xtream) {
      if (playlist->username && playlist->password)
        url = XtreamService::getEpgUrl(playlist->url, *playlist->username, *playlist->password);
    } else {
      try {
        url = co_await SecureStore::readEpgUrl(ref.read(secretStoreProvider), playlist->id);
      } catch (const std::exception&) {
        co_return;  // the keyring is unavailable: no guide this time
      }
    }
    if (!self || !url || url->isEmpty()) co_return;
    co_await loadGuideQuietly(ref, *url, self.data(), playlist->id);
  }(ref, this, playlist);
}



}  // namespace oskelu::features

#include "moc_library_keeper.cpp"
