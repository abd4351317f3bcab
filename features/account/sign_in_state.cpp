/*
 * Runs the sign-in form: its mode, its field checks and three account calls, each a coroutine on
 * the notifier of authProvider. Submitting and the Google sign-in share loading_, so neither
 * starts while the other waits; the password reset does not look at it. The page can be destroyed
 * during an await, so the coroutines hold QPointers and test them before they touch members or the
 * snack bar again. Failures arrive as exceptions whose text is searched for known codes.
 */
#include "features/account/sign_in_state.h"

#include "core/providers/auth_notifier.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;
using Kind = ui::SnackBarQueue::Kind;

// The code may stand anywhere in the text, in this exact case: "auth/wrong-password" matches. The
// three credential codes share one message, so it does not tell which of the two was wrong.
std::optional<QString> knownAuthError(const QString& failure, const l10n::AppLocalizations& texts) {
  for (const char* code : {"user-not-found", "wrong-password", "invalid-credential"})
    if (failure.contains(QLatin1String(code))) return texts.wrongEmailOrPassword();
  if (failure.contains(QLatin1String("email-already-in-use"))) return texts.emailAlreadyRegistered();
  if (failure.contains(QLatin1String("network-request-failed"))) return texts.noInternetConnectionShort();
  return std::nullopt;
}

QString friendlyAuthError(const QString& failure, const l10n::AppLocalizations& texts) {
  if (auto known = knownAuthError(failure, texts)) return *known;
  // Built without the cloud project's options.
  if (failure.contains(QLatin1String("[no-app]"))) return texts.cloudNotAvailable();
  return failure;
}

SignInState::SignInState(ui::ScreenServices* services, QObject* parent) : QObject(parent), services_(services) {}

SignInState::~SignInState() {
  // The services may be gone before the page, hence the test of the QPointer.
  if (loading_ && services_) services_->ref().notifier(authProvider).cancelGoogleSignIn();
}

void SignInState::switchMode() {
  isLogin_ = !isLogin_;
  // The confirmation's error goes with its text; the other two errors stay until the next
  // validate().
  confirmation_.clear();
  confirmationError_.clear();
  Q_EMIT fieldsChanged();
  Q_EMIT changed();
}

void SignInState::toggleObscure() {
  obscure_ = !obscure_;
  Q_EMIT changed();
}

void SignInState::setLoading(bool value) {
  loading_ = value;
  Q_EMIT changed();
}

bool SignInState::validate() {
  auto t = services_->texts();
  // All three errors are set before the result is formed, so the form shows every fault at once.
  // An empty text means the field passed: "abcde" is refused, "abcdef" passes.
  emailError_ = isValidEmail(email_) ? QString() : t->invalidEmail();
  passwordError_ = password_.size() >= kMinPassword ? QString() : t->weakPassword();
  confirmationError_ = isLogin_ || confirmation_ == password_ ? QString() : t->passwordMismatch();
  Q_EMIT changed();
  return emailError_.isEmpty() && passwordError_.isEmpty() && confirmationError_.isEmpty();
}

QCoro::Task<void> SignInState::_submit() {
  QPointer<SignInState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (!services || loading_ || !validate()) co_return;
  setLoading(true);
  // Copied before the await, because the user can still edit the fields or switch the mode
  // meanwhile.
  const bool login = isLogin_;
  const QString email = email_.trimmed();
  const QString password = password_;
  state::Ref ref = services->ref();
  try {
    if (login)
      co_await ref.notifier(authProvider).login(email, password);
    else
      co_await ref.notifier(authProvider).registerAccount(email, password);
    if (self) {
      // Loading ends before closed(): a handler may destroy the page, and with loading_ still set
      // the destructor would cancel a sign-in.
      self->setLoading(false);
      Q_EMIT self->closed();
    }
    co_return;
  } catch (const std::exception& e) {
    if (self && services) {
      auto t = services->texts();
      const QString text = friendlyAuthError(QString::fromUtf8(e.what()), *t);
      services->snackBar().show(login ? t->loginError(text) : t->registerError(text), Kind::Failure);
    }
  }
  if (self) self->setLoading(false);
}

QCoro::Task<void> SignInState::_resetPassword() {
  QPointer<SignInState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  const QString email = email_.trimmed();
  if (!services || email.isEmpty()) co_return;
  state::Ref ref = services->ref();
  try {
    co_await ref.notifier(authProvider).resetPassword(email);
    if (self && services) services->snackBar().show(services->texts()->passwordResetSent());
  } catch (const std::exception& e) {
    if (self && services) {
      auto t = services->texts();
      services->snackBar().show(t->loginError(friendlyAuthError(QString::fromUtf8(e.what()), *t)), Kind::Failure);
    }
  }
}

QCoro::Task<void> SignInState::_loginWithGoogle() {
  QPointer<SignInState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (!services || loading_) co_return;
  setLoading(true);
  state::Ref ref = services->ref();
  try {
    co_await ref.notifier(authProvider).loginWithGoogle();
    if (self) {
      self->setLoading(false);
      Q_EMIT self->closed();
    }
    co_return;
  } catch (const std::exception& e) {
    // No text from googleSignInFailureText means the failure is passed over without a message.
    if (self && services)
      if (auto text = googleSignInFailureText(e, services->texts()->googleSignInError()))
        services->snackBar().show(*text, Kind::Failure);
  }
  if (self) self->setLoading(false);
}

}  // namespace oskelu::features

#include "moc_sign_in_state.cpp"
