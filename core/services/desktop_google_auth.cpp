/*
 * Runs a browser sign-in as one coroutine: signIn() listens on loopback, opens the consent page,
 * waits for the redirect and then trades the code it brought for tokens over HTTP. What happens
 * during the wait is kept in a Flow. Socket handlers, the time limit and cancel() end it through
 * Flow::finish(), where the first call settles the outcome and later ones do nothing. Its fields
 * have no lock, so these callers have to share the thread whose event loop serves the sockets.
 */
#include "core/services/desktop_google_auth.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include "core/services/form_encoding.h"

namespace oskelu::core {

namespace {

QString base64Url(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// `bytes` must be a multiple of 4, because the generator fills the buffer as whole quint32 values.
// 24 bytes give 32 characters and 48 give 64, which is within the 43 to 128 that PKCE allows for a
// verifier.
QString randomToken(int bytes) {
  QByteArray b(bytes, Qt::Uninitialized);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(b.data()),
                                       reinterpret_cast<quint32*>(b.data() + bytes));
  return base64Url(b);
}

QByteArray page(int status, const char* reason, const char* text) {
  const QByteArray body = QByteArray("<!doctype html><html><head><meta charset=\"utf-8\"><title>Oskelu</title></head>"
                                     "<body style=\"font-family:sans-serif;text-align:center;margin-top:20vh\"><p>") +
                          text + "</p></body></html>";
  return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
         "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// disconnectFromHost() closes only after the queued bytes are written, so the page still reaches
// the browser.
void answer(QTcpSocket* socket, const QByteArray& response) {
  socket->write(response);
  socket->disconnectFromHost();
}

}  // namespace

std::optional<QString> googleSignInFailureText(const std::exception& failure, const QString& generic) {
  // The cast gives null for other exception types, and those are then judged by their text alone.
  // The time-out is tested by code because its text is localised.
  const auto* google = dynamic_cast<const GoogleSignInError*>(&failure);
  if (google && google->code() == u"timed-out") return QString::fromUtf8(failure.what());
  if (QString::fromUtf8(failure.what()).contains(QLatin1String("cancelled"))) return std::nullopt;
  return generic;
}

// One sign-in: the listener and how it ended.
struct DesktopGoogleAuth::Flow {
  QTcpServer server;
  state::Timer limit;
  QString state;
  bool done = false;
  QString code;        // on success
  QString errorCode;   // on failure
  QString errorText;
  // Null until signIn() suspends on Wait, and null again once finish() has taken it, so the
  // coroutine is resumed at most once.
  std::coroutine_handle<> waiter;

  // Called without arguments it means success: an empty errorCode is what signIn() takes as leave
  // to use `code`.
  void finish(QString failureCode = {}, QString failureText = {}) {
    if (done) return;
    done = true;
    errorCode = std::move(failureCode);
    errorText = std::move(failureText);
    server.close();
    limit.cancel();
    // Resumes from the event loop and not from here, so the socket handler or timer callback that
    // called finish() has returned before the coroutine goes on and cleans up.
    if (auto h = std::exchange(waiter, {})) QTimer::singleShot(0, [h] { h.resume(); });
  }

