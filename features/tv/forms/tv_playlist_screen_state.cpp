/*
 * Keeps a page's playlist list in step with the stored playlists and runs its row menu, removal
 * and form as coroutines. A refresh copies the watched list into the model and, after a removal,
 * places the focus. The menu either loads a playlist into the form or leads to the confirmed
 * removal; saving updates when edited_ is set and adds otherwise. The page can go away during any
 * wait, so the coroutines hold QPointers and check them before touching members or services again.
 */
#include "features/tv/forms/tv_playlist_screen_state.h"

#include <QUuid>

#include <algorithm>

#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_edit.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/sync_service.h"
#include "core/services/backup_service.h"
#include "core/services/redaction.h"
#include "core/state/clock.h"
#include "features/playlists/playlist_form_state.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;

namespace {

// The answers of the row menu.
constexpr char kEdit[] = "edit";
constexpr char kRemove[] = "remove";

// The value is what the dialog answers when the button is chosen: a string in the row menu, a bool
// in the yes-or-no questions.
QVariantMap button(const QString& label, const QVariant& value, const QString& style = {}) {
  return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}, {QStringLiteral("style"), style}};
}

}  // namespace

TvPlaylistScreenState::TvPlaylistScreenState(ui::ScreenServices* services, QObject* parent)
    : WatchedScreenState(services, parent) {
  // Fills the model at once and starts the watch on the playlists; without it the list would begin
  // empty.
  refresh();
}

QObject* TvPlaylistScreenState::servicesObject() const { return services_; }

void TvPlaylistScreenState::refresh() {
  const auto& list = watcher_.watch(playlistsProvider);
  model_.set(list);
  Q_EMIT changed();
  if (removedRow_) {
    // The next playlist has moved up into the freed row, so the index is kept unless it was the
    // last: removing row 2 of three leaves two rows and gives 1. An empty list gives -1, the name
    // field.
    const int row = list.empty() ? -1 : std::min(*removedRow_, int(list.size()) - 1);
    // Cleared before the signal, so later refreshes with another cause leave the focus alone.
    removedRow_.reset();
    Q_EMIT focusRow(row);
  }
}

void TvPlaylistScreenState::setXtream(bool xtream) {
  // The user name and password fields keep their text when the type changes; _save() simply leaves
  // them out for an M3U playlist.
  type_ = xtream ? IptvPlaylistType::xtream : IptvPlaylistType::m3u;
  Q_EMIT changed();
}

std::shared_ptr<IptvPlaylist> TvPlaylistScreenState::playlistById(const QString& id) const {
  for (const auto& p : model_.list())
    if (p->id == id) return p;
  // The row can have gone since the page drew it; callers treat null as nothing to do.
  return nullptr;
}

QCoro::Task<void> TvPlaylistScreenState::_showRowMenu(QString playlistId) {
  QPointer<TvPlaylistScreenState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  auto playlist = playlistById(playlistId);
  if (!services || !playlist) co_return;
  auto t = services->texts();
  QVariantMap props{{QStringLiteral("title"), playlist->name},
                    {QStringLiteral("dismissible"), true},
                    {QStringLiteral("buttons"), QVariantList{button(t->editList(), QString::fromLatin1(kEdit), "primary"),
                                                             button(t->remove(), QString::fromLatin1(kRemove))}}};
  const QVariant answer = co_await services->dialogs().open(QStringLiteral("TvChoiceDialog"), std::move(props));
  if (!self) co_return;
  // A dismissed dialog answers neither string, so both tests fail and nothing happens.
  if (answer.toString() == QLatin1String(kEdit)) _startEditing(playlist);
  if (answer.toString() == QLatin1String(kRemove)) co_await _confirmDelete(playlist);
}

void TvPlaylistScreenState::_startEditing(const std::shared_ptr<IptvPlaylist>& playlist) {
  // From here on _save() updates this playlist under its id instead of adding one.
  edited_ = playlist;
  type_ = playlist->type;
  error_.clear();
  name_.setText(playlist->name);
  url_.setText(playlist->url);
  username_.setText(playlist->username.value_or(QString()));
  password_.setText(playlist->password.value_or(QString()));
  // One signal after all fields are filled, and before the focus moves, so the page is already in
  // editing mode when the name field gets it.
  Q_EMIT changed();
  Q_EMIT focusName();
}

