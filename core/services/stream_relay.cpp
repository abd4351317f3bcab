#include "core/services/stream_relay.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace oskelu::core {

namespace {
constexpr char kHeadBuffer[] = "oskeluRelayHead";

// Compares without leaking the position of the first difference through timing.
bool sameToken(const QByteArray& a, const QByteArray& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray tokenOf(const QByteArray& head) {
  // Request line: METHOD SP target SP version.
  const QByteArray line = head.left(head.indexOf("\r\n"));
  const QList<QByteArray> parts = line.split(' ');
  if (parts.size() < 2) return {};
  const QUrl url = QUrl::fromEncoded("http://relay" + parts[1]);
  if (!url.isValid()) return {};
  return QUrlQuery(url).queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded).toUtf8();
}

void closeSocket(QTcpSocket* socket) {
  if (!socket) return;
  socket->disconnectFromHost();  // sends what was written, then closes
}
}  // namespace

StreamRelay& StreamRelay::instance() {
  // Never destroyed: it may be used until the very end of the process.
  static StreamRelay* relay = new StreamRelay();
  return *relay;
}

StreamRelay::StreamRelay(QObject* parent) : QObject(parent), clock_(state::systemClock()) {}

StreamRelay::~StreamRelay() { stopAll(); }

void StreamRelay::setClock(std::shared_ptr<state::Clock> clock) { clock_ = std::move(clock); }

QString StreamRelay::_generateToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no secure random source");
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString StreamRelay::localUrl() const {
  return QStringLiteral("http://127.0.0.1:%1/live.ts?t=%2").arg(server_->serverPort()).arg(token_);
}

QString StreamRelay::start(const QString& upstreamUrl) {
  if (upstream_ && upstreamUrl_ != upstreamUrl) _dropUpstream();
  idleTimer_.cancel();
  upstreamUrl_ = upstreamUrl;
  if (!server_) {
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::LocalHost, 0))
      throw std::runtime_error("stream relay cannot listen: " + server->errorString().toStdString());
    token_ = _generateToken();
    connect(server.get(), &QTcpServer::newConnection, this, &StreamRelay::_onConnection);
    server_ = std::move(server);
  }
  return localUrl();
}

void StreamRelay::_onConnection() {
  while (server_ && server_->hasPendingConnections()) {
    QTcpSocket* socket = server_->nextPendingConnection();
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A client that never finishes its request is let go.
    QTimer::singleShot(kRequestHeadMs, socket, [socket] {
      if (socket->property(kHeadBuffer).isValid()) socket->abort();
    });
    socket->setProperty(kHeadBuffer, QByteArray());
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
      if (!socket->property(kHeadBuffer).isValid()) {
        socket->readAll();  // a served client's further bytes mean nothing
        return;
      }
      QByteArray head = socket->property(kHeadBuffer).toByteArray() + socket->readAll();
      if (head.contains("\r\n\r\n") || head.contains("\n\n")) {
        socket->setProperty(kHeadBuffer, QVariant());
        _onRequest(socket, head);
      } else if (head.size() > kMaxRequestHead) {
        socket->abort();
      } else {
        socket->setProperty(kHeadBuffer, head);
      }
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      if (client_ == socket) {
        client_ = nullptr;
        _scheduleIdleClose();
      }
      socket->deleteLater();
    });
  }
}

void StreamRelay::_onRequest(QTcpSocket* socket, const QByteArray& head) {
  if (!sameToken(tokenOf(head), token_.toLatin1())) {
    socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    closeSocket(socket);
    return;
  }
  idleTimer_.cancel();
  _closeClient();  // a new client always takes the place of the previous one
  socket->write(
      "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\ncache-control: no-store\r\nConnection: close\r\n\r\n");
  client_ = socket;
  if (!upstream_) _openUpstream();
}

void StreamRelay::_closeClient() {
  QPointer<QTcpSocket> old = client_;
  client_ = nullptr;
  closeSocket(old);
}

void StreamRelay::_openUpstream() {
  if (!upstreamUrl_) return;
  if (!http_) http_ = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request{QUrl(*upstreamUrl_)};
  request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = http_->get(request);
  upstream_ = reply;
  connectTimer_ = clock_->singleShot(kConnectTimeoutMs, [this, reply] {
    if (upstream_ == reply) _dropUpstream();
  });
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
    if (upstream_ != reply) return;
    connectTimer_.cancel();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() >= 400) _dropUpstream();
  });
  connect(reply, &QNetworkReply::readyRead, this, &StreamRelay::_onUpstreamData);
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    if (upstream_ == reply) _dropUpstream();
  });
}

void StreamRelay::_onUpstreamData() {
  QNetworkReply* reply = upstream_;
  if (!reply || sender() != reply) return;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid() || status.toInt() >= 400) {
    _dropUpstream();
    return;
  }
  const QByteArray chunk = reply->readAll();
  if (chunk.isEmpty() || status.toInt() >= 300) return;
  if (client_) {
    client_->write(chunk);
    if (client_->bytesToWrite() > kMaxClientBacklog) {
      // Too far behind: let it go rather than hold the stream for it.
      QPointer<QTcpSocket> slow = client_;
      client_ = nullptr;
      slow->abort();
      _scheduleIdleClose();
    }
  }
  if (file_ && file_->write(chunk) != chunk.size() && !fileFailed_) {
    fileFailed_ = true;
    Q_EMIT fileWriteFailed(file_->errorString());
  }
}

void StreamRelay::_dropUpstream() {
  connectTimer_.cancel();
  QPointer<QNetworkReply> reply = upstream_;
  upstream_ = nullptr;
  if (reply) {
    // Deleting it aborts it; aborting here could run inside the reply's own error path.
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
  }
  _closeClient();
  _scheduleIdleClose();
}

void StreamRelay::_scheduleIdleClose() {
  idleTimer_ = clock_->singleShot(kIdleCloseMs, [this] {
    if (!client_ && !file_) stopAll();
  });
}

void StreamRelay::armFile(const QString& path) {
  auto file = std::make_unique<QFile>(path);
  // Unbuffered, so that a full disk shows at the chunk that hit it.
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
    throw std::runtime_error("recording file cannot be opened: " + file->errorString().toStdString());
  fileFailed_ = false;
  file_ = std::move(file);
}

void StreamRelay::disarmFile() {
  std::unique_ptr<QFile> file = std::move(file_);
  if (!file) return;
  file->flush();
  file->close();
}

void StreamRelay::stopAll() {
  idleTimer_.cancel();
  disarmFile();
  connectTimer_.cancel();
  if (QPointer<QNetworkReply> reply = upstream_) {
    upstream_ = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning()) reply->abort();
    reply->deleteLater();
  }
  client_ = nullptr;
  if (server_) {
    server_->close();
    for (QTcpSocket* socket : server_->findChildren<QTcpSocket*>()) {
      disconnect(socket, nullptr, this, nullptr);
      socket->abort();
      socket->setParent(nullptr);
      socket->deleteLater();
    }
    server_.reset();
  }
  token_.clear();
  upstreamUrl_.reset();
}

}  // namespace oskelu::core
