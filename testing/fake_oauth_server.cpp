/*
 * Plays both halves of an authorisation code exchange with PKCE. authorize() remembers the
 * redirect URI, the challenge and the code it hands out, and token() compares the posted form with
 * them. There is one set of these values, not one per client, so a new consent request overwrites
 * what the last one left and an exchange has to follow its own consent.
 */
#include "testing/fake_oauth_server.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace testing_support {

QString fakeGoogleIdToken(const QString& subject, const QString& email) {
  auto b64 = [](const QByteArray& s) { return s.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals); };
  const QJsonObject payload{{QStringLiteral("sub"), subject},
                            {QStringLiteral("email"), email},
                            {QStringLiteral("email_verified"), true},
                            {QStringLiteral("iss"), QStringLiteral("https://accounts.google.com")},
                            {QStringLiteral("aud"), QStringLiteral("desktop-client")}};
  // The last dot stays with nothing after it, because a compact JWT has three parts even without a
  // signature.
  return QString::fromLatin1(b64(R"({"alg":"none","typ":"JWT"})") + '.' +
                             b64(QJsonDocument(payload).toJson(QJsonDocument::Compact)) + '.');
}

FakeOAuthServer::FakeOAuthServer() {
  server_.route("/authorize", [this](const ServerRequest& r) { return authorize(r); });
  server_.route("/token", [this](const ServerRequest& r) { return token(r); });
}

ServerResponse FakeOAuthServer::authorize(const ServerRequest& r) {
  const QUrlQuery q(QString::fromLatin1(r.query()));
  auto item = [&q](const char* k) { return q.queryItemValue(QString::fromLatin1(k), QUrl::FullyDecoded); };
  // These are recorded before the client is checked, so a test can read them for a refused request
  // too.
  lastRedirectUri = QUrl(item("redirect_uri"));
  lastChallengeMethod = item("code_challenge_method");
  lastScope = item("scope");
  challenge_ = item("code_challenge");
  if (item("client_id") != clientId) return ServerResponse::error(400, "unknown client");
  // The answer goes into a copy, as token() compares the redirect URI with the one first sent.
  QUrl back = lastRedirectUri;
  QUrlQuery answer;
  switch (consent) {
    // No redirect is sent, so the application hears nothing at its redirect URI.
    case Consent::Ignore: return ServerResponse::text("Waiting for the user...");
    case Consent::Refuse:
      answer.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
      answer.addQueryItem(QStringLiteral("state"), item("state"));
      break;
    // The code is a working one and only the state is wrong, so tokenExchanged shows whether the
    // application went on in spite of it.
    case Consent::WrongState:
      code_ = QStringLiteral("code-1");
      answer.addQueryItem(QStringLiteral("code"), code_);
      answer.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
      break;
    case Consent::Grant:
      code_ = QStringLiteral("code-1");
      answer.addQueryItem(QStringLiteral("code"), code_);
      answer.addQueryItem(QStringLiteral("state"), item("state"));
      break;
  }
  back.setQuery(answer);
  return ServerResponse::redirect(back.toEncoded());
}

ServerResponse FakeOAuthServer::token(const ServerRequest& r) {
  const QUrlQuery form(QString::fromLatin1(r.body));
  auto item = [&form](const char* k) { return form.queryItemValue(QString::fromLatin1(k), QUrl::FullyDecoded); };
  const QString verifier = item("code_verifier");
  // The S256 challenge is the SHA-256 of the verifier in unpadded base64url: 32 bytes become 43
  // characters.
  const QString s256 = QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                               .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  // The test for an empty code_ refuses an exchange before any consent, or a second one after a
  // success, even if the form carries no code.
  const bool ok = r.method == "POST" && item("grant_type") == u"authorization_code" && !code_.isEmpty() &&
                  item("code") == code_ && s256 == challenge_ && QUrl(item("redirect_uri")) == lastRedirectUri &&
                  item("client_id") == clientId && item("client_secret") == clientSecret;
  if (!ok) {
    ServerResponse e = ServerResponse::json(R"({"error":"invalid_grant"})");
    e.status = 400;
    return e;
  }
  // Cleared only on success, so a failed attempt leaves the code usable.
  code_.clear();  // one use
  tokenExchanged = true;
  const QJsonObject body{{QStringLiteral("id_token"), fakeGoogleIdToken(subject, email)},
                         {QStringLiteral("access_token"), QStringLiteral("google-access")},
                         {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                         {QStringLiteral("expires_in"), 3599}};
  return ServerResponse::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

}  // namespace testing_support
