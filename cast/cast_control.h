#pragma once
// The two fixed sequences run on a session: starting a cast (launch the
// default media receiver, load the stream) and controlling it.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "cast/broadcast.h"
#include "cast/cast_device.h"
#include "cast/cast_frame.h"
#include "cast/cast_session.h"

namespace oskelu::state {
class Clock;
}

namespace oskelu::cast {

inline constexpr char kDefaultMediaReceiver[] = "CC1AD845";
inline constexpr qint64 kLaunchTimeoutMs = 12'000;
inline constexpr qint64 kStopSettleMs = 400;

// What is cast: a channel's stream, title and logo.
struct CastMedia {
  QString streamUrl;
  QString title;
  std::optional<QString> logo;
};

struct CastContent {
  QString contentId;
  QString contentType;
  QString streamType;
};

// Content type and stream type from the stream URL's suffix; a final ".ts"
// becomes ".m3u8" in the address the receiver fetches.
CastContent castContentFor(const QString& streamUrl);
// The LOAD payload. It carries the stream address, which may hold account
// credentials: never log it.
Json loadPayload(const CastMedia& media);

// Starts a session on `device`, launches the default media receiver, waits at
// most `timeoutMs` (on `clock`) for it to run and loads `media`. A start that
// fails ends its session and rethrows (CastTimeout for the wait).
QCoro::Task<std::shared_ptr<CastSession>> startCast(CastSessionManager& manager, CastDevice device,
                                                    CastMedia media, std::shared_ptr<state::Clock> clock,
                                                    qint64 timeoutMs = kLaunchTimeoutMs);

// What the cast screen shows of its session, replaced whole on every change.
struct CastControlState {
  CastSessionState session = CastSessionState::connecting;
  // The receiver's own number, sent back as it came: any 64-bit value.
  qint64 mediaSessionId = 1;
  bool playing = true;
  double volume = 0.8;
};

// The control state the cast screen holds for its session: media status from
// the receiver, and the session's own state.
class CastController {
 public:
  CastController(std::shared_ptr<CastSession> session, CastSessionManager& manager,
                 std::shared_ptr<state::Clock> clock);
  ~CastController();

  const CastControlState& state() const { return state_; }
  qint64 mediaSessionId() const { return state_.mediaSessionId; }
  bool playing() const { return state_.playing; }
  double volume() const { return state_.volume; }
  int nextRequestId() const { return requestId_; }
  const std::shared_ptr<CastSession>& session() const { return session_; }

  // Called with every new state.
  void setOnChanged(std::function<void(const CastControlState&)> onChanged) {
    onChanged_ = std::move(onChanged);
  }

  void requestStatus();
  // PAUSE while playing, else PLAY; the flag flips at once.
  void togglePlayPause();
  // Level 0.0 to 1.0, shown at once.
  void setVolume(double level);
  // STOP, a short wait for the receiver, then the session is ended.
  QCoro::Task<void> stop();

 private:
  void onMessage(const Json& payload);
  void sendMedia(const char* type, bool withMediaSession);
  void publish(CastControlState next);

  std::shared_ptr<CastSession> session_;
  CastSessionManager& manager_;
  std::shared_ptr<state::Clock> clock_;
  StreamSubscription messages_;
  StreamSubscription states_;
  std::function<void(const CastControlState&)> onChanged_;
  CastControlState state_;
  int requestId_ = 10;
};

}  // namespace oskelu::cast
