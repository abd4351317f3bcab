#include "core/services/stream_relay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>

#include "core/services/transport_stream.h"

namespace oskelu::core {

namespace relay_detail {

// What the UI side knows of the relay; each change has a higher seq.
struct Status {
  quint64 seq = 0;
  bool running = false;
  bool client = false;
  bool upstream = false;
  bool connecting = false;  // upstream asked, no answer yet
  bool streaming = false;   // upstream answered with MPEG-TS
  bool file = false;
  quint64 upstreamSerial = 0;
};

// Read on the UI side without a round trip.
struct Shared {
  std::atomic<quint64> upstreamBytes{0};
  std::atomic<quint64> upstreamRequests{0};
  // Reading waits for the stream's own clock: no bytes, but no stall either.
  std::atomic<bool> paced{false};
  // Free space a recording leaves on its disk.
  std::atomic<qint64> fileReserve{StreamRelay::kFileReserveBytes};
};

namespace {

constexpr char kHeadBuffer[] = "oskeluRelayHead";
constexpr char kOk[] =
    "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\ncache-control: no-store\r\nConnection: close\r\n\r\n";
constexpr char kForbidden[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr char kBadGateway[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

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

QString newToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no secure random source");
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

int httpStatus(const QNetworkReply* reply) {
  const QVariant s = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  return s.isValid() ? s.toInt() : 0;
}

}  // namespace

// Everything that touches a socket or the file; lives on the relay's thread.
class RelayWorker : public QObject {
 public:
  RelayWorker(StreamRelay* owner, std::shared_ptr<Shared> shared) : owner_(owner), shared_(std::move(shared)) {}

  Status status() const {
    Status s;
    s.seq = seq_;
    s.running = server_ != nullptr;
    s.client = client_ != nullptr;
    s.upstream = upstream_ != nullptr;
    s.connecting = upstream_ && connecting_;
    s.streaming = upstream_ && verified_;
    s.file = file_ != nullptr;
    s.upstreamSerial = serial_;
    return s;
  }

  // The port, or an error text.
  std::pair<quint16, QString> start(const QString& url) {
    if (upstream_ && upstreamUrl_ != url) dropUpstream(false);
    upstreamUrl_ = url;
    if (!server_) {
      auto server = std::make_unique<QTcpServer>();
      if (!server->listen(QHostAddress::LocalHost, 0)) return {0, server->errorString()};
      token_ = newToken();
      connect(server.get(), &QTcpServer::newConnection, this, &RelayWorker::onConnection);
      server_ = std::move(server);
    }
    publish();
    return {server_->serverPort(), token_};
  }

  QString armFile(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    // Unbuffered, so that a full disk shows at the chunk that hit it.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return file->errorString();
    fileFailed_ = false;
    file_ = std::move(file);
    spaceCheckedAt_ = 0;
    written_ = 0;
    publish();
    if (!roomFor(0)) stopFile(StreamRelay::FileLimit::DiskFull);
    return {};
  }

  void disarmFile() {
    std::unique_ptr<QFile> file = std::move(file_);
    if (!file) return;
    file->flush();
    file->close();
    publish();
  }

  void stopAll() {
    disarmFile();
    detachUpstream();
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
    publish();
  }

  void setExtraCa(QList<QSslCertificate> certificates) { extraCa_ = std::move(certificates); }

  void connectTimedOut(quint64 serial) {
    if (upstream_ && serial == serial_ && connecting_) dropUpstream(true);
  }

  // A stalled upstream is replaced by a new connection; the client and the file stay.
  void reopenUpstream(quint64 serial) {
    if (!upstream_ || serial != serial_) return;
    detachUpstream();
    openUpstream();
    publish();
  }

 private:
  void publish() {
    ++seq_;
    const Status s = status();
    StreamRelay* owner = owner_;
    QMetaObject::invokeMethod(owner, [owner, s] { owner->apply(s); }, Qt::QueuedConnection);
  }

  void onConnection() {
    while (server_ && server_->hasPendingConnections()) {
      QTcpSocket* socket = server_->nextPendingConnection();
      socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      // A client that never finishes its request is let go.
      QTimer::singleShot(StreamRelay::kRequestHeadMs, socket, [socket] {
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
          onRequest(socket, head);
        } else if (head.size() > StreamRelay::kMaxRequestHead) {
          socket->abort();
        } else {
          socket->setProperty(kHeadBuffer, head);
        }
      });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (client_ == socket) {
          client_ = nullptr;
          publish();
        }
        socket->deleteLater();
      });
    }
  }

