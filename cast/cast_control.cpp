/*
 * Starts a cast on a receiver and then drives it. startCast sends LAUNCH, waits until the session
 * reports connected and sends LOAD. CastController then merges the receiver's media status and the
 * session's state changes into one CastControlState and sends the user's commands. After
 * construction, state changes go through publish, which stores the new state before telling the
 * listener.
 */
#include "cast/cast_control.h"

#include <algorithm>
#include <limits>

#include "cast/cast_error.h"
#include "cast/cast_session.h"
#include "cast/completion.h"
#include "core/state/clock.h"

namespace oskelu::cast {

namespace {

struct Suffix {
  const char* suffix;
  const char* contentType;
};
constexpr Suffix kBufferedSuffixes[] = {
    {".mp4", "video/mp4"},
    {".mkv", "video/x-matroska"},
    {".avi", "video/x-msvideo"},
};

}  // namespace

CastContent castContentFor(const QString& streamUrl) {
  CastContent c{streamUrl, QStringLiteral("application/x-mpegURL"), QStringLiteral("LIVE")};
  // The match is case-sensitive, so ".MP4" keeps the defaults: a live HLS playlist.
  for (const Suffix& s : kBufferedSuffixes) {
    if (streamUrl.endsWith(QLatin1String(s.suffix), Qt::CaseSensitive)) {
      c.contentType = QString::fromLatin1(s.contentType);
      c.streamType = QStringLiteral("BUFFERED");
    }
  }
  // "live/1.ts" becomes "live/1.m3u8". The content type needs no change here, because the default
  // already names a playlist.
  if (streamUrl.endsWith(QLatin1String(".ts"), Qt::CaseSensitive)) {
    c.contentId = streamUrl.chopped(3) + QStringLiteral(".m3u8");
  }
  return c;
}

Json loadPayload(const CastMedia& media) {
  const CastContent content = castContentFor(media.streamUrl);
  Json metadata{{"type", 0}, {"title", media.title.toStdString()}};
  if (media.logo) metadata["images"] = Json::array({Json{{"url", media.logo->toStdString()}}});
  // Request id 2 follows the 1 of LAUNCH; the controller counts from 10, so its ids do not meet
  // these.
  return Json{{"type", "LOAD"},
              {"autoplay", true},
              {"requestId", 2},
              {"media",
               {{"contentId", content.contentId.toStdString()},
                {"contentType", content.contentType.toStdString()},
                {"streamType", content.streamType.toStdString()},
                {"metadata", std::move(metadata)}}}};
}

namespace {

// Waits for `connected` on the session's state stream, at most timeoutMs.
QCoro::Task<void> waitConnected(CastSession& session, state::Clock& clock, qint64 timeoutMs) {
  // The callbacks below hold copies that must share one result: connected, a closed stream or the
  // timeout can each end the wait.
  detail::Completion<void> done;
  auto sub = session.stateStream().listen(
      [done](CastSessionState s) mutable {
        if (s == CastSessionState::connected) done.complete();
      },
      {},
      [done]() mutable {
        done.fail(std::make_exception_ptr(CastError(QStringLiteral("the receiver closed the connection"))));
      });
  // sub and timer are locals of the coroutine, so both stay alive across the co_await and go away
  // when the wait ends.
  state::Timer timer = clock.singleShot(timeoutMs, [done]() mutable {
    done.fail(std::make_exception_ptr(CastTimeout(QStringLiteral("the receiver did not start the player in time"))));
  });
  co_await done;
}

}  // namespace

QCoro::Task<std::shared_ptr<CastSession>> startCast(CastSessionManager& manager, CastDevice device,
                                                    CastMedia media, std::shared_ptr<state::Clock> clock,
                                                    qint64 timeoutMs) {
  // Outside the try block: if this throws, there is no session here to end.
  auto session = co_await manager.startSession(std::move(device), clock);
  std::exception_ptr error;
  try {
    session->sendMessage(QString::fromLatin1(kReceiverNamespace),
                         Json{{"type", "LAUNCH"}, {"appId", kDefaultMediaReceiver}, {"requestId", 1}});
    // A listener hears only changes made after it subscribes. A session that is already connected
    // must skip the wait, or it would run into the timeout.
    if (session->state() != CastSessionState::connected) {
      co_await waitConnected(*session, *clock, timeoutMs);
    }
    session->sendMessage(QString::fromLatin1(kMediaNamespace), loadPayload(media));
  } catch (...) {
    // co_await is not allowed inside a catch handler, so the exception is kept and the session is
    // ended after the block.
    error = std::current_exception();
  }
  if (error) {
    // The receiver connection would otherwise stay open with nobody to use it.
    co_await manager.endSession(session->sessionId());
    std::rethrow_exception(error);
  }
  co_return session;
}

CastController::CastController(std::shared_ptr<CastSession> session, CastSessionManager& manager,
                               std::shared_ptr<state::Clock> clock)
    : session_(std::move(session)), manager_(manager), clock_(std::move(clock)) {
  // Copied before listening, because the stream gives only later changes. The callbacks capture
  // this, so the controller must not move while they are subscribed.
  state_.session = session_->state();
  messages_ = session_->messageStream().listen([this](const Json& p) { onMessage(p); });
  states_ = session_->stateStream().listen([this](CastSessionState s) {
    CastControlState next = state_;
    next.session = s;
    publish(next);
  });
}

CastController::~CastController() = default;

void CastController::publish(CastControlState next) {
  // Stored first, so a callback that reads state() already sees the new values.
  state_ = next;
  if (onChanged_) onChanged_(state_);
}

void CastController::onMessage(const Json& payload) {
  if (payload.value("type", Json()) != "MEDIA_STATUS") return;
  const auto status = payload.find("status");
  // Only the first status entry is used. A missing, empty or malformed list leaves the state alone
  // and notifies nobody.
  if (status == payload.end() || !status->is_array() || status->empty()) return;
  const Json& first = status->front();
  if (!first.is_object()) return;
  CastControlState next = state_;
  if (const auto id = first.find("mediaSessionId"); id != first.end()) {
    // Beyond 64 bits it cannot be sent back as it came: the id stays as it was.
    if (id->is_number_unsigned()) {
      const uint64_t value = id->get<uint64_t>();
      if (value <= uint64_t(std::numeric_limits<qint64>::max())) next.mediaSessionId = qint64(value);
    } else if (id->is_number_integer()) {
      // The JSON library keeps parsed non-negative integers as unsigned, so parsed numbers that
      // reach this branch are negative and fit in 64 bits.
      next.mediaSessionId = id->get<qint64>();
    }
  }
  const Json player = first.value("playerState", Json());
  // Buffering counts as playing, so the next toggle still sends PAUSE. A missing playerState reads
  // as null and counts as not playing.
  next.playing = player == "PLAYING" || player == "BUFFERING";
  publish(next);
}

void CastController::sendMedia(const char* type, bool withMediaSession) {
  Json payload{{"type", type}};
  if (withMediaSession) payload["mediaSessionId"] = state_.mediaSessionId;
  payload["requestId"] = requestId_++;
  session_->sendMessage(QString::fromLatin1(kMediaNamespace), std::move(payload));
}

void CastController::requestStatus() { sendMedia("GET_STATUS", false); }

void CastController::togglePlayPause() {
  // Chosen from the flag before it flips: while playing is true, PAUSE goes out and false is
  // published. The next media status overwrites this guess.
  sendMedia(state_.playing ? "PAUSE" : "PLAY", true);
  CastControlState next = state_;
  next.playing = !next.playing;
  publish(next);
}

void CastController::setVolume(double level) {
  CastControlState next = state_;
  // A level of 1.3 becomes 1.0. The message below reads the clamped value back from state_, so
  // publish has to come first.
  next.volume = std::clamp(level, 0.0, 1.0);
  publish(next);
  session_->sendMessage(QString::fromLatin1(kReceiverNamespace),
                        Json{{"type", "SET_VOLUME"},
                             {"volume", {{"level", state_.volume}, {"muted", false}}},
                             {"requestId", requestId_++}});
}

QCoro::Task<void> CastController::stop() {
  sendMedia("STOP", true);
  const QString id = session_->sessionId();
  // The clock and manager are copied into locals, as the id was, so nothing after the sleep
  // touches the controller, which may be gone by then. The manager itself must outlive the wait.
  auto clock = clock_;
  auto* manager = &manager_;
  co_await clock->sleep(kStopSettleMs);
  co_await manager->endSession(id);
}

}  // namespace oskelu::cast
