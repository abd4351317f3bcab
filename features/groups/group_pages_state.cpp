/*
 * Fills the rows of two reorder pages from watched providers and writes drags and hide taps back
 * through the notifiers. Each refresh() rebuilds the key or id list and the row model in the same
 * order, so a row number from the page indexes both. The coroutines save the change and leave the
 * rows alone; these follow when the saved state changes and refresh() runs again.
 */
#include "features/groups/group_pages_state.h"

#include "core/l10n/text_helpers.h"
#include "core/providers/channel_grouping.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/channel_sort.h"
#include "core/providers/favorite_order.h"
#include "core/providers/group_keys.h"
#include "core/providers/group_prefs.h"
#include "core/providers/group_views.h"
#include "core/providers/playlist_notifier.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

namespace {

// The save may fail after the screen services are gone; the pointer is then null and the message
// is dropped.
void report(QPointer<ui::ScreenServices> services, const std::exception& e) {
  if (services) services->snackBar().show(QString::fromUtf8(e.what()), ui::SnackBarQueue::Failure);
}

}  // namespace

// Taking the item out first shifts later places up by one: 0 to 2 in a, b, c leaves b, c and
// inserts at 1, giving b, a, c. A target equal to the size appends. Indexes out of range give the
// list back unchanged, which callers detect by comparing.
QStringList movedList(QStringList list, int from, int to) {
  if (from < 0 || from >= list.size() || to < 0 || to > list.size()) return list;
  const QString item = list.takeAt(from);
  list.insert(from < to ? to - 1 : to, item);
  return list;
}

GroupManagerState::GroupManagerState(ui::ScreenServices* services, QObject* parent)
    : WatchedScreenState(services, parent) {
  refresh();
}

void GroupManagerState::refresh() {
  playlistId_ = watcher_.watch(activePlaylistIdProvider);
  const GroupPrefsMap& prefs = watcher_.watch(groupPrefsProvider);
  const ChannelList& channels = watcher_.watch(channelsProvider);
  keys_.clear();
  std::vector<QVariantMap> rows;
  if (playlistId_) {
    keys_ = applyGroupPrefs(prefs, *playlistId_, groupsForPlaylist(channels, *playlistId_), true);
    // The favourites entry is no row here, so it never enters the order that _move saves.
    keys_.removeAll(kFavoritesGroupKey.toString());
    QStringList hidden;
    if (auto it = prefs.find(*playlistId_); it != prefs.end()) hidden = it->second.hidden;
    auto t = services_->texts();
    for (const QString& key : keys_)
      rows.push_back({{"key", key}, {"label", l10n::groupLabel(key, *t)}, {"hidden", hidden.contains(key)}});
  }
  rows_.set(std::move(rows));
  Q_EMIT changed();
}

QCoro::Task<void> GroupManagerState::_toggleHidden(QString key) {
  if (!playlistId_) co_return;
  // What is needed after the suspension is held in locals, because the page and this object may be
  // destroyed while the save runs.
  QPointer<ui::ScreenServices> services = services_;
  state::Ref ref = watcher_.ref();
  QString id = *playlistId_;
  try {
    co_await ref.notifier(groupPrefsProvider).toggleHidden(std::move(id), std::move(key));
  } catch (const std::exception& e) {
    report(services, e);
  }
}

QCoro::Task<void> GroupManagerState::_move(int from, int to) {
  if (!playlistId_ || from == to) co_return;
  QStringList order = movedList(keys_, from, to);
  // Covers bad indexes and a drop just below the row itself, such as 1 to 2, so neither causes a
  // save.
  if (order == keys_) co_return;
  // The next move counts from this order, also one in the same turn, before the list is
  // read again from the saved preferences.
  keys_ = order;
  QPointer<ui::ScreenServices> services = services_;
  state::Ref ref = watcher_.ref();
  QString id = *playlistId_;
  try {
    co_await ref.notifier(groupPrefsProvider).setOrder(std::move(id), std::move(order));
  } catch (const std::exception& e) {
    report(services, e);
  }
}

FavoriteOrderState::FavoriteOrderState(ui::ScreenServices* services, QObject* parent)
    : WatchedScreenState(services, parent) {
  refresh();
}

void FavoriteOrderState::refresh() {
  const ChannelList list =
      applySortOrder(watcher_.watch(favChannelsProvider), ChannelSortOrder::custom, watcher_.watch(favoriteOrderProvider));
  ids_.clear();
  std::vector<QVariantMap> rows;
  for (const auto& c : list) {
    ids_ << c->id();
    rows.push_back({{"channelId", c->id()}, {"title", c->title()}});
  }
  rows_.set(std::move(rows));
}

QCoro::Task<void> FavoriteOrderState::_move(int from, int to) {
  QStringList order = movedList(ids_, from, to);
  if (order == ids_) co_return;
  QPointer<ui::ScreenServices> services = services_;
  state::Ref ref = watcher_.ref();
  try {
    // The whole shown list: favourites missing from the saved order get a place now.
    co_await ref.notifier(favoriteOrderProvider).setOrder(std::move(order));
  } catch (const std::exception& e) {
    report(services, e);
  }
}

}  // namespace oskelu::features

#include "moc_group_pages_state.cpp"