  void onRequest(QTcpSocket* socket, const QByteArray& head) {
    if (!sameToken(tokenOf(head), token_.toLatin1())) {
      socket->write(kForbidden);
      socket->disconnectFromHost();
      return;
    }
    closeClient(false);  // a new client always takes the place of the previous one
    client_ = socket;
    headed_ = false;
    // Answered once the upstream is known to send a stream.
    if (upstream_ && verified_) sendHead();
    if (!upstream_) openUpstream();
    publish();
  }

  void sendHead() {
    client_->write(kOk);
    headed_ = true;
  }

  void openUpstream() {
    if (!upstreamUrl_) return;
    ++serial_;
    ++shared_->upstreamRequests;
    connecting_ = true;
    verified_ = false;
    finished_ = false;
    probe_.clear();
    redirectsLeft_ = StreamRelay::kMaxRedirects;
    request(QUrl(*upstreamUrl_));
  }

  // One hop of the upstream. Redirects are followed here, each hop a request of its own
  // with its own read bound: the hop Qt sends when it follows one has none, and would
  // be read into memory as fast as the upstream sends it.
  void request(const QUrl& url) {
    if (!http_) http_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request{url};
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(StreamRelay::kUserAgent));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!extraCa_.isEmpty()) {
      QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
      tls.addCaCertificates(extraCa_);
      request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = http_->get(request);
    reply->setReadBufferSize(StreamRelay::kUpstreamReadBuffer);
    upstream_ = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { onMetaData(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onData(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
  }

  // Followed as the player follows them, https to http included; only to web addresses.
  void follow(QNetworkReply* reply) {
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    const QUrl to = reply->url().resolved(target.toUrl());
    if (target.toUrl().isEmpty() || redirectsLeft_ <= 0 || (to.scheme() != u"http" && to.scheme() != u"https"))
      return dropUpstream(true);
    --redirectsLeft_;
    // Deleting it aborts it; aborting here could run inside the reply's own signals.
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    request(to);
  }

  void onMetaData(QNetworkReply* reply) {
    if (reply != upstream_) return;
    const int status = httpStatus(reply);
    if (status >= 300 && status < 400) return follow(reply);
    if (connecting_) {
      connecting_ = false;
      publish();
    }
    if (status < 200 || status >= 400) dropUpstream(true);
  }

  void onData(QNetworkReply* reply) {
    if (reply != upstream_) return;
    const int status = httpStatus(reply);
    if (status >= 300) {
      if (status >= 400) dropUpstream(true);
      return;  // the body of a redirect
    }
    drain();
  }

  void onFinished(QNetworkReply* reply) {
    if (reply != upstream_) return;
    if (reply->error() == QNetworkReply::NoError && httpStatus(reply) < 300) {
      // What is still buffered goes on at the stream's pace; the end comes after it.
      finished_ = true;
      drain();
      return;
    }
    // Failing before any stream came is an error for the player; after, an end.
    dropUpstream(!verified_);
  }

  // Reads the upstream in steps, each once the stream's own clock allows it: an upstream
  // faster than real time waits in its socket (it is read no faster than it plays).
  void drain() {
    QNetworkReply* reply = upstream_;
    while (reply && reply == upstream_) {
      if (verified_) {
        const qint64 wait = pacer_.waitMs(sinceStart_.elapsed());
        if (wait > 0) {
          shared_->paced = true;
          resumeTimer()->start(int(std::min<qint64>(wait, kMaxPaceWaitMs)));
          return;
        }
      }
      shared_->paced = false;
      const QByteArray chunk = reply->read(kPaceStep);
      if (chunk.isEmpty()) break;
      take(chunk, false);
    }
    if (reply && reply == upstream_ && finished_ && reply->bytesAvailable() == 0) {
      take(QByteArray(), true);
      if (reply != upstream_) return;  // refused
      dropUpstream(!verified_);
    }
  }

  QTimer* resumeTimer() {
    if (!resume_) {
      resume_ = new QTimer(this);
      resume_->setSingleShot(true);
      connect(resume_, &QTimer::timeout, this, &RelayWorker::drain);
    }
    return resume_;
  }

  // Upstream bytes: judged until they prove to be a stream, then passed on.
  void take(QByteArray chunk, bool complete) {
    shared_->upstreamBytes += quint64(chunk.size());
    if (!verified_) {
      probe_ += chunk;
      const ts::Probe p = ts::probe(probe_, complete);
      switch (p.kind) {
        case ts::Kind::NeedMore:
          return;
        case ts::Kind::Playlist:
          return refuse(StreamRelay::Refusal::Playlist);
        case ts::Kind::NotMedia:
          return refuse(StreamRelay::Refusal::NotMedia);
        case ts::Kind::TransportStream:
          break;
      }
      verified_ = true;
      connecting_ = false;
      chunk = probe_.mid(p.offset);
      probe_.clear();
      if (!sinceStart_.isValid()) sinceStart_.start();
      pacer_.start(sinceStart_.elapsed());
      if (client_ && !headed_) sendHead();
      publish();
    }
    if (chunk.isEmpty()) return;
    pacer_.feed(chunk);
    forward(chunk);
  }

  void forward(const QByteArray& chunk) {
    if (client_ && headed_) {
      client_->write(chunk);
      if (client_->bytesToWrite() > StreamRelay::kMaxClientBacklog) {
        // Too far behind: let it go rather than hold the stream for it.
        QPointer<QTcpSocket> slow = client_;
        client_ = nullptr;
        slow->abort();
        publish();
      }
    }
    if (file_ && !fileFailed_) {
      if (!roomFor(chunk.size())) return stopFile(StreamRelay::FileLimit::DiskFull);
      if (!writeWhole(chunk)) {
        fileFailed_ = true;
        const QString error = file_->errorString();
        StreamRelay* owner = owner_;
        QMetaObject::invokeMethod(owner, [owner, error] { Q_EMIT owner->fileWriteFailed(error); }, Qt::QueuedConnection);
      }
      written_ += chunk.size();
    }
  }

  // Whether the disk keeps its reserve after `more` bytes; asked of the system once per
  // kSpaceCheckStep written (so the reserve may shrink by as much before it is seen).
  bool roomFor(qint64 more) {
    if (spaceCheckedAt_ > 0 && written_ + more - spaceCheckedAt_ < kSpaceCheckStep) return true;
    spaceCheckedAt_ = std::max<qint64>(written_ + more, 1);
    const QStorageInfo disk(QFileInfo(file_->fileName()).absolutePath());
    return !disk.isValid() || disk.bytesAvailable() - more >= shared_->fileReserve.load();
  }

  // The recording ends here, at once; the recorder is told why.
  void stopFile(StreamRelay::FileLimit why) {
    disarmFile();
    StreamRelay* owner = owner_;
    QMetaObject::invokeMethod(owner, [owner, why] { Q_EMIT owner->fileLimitReached(why); }, Qt::QueuedConnection);
  }

  // A write cut short (the disk filled up part-way) sets no error: writing the rest does.
  bool writeWhole(const QByteArray& chunk) {
    qint64 done = file_->write(chunk);
    if (done >= 0 && done < chunk.size()) {
      const qint64 more = file_->write(chunk.constData() + done, chunk.size() - done);
      if (more > 0) done += more;
    }
    return done == chunk.size();
  }

  void refuse(StreamRelay::Refusal why) {
    StreamRelay* owner = owner_;
    QMetaObject::invokeMethod(owner, [owner, why] { Q_EMIT owner->upstreamRefused(why); }, Qt::QueuedConnection);
    dropUpstream(true);
  }

  void detachUpstream() {
    QPointer<QNetworkReply> reply = upstream_;
    upstream_ = nullptr;
    connecting_ = verified_ = finished_ = false;
    shared_->paced = false;
    if (resume_) resume_->stop();
    probe_.clear();
    if (!reply) return;
    // Deleting it aborts it; aborting here could run inside the reply's own error path.
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    // A reply let go while its read buffer was full can hold up its manager's network
    // thread, and with it every later request: the next upstream gets a manager of its own.
    if (http_) http_.release()->deleteLater();
  }

  // failed: the client that has no answer yet gets 502, so the player sees an error.
  void dropUpstream(bool failed) {
    detachUpstream();
    closeClient(failed);
    publish();
  }

  void closeClient(bool failed) {
    QPointer<QTcpSocket> old = client_;
    client_ = nullptr;
    if (!old) return;
    if (failed && !headed_) old->write(kBadGateway);
    headed_ = false;
    old->disconnectFromHost();  // sends what was written, then closes
  }

  StreamRelay* owner_;
  std::shared_ptr<Shared> shared_;
  quint64 seq_ = 0;
  std::unique_ptr<QNetworkAccessManager> http_;
  QList<QSslCertificate> extraCa_;
  std::unique_ptr<QTcpServer> server_;
  QString token_;
  std::optional<QString> upstreamUrl_;
  QPointer<QNetworkReply> upstream_;
  quint64 serial_ = 0;
  int redirectsLeft_ = 0;
  bool connecting_ = false;
  bool verified_ = false;
  bool finished_ = false;  // the upstream's end is read; its last bytes may wait for their time
  QByteArray probe_;
  ts::Pacer pacer_;
  QElapsedTimer sinceStart_;
  QTimer* resume_ = nullptr;
  // Bytes written to the armed file, and at the last look at the free space.
  qint64 written_ = 0;
  qint64 spaceCheckedAt_ = 0;
  static constexpr qint64 kPaceStep = 64 * 1024;
  static constexpr qint64 kMaxPaceWaitMs = 1000;
  static constexpr qint64 kSpaceCheckStep = 32 * 1024 * 1024;
  QPointer<QTcpSocket> client_;
  bool headed_ = false;
  std::unique_ptr<QFile> file_;
  bool fileFailed_ = false;
};

}  // namespace relay_detail

using relay_detail::RelayWorker;
using relay_detail::Status;

StreamRelay& StreamRelay::instance() {
  // Never destroyed: it may be used until the very end of the process. Its thread stops
  // with the application, before the globals it uses go.
  static StreamRelay* relay = [] {
    auto* r = new StreamRelay();
    qAddPostRoutine([] {
      relay->thread_->quit();
      relay->thread_->wait();
    });
    return r;
  }();
  return *relay;
}

StreamRelay::StreamRelay(QObject* parent)
    : QObject(parent),
      clock_(state::systemClock()),
      thread_(std::make_unique<QThread>()),
      shared_(std::make_shared<relay_detail::Shared>()),
      status_(std::make_unique<Status>()) {
  thread_->setObjectName(QStringLiteral("stream relay"));
  worker_ = new RelayWorker(this, shared_);
  worker_->moveToThread(thread_.get());
  thread_->start();
}

StreamRelay::~StreamRelay() {
  stopAll();
  RelayWorker* worker = worker_;
  onWorker([worker] { delete worker; });
  thread_->quit();
  thread_->wait();
}

template <class F>
void StreamRelay::onWorker(F f) {
  // Once the thread has stopped (the application is ending), nothing runs beside us.
  if (!thread_->isRunning()) {
    f();
    return;
  }
  QMetaObject::invokeMethod(worker_, std::move(f), Qt::BlockingQueuedConnection);
}

void StreamRelay::setClock(std::shared_ptr<state::Clock> clock) { clock_ = std::move(clock); }

void StreamRelay::setExtraCaCertificates(QList<QSslCertificate> certificates) {
  onWorker([this, certificates] { worker_->setExtraCa(certificates); });
}

void StreamRelay::setFileReserve(qint64 bytes) { shared_->fileReserve = bytes; }

bool StreamRelay::isRunning() const { return status_->running; }
bool StreamRelay::hasClient() const { return status_->client; }
bool StreamRelay::hasUpstream() const { return status_->upstream; }
bool StreamRelay::isFileArmed() const { return status_->file; }
quint64 StreamRelay::upstreamRequests() const { return shared_->upstreamRequests.load(); }

QString StreamRelay::start(const QString& upstreamUrl) {
  idleTimer_.cancel();
  std::pair<quint16, QString> started;
  Status s;
  onWorker([&] {
    started = worker_->start(upstreamUrl);
    s = worker_->status();
  });
  apply(s);
  if (started.first == 0) throw std::runtime_error("stream relay cannot listen: " + started.second.toStdString());
  return QStringLiteral("http://127.0.0.1:%1/live.ts?t=%2").arg(started.first).arg(started.second);
}

void StreamRelay::armFile(const QString& path) {
  QString error;
  Status s;
  onWorker([&] {
    error = worker_->armFile(path);
    s = worker_->status();
  });
  apply(s);
  if (!error.isNull()) throw std::runtime_error("recording file cannot be opened: " + error.toStdString());
}

void StreamRelay::disarmFile() {
  Status s;
  onWorker([&] {
    worker_->disarmFile();
    s = worker_->status();
  });
  apply(s);
}

void StreamRelay::stopAll() {
  Status s;
  onWorker([&] {
    worker_->stopAll();
    s = worker_->status();
  });
  apply(s);
}

// Timers follow what the relay's thread reports: the idle close when the client or the
// upstream goes, the connect time-out while the upstream has not answered, the stall
// checks while the server runs.
void StreamRelay::apply(const Status& next) {
  if (next.seq <= status_->seq) return;  // already known from a later report
  const Status before = *status_;
  *status_ = next;
  if (!next.running) {
    idleTimer_.cancel();
    connectTimer_.cancel();
    stallTimer_.cancel();
    stalls_ = 0;
    return;
  }
  const qint64 now = clock_->nowMs();
  if (!before.running) stallTimer_ = clock_->periodic(kStallCheckMs, [this] { checkStall(); });
  if (next.client && !before.client) idleTimer_.cancel();
  if ((before.client && !next.client) || (before.upstream && !next.upstream)) scheduleIdleClose();
  if (next.upstreamSerial != before.upstreamSerial) {
    openedAtMs_ = progressAtMs_ = now;
    lastBytes_ = shared_->upstreamBytes.load();
  }
  if (next.connecting && (!before.connecting || next.upstreamSerial != before.upstreamSerial)) {
    const quint64 serial = next.upstreamSerial;
    RelayWorker* worker = worker_;
    connectTimer_ = clock_->singleShot(kConnectTimeoutMs, [worker, serial] {
      QMetaObject::invokeMethod(worker, [worker, serial] { worker->connectTimedOut(serial); }, Qt::QueuedConnection);
    });
  } else if (!next.connecting) {
    connectTimer_.cancel();
  }
}

void StreamRelay::checkStall() {
  const qint64 now = clock_->nowMs();
  const quint64 bytes = shared_->upstreamBytes.load();
  if (!status_->upstream || status_->connecting || shared_->paced) {
    lastBytes_ = bytes;
    progressAtMs_ = now;
    return;
  }
  if (bytes != lastBytes_) {
    lastBytes_ = bytes;
    progressAtMs_ = now;
    if (now - openedAtMs_ >= kSteadyMs) stalls_ = 0;
    return;
  }
  const qint64 wait = std::min(kStallMs << std::min(stalls_, 8), kMaxStallWaitMs);
  if (now - progressAtMs_ < wait) return;
  ++stalls_;
  openedAtMs_ = progressAtMs_ = now;
  const quint64 serial = status_->upstreamSerial;
  RelayWorker* worker = worker_;
  QMetaObject::invokeMethod(worker, [worker, serial] { worker->reopenUpstream(serial); }, Qt::QueuedConnection);
}

void StreamRelay::scheduleIdleClose() {
  idleTimer_ = clock_->singleShot(kIdleCloseMs, [this] {
    if (!status_->client && !status_->file) stopAll();
  });
}

}  // namespace oskelu::core

#include "moc_stream_relay.cpp"
