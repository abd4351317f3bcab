/*
 * Backs four TV list dialogs and runs the sort flow. QML sets the input properties, keys arrive in
 * onKey, and a choice leaves through finish, whose value is what a coroutine waiting on
 * dialogs().open receives. The sort and playlist lists only answer an index or an id, while the
 * favourites and groups write their changes through providers or GroupManagerState as the user
 * works. showTvSortDialog ties two of them together: it stores the answered order and, for custom,
 * opens the favourites editor next.
 */
#include "features/tv/dialogs/tv_management_dialogs.h"

#include <QQmlEngine>

#include <algorithm>

#include <mutex>

#include "core/providers/channel_sort.h"
#include "core/providers/favorite_order.h"
#include "core/providers/group_views.h"
#include "features/tv/dialogs/tv_settings_dialogs.h"
#include "features/tv/keys/tv_keys.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;

// Sort -------------------------------------------------------------------------------------

void TvSortDialogState::setCurrent(int order) {
  // An index outside the list is pulled to the nearest end, so 7 becomes 4 and -1 becomes 0, and
  // the row stays valid for choose.
  current_ = std::clamp(order, 0, kCount - 1);
  focused_ = current_;
  Q_EMIT changed();
}

void TvSortDialogState::choose(int index) {
  // An index outside 0 to 4 is ignored and the dialog stays open.
  if (index >= 0 && index < kCount) finish(index);
}

void TvSortDialogState::onKey(int kind, int qtKey) { listKey(kind, qtKey, kCount); }

QCoro::Task<void> showTvSortDialog(QPointer<ui::ScreenServices> services) {
  if (!services) co_return;
  state::Ref ref = services->ref();
  const QVariantMap props{{QStringLiteral("current"), int(ref.read(channelSortProvider))},
                          {QStringLiteral("dismissible"), true}};
  const QVariant chosen = co_await services->dialogs().open(QStringLiteral("TvSortDialog"), props);
  // The screen can go while the dialog is open, so the pointer is tested again after the wait. An
  // invalid answer means nothing was chosen, and the stored order stays as it was.
  if (!services || !chosen.isValid()) co_return;
  const auto order = channelSortOrderFromIndex(chosen.toInt());
  if (!order) co_return;
  // Not waited for: the lists follow the published order at once.
  [](state::Ref ref, ChannelSortOrder order) -> QCoro::Task<void> {
    // ref and order are parameters, not captures: a coroutine keeps copies of its parameters in
    // its frame, while the temporary lambda and anything it captured are gone once the statement
    // ends. No one awaits this task, so a failure has to be caught and logged here.
    try {
      co_await ref.notifier(channelSortProvider).set(order);
    } catch (const std::exception& e) {
      qWarning("Sort order not stored: %s", e.what());
    }
  }(ref, *order);
  if (*order == ChannelSortOrder::custom) {
    QVariantMap favoriteProps{{QStringLiteral("dismissible"), true}};
    co_await services->dialogs().open(QStringLiteral("TvFavoriteOrderDialog"), std::move(favoriteProps));
  }
}

// Favourite order --------------------------------------------------------------------------

QObject* TvFavoriteOrderState::services() const { return services_; }

void TvFavoriteOrderState::setServices(QObject* services) {
  services_ = qobject_cast<ui::ScreenServices*>(services);
  // ids_ and titles_ run in parallel: index i in both is the same channel, so each change has to
  // be made to both. With no services they stay empty, and onKey then reacts to Back alone.
  ids_.clear();
  titles_.clear();
  if (services_) {
    state::Ref ref = services_->ref();
    // Taken once: later changes of the favourites do not disturb the editing.
    for (const auto& c : applySortOrder(ref.read(favChannelsProvider), ChannelSortOrder::custom,
                                        ref.read(favoriteOrderProvider))) {
      ids_ << c->id();
      titles_ << c->title();
    }
  }
  focused_ = 0;
  Q_EMIT servicesChanged();
  Q_EMIT changed();
}

QVariantList TvFavoriteOrderState::rows() const {
  QVariantList out;
  for (qsizetype i = 0; i < ids_.size(); ++i)
    out << QVariantMap{{QStringLiteral("channelId"), ids_[i]}, {QStringLiteral("title"), titles_[i]}};
  return out;
}

// Handles its keys itself instead of using listKey, because Up and Down mean two things here: they
// move the focus, or carry the picked row along with it.
void TvFavoriteOrderState::onKey(int kind, int qtKey) {
  const KeyRole role = keyRole(qtKey);
  if (role == KeyRole::back) {
    if (kind == int(KeyKind::down)) finish();
    return;
  }
  // Also protects the ids_[focused_] lookups below, which need at least one row.
  if (ids_.isEmpty()) return;
  // The focus travels with a picked row, so this stays true from the pick-up until the drop.
  const bool holding = !picked_.isEmpty() && ids_[focused_] == picked_;
  switch (role) {
    case KeyRole::ok:
      // Key-repeat is left out, otherwise a held OK would pick up and drop the row over and over.
      if (kind != int(KeyKind::down)) return;
      if (holding) {
        picked_.clear();
        save();
      } else {
        picked_ = ids_[focused_];
      }
      Q_EMIT changed();
      break;
    case KeyRole::up:
    case KeyRole::down: {
      const int target = focused_ + (role == KeyRole::up ? -1 : 1);
      // The ends do not wrap: Up on the first row and Down on the last change nothing.
      if (target < 0 || target >= ids_.size()) return;
      if (holding) {
        // With A, B, C and B held at index 1, Down gives target 2 and the order A, C, B; the focus
        // then becomes 2 and is still on B.
        ids_.move(focused_, target);
        titles_.move(focused_, target);
      }
      focused_ = target;
      Q_EMIT changed();
      break;
    }
    default: break;
  }
}

