#pragma once
// Documents of the cloud database over the public Firestore v1 REST protocol: get one,
// set one (replacing every field), delete one, as the signed-in user. Fields are texts,
// integers, reals, booleans or null.
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>
#include <optional>

#include "core/services/cloud_config.h"
#include "core/services/http_client.h"

namespace oskelu::plugins::cloud_auth {
class AuthSession;
}

namespace oskelu::plugins::cloud_firestore {

class FirestoreClient {
 public:
  // A document holds at most 1 MiB; replies are bounded a little above that.
  static constexpr qint64 kMaxReplyBytes = 3 << 20;

  // `deadline` bounds each call as a whole: a store that trickles a byte now and then
  // ends it as surely as one that stays silent.
  FirestoreClient(core::CloudConfig config, cloud_auth::AuthSession* session,
                  std::chrono::milliseconds deadline = core::kCloudCallDeadline);

  // `path` is "collection/document[/collection/document...]"; an empty or ".." segment
  // fails with "invalid-argument". Failures: CloudError with the service's status
  // ("permission-denied", "unauthenticated", "unavailable", "deadline-exceeded", ...).
  QCoro::Task<std::optional<QVariantMap>> get(QString path);
  QCoro::Task<void> set(QString path, QVariantMap fields);
  QCoro::Task<void> remove(QString path);

  // The REST value forms ({"stringValue": ...}); exposed for the test stand-in. A reply
  // that is not a document fails with core::kNotADocument.
  static QByteArray encodeDocument(const QVariantMap& fields);
  static QVariantMap decodeDocument(const QByteArray& json);

 private:
  QCoro::Task<core::HttpResponse> send(QByteArray method, QString path, QByteArray body);

  core::CloudConfig config_;
  cloud_auth::AuthSession* session_;
  std::chrono::milliseconds deadline_;
  core::HttpClient http_;
};

}  // namespace oskelu::plugins::cloud_firestore
