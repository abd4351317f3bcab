/*
 * Runs the sender's side of cast sessions over a CastSocket. A session opens its socket, listens,
 * and sends CONNECT to the receiver platform; from then on onSocketMessage handles what arrives.
 * It answers PING, closes on CLOSE, takes the application's transport id from a receiver status,
 * and passes other payloads on through messageStream_. The end of the socket's stream is what
 * marks a session closed and ends both of its streams. The manager gives each session an unused
 * sender id and holds it from a successful start until endSession.
 */
#include "cast/cast_session.h"

#include <QRandomGenerator>

#include "cast/cast_socket.h"

namespace oskelu::cast {

QString toString(CastSessionState state) {
  switch (state) {
    case CastSessionState::connecting:
      return QStringLiteral("CastSessionState.connecting");
    case CastSessionState::connected:
      return QStringLiteral("CastSessionState.connected");
    case CastSessionState::closed:
      return QStringLiteral("CastSessionState.closed");
  }
  return {};
}

CastSession::CastSession(QString sessionId, CastDevice device, std::unique_ptr<CastSocket> socket)
    : sessionId_(std::move(sessionId)), device_(std::move(device)), socket_(std::move(socket)) {}

CastSession::~CastSession() = default;

QCoro::Task<std::shared_ptr<CastSession>> CastSession::connect(QString sessionId, CastDevice device,
                                                              std::shared_ptr<state::Clock> clock) {
  auto socket = co_await CastSocket::connect(device.host, device.port, std::move(clock));
  std::shared_ptr<CastSession> session(
      new CastSession(std::move(sessionId), std::move(device), std::move(socket)));
  // The socket may already have queued a read of bytes that came with the handshake, so the
  // listener has to be in place before control returns to the event loop.
  session->_startListening();
  session->sendMessage(QString::fromLatin1(kConnectionNamespace), Json{{"type", "CONNECT"}});
  co_return session;
}

QString CastSession::destination() const {
  return transportId_.value_or(QString::fromLatin1(kReceiverPlatform));
}

void CastSession::sendMessage(const QString& ns, Json payload) {
  socket_->sendMessage(ns, sessionId_, destination(), std::move(payload));
}

void CastSession::_startListening() {
  socketSubscription_ = socket_->stream().listen(
      [this](const CastSocketMessage& m) { onSocketMessage(m); },
      [this](const QString& error) { messageStream_.addError(error); },
      [this] { onSocketDone(); });
}

void CastSession::onSocketMessage(const CastSocketMessage& message) {
  if (messageStream_.isClosed()) return;
  const Json& payload = message.payload;
  // A missing or non-string type becomes an empty string, which matches no branch below, so such a
  // payload is passed on.
  const std::string type = payload.value("type", Json()).is_string() ? payload["type"].get<std::string>()
                                                                     : std::string();
  if (message.ns == QLatin1String(kHeartbeatNamespace) && type == "PING") {
    sendMessage(message.ns, Json{{"type", "PONG"}});
    return;
  }
  if (message.ns == QLatin1String(kConnectionNamespace) && type == "CLOSE") {
    // The receiver ended the virtual connection; the socket's end closes the session.
    [](CastSession* self) -> QCoro::Task<void> { co_await self->close(); }(this);
    return;
  }
  if (message.ns == QLatin1String(kReceiverNamespace) && type == "RECEIVER_STATUS") {
    if (!_handleReceiverStatus(payload)) return;
  }
  messageStream_.add(payload);
}

bool CastSession::_handleReceiverStatus(const Json& payload) {
  // The first transport id is final. Later statuses are passed on without being read, even if they
  // name another application.
  if (transportId_) return true;
  const auto status = payload.find("status");
  if (status == payload.end() || !status->is_object()) return true;
  const auto apps = status->find("applications");
  if (apps == status->end()) return true;
  // An empty list (no application running yet) is neither used nor passed on.
  if (!apps->is_array() || apps->empty()) return false;
  const Json& first = apps->front();
  if (!first.is_object() || !first.contains("transportId") || !first["transportId"].is_string()) return true;
  // Set before the CONNECT below, because sendMessage asks destination() at each call: this
  // CONNECT goes to the application, the one from connect() went to receiver-0.
  transportId_ = QString::fromStdString(first["transportId"].get<std::string>());
  sendMessage(QString::fromLatin1(kConnectionNamespace), Json{{"type", "CONNECT"}});
  state_ = CastSessionState::connected;
  stateStream_.add(state_);
  return true;
}

// Reached once the socket's stream ends, whichever side ended it. state_ changes before the event
// goes out, so a listener that calls state() already reads closed.
void CastSession::onSocketDone() {
  messageStream_.close();
  state_ = CastSessionState::closed;
  stateStream_.add(state_);
  stateStream_.close();
}

QCoro::Task<void> CastSession::close() {
  // The session can be destroyed while the flush is suspended; after that socket_ must not be
  // touched.
  QPointer<CastSession> self = this;
  if (!messageStream_.isClosed()) {
    sendMessage(QString::fromLatin1(kConnectionNamespace), Json{{"type", "CLOSE"}});
    // A failed flush must not keep the socket from being closed.
    try {
      co_await socket_->flush();
    } catch (...) {
    }
    if (!self) co_return;
  }
  socket_->close();
}

CastSessionManager& CastSessionManager::instance() {
  static CastSessionManager manager;
  return manager;
}

CastSessionManager::CastSessionManager(std::function<int()> drawNumber)
    : drawNumber_(std::move(drawNumber)) {
  if (!drawNumber_) drawNumber_ = [] { return static_cast<int>(QRandomGenerator::global()->bounded(99999)); };
}

QString CastSessionManager::drawSenderId() const {
  for (;;) {
    const QString id = QStringLiteral("client-%1").arg(drawNumber_());
    // Sessions still connecting are not in sessions_ yet, so their ids are looked up in starting_.
    const bool taken = starting_.contains(id) ||
                       std::any_of(sessions_.begin(), sessions_.end(),
                                   [&](const auto& s) { return s->sessionId() == id; });
    if (!taken) return id;
  }
}

QCoro::Task<std::shared_ptr<CastSession>> CastSessionManager::startSession(CastDevice device,
                                                                          std::shared_ptr<state::Clock> clock) {
  const QString id = drawSenderId();
  starting_.insert(id);
  std::shared_ptr<CastSession> session;
  try {
    session = co_await CastSession::connect(id, std::move(device), std::move(clock));
  } catch (...) {
    starting_.remove(id);
    throw;
  }
  starting_.remove(id);
  sessions_.append(session);
  co_return session;
}

QCoro::Task<void> CastSessionManager::endSession(QString sessionId) {
  const auto it = std::find_if(sessions_.begin(), sessions_.end(),
                               [&](const auto& s) { return s->sessionId() == sessionId; });
  if (it == sessions_.end()) co_return;
  // This reference keeps the session alive through close() once the list has dropped it. Removing
  // it before the wait means a second call for the same id finds nothing.
  std::shared_ptr<CastSession> found = *it;
  sessions_.removeIf([&](const auto& s) { return s->sessionId() == sessionId; });
  co_await found->close();
}

}  // namespace oskelu::cast

#include "moc_cast_session.cpp"
