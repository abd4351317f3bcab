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

#include <algorithm>
#include <atomic>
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

// How a hop ended before its body was all in; None while it runs, and when it ran to
// its end. The first ending found is the one reported.
enum class Ending { None, ConnectTimeout, ReceiveTimeout, TooLarge, OverBudget, Corrupt, RefusedRedirect };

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
  // Compressed bytes that may wait for the worker.
  static constexpr qsizetype kQueueBytes = qsizetype(4) << 20;

  Inflation(Inflater::Format format, qint64 limit, std::shared_ptr<ByteBudget> budget)
      : inflater_(format), limit_(limit), budget_(std::move(budget)) {}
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
    if (ending_ != Ending::None) return false;
    if (queued_ < kQueueBytes) return true;
    wakeWanted_ = true;
    return false;
  }
  // UI thread.
  void feed(QByteArray raw) {
    std::lock_guard lock(mutex_);
    if (ending_ != Ending::None || raw.isEmpty()) return;
    queued_ += raw.size();
    queue_.push_back(std::move(raw));
    if (!running_) {
      running_ = true;
      job_ = QtConcurrent::run(&inflationPool(), [self = shared_from_this()] { self->work(); });
    }
  }
  // None, or why the worker stopped early: TooLarge, OverBudget or Corrupt.
  Ending ending() const {
    std::lock_guard lock(mutex_);
    return ending_;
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
  bool complete() const { return inflater_.complete(); }

 private:
  void work() {
    const Inflater::Sink sink = [this](const char* data, qsizetype n) {
      if (stopped_.load(std::memory_order_relaxed)) return false;
      if (limit_ >= 0 && body_.size() + n > limit_) return refuse(Ending::TooLarge);
      if (budget_) {
        if (!budget_->take(n)) return refuse(Ending::OverBudget);
        taken_ += n;
      }
      appendToBody(body_, data, n);
      return true;
    };
    for (;;) {
      QByteArray raw;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty() || ending_ != Ending::None) {
          running_ = false;
          return;
        }
        raw = std::move(queue_.front());
        queue_.pop_front();
      }
      const Inflater::Result result = inflater_.feed(raw, sink);
      std::lock_guard lock(mutex_);
      queued_ -= raw.size();
      if (result == Inflater::Result::Corrupt) ending_ = Ending::Corrupt;
      else if (result == Inflater::Result::Refused && !stopped_) ending_ = refusal_;
      if (ending_ != Ending::None) {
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
  bool refuse(Ending why) {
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
  Ending ending_ = Ending::None;
  QFuture<void> job_;
  QObject* wakeContext_ = nullptr;
  std::function<void()> wake_;
  // The worker's own while a job runs; the caller's once job() has ended:
  Inflater inflater_;
  QByteArray body_;
  qint64 taken_ = 0;
  Ending refusal_ = Ending::None;
  const qint64 limit_;
  const std::shared_ptr<ByteBudget> budget_;
  std::atomic<bool> stopped_{false};
};

// What the watchers of one hop found; read after it finished.
struct Watch {
  qint64 limit = -1;  // the body bound; negative: none
  std::shared_ptr<ByteBudget> budget;
  QByteArray body;  // drained from the reply as it arrives, decoded
  qint64 rawBytes = 0;  // as they came over the wire
  qint64 taken = 0;  // of the budget
  std::shared_ptr<Inflation> inflation;  // for a compressed transfer
  bool decoderChecked = false;
  bool inflationClosed = false;  // everything is fed; the ending is taken over
  std::function<void()> wake;  // drains the reply again, on its thread
  Ending ending = Ending::None;
  QUrl redirectTo;  // the next hop, when this one was a redirect that may be followed

  void end(Ending why) {
    if (ending == Ending::None) ending = why;
  }
  // The body is no longer taken in.
  bool stopped() const { return ending != Ending::None; }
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
std::optional<Inflater::Format> transferCompression(const QByteArray& encoding) {
  const QByteArray e = encoding.trimmed().toLower();
  if (e == "gzip" || e == "x-gzip") return Inflater::Format::Gzip;
  if (e == "deflate") return Inflater::Format::Deflate;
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

// Ends a hop early; finishing the request reports why.
void stop(QNetworkReply& reply, Watch& watch, Ending why) {
  watch.end(why);
  reply.abort();
}

// Hands the compressed bytes that have arrived to the worker: while the reply runs,
// only as long as the worker keeps up (it wakes the reply when it has room again);
// once the reply has finished, all that is left.
void feedInflation(QNetworkReply& reply, Watch& watch, bool whileAccepting) {
  watch.end(watch.inflation->ending());
  while (!watch.stopped() && reply.isOpen() && (!whileAccepting || watch.inflation->accepting())) {
    QByteArray raw = reply.read(kReadBufferBytes);
    if (raw.isEmpty()) break;
    watch.rawBytes += raw.size();
    watch.inflation->feed(std::move(raw));
  }
}

// Takes what has arrived: decoded when the transfer is compressed, held to the body
// bound and the shared budget.
void drain(QNetworkReply& reply, Watch& watch) {
  if (watch.stopped()) return;
  if (!watch.decoderChecked) {
    watch.decoderChecked = true;
    if (const auto format = transferCompression(reply.rawHeader("Content-Encoding"))) {
      watch.inflation = std::make_shared<Inflation>(*format, watch.limit, watch.budget);
      watch.inflation->setWake(&reply, watch.wake);
    }
  }
  if (watch.inflation) {
    if (!watch.inflationClosed) feedInflation(reply, watch, true);
    return;
  }
  const QByteArray raw = reply.readAll();
  if (raw.isEmpty()) return;
  watch.rawBytes += raw.size();
  if (watch.limit >= 0 && watch.body.size() + raw.size() > watch.limit) {
    watch.end(Ending::TooLarge);
  } else if (watch.budget && !watch.budget->take(raw.size())) {
    watch.end(Ending::OverBudget);
  } else {
    if (watch.budget) watch.taken += raw.size();
    appendToBody(watch.body, raw.constData(), raw.size());
    return;
  }
  watch.body.clear();
}

// Drains a running reply, and ends it once its body is refused.
void pull(QNetworkReply& reply, Watch& watch) {
  if (watch.stopped()) return;
  drain(reply, watch);
  if (watch.stopped()) reply.abort();
}

// The headers are in: a redirect is checked (only to http(s), and never from https
// down to http) and its body never read; a body declared over the bound is not
// waited for.
void onMetaData(QNetworkReply& reply, Watch& watch, bool fromHttps) {
  if (const QUrl to = redirectTarget(reply); !to.isEmpty()) {
    if (allowedScheme(to) && !(fromHttps && to.scheme().compare(u"http", Qt::CaseInsensitive) == 0)) {
      watch.redirectTo = to;
      reply.abort();
    } else {
      stop(reply, watch, Ending::RefusedRedirect);
    }
    return;
  }
  if (watch.limit < 0 || transferCompression(reply.rawHeader("Content-Encoding"))) return;
  bool ok = false;
  const qint64 declared = reply.rawHeader("Content-Length").trimmed().toLongLong(&ok);
  if (ok && declared > watch.limit) stop(reply, watch, Ending::TooLarge);
  // Room for the whole body at once: grown as it arrives, a large body is copied again and
  // again on the UI thread.
  else if (ok && declared > watch.body.capacity()) watch.body.reserve(declared);
}

// The two time-outs of a hop. The connect phase runs from the socket's first attempt
// (name lookup, TCP, TLS) until the request is out; from then on silence is what counts.
struct HopTimers {
  QTimer* connect;
  QTimer* receive;
  bool connectLimited;
  bool receiveLimited;

  HopTimers(QNetworkReply* reply, const HttpOptions& options, const std::shared_ptr<Watch>& watch)
      : connect(timer(reply, options.connectTimeout, watch, Ending::ConnectTimeout)),
        receive(timer(reply, options.receiveTimeout, watch, Ending::ReceiveTimeout)),
        connectLimited(options.connectTimeout.count() > 0),
        receiveLimited(options.receiveTimeout.count() > 0) {}

  void connecting() const {
    receive->stop();
    if (connectLimited) connect->start();
  }
  void activity() const {
    connect->stop();
    if (receiveLimited) receive->start();
  }
  void finished() const {
    connect->stop();
    receive->stop();
  }

 private:
  static QTimer* timer(QNetworkReply* reply, std::chrono::milliseconds interval,
                       const std::shared_ptr<Watch>& watch, Ending ending) {
    auto* t = new QTimer(reply);
    t->setSingleShot(true);
    if (interval.count() > 0) t->setInterval(interval);
    QObject::connect(t, &QTimer::timeout, reply, [guard = QPointer<QNetworkReply>(reply), watch, ending] {
      if (guard) stop(*guard, *watch, ending);
    });
    return t;
  }
};

// One hop of a request. Redirects are not followed by Qt: the hop it sends then has no
// read bound, and would be read into memory as fast as it comes while we are busy.
QNetworkReply* sendHop(QNetworkAccessManager* nam, const HttpOptions& options, const HttpRequest& request) {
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
  if (request.body.isEmpty() && request.method == "GET") return nam->get(req);
  if (request.method == "HEAD") return nam->head(req);
  return nam->sendCustomRequest(req, request.method, request.body);
}

// Sends one hop and watches it: its time-outs, its redirect, its body as it arrives.
// `fromHttps`: the first hop's scheme, so that no later hop goes down to http.
QNetworkReply* startRequest(QNetworkAccessManager* nam, const HttpOptions& options,
                            const HttpRequest& request, qint64 limit, bool fromHttps,
                            const std::shared_ptr<Watch>& watch) {
  QNetworkReply* reply = sendHop(nam, options, request);
  // A bounded read buffer makes Qt hold back the socket until we drain it, so a
  // body limit bounds memory too, not only the result.
  reply->setReadBufferSize(kReadBufferBytes);
  watch->limit = limit;
  watch->budget = request.budget;
  // Runs in the reply's context, so only while the reply exists.
  watch->wake = [reply, weak = std::weak_ptr<Watch>(watch)] {
    if (const std::shared_ptr<Watch> w = weak.lock()) pull(*reply, *w);
  };

  const HopTimers timers(reply, options, watch);
  QPointer<QNetworkReply> guard(reply);
  QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, [timers] { timers.connecting(); });
  QObject::connect(reply, &QNetworkReply::requestSent, reply, [timers] { timers.activity(); });
  QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [timers] { timers.activity(); });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [timers, guard, watch, fromHttps] {
    timers.activity();
    if (guard) onMetaData(*guard, *watch, fromHttps);
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [timers, wake = watch->wake] {
    timers.activity();
    wake();
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [timers] { timers.finished(); });
  // A request that waits in the queue or never reports a connect still gets a bound.
  if (timers.receiveLimited) timers.receive->start();
  return reply;
}

HttpResponse finishRequest(QNetworkReply* reply, Watch& watch, const Failure& f) {
  const int status = statusOf(*reply);
  const QNetworkReply::NetworkError code = reply->error();
  drain(*reply, watch);

  switch (watch.ending) {
    case Ending::None:
      break;
    case Ending::ConnectTimeout:
      throw TimeoutError(TimeoutError::Phase::Connect, QStringLiteral("Connect time-out: ") + f.url, f.url);
    case Ending::ReceiveTimeout:
      throw TimeoutError(TimeoutError::Phase::Receive, QStringLiteral("Receive time-out: ") + f.url, f.url);
    case Ending::TooLarge:
      throw BodyError(QStringLiteral("Response body larger than %1 bytes: ").arg(watch.limit) + f.url, f.url);
    case Ending::OverBudget:
      throw BodyError(QStringLiteral("Responses read at the same time are over their shared bound: ") + f.url,
                      f.url);
    case Ending::Corrupt:
      throw NetworkError(QNetworkReply::ProtocolFailure,
                         QStringLiteral("Compressed response body that cannot be decoded: ") + f.url, f.url);
    case Ending::RefusedRedirect:
      throw NetworkError(QNetworkReply::InsecureRedirectError, QStringLiteral("Redirect refused: ") + f.url, f.url);
  }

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
  if (reply->operation() != QNetworkAccessManager::HeadOperation) {
    bool lengthOk = false;
    const qint64 declared = reply->rawHeader("Content-Length").trimmed().toLongLong(&lengthOk);
    if ((lengthOk && watch.rawBytes != declared) ||
        (watch.inflation && watch.rawBytes > 0 && !watch.inflation->complete()))
      throw NetworkError(QNetworkReply::RemoteHostClosedError,
                         QStringLiteral("Connection closed before the whole body arrived: ") + f.url, f.url);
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
        feedInflation(*reply, *watch, false);
        watch->inflationClosed = true;
        inflation->setWake(nullptr, {});
        if (watch->stopped()) inflation->stop();
        QFuture<void> job = inflation->job();
        if (!job.isFinished()) co_await job;
        watch->end(inflation->ending());
        if (!watch->stopped()) watch->body = inflation->takeBody(watch->taken);
        // Closing the client while the worker finished takes the reply with it.
        if (!reply) throw cancelled();
      }
      reply->deleteLater();
      try {
        co_return finishRequest(reply, *watch, failure);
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

}  // namespace oskelu::core