// The playlist is taken by value: the shared pointer in the coroutine frame keeps it alive across
// the waits, even when the list drops it.
QCoro::Task<void> TvPlaylistScreenState::_confirmDelete(std::shared_ptr<IptvPlaylist> playlist) {
  QPointer<TvPlaylistScreenState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (!services) co_return;
  auto t = services->texts();
  QVariantMap props{{QStringLiteral("title"), t->removePlaylistTitle()},
                    {QStringLiteral("body"), t->removeListConfirm(playlist->name)},
                    {QStringLiteral("dismissible"), true},
                    {QStringLiteral("focus"), 1},
                    {QStringLiteral("buttons"),
                     QVariantList{button(t->cancel(), false), button(t->remove(), true, "danger")}}};
  const QVariant answer = co_await services->dialogs().open(QStringLiteral("TvChoiceDialog"), std::move(props));
  // Dismissing the dialog counts as Cancel, since an empty answer converts to false.
  if (!self || !services || !answer.toBool()) co_return;
  state::Ref ref = services->ref();
  // Counted after the answer, because the list may have changed while the dialog was open. If the
  // playlist is no longer listed, this ends at the list's size and refresh() clamps it.
  int row = 0;
  for (const auto& p : model_.list()) {
    if (p->id == playlist->id) break;
    ++row;
  }
  try {
    // Named: GCC 12 destroys temporaries of a co_await expression twice.
    BackupStores stores = backupStoresOf(ref);
    // The playlist's data goes first: if that throws, the playlist is still listed and can be
    // removed again.
    co_await BackupService::purgePlaylistData(std::move(stores), playlist->id);
    // Must be set before the removal, whose change of the list triggers the refresh that reads it.
    if (self) removedRow_ = row;
    co_await ref.notifier(playlistsProvider).remove(playlist->id);
    // The purge went to the box behind the holder's back.
    ref.invalidate(channelsProvider);
  } catch (const std::exception& e) {
    // Otherwise the next unrelated refresh would move the focus as if a row had gone.
    if (self) removedRow_.reset();
    if (services) services->snackBar().show(redactText(QString::fromUtf8(e.what())), ui::SnackBarQueue::Failure);
    co_return;
  }
  // Ends editing when the edited playlist itself was removed, since an update would refer to an id
  // no longer stored. The typed text stays, and saving it then adds a new playlist.
  if (self && edited_ && edited_->id == playlist->id) {
    edited_.reset();
    Q_EMIT changed();
  }
}

