#include "core/services/http_client.h"

#include <QCoroFuture>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <zlib.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>

#include <qcoro/qcoronetworkreply.h>

#include "core/models/json_read.h"
#include "core/services/redaction.h"
#include "core/services/worker.h"

namespace oskelu::core {

const state::Provider<HttpLimits> httpLimitsProvider{[](state::Ref) { return HttpLimits{}; },
                                                    "httpLimits"};

// ---- errors ------------------------------------------------------------------

bool ByteBudget::take(qint64 bytes) {
  if (left_.fetch_sub(bytes, std::memory_order_relaxed) < bytes) {
    left_.fetch_add(bytes, std::memory_order_relaxed);
    return false;
  }
  return true;
}

HttpException::HttpException(const QString& message, QString url)
    : std::runtime_error(message.toStdString()), url_(std::move(url)) {}

HttpError::HttpError(int status, QByteArray reason, HttpHeaders headers, QByteArray body,
                     const QString& message, QString url)
    : HttpException(message, std::move(url)),
      status_(status),
      reason_(std::move(reason)),
      headers_(std::move(headers)),
      body_(std::move(body)) {}

NetworkError::NetworkError(QNetworkReply::NetworkError code, const QString& message, QString url)
    : HttpException(message, std::move(url)), code_(code) {}

TimeoutError::TimeoutError(Phase phase, const QString& message, QString url)
    : HttpException(message, std::move(url)), phase_(phase) {}

QByteArray HttpResponse::header(const QByteArray& name) const {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

// ---- one request -------------------------------------------------------------

namespace {

// Appends to a body that grows to many megabytes. QByteArray's own growth moves the
// whole body into a new block at each doubling, so for a moment it is in memory twice;
// reserve() grows the block where it is.
void appendToBody(QByteArray& body, const char* data, qsizetype n) {
  const qsizetype needed = body.size() + n;
  if (needed > body.capacity()) body.reserve(std::max(needed, body.capacity() * 2));
  body.append(data, n);
}

// Undoes a compressed transfer piece by piece. Each step makes at most kStepBytes,
// handed to a sink that may refuse more, so a small input that inflates without end
// costs no more than the steps the sink takes.
class TransferDecoder {
 public:
  enum class Result { Ok, Refused, Corrupt };
  static constexpr qsizetype kStepBytes = 64 * 1024;
  using Sink = std::function<bool(const char*, qsizetype)>;

  explicit TransferDecoder(bool gzip) : gzip_(gzip) {}
  ~TransferDecoder() {
    if (started_) inflateEnd(&zs_);
  }
  TransferDecoder(const TransferDecoder&) = delete;
  TransferDecoder& operator=(const TransferDecoder&) = delete;

  Result feed(QByteArrayView raw, const Sink& sink) {
    if (ended_) return Result::Ok;  // anything after the stream is not the body's
    if (!started_) {
      // "deflate" is meant as zlib data, but some servers send it raw.
      pending_.append(raw);
      if (!gzip_ && pending_.size() < 2) return Result::Ok;
      const auto* b = reinterpret_cast<const unsigned char*>(pending_.constData());
      const bool zlib = (b[0] & 0x0F) == 8 && (b[0] * 256 + b[1]) % 31 == 0;
      if (inflateInit2(&zs_, gzip_ ? 16 + MAX_WBITS : zlib ? MAX_WBITS : -MAX_WBITS) != Z_OK) return Result::Corrupt;
      started_ = true;
      const QByteArray first = std::exchange(pending_, QByteArray());
      return run(first, sink);
    }
    return run(raw, sink);
  }
  // The compressed stream came to its end.
  bool complete() const { return ended_; }

 private:
  Result run(QByteArrayView raw, const Sink& sink) {
    const auto* in = reinterpret_cast<const Bytef*>(raw.data());
    qsizetype offset = 0;
    char chunk[kStepBytes];
    while (offset < raw.size() && !ended_) {
      zs_.next_in = const_cast<Bytef*>(in + offset);
      zs_.avail_in = uInt(qMin<qsizetype>(raw.size() - offset, 1 << 30));
      zs_.next_out = reinterpret_cast<Bytef*>(chunk);
      zs_.avail_out = sizeof chunk;
      const uInt before = zs_.avail_in;
      const int rc = inflate(&zs_, Z_NO_FLUSH);
      offset += before - zs_.avail_in;
      const qsizetype produced = qsizetype(sizeof chunk - zs_.avail_out);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return Result::Corrupt;
      if (produced > 0 && !sink(chunk, produced)) return Result::Refused;
      if (rc == Z_STREAM_END) {
        // Another gzip member may follow.
        if (gzip_ && looksGzipped(raw.sliced(offset))) inflateReset(&zs_);
        else ended_ = true;
      } else if (rc == Z_BUF_ERROR && produced == 0) {
        break;
      }
    }
    return Result::Ok;
  }

  z_stream zs_{};
  bool gzip_;
  bool started_ = false;
  bool ended_ = false;
  QByteArray pending_;
};

// Inflating runs here rather than on the pool that parses lists and guides, so a long
// parse never holds up a download.
QThreadPool& inflationPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
    return p;
  }();
  return *pool;
}

// A compressed body, inflated on a worker as it arrives. The UI thread only queues
// what comes over the wire, and stops reading while the queue is full; the worker
// counts every step's bytes against the body bound and the shared budget before it
// keeps them, and stops at the first step over either.
class Inflation : public std::enable_shared_from_this<Inflation> {
 public:
  enum class Outcome { Running, TooLarge, OverBudget, Corrupt };
  // Compressed bytes that may wait for the worker.
  static constexpr qsizetype kQueueBytes = qsizetype(4) << 20;

