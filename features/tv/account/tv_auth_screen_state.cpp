/*
 * Runs the two sign-in pages as coroutines over the auth notifier. Signing in and resetting a
 * password start only while busy_ is false, set it, await the service, then check guarded pointers
 * before touching the page, which may be destroyed during the wait. The chooser pushes the e-mail
 * page and awaits its answer, so a successful e-mail sign-in closes both. Failures end as text in
 * error_, and changed() makes QML read the state again.
 */
#include "features/tv/account/tv_auth_screen_state.h"

#include <QQmlEngine>

#include "core/providers/auth_notifier.h"
#include "features/account/sign_in_state.h"
#include "features/ui/page_result.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;

QString tvFriendlyAuthError(const QString& failure, const l10n::AppLocalizations& t) {
  // Shared messages win. "[auth/too-many-requests] slow down" is not among them and matches the
  // next line, while an empty failure falls through to the general text.
  if (auto known = features::knownAuthError(failure, t)) return *known;
  if (failure.contains(QLatin1String("too-many-requests"))) return t.tooManyAttempts();
  return t.unknownErrorTryAgain();
}

// The chooser ------------------------------------------------------------------------------

TvAuthScreenState::TvAuthScreenState(ui::ScreenServices* services, int routeKey, QObject* parent)
    : QObject(parent), services_(services), routeKey_(routeKey) {}

TvAuthScreenState::~TvAuthScreenState() {
  // busy_ is true here only while a Google sign-in is still awaited, so a finished one is not
  // cancelled.
  if (busy_ && services_) services_->ref().notifier(authProvider).cancelGoogleSignIn();
}

void TvAuthScreenState::close() {
  if (services_) services_->navigator().remove(routeKey_);
}

QCoro::Task<void> TvAuthScreenState::_loginWithGoogle() {
  QPointer<TvAuthScreenState> self(this);
  // Local guarded copies live in the coroutine frame. After the await, this may be gone and its
  // members unreadable, but self and services still tell what is left.
  QPointer<ui::ScreenServices> services = services_;
  if (busy_ || !services) co_return;
  busy_ = true;
  error_.clear();
  Q_EMIT changed();
  state::Ref ref = services->ref();
  try {
    co_await ref.notifier(authProvider).loginWithGoogle();
    if (self) {
      // Lowered before close(), because removing the route can destroy the page, and the
      // destructor cancels whatever is still busy.
      self->busy_ = false;
      self->close();
    }
    co_return;
  } catch (const std::exception& e) {
    // No text from the helper means a sign-in the user cancelled: the box stays empty.
    if (self && services)
      self->error_ = googleSignInFailureText(e, services->texts()->googleLoginErrorTryAgain()).value_or(QString());
  }
  // The lines below use members through this, so a destroyed page must leave here.
  if (!self) co_return;
  busy_ = false;
  Q_EMIT changed();
}

QCoro::Task<void> TvAuthScreenState::_openEmail() {
  QPointer<TvAuthScreenState> self(this);
  if (busy_ || !services_) co_return;
  // Named: GCC 12 destroys temporaries of a co_await expression twice.
  const QString route = QString::fromLatin1(kTvEmailAuthRoute);
  // Leaving with Back gives no answer, which reads as false and keeps the chooser open.
  const QVariant signedIn = co_await ui::pushForResult(services_, route);
  // Back where the sign-in started.
  if (self && signedIn.toBool()) close();
}

// The e-mail form ---------------------------------------------------------------------------

TvEmailAuthScreenState::TvEmailAuthScreenState(ui::ScreenServices* services, QObject* reply, int routeKey,
                                               QObject* parent)
    : QObject(parent), services_(services), reply_(reply), routeKey_(routeKey) {}

QObject* TvEmailAuthScreenState::servicesObject() const { return services_; }

void TvEmailAuthScreenState::switchMode() {
  // The mode cannot change while a request is running.
  if (busy_) return;
  isLogin_ = !isLogin_;
  error_.clear();
  confirmation_.clear();
  Q_EMIT changed();
}

void TvEmailAuthScreenState::clearError() {
  if (error_.isEmpty()) return;
  error_.clear();
  Q_EMIT changed();
}

