#pragma once
// A loopback stand-in for the cloud document database, written from its public REST
// reference: GET, PATCH (whole-document set) and DELETE of documents under
// /v1/projects/<p>/databases/(default)/documents/, with the owner-only rule the
// application's documents live under: "users/<uid>/..." is open only to an ID token whose
// user id is <uid>. Tokens are read, not verified (the account emulator does not sign them).
#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

#include "testing/http_server.h"

namespace testing_support {

class FakeFirestore {
 public:
  explicit FakeFirestore(QString projectId = QStringLiteral("demo-oskelu"));
  bool listen() { return server_.listen(); }
  QString baseUrl() const { return QString::fromLatin1(server_.baseUrl()); }

  // Stored documents: path ("users/u/config/backup") -> the "fields" object as JSON.
  QHash<QString, QByteArray> documents;
  // The next request answers this status with a REST error body (0: none).
  int failNextWith = 0;
  // The next request gets this answer as it stands (a proxy's page, a cut body).
  std::optional<ServerResponse> answerNextWith;
  // Every request's method, document path and whether an updateMask was asked for.
  struct Seen {
    QByteArray method;
    QString path;
    bool updateMask = false;
  };
  QList<Seen> seen;

  HttpServer& server() { return server_; }

 private:
  ServerResponse handle(const ServerRequest& request);
  QString projectId_;
  HttpServer server_;
};

// The user id a (signed or unsigned) ID token names, or empty.
QString uidOfIdToken(const QByteArray& token);

}  // namespace testing_support