  Inflation(bool gzip, qint64 limit, std::shared_ptr<ByteBudget> budget)
      : decoder_(gzip), limit_(limit), budget_(std::move(budget)) {}
  ~Inflation() {
    if (budget_ && taken_ > 0) budget_->giveBack(taken_);
  }

  // UI thread. `wake` runs on `context`'s thread when the worker has made room in a
  // full queue or has stopped; a null context stops the wake-ups.
  void setWake(QObject* context, std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wakeContext_ = context;
    wake_ = std::move(wake);
  }
  // UI thread: whether more may be queued now; when not, a wake-up follows.
  bool accepting() {
    std::lock_guard lock(mutex_);
    if (outcome_ != Outcome::Running) return false;
    if (queued_ < kQueueBytes) return true;
    wakeWanted_ = true;
    return false;
  }
  // UI thread.
  void feed(QByteArray raw) {
    std::lock_guard lock(mutex_);
    if (outcome_ != Outcome::Running || raw.isEmpty()) return;
    queued_ += raw.size();
    queue_.push_back(std::move(raw));
    if (!running_) {
      running_ = true;
      job_ = QtConcurrent::run(&inflationPool(), [self = shared_from_this()] { self->work(); });
    }
  }
  Outcome outcome() const {
    std::lock_guard lock(mutex_);
    return outcome_;
  }
  // The worker's latest job: once it has ended, everything fed has been inflated
  // or dropped.
  QFuture<void> job() const {
    std::lock_guard lock(mutex_);
    return job_;
  }
  // Ends the work early: the queue is dropped and the step under way is the last.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    queue_.clear();
    queued_ = 0;
  }
  // After job() has ended: the body and the budget bytes it holds go to the caller.
  QByteArray takeBody(qint64& taken) {
    taken = std::exchange(taken_, 0);
    return std::exchange(body_, QByteArray());
  }
  bool complete() const { return decoder_.complete(); }

