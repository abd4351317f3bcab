#pragma once
// The account: AuthNotifier follows the cloud sign-in state, publishes the signed-in user
// as an AppUser and offers every account operation; screens and the TV home call them.
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "core/models/app_user.h"
#include "core/services/desktop_google_auth.h"
#include "core/state/async_value.h"
#include "core/state/container.h"

namespace oskelu::engine {
class EventSubscription;
}

namespace oskelu::core {

// True when the text holds "@"; nothing else is checked.
bool isValidEmail(const QString& text);

// The account's cloud document: "users/<uid>/config/backup".
QString cloudDocumentPath(const QString& uid);

// Tells when the application comes back to the foreground.
class AppLifecycle : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 signals:
  void resumed();
};
// Follows the application's state (active = resumed) unless overridden.
extern const state::Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider;

// A fresh Google credential from the browser, and the way to give up waiting for it (the
// sign-in page went away): DesktopGoogleAuth over the URL-opening plug-in unless overridden.
struct GoogleSignIn {
  std::function<QCoro::Task<GoogleCredential>()> signIn;
  std::function<void()> cancel;
};
// One flow at a time; `texts` gives the localised failure texts when a flow starts. The
// time limit runs on `clock` (the system clock when null).
GoogleSignIn makeGoogleSignIn(CloudConfig config, DesktopGoogleAuth::UrlOpener opener,
                              std::function<DesktopGoogleAuth::Texts()> texts,
                              std::chrono::milliseconds timeLimit = DesktopGoogleAuth::kDefaultTimeLimit,
                              std::shared_ptr<state::Clock> clock = nullptr);
extern const state::Provider<GoogleSignIn> googleSignInProvider;

using AuthState = state::AsyncValue<std::optional<AppUser>>;

class AuthNotifier : public state::Notifier<AuthState> {
 public:
  explicit AuthNotifier(state::Ref ref);
  ~AuthNotifier() override;

  // Errors of the service reach the caller as CloudError (its text holds the code).
  QCoro::Task<void> login(QString email, QString password);
  // Creates the account, then sends the verification mail (its failure is ignored).
  QCoro::Task<void> registerAccount(QString email, QString password);
  QCoro::Task<void> resetPassword(QString email);
  // GoogleSignInError ("cancelled" in its text) or CloudError.
  QCoro::Task<void> loginWithGoogle();
  QCoro::Task<void> logout();
  // Failures ignored.
  QCoro::Task<void> resendVerification();
  QCoro::Task<void> reloadUser();
  // Re-authenticates first when given a password (failure: nothing deleted); fails with
  // "requires-recent-login", deleting nothing, when the sign-in is too old for the service
  // to delete the account; then deletes the cloud copy (failure ignored), deletes the
  // account and publishes signed out.
  QCoro::Task<void> deleteAccount(std::optional<QString> password = std::nullopt);
  QCoro::Task<void> deleteAccountWithGoogle();
  // Ends a Google sign-in that waits for the browser; it fails with "cancelled".
  void cancelGoogleSignIn();

  // The signed-in account's sign-in providers ("password", "google.com").
  const QStringList& linkedProviders() const { return providers_; }

 private:
  void onUser(const QVariant& user);
  QCoro::Task<void> call(QString method, QVariantMap arguments = {});

  std::unique_ptr<QObject> context_;
  std::unique_ptr<engine::EventSubscription> subscription_;
  QStringList providers_;
};

extern const state::NotifierProvider<AuthNotifier> authProvider;
// The signed-in user, or none (also while loading).
extern const state::Provider<std::optional<AppUser>> currentUserProvider;

}  // namespace oskelu::core