QCoro::Task<void> TvFavoriteOrderState::save() {
  // Everything needed after the wait is copied into locals, and no member is touched from there
  // on, because the dialog may be closed and destroyed while the order is being stored.
  QPointer<ui::ScreenServices> services = services_;
  if (!services) co_return;
  state::Ref ref = services->ref();
  QStringList order = ids_;
  try {
    co_await ref.notifier(favoriteOrderProvider).setOrder(std::move(order));
  } catch (const std::exception& e) {
    // The exception ends here because onKey does not await the task. The rows keep the new order
    // on screen even though storing it failed.
    if (services) services->snackBar().show(QString::fromUtf8(e.what()), ui::SnackBarQueue::Failure);
  }
}

// Group manager ----------------------------------------------------------------------------

TvGroupManagerDialogState::~TvGroupManagerDialogState() = default;

QObject* TvGroupManagerDialogState::services() const { return services_; }

void TvGroupManagerDialogState::setServices(QObject* services) {
  services_ = qobject_cast<ui::ScreenServices*>(services);
  // Destroying the old state also ends its connection to this object, so its signals cannot reach
  // the dialog after the switch.
  groups_.reset();
  if (services_) {
    groups_ = std::make_unique<features::GroupManagerState>(services_);
    connect(groups_.get(), &features::GroupManagerState::changed, this, [this] {
      // The focus is brought back into range before changed goes out, so whoever listens does not
      // read a focus beyond a list that has shrunk.
      clamp();
      Q_EMIT changed();
    });
  }
  clamp();
  Q_EMIT servicesChanged();
  Q_EMIT changed();
}

QObject* TvGroupManagerDialogState::rows() const { return groups_ ? groups_->rowsObject() : nullptr; }

void TvGroupManagerDialogState::clamp() {
  // An empty list is skipped because std::clamp needs its upper bound not below the lower one, and
  // here it would be -1. With three rows left, a focus of 5 becomes 2.
  if (count() > 0) focused_ = std::clamp(focused_, 0, count() - 1);
}

void TvGroupManagerDialogState::move(int by) {
  const int target = focused_ + by;
  // Moving row 0 down gives target 1 and calls move(0, 2), since the gap behind the next row is 2
  // while row 0 still counts. Moving row 2 up gives target 1 and calls move(2, 1).
  if (!groups_ || target < 0 || target >= count()) return;
  // The list's move counts the moved row as still in place.
  groups_->move(focused_, by > 0 ? target + 1 : target);
  // The focus goes with the group, so the next Left or Right moves the same one again.
  setFocused(target);
}

void TvGroupManagerDialogState::onKey(int kind, int qtKey) {
  switch (keyRole(qtKey)) {
    case KeyRole::left: move(-1); break;
    case KeyRole::right: move(1); break;
    default: listKey(kind, qtKey, count());
  }
}

void TvGroupManagerDialogState::chooseFocused() {
  // The group is named by its key, looked up at the focused row; clamp keeps that row inside the
  // list.
  if (groups_ && count() > 0) groups_->toggleHidden(groups_->keys()[focused_]);
}

// Playlist switch --------------------------------------------------------------------------

void TvPlaylistSwitchState::setPlaylists(const QVariantList& playlists) {
  // This setter and setActiveId both look for the active row again, so QML may set the two
  // properties in either order.
  playlists_ = playlists;
  focusActive();
}

void TvPlaylistSwitchState::setActiveId(const QString& id) {
  active_ = id;
  focusActive();
}

void TvPlaylistSwitchState::focusActive() {
  // Row 0 is the fallback when no playlist has the active id. The loop does not stop at a match,
  // so with duplicate ids the last one gets the focus.
  focused_ = 0;
  for (int i = 0; i < playlists_.size(); ++i)
    if (playlists_[i].toMap().value(QStringLiteral("id")).toString() == active_) focused_ = i;
  Q_EMIT changed();
}

void TvPlaylistSwitchState::choose(int index) {
  if (index >= 0 && index < playlists_.size()) finish(playlists_[index].toMap().value(QStringLiteral("id")));
}

void TvPlaylistSwitchState::onKey(int kind, int qtKey) { listKey(kind, qtKey, int(playlists_.size())); }

void registerDialogTypes() {
  static std::once_flag once;
  // Later calls do nothing. The types have to be registered before QML that imports Oskelu.Tv is
  // loaded.
  std::call_once(once, [] {
    qmlRegisterType<TvColorPickerState>("Oskelu.Tv", 1, 0, "TvColorPickerState");
    qmlRegisterType<TvLanguageDialogState>("Oskelu.Tv", 1, 0, "TvLanguageDialogState");
    qmlRegisterType<TvSortDialogState>("Oskelu.Tv", 1, 0, "TvSortDialogState");
    qmlRegisterType<TvFavoriteOrderState>("Oskelu.Tv", 1, 0, "TvFavoriteOrderState");
    qmlRegisterType<TvGroupManagerDialogState>("Oskelu.Tv", 1, 0, "TvGroupManagerDialogState");
    qmlRegisterType<TvPlaylistSwitchState>("Oskelu.Tv", 1, 0, "TvPlaylistSwitchState");
  });
}

}  // namespace oskelu::tv

#include "moc_tv_management_dialogs.cpp"