 private:
  void work() {
    const TransferDecoder::Sink sink = [this](const char* data, qsizetype n) {
      if (stopped_.load(std::memory_order_relaxed)) return false;
      if (limit_ >= 0 && body_.size() + n > limit_) return refuse(Outcome::TooLarge);
      if (budget_) {
        if (!budget_->take(n)) return refuse(Outcome::OverBudget);
        taken_ += n;
      }
      appendToBody(body_, data, n);
      return true;
    };
    for (;;) {
      QByteArray raw;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty() || outcome_ != Outcome::Running) {
          running_ = false;
          return;
        }
        raw = std::move(queue_.front());
        queue_.pop_front();
      }
      const TransferDecoder::Result result = decoder_.feed(raw, sink);
      std::lock_guard lock(mutex_);
      queued_ -= raw.size();
      if (result == TransferDecoder::Result::Corrupt) outcome_ = Outcome::Corrupt;
      else if (result == TransferDecoder::Result::Refused && !stopped_) outcome_ = refusal_;
      if (outcome_ != Outcome::Running) {
        // What was inflated goes now, not when the request ends; the UI thread is
        // told, so that it ends the request.
        body_ = QByteArray();
        if (budget_ && taken_ > 0) budget_->giveBack(std::exchange(taken_, 0));
        queue_.clear();
        queued_ = 0;
        wakeLocked();
      } else if (wakeWanted_ && queued_ < kQueueBytes) {
        wakeLocked();
      }
    }
  }
  bool refuse(Outcome why) {
    refusal_ = why;
    return false;
  }
  void wakeLocked() {
    wakeWanted_ = false;
    if (wakeContext_ && wake_)
      QMetaObject::invokeMethod(wakeContext_, std::function<void()>(wake_), Qt::QueuedConnection);
  }

  mutable std::mutex mutex_;
  // Under the mutex:
  std::deque<QByteArray> queue_;
  qsizetype queued_ = 0;
  bool running_ = false;
  bool wakeWanted_ = false;
  Outcome outcome_ = Outcome::Running;
  QFuture<void> job_;
  QObject* wakeContext_ = nullptr;
  std::function<void()> wake_;
  // The worker's own while a job runs; the caller's once job() has ended:
  TransferDecoder decoder_;
  QByteArray body_;
  qint64 taken_ = 0;
  Outcome refusal_ = Outcome::Running;
  const qint64 limit_;
  const std::shared_ptr<ByteBudget> budget_;
  std::atomic<bool> stopped_{false};
};

// What the watchers of a running request found; read after it finished.
struct Watch {
  QByteArray body;  // drained from the reply as it arrives, decoded
  qint64 rawBytes = 0;  // as they came over the wire
  std::shared_ptr<Inflation> inflation;  // for a compressed transfer
  bool decoderChecked = false;
  bool inflationClosed = false;  // everything is fed; the outcome is taken over
  std::function<void()> wake;  // drains the reply again, on its thread
  std::shared_ptr<ByteBudget> budget;
  qint64 taken = 0;  // of the budget
  bool connectTimedOut = false;
  bool receiveTimedOut = false;
  bool tooLarge = false;
  bool overBudget = false;
  bool corrupt = false;
  bool refusedRedirect = false;
  QUrl redirectTo;  // the next hop, when this one was a redirect that may be followed
  // The body is no longer taken in.
  bool stopped() const { return tooLarge || overBudget || corrupt; }
  // A failed request gives its bytes back at once, not when Qt lets go of the reply.
  void release() {
    if (budget && taken > 0) budget->giveBack(std::exchange(taken, 0));
    body = QByteArray();
  }
  ~Watch() {
    if (inflation) {
      inflation->setWake(nullptr, {});
      inflation->stop();
    }
    release();
  }
};

// Gives a response body's bytes back to its budget.
class BudgetHold {
 public:
  BudgetHold(std::shared_ptr<ByteBudget> budget, qint64 bytes) : budget_(std::move(budget)), bytes_(bytes) {}
  BudgetHold(const BudgetHold&) = delete;
  BudgetHold& operator=(const BudgetHold&) = delete;
  ~BudgetHold() { budget_->giveBack(bytes_); }

 private:
  std::shared_ptr<ByteBudget> budget_;
  qint64 bytes_;
};

// Content-Encoding names that this client undoes; others are handed over as they are.
std::optional<bool> compressedAsGzip(const QByteArray& encoding) {
  const QByteArray e = encoding.trimmed().toLower();
  if (e == "gzip" || e == "x-gzip") return true;
  if (e == "deflate") return false;
  return std::nullopt;
}

// Message for an exception: everything passes the redaction, including the
// server's reason phrase and Qt's error text (which quotes the full address).
struct Failure {
  QString url;          // redacted
  QStringList secrets;  // from the request address

