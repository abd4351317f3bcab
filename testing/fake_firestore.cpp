/*
 * Answers document requests from a hash in memory, through the server's fallback handler, as no
 * route is registered. A request is checked for the path prefix and logged, may then be given a
 * scripted answer, and only after that is authorised and applied to the documents. A scripted
 * answer is therefore used up even by a request without a valid token.
 */
#include "testing/fake_firestore.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <utility>

namespace testing_support {

namespace {

ServerResponse restError(int status, const char* statusName, const char* message) {
  const QJsonObject body{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), status},
                                                                 {QStringLiteral("message"), QString::fromLatin1(message)},
                                                                 {QStringLiteral("status"), QString::fromLatin1(statusName)}}}};
  ServerResponse r = ServerResponse::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
  r.status = status;
  return r;
}

}  // namespace

// Decodes the middle part of the token and takes user_id, or sub when that is empty. An exp in the
// past gives an empty id, while a missing or zero exp counts as not expired.
QString uidOfIdToken(const QByteArray& token) {
  const QList<QByteArray> parts = token.split('.');
  if (parts.size() < 2) return {};
  const QByteArray payload =
      QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  const QJsonObject o = QJsonDocument::fromJson(payload).object();
  const qint64 exp = o.value(QStringLiteral("exp")).toInteger();
  if (exp > 0 && exp < QDateTime::currentSecsSinceEpoch()) return {};
  QString uid = o.value(QStringLiteral("user_id")).toString();
  if (uid.isEmpty()) uid = o.value(QStringLiteral("sub")).toString();
  return uid;
}

FakeFirestore::FakeFirestore(QString projectId) : projectId_(std::move(projectId)) {
  server_.setFallback([this](const ServerRequest& r) { return handle(r); });
}

ServerResponse FakeFirestore::handle(const ServerRequest& request) {
  const QString prefix = QStringLiteral("/v1/projects/%1/databases/(default)/documents/").arg(projectId_);
  // Decoded before the comparison, so "%28default%29" matches the prefix as well as "(default)"
  // does.
  const QString path = QUrl::fromPercentEncoding(request.path());
  if (!path.startsWith(prefix)) return restError(404, "NOT_FOUND", "No such route.");
  const QString doc = path.mid(prefix.size());
  // Logged before any check of the token, so refused requests show up here too.
  seen.append({request.method, doc, request.query().contains("updateMask")});
  // The exchange empties the slot, so the answer serves one request. It goes before failNextWith,
  // which then stays set for the request after.
  if (answerNextWith) return *std::exchange(answerNextWith, std::nullopt);
  if (failNextWith) {
    const int status = failNextWith;
    failNextWith = 0;
    // For example, 503 is reported as UNAVAILABLE and 409 as FAILED_PRECONDITION.
    return restError(status, status >= 500 ? "UNAVAILABLE" : "FAILED_PRECONDITION", "Injected failure.");
  }

  QByteArray auth = request.header("Authorization");
  const QString uid = auth.startsWith("Bearer ") ? uidOfIdToken(auth.mid(7)) : QString();
  // A header that yields no user id gets 401; a request with no header at all goes on to the 403
  // below.
  if (!auth.isEmpty() && uid.isEmpty()) return restError(401, "UNAUTHENTICATED", "Invalid or expired token.");
  const QStringList segments = doc.split(u'/');
  if (uid.isEmpty() || segments.size() < 2 || segments[0] != u"users" || segments[1] != uid)
    return restError(403, "PERMISSION_DENIED", "Missing or insufficient permissions.");

  const QString name = QStringLiteral("projects/%1/databases/(default)/documents/%2").arg(projectId_, doc);
  auto answer = [&](const QByteArray& fields) {
    const QJsonObject body{{QStringLiteral("name"), name},
                           {QStringLiteral("fields"), QJsonDocument::fromJson(fields).object()}};
    return ServerResponse::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
  };
  if (request.method == "GET") {
    auto it = documents.constFind(doc);
    if (it == documents.cend()) return restError(404, "NOT_FOUND", "No document to read.");
    return answer(*it);
  }
  if (request.method == "PATCH") {
    // The limit is 1,048,576 bytes of request body, and a body of exactly that size passes.
    if (request.body.size() > (1 << 20)) return restError(400, "INVALID_ARGUMENT", "Document exceeds the maximum size.");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Only the "fields" object is kept, and it replaces the stored one as a whole.
    const QByteArray fields = QJsonDocument(body.value(QStringLiteral("fields")).toObject()).toJson(QJsonDocument::Compact);
    documents.insert(doc, fields);
    return answer(fields);
  }
  if (request.method == "DELETE") {
    // Removing a missing document succeeds as well, so a DELETE can be repeated.
    documents.remove(doc);
    return ServerResponse::json("{}");
  }
  return restError(400, "INVALID_ARGUMENT", "Unsupported method.");
}

}  // namespace testing_support
