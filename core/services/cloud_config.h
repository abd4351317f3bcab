#pragma once
// The cloud project's client options: API key, project id, service endpoints and the
// desktop OAuth client. Deployment configuration, never built in: read from a JSON file
// named by OSKELU_CLOUD_CONFIG and from OSKELU_CLOUD_<NAME> environment settings (which
// win), and never logged.
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>

namespace oskelu::core {

// The longest one cloud call (an account or a document call) may take, as a whole
// (silence or a trickle alike).
inline constexpr std::chrono::milliseconds kCloudCallDeadline{60'000};

struct CloudConfig {
  QString apiKey;
  QString projectId;
  QString appId;
  QString messagingSenderId;
  QString authDomain;
  QString storageBucket;
  // Service roots; a path prefix is kept, so an emulator's "http://127.0.0.1:9099/
  // identitytoolkit.googleapis.com" works as well as the public host.
  QString identityToolkitUrl = QStringLiteral("https://identitytoolkit.googleapis.com");
  QString secureTokenUrl = QStringLiteral("https://securetoken.googleapis.com");
  QString firestoreUrl = QStringLiteral("https://firestore.googleapis.com");
  // Desktop OAuth client for the browser sign-in.
  QString oauthClientId;
  QString oauthClientSecret;
  QString oauthAuthorizeUrl = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
  QString oauthTokenUrl = QStringLiteral("https://oauth2.googleapis.com/token");

  // Account and documents need at least the key and the project.
  bool configured() const { return !apiKey.isEmpty() && !projectId.isEmpty(); }

  // The names below are the keys of the file, the channel map and (upper-cased after
  // "OSKELU_CLOUD_") the environment.
  QVariantMap toMap() const;
  static CloudConfig fromMap(const QVariantMap& map);
  // File first (when OSKELU_CLOUD_CONFIG names one that reads), then the environment.
  static CloudConfig fromEnvironment();
};

}  // namespace oskelu::core