  // A whole request head has arrived on this socket.
  void handle(QTcpSocket* socket, const QByteArray& head) {
    // "GET /?code=a&state=b HTTP/1.1" splits into three parts, of which the second is the target.
    // value() gives an empty array for a part that is not there, so a malformed line falls through
    // to the 404 below.
    const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
    const QUrl target(QString::fromLatin1(line.value(1)));
    // A connection accepted before the flow ended can still deliver its request afterwards, hence
    // the test of `done`. Other paths, such as a browser asking for an icon, leave the flow
    // waiting.
    if (done || line.value(0) != "GET" || target.path() != QLatin1String("/")) {
      answer(socket, page(404, "Not Found", "Not found."));
      return;
    }
    const QUrlQuery query(target);
    const bool hasState = query.hasQueryItem(QStringLiteral("state"));
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!hasState && error.isEmpty()) {  // a probe: only the real redirect decides
      answer(socket, page(404, "Not Found", "Not found."));
      return;
    }
    // Tested before `error` and `code`, so neither is acted on without the matching state. An
    // error that comes with no state at all also ends here, as a mismatch.
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state) {
      answer(socket, page(400, "Bad Request", "This sign-in request is not valid. Please try again."));
      finish(QStringLiteral("state-mismatch"), QStringLiteral("Google sign-in failed: the answer did not match the request."));
      return;
    }
    if (!error.isEmpty()) {
      answer(socket, page(200, "OK", "Sign-in cancelled. You can close this window."));
      // Only this code counts as the user's refusal, which googleSignInFailureText() turns into no
      // message. Other codes are quoted in the failure text, cut to 64 characters.
      if (error == u"access_denied")
        finish(QStringLiteral("cancelled"), QStringLiteral("Google sign-in cancelled."));
      else
        finish(QStringLiteral("oauth-error"), QStringLiteral("Google sign-in failed (%1).").arg(error.left(64)));
      return;
    }
    const QString c = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (c.isEmpty()) {
      answer(socket, page(400, "Bad Request", "This sign-in request is not valid. Please try again."));
      finish(QStringLiteral("oauth-error"), QStringLiteral("Google sign-in failed: no authorisation code."));
      return;
    }
    answer(socket, page(200, "OK", "Access granted. You can close this window and return to Oskelu."));
    code = c;
    finish();
  }

  void accept() {
    // One newConnection signal may stand for several waiting connections, so the queue is emptied
    // each time.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      // A request head is small; anything larger is not a browser's redirect.
      auto buffer = std::make_shared<QByteArray>();
      // A head may arrive in several reads. The buffer is shared with the handler and so lasts as
      // long as the connection to it.
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        if (buffer->size() > 16 * 1024) {
          socket->abort();
          return;
        }
        if (buffer->contains("\r\n\r\n")) {
          // Bytes that arrive after the head must not cause the same request to be handled twice.
          socket->disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
          handle(socket, *buffer);
        }
      });
    }
  }

  struct Wait {
    Flow* flow;
    // The redirect can arrive while the opener is still being awaited. finish() then finds no
    // waiter, and the coroutine must go on without suspending or nothing would wake it.
    bool await_ready() const noexcept { return flow->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { flow->waiter = h; }
    void await_resume() const noexcept {}
  };
};

DesktopGoogleAuth::DesktopGoogleAuth(CloudConfig config, UrlOpener opener, std::chrono::milliseconds timeLimit,
                                     HttpOptions http, std::shared_ptr<state::Clock> clock)
    : config_(std::move(config)),
      opener_(std::move(opener)),
      timeLimit_(timeLimit),
      http_(std::move(http)),
      clock_(clock ? std::move(clock) : state::systemClock()) {}

// A sign-in cancelled here while it waits for the redirect resumes after this object is gone. It
// holds its Flow itself and throws before reading config_ or http_.
DesktopGoogleAuth::~DesktopGoogleAuth() { cancel(); }

void DesktopGoogleAuth::cancel() {
  if (running_) running_->finish(QStringLiteral("cancelled"), QStringLiteral("Google sign-in cancelled."));
}

