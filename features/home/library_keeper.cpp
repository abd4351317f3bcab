#include "features/home/library_keeper.h"

#include <QPointer>

#include <algorithm>
#include <limits>
#include <QtDebug>

#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/redaction.h"

namespace oskelu::features {

using namespace oskelu::core;

LibraryKeeper::LibraryKeeper(state::Ref ref, QObject* parent) : QObject(parent), watcher_(ref, this) {
  connect(&watcher_, &state::StateWatcher::changed, this, &LibraryKeeper::refresh);
  hourly_ = watcher_.ref().read(state::clockProvider)->periodic(kCheckIntervalMs, [this] { check(true); });
  refresh();
  check(true);
}

void LibraryKeeper::refresh() {
  const auto& channels = watcher_.watch(activeChannelsProvider);
  watcher_.watch(activePlaylistIdProvider);
  // The state is in id order; the list shows the source's order.
  std::vector<std::shared_ptr<Channel>> ordered(channels.begin(), channels.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return a->sortIndex.value_or(std::numeric_limits<qint64>::max()) <
           b->sortIndex.value_or(std::numeric_limits<qint64>::max());
  });
  QStringList titles;
  titles.reserve(int(ordered.size()));
  for (const auto& c : ordered) titles << c->title;
  titles_ = titles;
  Q_EMIT changed();
  check(false);
}

void LibraryKeeper::check(bool includeAge) {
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
  // An empty list is loaded once per playlist; a failed load waits for the hourly check.
  if ((empty && attempted_ != *id) || (includeAge && age >= kStaleAfterMs)) load(*id);
}

void LibraryKeeper::load(const QString& playlistId) {
  attempted_ = playlistId;
  loading_ = true;
  Q_EMIT changed();
  state::Ref ref = watcher_.ref();
  std::shared_ptr<IptvPlaylist> playlist;
  for (const auto& p : ref.read(playlistsProvider))
    if (p->id == playlistId) playlist = p;
  [](state::Ref ref, QPointer<LibraryKeeper> self, std::shared_ptr<IptvPlaylist> playlist) -> QCoro::Task<void> {
    QString error;
    try {
      co_await ref.notifier(channelsProvider).loadFromPlaylist(playlist);
    } catch (const std::exception& e) {
      error = redactText(QString::fromUtf8(e.what()));
      qWarning("Playlist not loaded: %s", qPrintable(error));
    }
    if (!self) co_return;
    self->loading_ = false;
    self->lastError_ = error;
    Q_EMIT self->changed();
  }(ref, this, playlist);
}

}  // namespace oskelu::features
