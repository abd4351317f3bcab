#pragma once
// A sender's session with one receiver: the virtual connection to the receiver
// platform, heartbeats, and the transport id of the launched application, which
// every later message is addressed to.
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "cast/broadcast.h"
#include "cast/cast_device.h"
#include "core/state/clock.h"
#include "cast/cast_frame.h"

namespace oskelu::cast {

class CastSocket;

inline constexpr char kConnectionNamespace[] = "urn:x-cast:com.google.cast.tp.connection";
inline constexpr char kHeartbeatNamespace[] = "urn:x-cast:com.google.cast.tp.heartbeat";
inline constexpr char kReceiverNamespace[] = "urn:x-cast:com.google.cast.receiver";
inline constexpr char kMediaNamespace[] = "urn:x-cast:com.google.cast.media";
inline constexpr char kReceiverPlatform[] = "receiver-0";

enum class CastSessionState { connecting, connected, closed };
QString toString(CastSessionState state);  // "CastSessionState.connected"

class CastSession : public QObject {
  Q_OBJECT

 public:
  ~CastSession() override;

  // Opens the socket to the device, starts listening and sends CONNECT to the
  // receiver platform. Throws CastError when the connection fails.
  static QCoro::Task<std::shared_ptr<CastSession>> connect(QString sessionId, CastDevice device,
                                                           std::shared_ptr<state::Clock> clock = nullptr);

  const QString& sessionId() const { return sessionId_; }
  const CastDevice& device() const { return device_; }
  CastSessionState state() const { return state_; }
  const std::optional<QString>& transportId() const { return transportId_; }
  // The transport id, or the receiver platform while none is known.
  QString destination() const;

  void sendMessage(const QString& ns, Json payload);
  // Closes the virtual connection (when still open) and the socket; the end of
  // the socket then closes both streams.
  QCoro::Task<void> close();

  Broadcast<CastSessionState>& stateStream() { return stateStream_; }
  // Every received payload the session does not consume itself.
  Broadcast<Json>& messageStream() { return messageStream_; }

 private:
  CastSession(QString sessionId, CastDevice device, std::unique_ptr<CastSocket> socket);
  void _startListening();
  // False when the status is to be swallowed.
  bool _handleReceiverStatus(const Json& payload);
  void onSocketMessage(const CastSocketMessage& message);
  void onSocketDone();

  QString sessionId_;
  CastDevice device_;
  std::unique_ptr<CastSocket> socket_;
  StreamSubscription socketSubscription_;
  CastSessionState state_ = CastSessionState::connecting;
  std::optional<QString> transportId_;
  Broadcast<CastSessionState> stateStream_;
  Broadcast<Json> messageStream_;
};

class CastSessionManager {
 public:
  // The process-wide manager.
  static CastSessionManager& instance();

  // `drawNumber` gives the number of a sender id, 0 to 99,998; an ordinary
  // random generator unless a test gives its own.
  explicit CastSessionManager(std::function<int()> drawNumber = {});

  // The connection is bounded in time on `clock` (the system clock when none).
  QCoro::Task<std::shared_ptr<CastSession>> startSession(CastDevice device,
                                                         std::shared_ptr<state::Clock> clock = nullptr);
  // Closes and forgets the session with that id; nothing for an unknown id.
  QCoro::Task<void> endSession(QString sessionId);

  // In start order. A session closed by the receiver stays until it is ended.
  const QList<std::shared_ptr<CastSession>>& sessions() const { return sessions_; }

 private:
  QString drawSenderId() const;

  std::function<int()> drawNumber_;
  QList<std::shared_ptr<CastSession>> sessions_;
  QSet<QString> starting_;  // ids drawn by starts still connecting
};

}  // namespace oskelu::cast
