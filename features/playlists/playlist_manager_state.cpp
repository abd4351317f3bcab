#include "features/playlists/playlist_manager_state.h"

#include <algorithm>

#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/secure_store.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

namespace {

bool hasChannelsOf(const ChannelList& channels, const QString& playlistId) {
  return std::any_of(channels.begin(), channels.end(), [&](const auto& c) { return c->playlistId() == playlistId; });
}

QCoro::Task<void> deleteChannelsOf(ChannelBox box, const ChannelList& channels, const QString& playlistId) {
  std::vector<store::Key> keys;
  for (const auto& c : channels)
    if (c->playlistId() == playlistId) keys.emplace_back(c->id());
  return box->deleteAll(std::move(keys));
}

}  // namespace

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
    // The guide address is the playlist's secret too: it goes with it.
    co_await SecureStore::deleteEpgUrl(ref.read(secretStoreProvider), playlistId);
  } catch (const std::exception&) {
  }
  try {
    // Its channels go too, then the holder reads the box again.
    if (hasChannelsOf(ref.read(channelsProvider), playlistId)) {
      co_await deleteChannelsOf(ref.read(channelBoxProvider), ref.read(channelsProvider), playlistId);
      ref.invalidate(channelsProvider);
    }
    co_await ref.notifier(playlistsProvider).remove(playlistId);
  } catch (const std::exception& e) {
    if (services) services->snackBar().show(QString::fromUtf8(e.what()), ui::SnackBarQueue::Failure);
  }
}

}  // namespace oskelu::features
