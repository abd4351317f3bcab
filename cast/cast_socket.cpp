/*
 * Carries cast messages over one TLS connection. connect() takes a QSslSocket through the
 * handshake against a timer, then hands it to a CastSocket, which attaches its own handlers.
 * Received bytes go from onReadyRead through the frame reader, which can hold part of a frame
 * between reads, and come out on stream_. Errors, a disconnect and close() all lead to endStream,
 * which closes the stream once.
 */
#include "cast/cast_socket.h"

#include <QSslConfiguration>
#include <QSslSocket>

#include "cast/cast_error.h"
#include "cast/completion.h"
#include "core/state/clock.h"

namespace oskelu::cast {

CastSocket::CastSocket(std::unique_ptr<QSslSocket> socket) : socket_(std::move(socket)) {
  QObject::connect(socket_.get(), &QSslSocket::readyRead, this, &CastSocket::onReadyRead);
  QObject::connect(socket_.get(), &QAbstractSocket::errorOccurred, this,
                   [this](QAbstractSocket::SocketError error) {
                     // The peer closing is the normal end, not an error.
                     if (error == QAbstractSocket::RemoteHostClosedError) return;
                     stream_.addError(socket_->errorString());
                     // Whatever broke (junk where TLS records belong, a reset), nothing
                     // more can be read: the connection is closed and the stream ends.
                     socket_->abort();
                     endStream();
                   });
  QObject::connect(socket_.get(), &QAbstractSocket::disconnected, this, &CastSocket::endStream);
}

CastSocket::~CastSocket() {
  if (socket_) {
    // Detached first, so that the signals abort() raises do not reach an object that is being
    // destroyed.
    socket_->disconnect(this);
    socket_->abort();
  }
}

QCoro::Task<std::unique_ptr<CastSocket>> CastSocket::connect(QString host, int port,
                                                            std::shared_ptr<state::Clock> clock, qint64 timeoutMs) {
  if (!clock) clock = state::systemClock();
  auto socket = std::make_unique<QSslSocket>();
  socket->setPeerVerifyMode(QSslSocket::VerifyNone);
  // Handshake, error, disconnect and timer all report here. One failure can raise several of them,
  // such as an error followed by disconnected.
  detail::Completion<void> ready;
  QObject::connect(socket.get(), &QSslSocket::encrypted, [ready]() mutable { ready.complete(); });
  QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, [ready, s = socket.get()]() mutable {
    ready.fail(std::make_exception_ptr(CastError(s->errorString())));
  });
  QObject::connect(socket.get(), &QAbstractSocket::disconnected, [ready]() mutable {
    ready.fail(std::make_exception_ptr(CastError(QStringLiteral("connection closed"))));
  });
  // Without a bound, a receiver that accepts and then says nothing would keep the
  // sender connecting for ever. The socket goes with this step when it fails.
  state::Timer timer = clock->singleShot(timeoutMs, [ready]() mutable {
    ready.fail(std::make_exception_ptr(CastTimeout(QStringLiteral("the receiver did not answer in time"))));
  });
  // Started only after the handlers and the timer are set, so no outcome can be missed.
  socket->connectToHostEncrypted(host, static_cast<quint16>(port));
  co_await ready;
  timer.cancel();
  // This is QObject::disconnect: it removes the handlers of the connecting phase and leaves the
  // network connection open.
  socket->disconnect();
  std::unique_ptr<CastSocket> cast(new CastSocket(std::move(socket)));
  // Data that came before the constructor attached its handler may raise no further readyRead. The
  // read is queued, not made here, so that the caller can subscribe first.
  if (cast->socket_->bytesAvailable() > 0) {
    QMetaObject::invokeMethod(cast.get(), &CastSocket::onReadyRead, Qt::QueuedConnection);
  }
  co_return cast;
}

void CastSocket::sendMessage(const QString& ns, const QString& sourceId, const QString& destinationId,
                             Json payload) {
  // An id brought by the payload does not move the counter. Payloads with none, null, 2, 40 and
  // none go out as 0, 1, 2, 40 and 2.
  if (!payload.contains("requestId") || payload["requestId"].is_null()) {
    payload["requestId"] = requestCounter_++;
  }
  if (socket_->state() != QAbstractSocket::ConnectedState) return;  // the connection is gone
  socket_->write(encodeFrame(makeCastMessage(ns, sourceId, destinationId, payload)));
}

QCoro::Task<void> CastSocket::flush() {
  // The socket may be destroyed during a wait below, so it is checked again after each one.
  QPointer<QSslSocket> s = socket_.get();
  // Data waits in two places, as plain bytes before encryption and as encrypted bytes after it;
  // both must be empty.
  auto pending = [s] {
    return s && s->state() == QAbstractSocket::ConnectedState &&
           (s->bytesToWrite() > 0 || s->encryptedBytesToWrite() > 0);
  };
  s->flush();
  while (pending()) {
    detail::Completion<void> progress;
    auto c1 = QObject::connect(s, &QSslSocket::encryptedBytesWritten,
                               [progress]() mutable { progress.complete(); });
    // A lost connection writes nothing more, so without this signal the wait would never end.
    auto c2 = QObject::connect(s, &QAbstractSocket::stateChanged,
                               [progress]() mutable { progress.complete(); });
    co_await progress;
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    if (s) s->flush();
  }
}

void CastSocket::close() {
  // An unconnected socket emits no further disconnected(), so the stream is ended here.
  if (socket_->state() == QAbstractSocket::UnconnectedState) {
    endStream();
    return;
  }
  socket_->close();  // disconnected() ends the stream
  if (socket_->state() == QAbstractSocket::UnconnectedState) endStream();
}

void CastSocket::onReadyRead() {
  const QByteArray chunk = socket_->readAll();
  if (stream_.isClosed()) return;
  std::vector<CastSocketMessage> messages;
  const auto status = reader_.feed(chunk, messages);
  // Messages completed before an oversized frame are still delivered ahead of the error.
  for (auto& m : messages) stream_.add(m);
  if (status == FrameReader::Status::oversized) {
    stream_.addError(QStringLiteral("the receiver announced a message longer than %1 bytes")
                         .arg(kMaxFrameBody));
    socket_->abort();
    endStream();
  }
}

// Several paths can get here for one ending, for example abort() raising disconnected() before the
// explicit call, hence the check.
void CastSocket::endStream() {
  if (!stream_.isClosed()) stream_.close();
}

}  // namespace oskelu::cast

#include "moc_cast_socket.cpp"
