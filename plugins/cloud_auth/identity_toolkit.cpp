/*
 * Turns account operations into HTTP requests and their JSON answers into TokenGrant or
 * AccountInfo values. The public methods build a body with the helpers and go through
 * postAccounts(), except refresh(), which calls post() directly for the token endpoint. post() is
 * where requests are sent and where HTTP failures, timeouts and unreadable answers become
 * CloudError. Tokens are handed back to the caller and not kept here, so each call needs its token
 * as an argument.
 */
#include "plugins/cloud_auth/identity_toolkit.h"


#include "core/services/call_deadline.h"
#include "core/services/cloud_error.h"
#include "core/services/form_encoding.h"

namespace oskelu::plugins::cloud_auth {

using core::CloudError;
using nlohmann::json;

namespace {

// Answers are small; a document-sized bound keeps a broken peer from filling memory.
constexpr qint64 kMaxReplyBytes = 1 << 20;

// A missing key and a value that is not a string both read as an empty QString, so callers need
// only test for emptiness.
QString str(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The lifetime is read as decimal text: "1800" gives 1800. A missing key, a JSON number, "0", "-5"
// or "abc" all fall back to 3600.
qint64 seconds(const json& j, const char* key) {
  bool ok = false;
  const qint64 v = str(j, key).toLongLong(&ok);
  return ok && v > 0 ? v : 3600;
}

TokenGrant grantFrom(const json& j) {
  TokenGrant g;
  g.uid = str(j, "localId");
  g.email = str(j, "email");
  g.idToken = str(j, "idToken");
  g.refreshToken = str(j, "refreshToken");
  g.expiresInSeconds = seconds(j, "expiresIn");
  // The user id and both tokens are required, while an absent email is let through as an empty
  // string.
  if (g.uid.isEmpty() || g.idToken.isEmpty() || g.refreshToken.isEmpty())
    throw CloudError(QStringLiteral("internal-error"), QStringLiteral("The account service sent an incomplete answer."));
  return g;
}

// Bodies are built outside the coroutines (GCC 12 trips over JSON initialiser lists there).
json textBody(std::initializer_list<std::pair<const char*, QString>> fields) {
  // Starting from an object keeps the body an object even for an empty list, where a default json
  // would be null.
  json j = json::object();
  for (const auto& [k, v] : fields) j[k] = v.toStdString();
  return j;
}

json passwordBody(const QString& email, const QString& password) {
  json j = textBody({{"email", email}, {"password", password}});
  // Asks for the ID and refresh tokens, which grantFrom() insists on. It is set separately because
  // textBody() writes strings and this must be a JSON boolean.
  j["returnSecureToken"] = true;
  return j;
}

// Both kinds of mail use the same request; only the field that names the account differs, "email"
// for a reset and "idToken" for a verification.
json oobBody(const char* requestType, const char* key, const QString& value) {
  return textBody({{"requestType", QString::fromLatin1(requestType)}, {key, value}});
}

json tokenBody(const QString& idToken) { return textBody({{"idToken", idToken}}); }

json idpBody(const QString& googleIdToken, const QString& googleAccessToken) {
  // Two encodings are nested: the Google tokens become form text, and that text is then a single
  // string field, postBody, of the JSON body.
  const QByteArray form = core::formEncode(
      {{"id_token", googleIdToken}, {"access_token", googleAccessToken}, {"providerId", QStringLiteral("google.com")}});
  json j = textBody({{"postBody", QString::fromLatin1(form)}, {"requestUri", QStringLiteral("http://localhost")}});
  j["returnIdpCredential"] = true;
  j["returnSecureToken"] = true;
  return j;
}

QByteArray refreshForm(const QString& refreshToken) {
  return core::formEncode({{"grant_type", QStringLiteral("refresh_token")}, {"refresh_token", refreshToken}});
}

// The path must bring its own leading slash: "host//" and "/v1/token" give "host/v1/token".
QString joinUrl(QString base, const QString& path) {
  while (base.endsWith(u'/')) base.chop(1);
  return base + path;
}

}  // namespace

QString authErrorCode(const QString& serviceMessage) {
  // Only the part before the first " : " is the code; what follows is explanation for people.
  const QString code = serviceMessage.section(QStringLiteral(" : "), 0, 0).trimmed();
  static const QHash<QString, QString> kCodes{
      {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
      {QStringLiteral("USER_NOT_FOUND"), QStringLiteral("user-not-found")},
      {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password")},
      {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential")},
      {QStringLiteral("INVALID_IDP_RESPONSE"), QStringLiteral("invalid-credential")},
      {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use")},
      {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
      {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
      {QStringLiteral("WEAK_PASSWORD"), QStringLiteral("weak-password")},
      {QStringLiteral("INVALID_EMAIL"), QStringLiteral("invalid-email")},
      {QStringLiteral("USER_DISABLED"), QStringLiteral("user-disabled")},
      {QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("user-token-expired")},
      {QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("MISSING_PASSWORD"), QStringLiteral("missing-password")},
      {QStringLiteral("OPERATION_NOT_ALLOWED"), QStringLiteral("operation-not-allowed")},
  };
  // The table goes first because many names differ from the mechanical form: EMAIL_EXISTS would
  // otherwise come out as "email-exists" instead of "email-already-in-use".
  if (auto it = kCodes.constFind(code); it != kCodes.cend()) return *it;
  if (code.isEmpty()) return QStringLiteral("internal-error");
  // A code outside the table is still passed on in readable form: "QUOTA_EXCEEDED : details"
  // becomes "quota-exceeded".
  return code.toLower().replace(u'_', u'-');
}

IdentityToolkit::IdentityToolkit(core::CloudConfig config, core::HttpOptions options, std::chrono::milliseconds deadline)
    : config_(std::move(config)), deadline_(deadline), http_(std::move(options)) {}

core::HttpOptions IdentityToolkit::defaultOptions() {
  core::HttpOptions o;
  // This limit belongs to the transport; post() sets the deadline for the whole call separately.
  o.receiveTimeout = std::chrono::seconds(30);
  return o;
}

// Returns a JSON object or throws, so callers can look up keys without checking the type first.
// The parameters are taken by value because the coroutine still needs them once its caller's
// temporaries may be gone.
QCoro::Task<json> IdentityToolkit::post(QString base, QString path, QByteArray contentType, QByteArray body) {
  core::HttpRequest req;
  req.method = "POST";
  req.url = QUrl(joinUrl(base, path));
  // The key travels as a header, so no address in a log or error text carries it.
  req.headers = {{"Content-Type", contentType}, {"X-Goog-Api-Key", config_.apiKey.toUtf8()}};
  req.body = std::move(body);
  req.maxBodyBytes = kMaxReplyBytes;
  // Declared outside the try block so that the handlers below can still ask whether the time ran
  // out.
  const core::CallDeadline deadline(http_, deadline_);
  auto tooLate = [] {
    return CloudError(QStringLiteral("network-request-failed"), QStringLiteral("The account service did not answer in time."));
  };
  try {
    const core::HttpResponse res = co_await http_.send(std::move(req));
    // The last argument turns parse exceptions off: bad text comes back as a discarded value and
    // is caught by the next check.
    auto parsed = json::parse(res.body.cbegin(), res.body.cend(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
      throw CloudError(QStringLiteral("internal-error"), QStringLiteral("The account service sent no JSON object."));
    co_return parsed;
  } catch (const core::HttpError& e) {
    // The deadline is asked first, so a call that ran out of time is reported as such whatever
    // error ended it.
    if (deadline.passed()) throw tooLate();
    const auto parsed = json::parse(e.body().cbegin(), e.body().cend(), nullptr, false);
    QString message;
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_object())
      message = str(parsed["error"], "message");
    if (message.isEmpty() && parsed.is_object())  // the token endpoint's OAuth form
      message = str(parsed, "error").toUpper();
    // A token endpoint body of {"error":"invalid_grant"} has no error object, so its text is
    // raised to INVALID_GRANT and comes out as "invalid-grant". A body that is not JSON leaves the
    // message empty and gives "internal-error" with the transport's text.
    const QString code = message.isEmpty() ? QStringLiteral("internal-error") : authErrorCode(message);
    throw CloudError(code, message.isEmpty() ? QString::fromUtf8(e.what()) : message);
  } catch (const core::HttpException& e) {
    // No service message is read on this path, so the code is "network-request-failed" either way
    // and the deadline changes only the text.
    if (deadline.passed()) throw tooLate();
    throw CloudError(QStringLiteral("network-request-failed"), QString::fromUtf8(e.what()));
  }
}

// The method name follows a colon in the path, as in "/v1/accounts:signUp".
QCoro::Task<json> IdentityToolkit::postAccounts(QString method, json body) {
  co_return co_await post(config_.identityToolkitUrl, QStringLiteral("/v1/accounts:") + method, "application/json",
                          QByteArray::fromStdString(body.dump()));
}

QCoro::Task<TokenGrant> IdentityToolkit::signUp(QString email, QString password) {
  co_return grantFrom(co_await postAccounts(QStringLiteral("signUp"), passwordBody(email, password)));
}

QCoro::Task<TokenGrant> IdentityToolkit::signInWithPassword(QString email, QString password) {
  co_return grantFrom(co_await postAccounts(QStringLiteral("signInWithPassword"), passwordBody(email, password)));
}

QCoro::Task<TokenGrant> IdentityToolkit::signInWithGoogle(QString googleIdToken, QString googleAccessToken) {
  co_return grantFrom(co_await postAccounts(QStringLiteral("signInWithIdp"), idpBody(googleIdToken, googleAccessToken)));
}

// The answer's content is not used; a refusal reaches the caller as the CloudError thrown by
// post().
QCoro::Task<void> IdentityToolkit::sendPasswordReset(QString email) {
  co_await postAccounts(QStringLiteral("sendOobCode"), oobBody("PASSWORD_RESET", "email", email));
}

QCoro::Task<void> IdentityToolkit::sendEmailVerification(QString idToken) {
  co_await postAccounts(QStringLiteral("sendOobCode"), oobBody("VERIFY_EMAIL", "idToken", idToken));
}

QCoro::Task<AccountInfo> IdentityToolkit::lookup(QString idToken) {
  const json j = co_await postAccounts(QStringLiteral("lookup"), tokenBody(idToken));
  auto users = j.find("users");
  // An answer without a usable first entry counts as a missing account and gets the same code as
  // the service's own USER_NOT_FOUND.
  if (users == j.end() || !users->is_array() || users->empty() || !(*users)[0].is_object())
    throw CloudError(QStringLiteral("user-not-found"), QStringLiteral("USER_NOT_FOUND"));
  const json& u = (*users)[0];
  AccountInfo info;
  info.uid = str(u, "localId");
  info.email = str(u, "email");
  info.emailVerified = u.value("emailVerified", false) == true;
  // Entries without a provider id are skipped, and an absent list leaves providers empty rather
  // than failing the lookup.
  if (auto p = u.find("providerUserInfo"); p != u.end() && p->is_array())
    for (const json& entry : *p)
      if (entry.is_object() && !str(entry, "providerId").isEmpty()) info.providers << str(entry, "providerId");
  co_return info;
}

QCoro::Task<void> IdentityToolkit::deleteAccount(QString idToken) {
  co_await postAccounts(QStringLiteral("delete"), tokenBody(idToken));
}

QCoro::Task<TokenGrant> IdentityToolkit::refresh(QString refreshToken) {
  const json j = co_await post(config_.secureTokenUrl, QStringLiteral("/v1/token"), "application/x-www-form-urlencoded",
                               refreshForm(refreshToken));
  // The token endpoint names its fields differently ("id_token", not "idToken"), so grantFrom()
  // cannot be used. The email is left empty and the uid is not checked; a caller that needs the
  // email must keep the one it has.
  TokenGrant g;
  g.uid = str(j, "user_id");
  g.idToken = str(j, "id_token");
  g.refreshToken = str(j, "refresh_token");
  g.expiresInSeconds = seconds(j, "expires_in");
  if (g.idToken.isEmpty() || g.refreshToken.isEmpty())
    throw CloudError(QStringLiteral("internal-error"), QStringLiteral("The token service sent an incomplete answer."));
  co_return g;
}

}  // namespace oskelu::plugins::cloud_auth