  QString text(const QString& raw) const { return redactText(raw, secrets); }
};

constexpr qint64 kReadBufferBytes = 1 << 20;

bool allowedScheme(const QUrl& url) {
  const QString s = url.scheme().toLower();
  return s == u"http" || s == u"https";
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

void removeHeaders(HttpHeaders& headers, std::initializer_list<QByteArrayView> names) {
  headers.removeIf([&](const auto& h) {
    return std::any_of(names.begin(), names.end(),
                       [&](QByteArrayView n) { return h.first.compare(n, Qt::CaseInsensitive) == 0; });
  });
}

int statusOf(const QNetworkReply& reply) {
  return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Where a redirect points, resolved; empty when the reply is no redirect or names no
// target (then its status is what counts).
QUrl redirectTarget(const QNetworkReply& reply) {
  if (!isRedirect(statusOf(reply))) return {};
  const QUrl target = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
  if (target.isEmpty()) return {};
  return reply.url().resolved(target);
}

// Takes what has arrived: decoded when the transfer is compressed, held to the body
// bound and the shared budget.
// Takes over how the worker's inflation ended, when it ended early.
void noteInflation(Watch& watch) {
  switch (watch.inflation->outcome()) {
    case Inflation::Outcome::Running: break;
    case Inflation::Outcome::TooLarge: watch.tooLarge = true; break;
    case Inflation::Outcome::OverBudget: watch.overBudget = true; break;
    case Inflation::Outcome::Corrupt: watch.corrupt = true; break;
  }
}

void drain(QNetworkReply& reply, Watch& watch, qint64 limit) {
  if (watch.stopped()) return;
  if (!watch.decoderChecked) {
    watch.decoderChecked = true;
    if (const auto gzip = compressedAsGzip(reply.rawHeader("Content-Encoding"))) {
      watch.inflation = std::make_shared<Inflation>(*gzip, limit, watch.budget);
      watch.inflation->setWake(&reply, watch.wake);
    }
  }
  if (watch.inflation) {
    // Compressed: queued for the worker, only while it keeps up.
    if (watch.inflationClosed) return;
    noteInflation(watch);
    while (!watch.stopped() && reply.isOpen() && watch.inflation->accepting()) {
      QByteArray raw = reply.read(kReadBufferBytes);
      if (raw.isEmpty()) break;
      watch.rawBytes += raw.size();
      watch.inflation->feed(std::move(raw));
    }
    return;
  }
  const QByteArray raw = reply.readAll();
  if (raw.isEmpty()) return;
  watch.rawBytes += raw.size();
  const qsizetype before = watch.body.size();
  appendToBody(watch.body, raw.constData(), raw.size());
  if (limit >= 0 && watch.body.size() > limit) watch.tooLarge = true;
  const qsizetype added = watch.body.size() - before;
  if (!watch.stopped() && watch.budget) {
    if (watch.budget->take(added)) watch.taken += added;
    else watch.overBudget = true;
  }
  if (watch.stopped()) watch.body.clear();
}

// One hop of a request. Redirects are not followed by Qt: the hop it sends then has no
// read bound, and would be read into memory as fast as it comes while we are busy.
// `fromHttps`: the first hop's scheme, so that no later hop goes down to http.
QNetworkReply* startRequest(QNetworkAccessManager* nam, const HttpOptions& options,
                            const HttpRequest& request, qint64 limit, bool fromHttps,
                            std::shared_ptr<Watch> watch) {
  QNetworkRequest req(request.url);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // Asked for here, so that Qt hands compressed bodies over as they are and the
  // decoding below holds them to the bound.
  req.setRawHeader("Accept-Encoding", "gzip, deflate");
  for (const auto& [k, v] : request.headers) req.setRawHeader(k, v);
  if (request.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0) {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    if (!options.extraCaCertificates.isEmpty()) conf.addCaCertificates(options.extraCaCertificates);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    req.setSslConfiguration(conf);
  }

  QNetworkReply* reply = nullptr;
  if (request.body.isEmpty() && request.method == "GET")
    reply = nam->get(req);
  else if (request.method == "HEAD")
    reply = nam->head(req);
  else
    reply = nam->sendCustomRequest(req, request.method, request.body);

  auto* connectTimer = new QTimer(reply);
  connectTimer->setSingleShot(true);
  auto* receiveTimer = new QTimer(reply);
  receiveTimer->setSingleShot(true);
  const bool receiveLimited = options.receiveTimeout.count() > 0;
  if (receiveLimited) receiveTimer->setInterval(options.receiveTimeout);
  connectTimer->setInterval(options.connectTimeout);

  QPointer<QNetworkReply> guard(reply);
  QObject::connect(connectTimer, &QTimer::timeout, reply, [guard, watch] {
    watch->connectTimedOut = true;
    if (guard) guard->abort();
  });
  QObject::connect(receiveTimer, &QTimer::timeout, reply, [guard, watch] {
    watch->receiveTimedOut = true;
    if (guard) guard->abort();
  });

  // The connect phase runs from the socket's first attempt (name lookup, TCP,
  // TLS) until the request is out; from then on silence is what counts.
  auto activity = [connectTimer, receiveTimer, receiveLimited] {
    connectTimer->stop();
    if (receiveLimited) receiveTimer->start();
  };
  const bool connectLimited = options.connectTimeout.count() > 0;
  QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply,
                   [connectTimer, receiveTimer, connectLimited] {
                     receiveTimer->stop();
                     if (connectLimited) connectTimer->start();
                   });
  QObject::connect(reply, &QNetworkReply::requestSent, reply, activity);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, activity);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, activity);
  QObject::connect(reply, &QNetworkReply::uploadProgress, reply, activity);
  QObject::connect(reply, &QNetworkReply::finished, reply, [connectTimer, receiveTimer] {
    connectTimer->stop();
    receiveTimer->stop();
  });
  // A request that waits in the queue or never reports a connect still gets a bound.
  if (receiveLimited) receiveTimer->start();

  // A bounded read buffer makes Qt hold back the socket until we drain it, so a
  // body limit bounds memory too, not only the result.
  reply->setReadBufferSize(kReadBufferBytes);
  watch->budget = request.budget;
  // Runs in the reply's context, so only while the reply exists.
  watch->wake = [reply, weak = std::weak_ptr<Watch>(watch), limit] {
    const std::shared_ptr<Watch> w = weak.lock();
    if (!w || w->stopped()) return;
    drain(*reply, *w, limit);
    if (w->stopped()) reply->abort();
  };
  // Every redirect is checked here: only http(s), and never from https down to http.
  // Its body is not wanted either way.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [guard, watch, fromHttps] {
    if (!guard) return;
    const QUrl to = redirectTarget(*guard);
    if (to.isEmpty()) return;
    if (allowedScheme(to) && !(fromHttps && to.scheme().compare(u"http", Qt::CaseInsensitive) == 0))
      watch->redirectTo = to;
    else
      watch->refusedRedirect = true;
    guard->abort();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [guard, watch, limit] {
    if (!guard || watch->stopped()) return;
    drain(*guard, *watch, limit);
    if (watch->stopped()) guard->abort();
  });
  if (limit >= 0) {
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [guard, watch, limit] {
      if (!guard || !redirectTarget(*guard).isEmpty()) return;  // a redirect's body is never read
      bool ok = false;
      const qint64 declared = guard->rawHeader("Content-Length").trimmed().toLongLong(&ok);
      if (ok && declared > limit && !compressedAsGzip(guard->rawHeader("Content-Encoding"))) {
        watch->tooLarge = true;
        guard->abort();
      }
    });
  }
  return reply;
}

