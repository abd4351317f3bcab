#pragma once
// The one controller of a TV device's own player. The video is decoded natively; the
// application drives it by messages on "oskelu/media3" and hears back on
// "oskelu/media3/events". Like the desktop controller it keeps live streams going by
// itself: a 3-second watchdog, a reconnect a second after an end or error (longer while
// it keeps failing, and none after a few failures in a row: the state then says the
// channel failed), and an adaptive buffer profile. The native side also says when it drew
// the first picture of an address ("firstFrame", with the address): until then its surface
// may still hold the picture of the item before. A native side that has never said so
// speaks only the older events: its first playing report after a start stands for the
// picture. Where nothing answers the channels (a
// desktop) every call fails quietly and the state never reports playing.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <chrono>
#include <deque>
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
class EventSubscription;
}  // namespace oskelu::engine

namespace oskelu::core {

inline constexpr char kMedia3Channel[] = "oskelu/media3";
inline constexpr char kMedia3EventsChannel[] = "oskelu/media3/events";

inline constexpr char kTvResizeModePreference[] = "tv_resize_mode";
inline constexpr char kTvBufferProfilePreference[] = "tv_buffer_profile";
inline constexpr char kTvLastChannelPreference[] = "tv_last_channel_id";
inline constexpr char kTvLastOriginGroupPreference[] = "tv_last_origin_group";

// The resize modes in the order the TV settings cycle through them; the first is the
// one shown while none is stored.
inline constexpr const char* kTvResizeModes[] = {"fit", "fill", "zoom", "ratio_16_9", "ratio_4_3"};

struct TvPlayerState {
  std::optional<Channel> channel;  // none: stopped
  bool isFullPlayerOpen = false;
  bool isPlaying = false;
  bool isBuffering = false;
  bool isLive = true;
  // The item failed: the native player reported an error and it has not played since
  // (a live channel is still tried again, with back-off), or it kept failing and is no
  // longer asked for (givenUp). A new play, retry, resume or play/pause tries it again.
  bool failed = false;
  bool givenUp = false;
  // The native player drew the item's first picture since it was asked for ("firstFrame"):
  // until then its surface may still hold the picture of the item before.
  bool pictureShown = false;

  // Each field that is given replaces the old one; a channel cannot be cleared this way.
  struct Changes {
    std::optional<Channel> channel;
    std::optional<bool> isFullPlayerOpen;
    std::optional<bool> isPlaying;
    std::optional<bool> isBuffering;
    std::optional<bool> isLive;
    std::optional<bool> failed;
    std::optional<bool> givenUp;
    std::optional<bool> pictureShown;
  };
  TvPlayerState copyWith(Changes changes) const;
};

// One audio or text track as the native player reports it; group and track address it.
struct TvTrack {
  int group = 0;
  int track = 0;
  QString type;
  std::optional<QString> language;
  std::optional<QString> label;
  bool selected = false;
  friend bool operator==(const TvTrack&, const TvTrack&) = default;
};

// Where the native channels are spoken. Defaults to the running application's
// messenger; none: every call fails, as where nothing answers.
extern const state::Provider<QPointer<engine::Messenger>> tvMessengerProvider;

struct TvPlayOptions {
  bool isLive = true;
  std::optional<QString> originGroup;  // the group key the channel was picked from
};

class TvPlayerNotifier : public state::Notifier<TvPlayerState> {
 public:
  static constexpr qint64 kWatchdogMs = 3000;
  static constexpr qint64 kReconnectDelayMs = 1000;
  static constexpr qint64 kSurfaceWaitMs = 250;
  static constexpr int kIdleTicks = 2;
  static constexpr int kStuckBufferingTicks = 10;
  static constexpr qint64 kRebufferWindowMs = 120'000;
  static constexpr int kRebuffersForHigh = 3;
  static constexpr qint64 kCalmForMediumMs = 600'000;

  explicit TvPlayerNotifier(state::Ref ref);
  ~TvPlayerNotifier() override;

