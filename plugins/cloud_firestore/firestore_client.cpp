/*
 * Reads, replaces and deletes single documents over the Firestore REST interface. get(), set() and
 * remove() all go through send(), which builds the address, attaches the session's token when a
 * user is signed in, and retries once after a 401. Field values are converted between QVariant and
 * the typed JSON wrappers by encodeValue() and decodeValue(). Failures leave as CloudError, with
 * the code taken from the answer's body or, failing that, its HTTP status.
 */
#include "plugins/cloud_firestore/firestore_client.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include "core/services/call_deadline.h"
#include "core/services/cloud_error.h"
#include "plugins/cloud_auth/auth_session.h"

namespace oskelu::plugins::cloud_firestore {

using core::CloudError;
using nlohmann::json;

namespace {

QString documentUrl(const core::CloudConfig& config, const QString& path) {
  const QStringList segments = path.split(u'/');
  // Collections and documents alternate, so "users/42" has two segments and passes while "users"
  // has one and fails. An empty path splits into one empty segment and fails too.
  if (segments.size() % 2 != 0)
    throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("A document path has an even number of segments."));
  QString base = config.firestoreUrl;
  while (base.endsWith(u'/')) base.chop(1);
  QString url = base + QStringLiteral("/v1/projects/") + QString::fromLatin1(QUrl::toPercentEncoding(config.projectId)) +
                QStringLiteral("/databases/(default)/documents");
  for (const QString& s : segments) {
    // A doubled slash shows up as an empty segment. Dots survive percent-encoding, so "." and ".."
    // would otherwise be read as steps within the address.
    if (s.isEmpty() || s == u"." || s == u"..")
      throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("Invalid document path."));
    // Encoding each segment by itself keeps characters such as "?" or "#" inside the id: "a b"
    // becomes "a%20b".
    url += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(s));
  }
  return url;
}

// "PERMISSION_DENIED" -> "permission-denied"; by status when the body says nothing.
QString firestoreCode(const core::HttpError& e) {
  const auto j = json::parse(e.body().cbegin(), e.body().cend(), nullptr, false);
  if (j.is_object() && j.contains("error") && j["error"].is_object()) {
    const auto& err = j["error"];
    if (auto s = err.find("status"); s != err.end() && s->is_string())
      return QString::fromStdString(s->get<std::string>()).toLower().replace(u'_', u'-');
  }
  // Reached when the body carries no status text, such as an HTML page: 503 gives "unavailable"
  // and 418 gives "unknown".
  switch (e.status()) {
    case 400: return QStringLiteral("invalid-argument");
    case 401: return QStringLiteral("unauthenticated");
    case 403: return QStringLiteral("permission-denied");
    case 404: return QStringLiteral("not-found");
    case 429: return QStringLiteral("resource-exhausted");
    default: return e.status() >= 500 ? QStringLiteral("unavailable") : QStringLiteral("unknown");
  }
}

json encodeValue(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Bool: return json{{"booleanValue", v.toBool()}};
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    // Integers travel as decimal text, 42 as {"integerValue":"42"}, because a JSON number read as
    // a double is exact only up to 2^53.
    case QMetaType::ULongLong: return json{{"integerValue", std::to_string(v.toLongLong())}};
    case QMetaType::Double: return json{{"doubleValue", v.toDouble()}};
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return json{{"nullValue", nullptr}};
    default: return json{{"stringValue", v.toString().toStdString()}};
  }
}

// The inverse of encodeValue() looks for the wrapper key whose value has the expected type. When
// none matches, as for nullValue, the result is an invalid QVariant.
QVariant decodeValue(const json& v) {
  if (!v.is_object()) return {};
  if (auto it = v.find("stringValue"); it != v.end() && it->is_string())
    return QString::fromStdString(it->get<std::string>());
  if (auto it = v.find("booleanValue"); it != v.end() && it->is_boolean()) return it->get<bool>();
  if (auto it = v.find("integerValue"); it != v.end()) {
    // The text form is the one encodeValue() writes; a plain JSON number is accepted as well.
    if (it->is_string()) return QString::fromStdString(it->get<std::string>()).toLongLong();
    if (it->is_number_integer()) return it->get<qint64>();
  }
  if (auto it = v.find("doubleValue"); it != v.end() && it->is_number()) return it->get<double>();
  return {};
}

}  // namespace

FirestoreClient::FirestoreClient(core::CloudConfig config, cloud_auth::AuthSession* session,
                                 std::chrono::milliseconds deadline)
    : config_(std::move(config)), session_(session), deadline_(deadline), http_([] {
        core::HttpOptions o;
        o.receiveTimeout = std::chrono::seconds(60);
        return o;
      }()) {}

