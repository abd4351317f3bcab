#pragma once
// The signed-in account of one engine: who it is, its tokens, the ID token refreshed
// before it runs out, and the session remembered in the secret store (never in the
// preferences) so that the next start knows the user without a network call.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "plugins/cloud_auth/identity_toolkit.h"

namespace oskelu::core {
class SecretStore;
}
namespace oskelu::plugins::cloud_core {
class CloudApp;
}

namespace oskelu::plugins::cloud_auth {

struct CloudUser {
  QString uid;
  QString email;
  bool emailVerified = false;
  QStringList providers;
  friend bool operator==(const CloudUser&, const CloudUser&) = default;
};

class AuthSession : public QObject {
  Q_OBJECT
 public:
  static constexpr char kSessionEntry[] = "cloud_session";
  // An ID token with less than this left is refreshed before use.
  static constexpr qint64 kRefreshMarginSeconds = 300;
  // The service deletes an account only within five minutes of a sign-in; a minute is
  // left for the steps before the deletion.
  static constexpr qint64 kRecentSignInSeconds = 240;

  // The session of a configured app, made on first use; null while unconfigured.
  static AuthSession* of(cloud_core::CloudApp& app);

  AuthSession(core::CloudConfig config, std::shared_ptr<core::SecretStore> secrets, QObject* parent = nullptr);

  // Reads the remembered session once; later calls wait for that first read. An
  // unreadable store counts as signed out.
  QCoro::Task<void> restore();
  const std::optional<CloudUser>& currentUser() const { return user_; }

  QCoro::Task<void> signUp(QString email, QString password);
  QCoro::Task<void> signInWithPassword(QString email, QString password);
  QCoro::Task<void> signInWithGoogle(QString googleIdToken, QString googleAccessToken);
  QCoro::Task<void> sendPasswordReset(QString email);
  // The calls below need a signed-in user ("no-current-user" otherwise).
  QCoro::Task<void> sendEmailVerification();
  QCoro::Task<void> reload();
  // The service does not check that a re-authentication names the same account; a
  // different one fails with "user-mismatch" and the session stays as it was.
  QCoro::Task<void> reauthenticateWithPassword(QString email, QString password);
  QCoro::Task<void> reauthenticateWithGoogle(QString googleIdToken, QString googleAccessToken);
  QCoro::Task<void> deleteUser();
  // Fails with "requires-recent-login" unless this session signed in (or re-authenticated)
  // recently enough for the service to accept an account deletion: what goes with the
  // account is deleted only after this passed.
  QCoro::Task<void> requireRecentSignIn();
  QCoro::Task<void> signOut();
  // A valid ID token, refreshed when it is about to run out (or when forced). A refresh
  // that the service refuses for good (revoked, disabled, deleted) signs out.
  QCoro::Task<QString> idToken(bool forceRefresh = false);

  // Tests: the clock that decides when the ID token counts as expiring.
  void setNow(std::function<QDateTime()> now) { now_ = std::move(now); }

 signals:
  // After every change of the user (sign-in, sign-out, verified flag, providers).
  void userChanged();

 private:
  QCoro::Task<void> adopt(TokenGrant grant);
  QCoro::Task<void> reauthenticate(QString uid, TokenGrant grant);
  QCoro::Task<void> persist();
  QCoro::Task<void> clear();
  void forget();
  QCoro::Task<QString> withToken();
  void requireUser() const;

  IdentityToolkit api_;
  std::shared_ptr<core::SecretStore> secrets_;
  std::function<QDateTime()> now_;
  std::optional<CloudUser> user_;
  QString idToken_;
  QString refreshToken_;
  QDateTime expiresAt_;
  QDateTime signedInAt_;  // of this run's last sign-in; unknown for a restored session
  bool restored_ = false;
};

}  // namespace oskelu::plugins::cloud_auth