QString DesktopGoogleAuth::challengeOf(const QString& verifier) {
  return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

QCoro::Task<GoogleCredential> DesktopGoogleAuth::signIn(Texts texts) {
  // One sign-in runs at a time: a new one ends the one before it as cancelled. If that had already
  // finished, this does nothing.
  if (running_) running_->finish(QStringLiteral("cancelled"), QStringLiteral("Google sign-in cancelled."));
  auto flow = std::make_shared<Flow>();
  running_ = flow;
  // Runs on return and on every throw, so the listener and the timer, whose callbacks hold a bare
  // Flow pointer, stop before the coroutine gives up its share of the Flow.
  struct Close {
    std::shared_ptr<Flow> flow;
    ~Close() {
      flow->server.close();
      flow->limit.cancel();
    }
  } close{flow};

  // Port 0 lets the system choose a free one, so the redirect address can be built only after this
  // call.
  if (!flow->server.listen(QHostAddress::LocalHost, 0))
    throw GoogleSignInError(QStringLiteral("oauth-error"), QStringLiteral("Google sign-in failed: no local port."));
  QObject::connect(&flow->server, &QTcpServer::newConnection, &flow->server, [f = flow.get()] { f->accept(); });
  flow->state = randomToken(24);
  const QString verifier = randomToken(48);
  const QString redirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(flow->server.serverPort());

  QUrl consent(config_.oauthAuthorizeUrl);
  // Starts from the query the configured address may already carry, so its items are kept.
  QUrlQuery q(consent);
  const std::pair<const char*, QString> items[] = {
      {"client_id", config_.oauthClientId}, {"redirect_uri", redirectUri},
      {"response_type", QStringLiteral("code")}, {"scope", QStringLiteral("openid email profile")},
      {"code_challenge", challengeOf(verifier)}, {"code_challenge_method", QStringLiteral("S256")},
      {"state", flow->state}};
  // Values are encoded before they go in, so that reserved characters cannot split the query: the
  // scope becomes openid%20email%20profile.
  for (const auto& [k, v] : items)
    q.addQueryItem(QString::fromLatin1(k), QString::fromLatin1(QUrl::toPercentEncoding(v)));
  consent.setQuery(q);

  // Said as a failure of its own: a sign-in that just ends looks like one that hangs.
  const QString timedOut = texts.timedOut.isEmpty() ? QStringLiteral("Google sign-in timed out.") : texts.timedOut;
  // Started before the browser opens, so the time the opener takes counts towards the limit.
  flow->limit = clock_->singleShot(timeLimit_.count(), [f = flow.get(), timedOut] {
    f->finish(QStringLiteral("timed-out"), timedOut);
  });
  const bool opened = co_await opener_(consent);
  if (!opened) {
    flow->finish(QStringLiteral("could-not-open-browser"), texts.couldNotOpen);
    throw GoogleSignInError(QStringLiteral("could-not-open-browser"), texts.couldNotOpen);
  }
  co_await Flow::Wait{flow.get()};
  if (!flow->errorCode.isEmpty()) throw GoogleSignInError(flow->errorCode, flow->errorText);

  HttpClient http(http_);
  HttpRequest req;
  req.method = "POST";
  req.url = QUrl(config_.oauthTokenUrl);
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  // The redirect address must equal the one sent with the consent request, and the verifier is the
  // one whose hash went there as the challenge.
  req.body = formEncode({{"code", flow->code},
                         {"client_id", config_.oauthClientId},
                         {"client_secret", config_.oauthClientSecret},
                         {"redirect_uri", redirectUri},
                         {"grant_type", QStringLiteral("authorization_code")},
                         {"code_verifier", verifier}});
  req.maxBodyBytes = 1 << 20;
  QByteArray body;
  try {
    body = (co_await http.send(std::move(req))).body;
  } catch (const HttpException& e) {
    throw GoogleSignInError(QStringLiteral("token-exchange-failed"),
                            QStringLiteral("Google sign-in failed: %1").arg(QString::fromUtf8(e.what())));
  }
  // With exceptions off, a reply that is not JSON gives a discarded value. That is no object, so
  // both texts come out empty and the sign-in fails for want of an ID token.
  const auto j = nlohmann::json::parse(body.cbegin(), body.cend(), nullptr, false);
  auto text = [&j](const char* k) {
    return j.is_object() && j.contains(k) && j[k].is_string() ? QString::fromStdString(j[k].get<std::string>()) : QString();
  };
  GoogleCredential credential{text("id_token"), text("access_token")};
  // Only the ID token is required; the access token may be empty.
  if (credential.idToken.isEmpty())
    throw GoogleSignInError(QStringLiteral("token-exchange-failed"), QStringLiteral("Google sign-in failed: no ID token."));
  co_return credential;
}

}  // namespace oskelu::core
