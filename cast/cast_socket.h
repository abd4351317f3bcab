#pragma once
// One TLS connection to one receiver. Receivers present self-signed
// certificates, so the handshake accepts any certificate.
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include <QCoroTask>

#include "cast/broadcast.h"
#include "cast/cast_frame.h"

class QSslSocket;

namespace oskelu::state {
class Clock;
}

namespace oskelu::cast {

class CastSocket : public QObject {
  Q_OBJECT

 public:
  ~CastSocket() override;

  // A receiver that takes the connection but never completes TLS is given up after this.
  static constexpr qint64 kConnectTimeoutMs = 10'000;

  // Opens the connection; throws CastError when it fails, CastTimeout when the
  // connection and handshake take longer than `timeoutMs` on `clock` (the system
  // clock when none). The socket is already reading when it is returned.
  static QCoro::Task<std::unique_ptr<CastSocket>> connect(QString host, int port,
                                                         std::shared_ptr<state::Clock> clock = nullptr,
                                                         qint64 timeoutMs = kConnectTimeoutMs);

  // Frames and writes one message without waiting for the write. A payload
  // without "requestId" (or with a null one) takes the next request number.
  void sendMessage(const QString& ns, const QString& sourceId, const QString& destinationId,
                   Json payload);
  // Waits until written data has been handed to the connection.
  QCoro::Task<void> flush();
  void close();

  // Received messages; read errors arrive as errors, the end of the connection
  // ends it.
  Broadcast<CastSocketMessage>& stream() { return stream_; }
  int requestCounter() const { return requestCounter_; }

 private:
  explicit CastSocket(std::unique_ptr<QSslSocket> socket);
  void onReadyRead();
  void endStream();

  std::unique_ptr<QSslSocket> socket_;
  Broadcast<CastSocketMessage> stream_;
  FrameReader reader_;
  int requestCounter_ = 0;
};

}  // namespace oskelu::cast
