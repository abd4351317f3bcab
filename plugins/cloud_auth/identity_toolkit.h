#pragma once
// The account service's public REST protocols: Identity Toolkit v1 (accounts) and
// Secure Token v1 (ID token refresh). Stateless calls; failures are CloudError with the
// codes the screens know ("wrong-password", "network-request-failed", ...).
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>

#include <nlohmann/json.hpp>

#include "core/services/cloud_config.h"
#include "core/services/http_client.h"

namespace oskelu::plugins::cloud_auth {

// What a sign-in or a refresh hands back.
struct TokenGrant {
  QString uid;
  QString email;
  QString idToken;
  QString refreshToken;
  qint64 expiresInSeconds = 3600;
};

struct AccountInfo {
  QString uid;
  QString email;
  bool emailVerified = false;
  QStringList providers;  // "password", "google.com", ...
};

// The code for an Identity Toolkit error message ("EMAIL_EXISTS", "WEAK_PASSWORD :
// Password should be ..."): the SDK's names where the screens rely on them, else the
// message's own code in lower case with dashes.
QString authErrorCode(const QString& serviceMessage);

class IdentityToolkit {
 public:
  // `deadline` bounds each call as a whole: a service that trickles a byte now and then
  // ends it as surely as one that stays silent.
  explicit IdentityToolkit(core::CloudConfig config, core::HttpOptions options = defaultOptions(),
                           std::chrono::milliseconds deadline = core::kCloudCallDeadline);
  static core::HttpOptions defaultOptions();

  QCoro::Task<TokenGrant> signUp(QString email, QString password);
  QCoro::Task<TokenGrant> signInWithPassword(QString email, QString password);
  // A Google credential: the OAuth ID token and access token.
  QCoro::Task<TokenGrant> signInWithGoogle(QString googleIdToken, QString googleAccessToken);
  QCoro::Task<void> sendPasswordReset(QString email);
  QCoro::Task<void> sendEmailVerification(QString idToken);
  QCoro::Task<AccountInfo> lookup(QString idToken);
  QCoro::Task<void> deleteAccount(QString idToken);
  QCoro::Task<TokenGrant> refresh(QString refreshToken);

 private:
  QCoro::Task<nlohmann::json> post(QString base, QString path, QByteArray contentType, QByteArray body);
  QCoro::Task<nlohmann::json> postAccounts(QString method, nlohmann::json body);

  core::CloudConfig config_;
  std::chrono::milliseconds deadline_;
  core::HttpClient http_;
};

}  // namespace oskelu::plugins::cloud_auth