  QCoro::Task<void> play(Channel channel, TvPlayOptions options = {});
  QCoro::Task<void> stop();
  void pause();
  void resume();
  void togglePlayPause();
  // The viewer asks again for the item that failed: a fresh start of it.
  void retry();
  QCoro::Task<void> seekTo(std::chrono::microseconds position);
  QCoro::Task<std::chrono::milliseconds> getPosition();
  QCoro::Task<std::chrono::milliseconds> getDuration();
  QCoro::Task<std::vector<TvTrack>> getTracks();
  QCoro::Task<void> setTrack(TvTrack track);
  QCoro::Task<void> disableSubtitles();
  QCoro::Task<void> setResizeMode(QString mode);
  QCoro::Task<void> setBufferProfile();
  QCoro::Task<void> preloadChannel(QString url);
  QCoro::Task<void> cancelPreload();
  QCoro::Task<bool> recordStart(QString path);
  QCoro::Task<void> recordStop();
  void setFullPlayerOpen(bool open);
  void setSleepTimer(std::optional<int> minutes);
  void dispose();

  const std::optional<QString>& previousChannelId() const { return previousChannelId_; }
  const std::optional<QString>& lastOriginGroup() const { return lastOriginGroup_; }
  std::optional<int> sleepMinutes() const { return sleepMinutes_; }
  std::optional<QDateTime> sleepEndsAt() const { return sleepEndsAt_; }
  bool highBufferMode() const { return highBufferMode_; }

 private:
  // The answer of a call, or none when it failed in any way.
  QCoro::Task<std::optional<QVariant>> call(const char* method, QVariant argument = {});  // method: a literal
  // A call whose outcome nobody waits for.
  void send(const QString& method, const QVariant& argument = {});
  QCoro::Task<qint64> askMilliseconds(const char* method);

  QCoro::Task<void> _restoreVideoSettings();
  QCoro::Task<void> _savePendingProgress();
  QCoro::Task<void> _saveLastChannel(QString channelId, std::optional<QString> originGroup);
  QCoro::Task<void> _stepDownBuffer();
  QCoro::Task<void> _sendThenStore(const char* method, QString value, const char* key);
  QCoro::Task<void> _forgetProgress(QString channelId);
  void _flushPendingUrl();
  void _onEvent(const QVariant& event);
  void _onRebuffer();
  void _reconnect();
  // Too many failures in a row: the native player lets go and the state says so.
  void _giveUp();
  void _startWatchdog();
  void _onWatchdogTick();
  bool _checkStuckBuffering();
  void _maybeStepDownBuffer();
  state::Clock& clock() const { return *clock_; }

  std::shared_ptr<state::Clock> clock_;
  QPointer<engine::Messenger> messenger_;
  std::unique_ptr<QObject> context_;  // event deliveries end with it
  std::unique_ptr<engine::EventSubscription> eventSubscription_;
  state::Timer watchdogTimer_;
  state::Timer reconnectTimer_;
  state::Timer surfaceWaitTimer_;
  state::Timer sleepTimer_;
  bool reconnecting_ = false;
  ReconnectBackoff backoff_;
  int idleTicks_ = 0;
  int bufferingTicks_ = 0;
  std::optional<std::chrono::milliseconds> pendingSeek_;
  std::optional<QString> pendingUrl_;
  bool userPaused_ = false;
  // The native side reports pictures ("firstFrame"); until it has, playing stands for one.
  bool reportsPictures_ = false;
  std::optional<QString> previousChannelId_;
  std::optional<QString> lastOriginGroup_;
  std::optional<int> sleepMinutes_;
  std::optional<QDateTime> sleepEndsAt_;
  std::deque<qint64> rebufferTimes_;  // epoch ms
  bool highBufferMode_ = false;
  std::optional<qint64> lastRebufferAt_;
  bool disposed_ = false;
};

extern const state::NotifierProvider<TvPlayerNotifier> tvPlayerProvider;

}  // namespace oskelu::core
