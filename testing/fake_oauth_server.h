#pragma once
// A loopback authorisation server for the desktop Google sign-in: the consent page
// answers at once by redirecting to the application's redirect URI, and the token
// endpoint checks the code, the PKCE S256 verifier, the redirect URI and the client.
#include <QString>
#include <QUrl>

#include "testing/http_server.h"

namespace testing_support {

// An unsigned Google ID token as the account emulator accepts it.
QString fakeGoogleIdToken(const QString& subject, const QString& email);

class FakeOAuthServer {
 public:
  enum class Consent { Grant, Refuse, WrongState, Ignore };

  FakeOAuthServer();
  bool listen() { return server_.listen(); }
  QString authorizeUrl() const { return QString::fromLatin1(server_.baseUrl()) + QStringLiteral("/authorize"); }
  QString tokenUrl() const { return QString::fromLatin1(server_.baseUrl()) + QStringLiteral("/token"); }

  Consent consent = Consent::Grant;
  QString clientId = QStringLiteral("desktop-client");
  QString clientSecret = QStringLiteral("desktop-secret");
  QString subject = QStringLiteral("google-1");
  QString email = QStringLiteral("gina@example.com");

  // What the last consent request asked for.
  QUrl lastRedirectUri;
  QString lastChallengeMethod;
  QString lastScope;
  bool tokenExchanged = false;

 private:
  ServerResponse authorize(const ServerRequest& r);
  ServerResponse token(const ServerRequest& r);
  QString challenge_;
  QString code_;
  HttpServer server_;
};

}  // namespace testing_support
