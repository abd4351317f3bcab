/*
 * Mirrors the watched account value into plain fields for the screens and runs the account actions
 * as coroutines. refresh() copies the value and emits changed(); the actions go through the auth
 * notifier and report through the snack bar. Since the page or its services can go away during a
 * co_await, the actions hold them in QPointers and test them again before use. Deletion is the
 * longest path: a confirmation, a first attempt and, if the service wants a recent sign-in, a
 * second attempt with fresh proof.
 */
#include "features/account/account_state.h"

#include <QClipboard>
#include <QGuiApplication>

#include "core/providers/auth_notifier.h"
#include "core/services/cloud_error.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

namespace {

// The one error code that leads deletion to a second attempt instead of a message.
constexpr char kRecentLogin[] = "requires-recent-login";
constexpr char kGoogleProvider[] = "google.com";

}  // namespace

AccountState::AccountState(ui::ScreenServices* services, QObject* parent)
    : WatchedScreenState(services, parent) {
  // Fills the fields at once, so the object does not stay in its initial loading state when the
  // account is already known.
  refresh();
}

void AccountState::refresh() {
  const AuthState& auth = watcher_.watch(authProvider);
  // Loading counts only while there is neither a value nor an error to show, so a reload with a
  // known user does not put the page back into its loading state.
  loading_ = auth.isLoading() && !auth.hasValue() && !auth.hasError();
  // Two levels of absence: a null pointer means there is no value yet, an empty optional means a
  // known answer that nobody is signed in. Both are tested before the user is read.
  const std::optional<AppUser>* user = auth.valueOrNull();
  // A failed account value reads as signed out.
  if (user && *user && !auth.hasError()) {
    email_ = (*user)->email;
    uid_ = (*user)->uid;
    verified_ = (*user)->emailVerified;
  } else {
    email_.clear();
    uid_.clear();
    verified_ = false;
  }
  Q_EMIT changed();
}

void AccountState::setDeleting(bool value) {
  if (deleting_ == value) return;
  deleting_ = value;
  Q_EMIT changed();
}

QCoro::Task<void> AccountState::_resendVerification() {
  QPointer<AccountState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (!services) co_return;
  state::Ref ref = services->ref();
  co_await ref.notifier(authProvider).resendVerification();
  if (self && services) services->snackBar().show(services->texts()->verificationEmailSent());
}

QCoro::Task<void> AccountState::_confirmVerified() {
  QPointer<AccountState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (!services) co_return;
  state::Ref ref = services->ref();
  // The user is fetched again before currentUserProvider is read, since the address is confirmed
  // outside the application. If it is still unconfirmed, nothing is shown.
  co_await ref.notifier(authProvider).reloadUser();
  if (!self || !services) co_return;
  const auto user = ref.read(currentUserProvider);
  if (user && user->emailVerified) services->snackBar().show(services->texts()->emailConfirmed());
}

void AccountState::copyId() {
  if (!services_ || uid_.isEmpty()) return;
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->clipboard()->setText(uid_);
  services_->snackBar().show(services_->texts()->idCopied());
}

QCoro::Task<void> AccountState::_logout() {
  // No pointer to the page is needed here: after the co_await only `services` and the local `ref`
  // are used.
  QPointer<ui::ScreenServices> services = services_;
  state::Ref ref = watcher_.ref();
  try {
    co_await ref.notifier(authProvider).logout();
  } catch (const CloudError& e) {
    // Still signed in (the stored session could not be deleted): said, not hidden.
    if (services) services->snackBar().show(services->texts()->genericError(e.message()), ui::SnackBarQueue::Failure);
  } catch (const std::exception& e) {
    if (services)
      services->snackBar().show(services->texts()->genericError(QString::fromUtf8(e.what())), ui::SnackBarQueue::Failure);
  }
}

QCoro::Task<void> AccountState::_confirmAndDeleteAccount() {
  QPointer<AccountState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (deleting_ || !services) co_return;
  auto t = services->texts();
  QVariantMap props = ui::confirmProps(t->deleteAccount(), t->deleteAccountConfirm(), t->delete_(), t->cancel(), true);
  props.insert(QStringLiteral("dismissible"), true);  // a click outside is Cancel
  const QVariant answer = co_await services->dialogs().open(QStringLiteral("ConfirmDialog"), std::move(props));
  // Checks `deleting_` again because it is set only after the dialog: two calls could both have
  // opened one, and the second to be confirmed must stop here.
  if (!self || !services || !answer.toBool() || deleting_) co_return;
  setDeleting(true);
  state::Ref ref = services->ref();
  // The failure of an attempt, reported by its message when the service gave one.
  std::optional<QString> failure;
  // C++ does not allow co_await inside a catch block, so the handler only notes the need and the
  // second attempt runs after it.
  bool recentLogin = false;
  try {
    co_await ref.notifier(authProvider).deleteAccount();
  } catch (const CloudError& e) {
    if (e.code() == QLatin1String(kRecentLogin))
      recentLogin = true;
    else
      failure = e.message();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (recentLogin && self && services) {
    try {
      // An account linked to Google takes this way even if it has a password as well.
      if (ref.notifier(authProvider).linkedProviders().contains(QLatin1String(kGoogleProvider))) {
        co_await ref.notifier(authProvider).deleteAccountWithGoogle();
      } else {
        const std::optional<QString> password = co_await self->_askPasswordForDeletion();
        // Cancelling the password dialog gives no value, so there is no second attempt, and
        // `failure` stays empty, so no message either.
        if (password && self && services) co_await ref.notifier(authProvider).deleteAccount(*password);
      }
    } catch (const CloudError& e) {
      // Here a renewed demand for a recent sign-in is reported like other failures, so there is no
      // third attempt.
      failure = e.message();
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
  }
  if (failure && self && services) services->snackBar().show(services->texts()->deleteErrorMsg(*failure));
  // Reached after success, failure and a cancelled password alike, so the page can be used again.
  if (self) self->setDeleting(false);
}

QCoro::Task<std::optional<QString>> AccountState::_askPasswordForDeletion() {
  QPointer<ui::ScreenServices> services = services_;
  if (!services) co_return std::nullopt;
  const QVariant answer = co_await services->dialogs().open(QStringLiteral("DeletePasswordDialog"));
  // An invalid QVariant is the dialog's cancel; an empty string is valid and goes on as a typed
  // password.
  if (!answer.isValid()) co_return std::nullopt;
  co_return answer.toString();
}

}  // namespace oskelu::features

#include "moc_account_state.cpp"