HttpResponse finishRequest(QNetworkReply* reply, Watch& watch, const Failure& f,
                           qint64 maxBodyBytes) {
  const int status = statusOf(*reply);
  const QNetworkReply::NetworkError code = reply->error();
  drain(*reply, watch, maxBodyBytes);

  if (watch.connectTimedOut)
    throw TimeoutError(TimeoutError::Phase::Connect, QStringLiteral("Connect time-out: ") + f.url, f.url);
  if (watch.receiveTimedOut)
    throw TimeoutError(TimeoutError::Phase::Receive, QStringLiteral("Receive time-out: ") + f.url, f.url);
  if (watch.tooLarge)
    throw BodyError(QStringLiteral("Response body larger than %1 bytes: ").arg(maxBodyBytes) + f.url, f.url);
  if (watch.overBudget)
    throw BodyError(QStringLiteral("Responses read at the same time are over their shared bound: ") + f.url, f.url);
  if (watch.corrupt)
    throw NetworkError(QNetworkReply::ProtocolFailure,
                       QStringLiteral("Compressed response body that cannot be decoded: ") + f.url, f.url);
  if (watch.refusedRedirect)
    throw NetworkError(QNetworkReply::InsecureRedirectError, QStringLiteral("Redirect refused: ") + f.url, f.url);

  HttpHeaders headers;
  for (const auto& pair : reply->rawHeaderPairs()) headers.append(pair);

  if (status > 0 && (status < 200 || status > 299) && code != QNetworkReply::InsecureRedirectError &&
      code != QNetworkReply::TooManyRedirectsError) {
    const QByteArray reason =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    // Only the server's own words may carry a secret (some echo the request).
    QString msg = QStringLiteral("HTTP %1").arg(status);
    if (!reason.isEmpty()) msg += u' ' + f.text(QString::fromLatin1(reason));
    msg += QStringLiteral(": ") + f.url;
    throw HttpError(status, reason, std::move(headers), std::move(watch.body), msg, f.url);
  }
  if (code == QNetworkReply::OperationCanceledError)
    throw NetworkError(code, QStringLiteral("Request cancelled: ") + f.url, f.url);
  if (code != QNetworkReply::NoError) {
    QString msg = QStringLiteral("Network error: ") + f.text(reply->errorString());
    if (!msg.contains(f.url)) msg += QStringLiteral(" (") + f.url + u')';
    throw NetworkError(code, msg, f.url);
  }
  if (status < 200 || status > 299)
    throw NetworkError(QNetworkReply::ProtocolFailure,
                       QStringLiteral("Unexpected response (status %1): ").arg(status) + f.url, f.url);

  // Qt 6.4 sometimes reports a connection closed mid-body as a complete reply: the
  // body is held to its declared length, and a compressed one to the end of its stream.
  const auto cutShort = [&] {
    return NetworkError(QNetworkReply::RemoteHostClosedError,
                        QStringLiteral("Connection closed before the whole body arrived: ") + f.url, f.url);
  };
  if (reply->operation() != QNetworkAccessManager::HeadOperation) {
    bool lengthOk = false;
    const qint64 declared = reply->rawHeader("Content-Length").trimmed().toLongLong(&lengthOk);
    if (lengthOk && watch.rawBytes != declared) throw cutShort();
    if (watch.inflation && watch.rawBytes > 0 && !watch.inflation->complete()) throw cutShort();
  }
  HttpResponse response;
  response.status = status;
  response.url = reply->url();
  response.headers = std::move(headers);
  response.body = std::move(watch.body);
  if (watch.budget && watch.taken > 0)
    response.budgetHold = std::make_shared<BudgetHold>(watch.budget, std::exchange(watch.taken, 0));
  return response;
}

}  // namespace

