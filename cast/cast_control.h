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

namespace oskelu::state {
class Clock;
}

namespace oskelu::cast {

class CastSession;
class CastSessionManager;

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

// The control state the cast screen holds for its session.
class CastController {
 public:
  CastController(std::shared_ptr<CastSession> session, CastSessionManager& manager,
                 std::shared_ptr<state::Clock> clock);
  ~CastController();

  int mediaSessionId() const { return mediaSessionId_; }
  int nextRequestId() const { return requestId_; }
  bool playing() const { return playing_; }
  double volume() const { return volume_; }
  const std::shared_ptr<CastSession>& session() const { return session_; }

  // Called after any of the values above changed.
  void setOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }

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
  void changed();

  std::shared_ptr<CastSession> session_;
  CastSessionManager& manager_;
  std::shared_ptr<state::Clock> clock_;
  StreamSubscription messages_;
  std::function<void()> onChanged_;
  int mediaSessionId_ = 1;
  int requestId_ = 10;
  bool playing_ = true;
  double volume_ = 0.8;
};

}  // namespace oskelu::cast
