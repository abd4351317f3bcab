#pragma once
// The one playback controller of the desktop interface. It owns the media player and
// keeps unreliable live streams going: a 3-second watchdog restarts an idle stream and
// reopens a frozen one, an end or error reopens it after a second (longer while it keeps
// failing, and not at all after a few failures in a row, so that a provider never sees
// a storm of requests), and on-demand items keep their position through WatchProgress.
// It also runs the sleep timer and follows the application's visibility.
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoroTask>

#include "core/models/channel.h"
#include "core/providers/reconnect_backoff.h"
#include "core/state/clock.h"
#include "core/state/container.h"

namespace oskelu::engine {
class Messenger;
}
namespace oskelu::player {
class MediaPlayer;
class AppLifecycle;
}  // namespace oskelu::player

namespace oskelu::core {

struct GlobalPlayerState {
  std::optional<Channel> channel;  // none: nothing plays
  bool isFullPlayerOpen = false;
  bool isLive = true;
  // The live channel kept failing and is no longer reopened; a new play or the
  // viewer's resume tries it again.
  bool failed = false;
};

struct PlayOptions {
  bool isLive = true;
  // Resume position of an on-demand item; applied only when above zero.
  std::optional<std::chrono::microseconds> startAt;
};

// One engine option, set by name from its text.
struct EngineOption {
  const char* name;
  const char* value;
  friend bool operator==(const EngineOption& a, const EngineOption& b) {
    return QByteArrayView(a.name) == QByteArrayView(b.name) && QByteArrayView(a.value) == QByteArrayView(b.value);
  }
};

// The options applied once, at the first play, in this order: the common rows, then
// the TV or the desktop rows, then the audio buffer. Durations are in seconds, the
// form the engine reads them in.
std::vector<EngineOption> engineOptions(bool isTV);

// Subtitles while the full player page is open: white 32-pixel text, lines 1.4
// apart, on a black box of alpha 0xAA, centred, 16 px from the sides and 24 px
// from the bottom, whatever the size of the view. The engine's own style, with
// the same names, is what every smaller view shows.
std::vector<EngineOption> subtitleStyle(bool fullPlayerOpen);

// What the controller takes from outside the core; start-up overrides it.
struct PlayerEnvironment {
  // Makes the media player; the default is libmpv drawing through the video item.
  std::function<std::unique_ptr<player::MediaPlayer>()> makePlayer;
  bool isTV = false;
  // Where "oskelu/pip" is spoken; none: every message fails, as where nothing answers.
  QPointer<engine::Messenger> messenger;
  // The application's visibility; none: never hidden.
  std::shared_ptr<player::AppLifecycle> lifecycle;
};
extern const state::Provider<PlayerEnvironment> playerEnvironmentProvider;

inline constexpr char kPipChannel[] = "oskelu/pip";

class GlobalPlayerNotifier : public state::Notifier<GlobalPlayerState> {
 public:
  static constexpr qint64 kWatchdogMs = 3000;
  static constexpr qint64 kReopenDelayMs = 1000;
  static constexpr qint64 kStallReopenWindowMs = 3000;
  static constexpr qint64 kPipExitStopMs = 800;
  static constexpr int kStallTicks = 2;

  explicit GlobalPlayerNotifier(state::Ref ref);
  ~GlobalPlayerNotifier() override;

  // Plays the item from its start (a live item: a new connection). Completes once the
  // stream was handed to the player; it does not wait for it to open.
  QCoro::Task<void> play(Channel channel, PlayOptions options = {});
  void stop();
  void pause();
  void resume();
  void setFullPlayerOpen(bool open);
  // Minutes start or replace the sleep timer; none cancels it.
  void setSleepTimer(std::optional<int> minutes);
  void dispose();

  player::MediaPlayer& player() const { return *_player; }
  std::optional<int> sleepMinutes() const { return sleepMinutes_; }
  std::optional<QDateTime> sleepEndsAt() const { return sleepEndsAt_; }

 private:
  QCoro::Task<void> _savePendingProgress();
  void _configure();
  // The subtitle style of the view that shows the picture now.
  void _styleSubtitles();
  void _setVid(const char* value);
  void _onWatchdogTick();
  void _onEndOfStream();
  void _onError(const QString& text);
  void _reopenLater();
  // Too many failures in a row: the engine lets go of the channel and the state says so.
  void _giveUp();
  void _onBackground();
  void _onForeground();
  void _onPipCall(const QString& method);
  void _sendPip(const char* method, const QVariant& argument = {});
  state::Clock& clock();

  std::unique_ptr<player::MediaPlayer> _player;
  PlayerEnvironment env_;
  std::shared_ptr<state::Clock> clock_;
  std::vector<QMetaObject::Connection> connections_;
  QMetaObject::Connection startAtConnection_;
  state::Timer watchdogTimer_;
  state::Timer pipExitTimer_;
  state::Timer sleepTimer_;
  state::Timer reopenTimer_;
  state::Timer reopeningEndTimer_;
  std::chrono::microseconds lastPosition_{0};
  int stallCount_ = 0;
  ReconnectBackoff backoff_;
  bool configured_ = false;
  bool userPaused_ = false;
  bool reopening_ = false;
  bool inPip_ = false;
  bool disposed_ = false;
  bool fullPageSubtitles_ = false;
  // Counts plays; a play that waited while a newer one started leaves the player to it.
  quint64 playSerial_ = 0;
  std::optional<int> sleepMinutes_;
  std::optional<QDateTime> sleepEndsAt_;
};

extern const state::NotifierProvider<GlobalPlayerNotifier> globalPlayerProvider;

}  // namespace oskelu::core