// ---- client ------------------------------------------------------------------

HttpClient::HttpClient(HttpOptions options)
    : options_(std::move(options)), running_(std::make_unique<QObject>()) {}

HttpClient::~HttpClient() {
  close();
  // Deleted later, not here: a caller may drop its client while a reply is still
  // emitting (a failed request resumes the awaiting coroutine from within the
  // reply's own signal), and deleting the reply then would pull it from under Qt.
  running_.release()->deleteLater();
}

void HttpClient::close() {
  // abort() finishes each reply at once, so every awaiting request ends here;
  // the managers themselves go with running_ or when their request ends.
  const auto replies = running_->findChildren<QNetworkReply*>();
  for (QNetworkReply* r : replies)
    if (r->isRunning()) r->abort();
}

QUrl HttpClient::parseUrl(const QString& text) {
  QUrl url = QUrl::fromEncoded(text.trimmed().toUtf8(), QUrl::StrictMode);
  if (!url.isValid()) url = QUrl(text.trimmed(), QUrl::TolerantMode);
  return url;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
  Failure failure{redactUrl(request.url), credentialsIn(request.url)};
  if (!request.url.isValid() || request.url.host().isEmpty() || !allowedScheme(request.url)) {
    throw NetworkError(QNetworkReply::ProtocolUnknownError,
                       failure.text(QStringLiteral("Unsupported address: ") + failure.url), failure.url);
  }
  // Released when this request ends, whichever way; the replies are its children.
  struct ManagerHold {
    QPointer<QNetworkAccessManager> nam;
    ~ManagerHold() {
      if (nam) nam->deleteLater();
    }
  } hold{new QNetworkAccessManager(running_.get())};
  // From the first co_await on nothing of *this is touched: the client may be gone when
  // we resume.
  const HttpOptions options = options_;
  const qint64 limit = request.maxBodyBytes.value_or(options.maxBodyBytes);
  const bool fromHttps = request.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
  const auto cancelled = [&failure] {
    return NetworkError(QNetworkReply::OperationCanceledError,
                        failure.text(QStringLiteral("Request cancelled: ") + failure.url), failure.url);
  };
  for (int redirects = 0;; ++redirects) {
    if (!hold.nam) throw cancelled();
    auto watch = std::make_shared<Watch>();
    QPointer<QNetworkReply> reply = startRequest(hold.nam, options, request, limit, fromHttps, watch);
    co_await reply.data();
    if (!reply) throw cancelled();
    if (watch->redirectTo.isEmpty()) {
      if (const std::shared_ptr<Inflation> inflation = watch->inflation) {
        // The rest of the body, then the worker's last steps.
        noteInflation(*watch);
        while (!watch->stopped() && reply->isOpen()) {
          QByteArray raw = reply->read(kReadBufferBytes);
          if (raw.isEmpty()) break;
          watch->rawBytes += raw.size();
          inflation->feed(std::move(raw));
        }
        watch->inflationClosed = true;
        inflation->setWake(nullptr, {});
        if (watch->stopped()) inflation->stop();
        QFuture<void> job = inflation->job();
        if (!job.isFinished()) co_await job;
        noteInflation(*watch);
        if (!watch->stopped()) watch->body = inflation->takeBody(watch->taken);
        // Closing the client while the worker finished takes the reply with it.
        if (!reply) throw cancelled();
      }
      reply->deleteLater();
      try {
        co_return finishRequest(reply, *watch, failure, limit);
      } catch (...) {
        watch->release();
        throw;
      }
    }
    reply->deleteLater();
    if (redirects == kMaxRedirects)
      throw NetworkError(QNetworkReply::TooManyRedirectsError,
                         QStringLiteral("Too many redirects: ") + failure.url, failure.url);
    const int status = statusOf(*reply);
    if ((status == 301 || status == 302 || status == 303) && request.method != "HEAD") {
      request.method = "GET";
      request.body.clear();
      removeHeaders(request.headers, {"Content-Type"});
    }
    // Credentials were given for the first hop's server: another server gets none
    // (the cloud's API key travels in a header of its own).
    if (!sameOrigin(request.url, watch->redirectTo))
      removeHeaders(request.headers, {"Authorization", "Proxy-Authorization", "Cookie", "X-Goog-Api-Key"});
    request.url = watch->redirectTo;
    // The next hop's address may carry secrets of its own, and Qt's error texts quote it.
    failure.secrets += credentialsIn(request.url);
  }
}