QByteArray FirestoreClient::encodeDocument(const QVariantMap& fields) {
  // An empty map still encodes as {"fields":{}}, so a set always has a body and gets its
  // Content-Type in send().
  json f = json::object();
  for (auto it = fields.cbegin(); it != fields.cend(); ++it) f[it.key().toStdString()] = encodeValue(it.value());
  return QByteArray::fromStdString(json{{"fields", f}}.dump());
}

QVariantMap FirestoreClient::decodeDocument(const QByteArray& bytes) {
  QVariantMap out;
  // Parsing does not throw: broken text yields a discarded value, which fails the object check
  // below like any other non-object.
  const auto j = json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
  // A proxy's page or a cut reply is a failure, not an empty document.
  if (!j.is_object())
    throw CloudError(QString::fromLatin1(core::kNotADocument),
                     QStringLiteral("The cloud database answered with something that is not a document."));
  auto f = j.find("fields");
  if (f == j.end()) return out;  // a document without fields
  if (!f->is_object())
    throw CloudError(QString::fromLatin1(core::kNotADocument),
                     QStringLiteral("The cloud database answered with a document whose fields do not read."));
  for (auto it = f->begin(); it != f->end(); ++it) out.insert(QString::fromStdString(it.key()), decodeValue(it.value()));
  return out;
}

QCoro::Task<core::HttpResponse> FirestoreClient::send(QByteArray method, QString path, QByteArray body) {
  // Built before anything is sent, so a bad path fails without using the network.
  const QString url = documentUrl(config_, path);
  // The session can be destroyed during a co_await. This pointer then turns null, which is why it
  // is tested again before each later use.
  QPointer<cloud_auth::AuthSession> session(session_);
  // One deadline spans the whole loop, so fetching a token and the second attempt share the time
  // of the first.
  const core::CallDeadline deadline(http_, deadline_);
  auto tooLate = [] {
    return CloudError(QStringLiteral("deadline-exceeded"), QStringLiteral("The cloud database did not answer in time."));
  };
  // Signed out, requests go without a token and the rules decide.
  for (int attempt = 0;; ++attempt) {
    // The request is built afresh on each pass because send() consumes it and the token may
    // differ.
    core::HttpRequest req;
    req.method = method;
    req.url = QUrl(url);
    req.body = body;
    req.maxBodyBytes = kMaxReplyBytes;
    req.headers = {{"X-Goog-Api-Key", config_.apiKey.toUtf8()}};
    if (!body.isEmpty()) req.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    if (session && session->currentUser()) {
      // The flag is false on the first pass and true on the second, after a 401, to ask for a new
      // token instead of the refused one.
      const QByteArray token = (co_await session->idToken(attempt > 0)).toUtf8();
      req.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token));
    }
    // Waiting for the token may have used up the time, so no request is started after that.
    if (deadline.passed()) throw tooLate();
    try {
      co_return co_await http_.send(std::move(req));
    } catch (const core::HttpError& e) {
      if (deadline.passed()) throw tooLate();
      // An ID token that ran out early is refreshed once.
      if (e.status() == 401 && attempt == 0 && session && session->currentUser()) continue;
      // A second 401 ends here, as does a 401 with nobody signed in, since a new token is then no
      // option.
      throw CloudError(firestoreCode(e), QStringLiteral("The cloud database refused the request (HTTP %1).").arg(e.status()));
    } catch (const core::HttpException& e) {
      if (deadline.passed()) throw tooLate();
      throw CloudError(QStringLiteral("unavailable"), QString::fromUtf8(e.what()));
    }
  }
}

QCoro::Task<std::optional<QVariantMap>> FirestoreClient::get(QString path) {
  try {
    const core::HttpResponse res = co_await send("GET", path, {});
    co_return decodeDocument(res.body);
  } catch (const CloudError& e) {
    // Only a missing document becomes an empty result; refusals and network failures still reach
    // the caller as errors.
    if (e.code() == u"not-found") co_return std::nullopt;
    throw;
  }
}

QCoro::Task<void> FirestoreClient::set(QString path, QVariantMap fields) {
  // No update mask: the PATCH replaces the whole document, creating it when missing.
  co_await send("PATCH", path, encodeDocument(fields));
}

QCoro::Task<void> FirestoreClient::remove(QString path) { co_await send("DELETE", path, {}); }

}  // namespace oskelu::plugins::cloud_firestore