// Serves both the checks made before busy_ is set and the failures after an await, so it lowers
// busy_ in either case.
void TvEmailAuthScreenState::fail(const QString& text) {
  error_ = text;
  busy_ = false;
  Q_EMIT changed();
}

QCoro::Task<void> TvEmailAuthScreenState::_submit() {
  QPointer<TvEmailAuthScreenState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (busy_ || !services) co_return;
  auto t = services->texts();
  // Only this copy is trimmed: " a@ " is sent as "a@" while the field keeps what was typed.
  const QString email = email_.text().trimmed();
  const QString password = password_.text();  // as typed: blanks count
  // The first failed check ends the submit, so one message shows at a time: "a@" with "12345"
  // passes here and reports the password length.
  if (!isValidEmail(email)) co_return fail(t->invalidEmail());
  if (password.size() < kMinPassword) co_return fail(t->passwordMinLength());
  // Compared only when creating an account, and exactly: "secret" and "secret " differ.
  if (!isLogin_ && confirmation_.text() != password) co_return fail(t->passwordMismatch());
  busy_ = true;
  error_.clear();
  Q_EMIT changed();
  const bool login = isLogin_;
  state::Ref ref = services->ref();
  QString failure;
  try {
    if (login)
      co_await ref.notifier(authProvider).login(email, password);
    else
      co_await ref.notifier(authProvider).registerAccount(email, password);
  } catch (const std::exception& e) {
    // Copied out because the exception ends with this handler; an empty failure afterwards means
    // success.
    failure = QString::fromUtf8(e.what());
  }
  if (!self || !services) co_return;
  if (!failure.isEmpty()) co_return fail(tvFriendlyAuthError(failure, *services->texts()));
  // Busy stays: the page goes.
  ui::closePage(services, reply_, routeKey_, true);
}

QCoro::Task<void> TvEmailAuthScreenState::_resetPassword() {
  QPointer<TvEmailAuthScreenState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (busy_ || !services) co_return;
  const QString email = email_.text().trimmed();
  if (!isValidEmail(email)) co_return fail(services->texts()->enterValidEmailFirst());
  busy_ = true;
  error_.clear();
  Q_EMIT changed();
  state::Ref ref = services->ref();
  QString failure;
  try {
    co_await ref.notifier(authProvider).resetPassword(email);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self || !services) co_return;
  if (!failure.isEmpty()) co_return fail(tvFriendlyAuthError(failure, *services->texts()));
  // Unlike a sign-in, a reset leaves the form open, so it must become usable again.
  busy_ = false;
  Q_EMIT changed();
  services->snackBar().show(services->texts()->passwordResetSent(), ui::SnackBarQueue::Neutral);
}

// QML ------------------------------------------------------------------------------------------

QObject* TvAccountPages::newAuthScreen(QObject* services, int routeKey, QObject* page) {
  // The cast gives null for null or another type, and QML then gets null. With page as parent, the
  // state is deleted along with it.
  auto* s = qobject_cast<ui::ScreenServices*>(services);
  return s ? new TvAuthScreenState(s, routeKey, page) : nullptr;
}

QObject* TvAccountPages::newEmailAuthScreen(QObject* services, QObject* reply, int routeKey, QObject* page) {
  auto* s = qobject_cast<ui::ScreenServices*>(services);
  return s ? new TvEmailAuthScreenState(s, reply, routeKey, page) : nullptr;
}

// Must run before QML that imports these types is loaded. The two states are registered as
// uncreatable because they need constructor arguments that QML cannot pass.
void registerTvAccountTypes() {
  qmlRegisterSingletonType<TvAccountPages>("Oskelu.Tv", 1, 0, "TvAccountPages",
                                           [](QQmlEngine*, QJSEngine*) -> QObject* { return new TvAccountPages; });
  qmlRegisterUncreatableType<TvAuthScreenState>("Oskelu.Tv", 1, 0, "TvAuthScreenState", "made by TvAccountPages");
  qmlRegisterUncreatableType<TvEmailAuthScreenState>("Oskelu.Tv", 1, 0, "TvEmailAuthScreenState",
                                                     "made by TvAccountPages");
}

}  // namespace oskelu::tv

#include "moc_tv_auth_screen_state.cpp"