QCoro::Task<QByteArray> HttpClient::getBytes(QUrl url) {
  HttpRequest request;
  request.url = std::move(url);
  HttpResponse response = co_await send(std::move(request));
  co_return std::move(response.body);
}

QCoro::Task<QString> HttpClient::getText(QUrl url) {
  HttpRequest request;
  request.url = std::move(url);
  const HttpResponse response = co_await send(std::move(request));
  co_return decodeUtf8Lossy(response.body);
}

QCoro::Task<DecodedBody> HttpClient::get(QUrl url) {
  HttpRequest request;
  request.url = std::move(url);
  HttpResponse response = co_await send(std::move(request));
  // Large lists take a while to decode; named, as GCC 12 mishandles temporaries
  // in co_await expressions.
  auto decoding = inWorker([](const HttpResponse& r) { return decodeBody(r); }, std::move(response));
  co_return co_await decoding;
}

// ---- body helpers ------------------------------------------------------------

bool isJsonContentType(QByteArrayView contentType) {
  QByteArray type = contentType.toByteArray();
  const qsizetype semi = type.indexOf(';');
  if (semi >= 0) type.truncate(semi);
  type = type.trimmed().toLower();
  return type == "application/json" || type == "text/json" || type.endsWith("+json");
}

DecodedBody decodeBody(const HttpResponse& response) {
  DecodedBody out;
  if (!isJsonContentType(response.contentType())) {
    out.text = decodeUtf8Lossy(response.body);
    return out;
  }
  if (response.body.trimmed().isEmpty()) {
    out.json = nlohmann::ordered_json();  // an empty JSON body reads as null
    return out;
  }
  try {
    out.json = readJson(std::string_view(response.body.constData(), size_t(response.body.size())));
  } catch (const JsonReadError& e) {
    // The reader's message never quotes the body, which is not ours to repeat.
    const QString url = redactUrl(response.url);
    throw BodyError(QStringLiteral("Unusable JSON response (%1): ").arg(QString::fromUtf8(e.what())) + url,
                    url);
  }
  return out;
}

