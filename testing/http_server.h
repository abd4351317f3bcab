#pragma once
// Loopback HTTP/1.1 server for tests: a route table of handlers, every request
// captured as it arrived on the wire, and the misbehaviours real hosts show
// (stalls, early closes, endless or chunked bodies, gzip, redirects). The TLS
// variant presents a certificate made at test time.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

#include "testing/tls_identity.h"

class QTcpServer;
class QTcpSocket;

namespace testing_support {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct ServerRequest {
  QByteArray requestLine;  // e.g. "GET /a%20b?x=1 HTTP/1.1", exactly as received
  QByteArray method;
  QByteArray target;       // the request target as received (path and query, still encoded)
  QByteArray rawHead;      // request line and header lines, as received
  HeaderList headers;
  QByteArray body;

  QByteArray path() const;   // target before '?'
  QByteArray query() const;  // target after '?', empty when none
  // First header with this name (case-insensitive), empty when absent.
  QByteArray header(const QByteArray& name) const;
};

struct ServerResponse {
  int status = 200;
  QByteArray reason;  // empty: the usual phrase for the status
  HeaderList headers;
  QByteArray body;

  // Send the body with Transfer-Encoding: chunked, in pieces of this size.
  bool chunked = false;
  int chunkSize = 7;
  // Send `body` again and again until the client goes away (no length, no end).
  bool endless = false;
  // With endless: burstBytes at once, then bytesPerSecond, as a live channel comes (real
  // time). 0: as fast as the client takes it.
  qint64 bytesPerSecond = 0;
  qint64 burstBytes = 0;
  // Wait this long before the status line / after the headers before any body.
  // A negative value waits until the client gives up.
  std::chrono::milliseconds delayBeforeHeaders{0};
  std::chrono::milliseconds stallAfterHeaders{0};
  // Send the body in pieces of chunkSize bytes, one every trickleInterval (counted from
  // the first piece, so that a late timer does not slow the whole body down).
  std::chrono::milliseconds trickleInterval{0};
  // Close the connection after this many body bytes (the declared length stays).
  qint64 dropAfterBodyBytes = -1;
  // Close the connection without answering at all.
  bool closeWithoutResponse = false;
  // No Content-Length: the body ends where the connection closes.
  bool noLength = false;
  // Send the body without a length and then keep the connection open, silent: a live
  // stream whose source stopped sending.
  bool holdOpenAfterBody = false;

  static ServerResponse text(QByteArray body, QByteArray contentType = "text/plain; charset=utf-8",
                             int status = 200);
  static ServerResponse json(QByteArray body, QByteArray contentType = "application/json");
  static ServerResponse error(int status, QByteArray body = {});
  static ServerResponse redirect(QByteArray location, int status = 302);
  // Compressed bytes labelled as a file (application/gzip, no Content-Encoding).
  static ServerResponse gzipFile(const QByteArray& plain);
  // Compressed transfer: Content-Encoding: gzip over the given content type.
  static ServerResponse gzipEncoded(const QByteArray& plain, QByteArray contentType = "text/plain");

  ServerResponse& withHeader(QByteArray name, QByteArray value);
};

using Handler = std::function<ServerResponse(const ServerRequest&)>;

class HttpServer : public QObject {
  Q_OBJECT
 public:
  explicit HttpServer(QObject* parent = nullptr);
  ~HttpServer() override;

  // Listens on 127.0.0.1 with a free port, or on `port` (a server that comes up late at an
  // address already given out); false when that fails.
  bool listen(quint16 port = 0);
  quint16 port() const;
  // "http://127.0.0.1:<port>" followed by pathAndQuery, kept byte for byte.
  QUrl url(const QByteArray& pathAndQuery = "/") const;
  QByteArray baseUrl() const;  // "http://127.0.0.1:<port>", no trailing slash

  // Handler for an exact path (the target without its query).
  void route(const QByteArray& path, Handler handler);
  void route(const QByteArray& path, ServerResponse fixed);
  // Handler for every path without a route; answers 404 unless set.
  void setFallback(Handler handler);

  QList<ServerRequest> requests() const { return requests_; }
  ServerRequest lastRequest() const;
  int connectionCount() const { return connections_; }
  // Connections still open (a client that left drops out).
  int openConnections() const;
  // Body bytes written by endless responses so far.
  qint64 endlessBytesSent() const { return endlessBytes_; }
  // Body bytes handed to clients so far, of every response.
  qint64 bodyBytesSent() const { return bodyBytes_; }

 protected:
  virtual bool isTls() const { return false; }
  virtual std::unique_ptr<QTcpServer> makeServer();

 private:
  struct Connection;
  void onPending();
  void onReadyRead(Connection* c);
  void respond(Connection* c, const ServerResponse& r);
  void writeHeadAndBody(Connection* c);
  void writeBody(Connection* c);
  void pumpEndless(Connection* c);
  void pumpPaced(Connection* c);
  void trickle(Connection* c);
  void closeConnection(Connection* c);

  std::unique_ptr<QTcpServer> server_;
  QMap<QByteArray, Handler> routes_;
  Handler fallback_;
  QList<ServerRequest> requests_;
  QList<Connection*> live_;
  int connections_ = 0;
  qint64 endlessBytes_ = 0;
  qint64 bodyBytes_ = 0;
};

// HTTPS on 127.0.0.1, presenting a leaf signed by a CA made for this server.
// Clients must be given `identity().ca` to trust it.
class TlsHttpServer : public HttpServer {
  Q_OBJECT
 public:
  // The certificate names 127.0.0.1, ::1 and localhost unless `names` are given.
  explicit TlsHttpServer(const QStringList& names = {}, QObject* parent = nullptr);
  const TlsIdentity& identity() const { return identity_; }

 protected:
  bool isTls() const override { return true; }
  std::unique_ptr<QTcpServer> makeServer() override;

 private:
  TlsIdentity identity_;
};

// A loopback port whose accept queue is full, so that new connections hang in
// the handshake: the way to reach a client's connect time-out without a network.
class BlackholeListener {
 public:
  BlackholeListener();
  ~BlackholeListener();
  BlackholeListener(const BlackholeListener&) = delete;
  BlackholeListener& operator=(const BlackholeListener&) = delete;
  bool valid() const { return listenFd_ >= 0; }
  quint16 port() const { return port_; }
  QUrl url(const QByteArray& pathAndQuery = "/") const;

 private:
  int listenFd_ = -1;
  quint16 port_ = 0;
  QList<int> fillers_;
};

// gzip (RFC 1952) of the bytes, as a .gz file holds them.
QByteArray gzip(const QByteArray& plain);
// A whole, valid gzip file of `mebibytes` MiB of zero bytes (about 1 KiB per MiB),
// made in well under a second whatever its inflated size: the bomb a hostile host
// sends.
QByteArray gzipOfZeros(qint64 mebibytes);

}  // namespace testing_support