QCoro::Task<void> TvPlaylistScreenState::_save() {
  QPointer<TvPlaylistScreenState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (saving_ || !services) co_return;
  auto t = services->texts();
  const QString name = name_.text().trimmed(), url = url_.text().trimmed();
  const QString user = username_.text().trimmed(), password = password_.text().trimmed();
  // M3U needs a name and a URL, Xtream all four fields. Spaces alone count as empty because the
  // values are trimmed above.
  if (name.isEmpty() || url.isEmpty() || (xtream() && (user.isEmpty() || password.isEmpty()))) {
    error_ = t->fillAllFields();
    Q_EMIT changed();
    co_return;
  }
  if (!features::isFetchableUrl(url)) {
    error_ = t->tvPlaylistUrlInvalid();
    Q_EMIT changed();
    co_return;
  }
  state::Ref ref = services->ref();
  // Kept in a local because edited_ is reset before the closing dialog picks its title.
  const bool editing = bool(edited_);
  const std::optional<QString> username = xtream() ? std::optional<QString>(user) : std::nullopt;
  if (!editing) {
    // Five are stored: the store would refuse a sixth, so say so before anything changes.
    if (int(ref.read(playlistsProvider).size()) >= kMaxPlaylists) {
      error_ = t->upToFiveLists();
      Q_EMIT changed();
      co_return;
    }
    // Built from type, URL and user name, so a different name or password alone does not make a
    // playlist new.
    const QString mine = BackupService::playlistIdentity(iptvPlaylistTypeName(type_), url, username);
    for (const auto& p : ref.read(playlistsProvider)) {
      if (BackupService::playlistIdentity(iptvPlaylistTypeName(p->type), p->url, p->username) != mine) continue;
      QVariantMap props{{QStringLiteral("title"), t->duplicatePlaylistTitle()},
                        {QStringLiteral("body"), t->duplicatePlaylistBody(p->name)},
                        {QStringLiteral("dismissible"), true},
                        {QStringLiteral("buttons"),
                         QVariantList{button(t->cancel(), false, "primary"), button(t->addAnyway(), true)}}};
      const QVariant answer = co_await services->dialogs().open(QStringLiteral("TvChoiceDialog"), std::move(props));
      if (!self || !services || !answer.toBool()) co_return;
      // One confirmation is enough, even if further stored playlists match as well.
      break;
    }
  }
  // Set only once the checks and the question are over, so their early returns have nothing to
  // undo.
  saving_ = true;
  error_.clear();
  Q_EMIT changed();
  // An edit builds a new object under the old id, leaving the stored one untouched if the update
  // fails; an addition gets a fresh UUID.
  auto playlist = std::make_shared<IptvPlaylist>(
      editing ? edited_->id : QUuid::createUuid().toString(QUuid::WithoutBraces), name, type_, url, username,
      xtream() ? std::optional<QString>(password) : std::nullopt,
      QDateTime::fromMSecsSinceEpoch(ref.read(state::clockProvider)->nowMs()));
  QString message;
  try {
    if (editing)
      co_await ref.notifier(playlistsProvider).update(playlist);
    else
      co_await ref.notifier(playlistsProvider).add(playlist);
    // Runs only after the store accepted the playlist, so a refused one never becomes active.
    co_await ref.notifier(activePlaylistIdProvider).set(playlist->id);
  } catch (const std::exception& e) {
    // Not stored: the form keeps what was typed.
    if (self) {
      // Allows another attempt; edited_ is kept too, so a failed edit is retried as an edit.
      saving_ = false;
      error_ = redactText(QString::fromUtf8(e.what()));
      Q_EMIT changed();
    }
    co_return;
  }
  bool loaded = true;
  if (editing) {
    try {
      co_await reloadPlaylistAfterEdit(ref, playlist);
    } catch (const std::exception& e) {
      // The edit is already stored at this point, so the failure is only noted: the form is still
      // cleared, and the message shown afterwards.
      if (services) message = services->texts()->loadError(redactText(QString::fromUtf8(e.what())));
    }
  } else if (self && loadWatch_) {
    // The home loads it as the active playlist and tells a failure itself, with its retry.
    LoadWatch watch = loadWatch_;
    // Calls the local copy, which lives in the coroutine frame, so the callable survives even if
    // this object goes away during the wait.
    loaded = co_await watch(playlist->id);
  }
  if (!self || !services) co_return;
  name_.clear();
  url_.clear();
  username_.clear();
  password_.clear();
  saving_ = false;
  edited_.reset();
  Q_EMIT changed();
  if (!message.isEmpty()) {
    services->snackBar().show(message, ui::SnackBarQueue::Failure);
    co_return;
  }
  // The playlist is stored and the form cleared all the same; only the success dialog is skipped.
  if (!loaded) co_return;
  t = services->texts();
  QVariantMap props{{QStringLiteral("icon"), QStringLiteral("check_circle")},
                    {QStringLiteral("iconColor"), QStringLiteral("#43A047")},
                    {QStringLiteral("title"), editing ? t->listUpdated() : t->playlistImportedTitle()},
                    {QStringLiteral("body"), editing ? QString() : t->playlistAddedNamed(playlist->name)},
                    {QStringLiteral("dismissible"), true},
                    {QStringLiteral("buttons"), QVariantList{button(t->continueLabel(), true, "primary")}}};
  co_await services->dialogs().open(QStringLiteral("TvChoiceDialog"), std::move(props));
}

}  // namespace oskelu::tv

#include "moc_tv_playlist_screen_state.cpp"