QString decodeUtf8Lossy(QByteArrayView bytes) {
  QString out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype n = bytes.size();
  char32_t cp = 0;
  int needed = 0, seen = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    if (needed == 0) {
      if (b < 0x80) {
        out.append(QChar(b));
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;  // no surrogates
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;  // nothing past U+10FFFF
        needed = 3;
        cp = b & 0x07;
      } else {
        out.append(QChar::ReplacementCharacter);
      }
      continue;
    }
    if (b < lower || b > upper) {
      // The sequence so far is one malformed unit; this byte starts afresh.
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      out.append(QChar::ReplacementCharacter);
      --i;
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      if (cp > 0xFFFF) {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
      } else {
        out.append(QChar(static_cast<char16_t>(cp)));
      }
      cp = 0;
      needed = seen = 0;
    }
  }
  if (needed != 0) out.append(QChar::ReplacementCharacter);
  return out;
}

bool looksGzipped(QByteArrayView bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

QByteArray gunzipBounded(QByteArrayView gz, qint64 maxOutput) {
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw GunzipError("gzip: cannot initialise");
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&zs};

  QByteArray out;
  const auto* in = reinterpret_cast<const Bytef*>(gz.data());
  qsizetype offset = 0;
  char chunk[64 * 1024];
  bool memberDone = false;
  while (true) {
    const qsizetype left = gz.size() - offset;
    zs.next_in = const_cast<Bytef*>(in + offset);
    zs.avail_in = static_cast<uInt>(qMin<qsizetype>(left, 1 << 30));
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    const uInt before = zs.avail_in;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    offset += before - zs.avail_in;
    const qsizetype produced = static_cast<qsizetype>(sizeof chunk - zs.avail_out);
    if (rc == Z_BUF_ERROR) {
      if (produced == 0) break;  // needs input that is not there: truncated
    } else if (rc != Z_OK && rc != Z_STREAM_END) {
      throw GunzipError("gzip: corrupt data");
    }
    if (out.size() + produced > maxOutput)
      throw GunzipError("gzip: inflated size over the limit");
    appendToBody(out, chunk, produced);
    if (rc == Z_STREAM_END) {
      memberDone = true;
      // Another member may follow; anything else after a member is ignored.
      if (!looksGzipped(gz.sliced(offset))) break;
      inflateReset(&zs);
      memberDone = false;
      continue;
    }
    if (offset >= gz.size() && zs.avail_out != 0) break;  // input used up mid-member
  }
  if (!memberDone) throw GunzipError("gzip: truncated data");
  return out;
}

}  // namespace oskelu::core
