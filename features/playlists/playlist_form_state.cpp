/*
 * Fills the form from a stored playlist, or leaves it blank, and carries out a save as one
 * coroutine: validation, the duplicate question for a new entry, the store, the active id and,
 * after an edit, a reload. Field errors land in `errors_`, and `changed` makes the view read them
 * again. The coroutine can outlive the form, so across its awaits it relies on guarded pointers
 * and local copies.
 */
#include "features/playlists/playlist_form_state.h"

#include <QUrl>
#include <QUuid>

#include "core/providers/playlist_edit.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/redaction.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

QString playlistIdentity(const QString& typeName, const QString& url, const std::optional<QString>& username) {
  return typeName + u'|' + url + u'|' + username.value_or(QString());
}

bool isFetchableUrl(const QString& url) {
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  return u.isValid() && (u.scheme() == "http" || u.scheme() == "https") && !u.host().isEmpty();
}

PlaylistFormState::PlaylistFormState(ui::ScreenServices* services, QString editId, QObject* parent)
    : QObject(parent), services_(services) {
  if (editId.isEmpty()) return;
  // An id that is not stored leaves `edited_` null, and the form then works as one for adding.
  for (const auto& p : services->ref().read(playlistsProvider))
    if (p->id == editId) edited_ = p;
  if (!edited_) return;
  type_ = edited_->type;
  name_ = edited_->name;
  url_ = edited_->url;
  username_ = edited_->username.value_or(QString());
  password_ = edited_->password.value_or(QString());
}

void PlaylistFormState::setXtream(bool x) {
  type_ = x ? IptvPlaylistType::xtream : IptvPlaylistType::m3u;
  Q_EMIT changed();
}

// Empty as typed fails; blanks pass and are stored trimmed.
bool PlaylistFormState::validate() {
  auto t = services_->texts();
  // All four slots are filled before the result is formed, so every wrong field shows at once; a
  // slot that is now fine is cleared. The order (name, address, username, password) is the one the
  // getters in the header rely on.
  errors_[0] = name_.isEmpty() ? t->enterName() : QString();
  errors_[1] = url_.isEmpty() ? t->enterUrl() : QString();
  // Unlike the other fields, an address of blanks alone fails, because it is trimmed before the
  // check.
  if (errors_[1].isEmpty() && !isFetchableUrl(url_)) errors_[1] = t->enterUrl();
  errors_[2] = xtream() && username_.isEmpty() ? t->enterUsername() : QString();
  errors_[3] = xtream() && password_.isEmpty() ? t->enterPassword() : QString();
  Q_EMIT changed();
  for (const QString& e : errors_)
    if (!e.isEmpty()) return false;
  return true;
}

QCoro::Task<void> PlaylistFormState::_save() {
  if (saving_ || !services_ || !validate()) co_return;
  // The page may close during any await below. After each one `self` must be checked before a
  // member is touched.
  QPointer<PlaylistFormState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  state::Ref ref = services->ref();
  const QString url = url_.trimmed();
  // For m3u the credentials become nullopt, so a switch of type drops what was typed or stored
  // before.
  const std::optional<QString> user = xtream() ? std::optional<QString>(username_.trimmed()) : std::nullopt;
  if (!edited_) {
    const QString mine = playlistIdentity(iptvPlaylistTypeName(type_), url, user);
    for (const auto& p : ref.read(playlistsProvider)) {
      if (playlistIdentity(iptvPlaylistTypeName(p->type), p->url, p->username) != mine) continue;
      auto t = services->texts();
      // Arguments are made before the await: GCC 12 destroys temporaries of a co_await twice.
      QVariantMap props =
          ui::confirmProps(t->duplicatePlaylistTitle(), t->duplicatePlaylistBody(p->name), t->addAnyway(), t->cancel());
      const QVariant answer = co_await services->dialogs().open(QStringLiteral("ConfirmDialog"), std::move(props));
      if (!self || !answer.toBool()) co_return;
      // One question is enough, even when several stored playlists match.
      break;
    }
  }
  // Set only after the question, so a cancelled dialog leaves the form ready to save again.
  saving_ = true;
  Q_EMIT changed();
  auto playlist = std::make_shared<IptvPlaylist>(
      edited_ ? edited_->id : QUuid::createUuid().toString(QUuid::WithoutBraces), name_.trimmed(), type_, url,
      user, xtream() ? std::optional<QString>(password_.trimmed()) : std::nullopt, QDateTime::currentDateTime());
  // Taken now because `edited_` belongs to the form, which may be gone after the next await.
  const bool editing = bool(edited_);
  QString message;
  try {
    if (editing)
      co_await ref.notifier(playlistsProvider).update(playlist);
    else
      co_await ref.notifier(playlistsProvider).add(playlist);
    // Comes after the store call, so a playlist that was refused never becomes active.
    co_await ref.notifier(activePlaylistIdProvider).set(playlist->id);
    if (editing) {
      // The edit is already stored here. A failed reload is therefore kept as a message, and the
      // form still closes instead of reporting a refused save.
      try {
        co_await reloadPlaylistAfterEdit(ref, playlist);
      } catch (const std::exception& e) {
        if (services) message = services->texts()->loadError(redactText(QString::fromUtf8(e.what())));
      }
    }
  } catch (const std::exception& e) {
    // The store refused: the form stays open with what was typed.
    if (services) services->snackBar().show(redactText(QString::fromUtf8(e.what())), ui::SnackBarQueue::Failure);
    if (self) {
      saving_ = false;
      Q_EMIT changed();
    }
    co_return;
  }
  if (!self || !services) co_return;
  auto t = services->texts();
  if (message.isEmpty())
    services->snackBar().show(editing ? t->listUpdated() : t->listAdded(), ui::SnackBarQueue::Success);
  else
    services->snackBar().show(message, ui::SnackBarQueue::Failure);
  saving_ = false;
  Q_EMIT changed();
  Q_EMIT closed();
}

}  // namespace oskelu::features

#include "moc_playlist_form_state.cpp"
