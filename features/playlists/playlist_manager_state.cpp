#include "features/playlists/playlist_manager_state.h"

#include "core/providers/channel_notifier.h"
#include "core/providers/content_prefs.h"
#include "core/providers/group_prefs.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/sync_service.h"
#include "core/services/backup_service.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

PlaylistManagerState::PlaylistManagerState(ui::ScreenServices* services, QObject* parent)
    : WatchedScreenState(services, parent) {
  refresh();
}

void PlaylistManagerState::refresh() {
  model_.set(watcher_.watch(playlistsProvider));
  Q_EMIT changed();
}

bool PlaylistManagerState::canAdd() const { return model_.count() < kMaxPlaylists; }

QCoro::Task<void> PlaylistManagerState::_confirmDelete(QString playlistId) {
  QPointer<PlaylistManagerState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (!services) co_return;
  const int row = model_.indexOf(playlistId);
  if (row < 0) co_return;
  auto t = services->texts();
  // Made before the await: GCC 12 destroys temporaries of a co_await expression twice.
  QVariantMap props = ui::confirmProps(t->removeList(), t->removeListConfirm(model_.list()[size_t(row)]->name),
                                       t->remove(), t->cancel(), true);
  const QVariant answer = co_await services->dialogs().open(QStringLiteral("ConfirmDialog"), std::move(props));
  if (!self || !services || !answer.toBool()) co_return;
  state::Ref ref = services->ref();
  try {
    // Everything that was the playlist's goes with it: channels, group and content
    // settings, guide address, cached film and series lists. Then the holders read again.
    co_await BackupService::purgePlaylistData(backupStoresOf(ref), playlistId);
    co_await ref.notifier(playlistsProvider).remove(playlistId);
    ref.invalidate(channelsProvider);
    ref.invalidate(groupPrefsProvider);
    ref.invalidate(contentPrefsProvider);
  } catch (const std::exception& e) {
    if (services) services->snackBar().show(QString::fromUtf8(e.what()), ui::SnackBarQueue::Failure);
  }
}

}  // namespace oskelu::features

#include "moc_playlist_manager_state.cpp"
