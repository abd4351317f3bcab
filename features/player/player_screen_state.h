#pragma once
// The full player page: what it shows over the shared video, its fading controls, the
// resume question of a film, the gestures (double tap, volume, brightness, scrub, zap),
// the overflow actions (channel list, record, sleep timer) and what leaving it does. The
// global player owns playback; this page asks it and reads its media player.
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QVariantList>
#include <QVariantMap>
#include <QWindow>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

#include "core/l10n/app_localizations.h"
#include "core/models/channel.h"
#include "core/providers/global_player.h"
#include "core/providers/group_views.h"
#include "core/providers/recorder.h"
#include "core/state/clock.h"
#include "core/state/container.h"
#include "core/state/state_watcher.h"
#include "features/player/screen_saver_inhibitor.h"
#include "features/player/zap_list_model.h"

namespace oskelu::ui {
class Navigator;
class ScreenServices;
}

namespace oskelu::features {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// A track's name in a sheet: its title, else its language's own name (codes looked up in
// lower case; unknown codes upper-cased), else "Track n" (n counted from 1).
QString trackLabel(const QString& language, const QString& title, int n, const l10n::AppLocalizations& texts);
// The page's own name for a language code, or empty when the table lacks it.
QString languageName(const QString& code);
// Zero below zero, `max` above it.
microseconds clampDuration(microseconds d, microseconds max);
// Whole minutes from `now` to `end`, truncated, plus one (the sleep heading and chip);
// exactly n minutes left read n.
qint64 sleepMinutesLeft(const QDateTime& now, const QDateTime& end);

class PlayerScreenState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title NOTIFY channelChanged)
  Q_PROPERTY(QString channelId READ channelId NOTIFY channelChanged)
  Q_PROPERTY(bool live READ live NOTIFY channelChanged)
  Q_PROPERTY(bool favorite READ favorite NOTIFY channelChanged)
  // The programme on air now (live): {title, duration, progress, nextTitle, nextStart};
  // empty when the guide knows none.
  Q_PROPERTY(QVariantMap program READ program NOTIFY channelChanged)
  Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsChanged)
  Q_PROPERTY(bool windowFullscreen READ windowFullscreen NOTIFY fullscreenChanged)
  Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY fullscreenChanged)
  Q_PROPERTY(bool recording READ recording NOTIFY recorderChanged)
  Q_PROPERTY(bool sleepSet READ sleepSet NOTIFY sleepChanged)
  // "30m" while a sleep timer runs, else empty; refreshed every 20 s.
  Q_PROPERTY(QString sleepChip READ sleepChip NOTIFY sleepChanged)
  Q_PROPERTY(QString sleepHeading READ sleepHeading NOTIFY sleepChanged)
  // The minutes of the running timer, 0 when none.
  Q_PROPERTY(int sleepMinutes READ sleepMinutes NOTIFY sleepChanged)
  Q_PROPERTY(QString seekBadge READ seekBadge NOTIFY gestureChanged)
  Q_PROPERTY(bool showVolume READ showVolume NOTIFY gestureChanged)
  Q_PROPERTY(bool showBrightness READ showBrightness NOTIFY gestureChanged)
  Q_PROPERTY(double indicatorVolume READ indicatorVolume NOTIFY gestureChanged)        // 0 to 100
  Q_PROPERTY(double indicatorBrightness READ indicatorBrightness NOTIFY gestureChanged)  // 0 to 1
  Q_PROPERTY(double brightness READ brightness NOTIFY gestureChanged)
  Q_PROPERTY(bool scrubbing READ scrubbing NOTIFY gestureChanged)
  Q_PROPERTY(bool scrubForward READ scrubForward NOTIFY gestureChanged)
  Q_PROPERTY(QString scrubText READ scrubText NOTIFY gestureChanged)
  Q_PROPERTY(bool keepingAwake READ keepingAwake NOTIFY keepAwakeChanged)
  Q_PROPERTY(bool guideAvailable READ guideAvailable WRITE setGuideAvailable NOTIFY channelChanged)
  // The player holds this page's item. Until it does (the resume question of a film
  // opened over another item) the page shows nothing of what plays: no picture, no
  // position, length or tracks.
  Q_PROPERTY(bool itemInPlayer READ itemInPlayer NOTIFY itemInPlayerChanged)
  // This page's own picture has been out. Until then the page covers the picture: what
  // it shows is the item this page's replaced. Kept once set, so that a later change (a
  // zap) shows the player's picture as it comes.
  Q_PROPERTY(bool ownPicture READ ownPicture NOTIFY ownPictureChanged)

 public:
  static constexpr qint64 kHideControlsMs = 4000;
  static constexpr qint64 kIndicatorMs = 700;
  static constexpr qint64 kBadgeMs = 600;
  static constexpr qint64 kSleepChipRefreshMs = 20000;
  static constexpr qint64 kRecordStartedMs = 6000;
  static constexpr qint64 kRecorderErrorMs = 8000;
  static constexpr qint64 kRecorderNoticeMs = 6000;
  static constexpr double kAxisLockPx = 12;
  static constexpr double kZapFlingPxPerS = 250;
  static constexpr double kZapDragPx = 80;
  static constexpr qint64 kScrubSpanMs = 90000;
  static constexpr microseconds kDoubleTapStep{10'000'000};
  static constexpr int kSheetRowPx = 56;
  static constexpr char kRoute[] = "player";

  // `props` are the route's: {"channel": <channelProps>, "live": bool} opens that item;
  // without them the page shows what the global player holds.
  PlayerScreenState(state::Ref ref, ui::ScreenServices* services, int routeKey, const QVariantMap& props,
                    QObject* parent = nullptr);
  ~PlayerScreenState() override;

  // Route arguments that open `channel` in a new page.
  static QVariantMap routeProps(const core::Channel& channel, bool live);
  // The item the route names; an empty id when it names none.
  static core::Channel channelFromProps(const QVariantMap& props);

  QString title() const { return channel_.title(); }
  QString channelId() const { return channel_.id(); }
  bool live() const { return live_; }
  bool favorite();
  QVariantMap program();
  bool controlsVisible() const { return controlsVisible_; }
  bool windowFullscreen() const { return windowFullscreen_; }
  QWindow* window() const { return window_; }
  void setWindow(QWindow* window);
  bool recording();
  bool sleepSet();
  QString sleepChip();
  QString sleepHeading();
  int sleepMinutes();
  QString seekBadge() const { return seekBadge_.value_or(QString()); }
  bool showVolume() const { return showVolume_; }
  bool showBrightness() const { return showBrightness_; }
  double indicatorVolume() const { return panVolume_.value_or(volumeAtStart_); }
  double indicatorBrightness() const { return panBrightness_.value_or(brightness_); }
  double brightness() const { return brightness_; }
  bool scrubbing() const { return scrubTarget_.has_value(); }
  bool scrubForward() const { return scrubTarget_ && *scrubTarget_ >= positionAtStart_; }
  QString scrubText();
  bool keepingAwake() const { return inhibitor_.active(); }
  bool guideAvailable() const { return guideAvailable_; }
  bool itemInPlayer() const { return itemInPlayer_; }
  bool ownPicture() const { return ownPicture_; }
  void setGuideAvailable(bool on);
  const core::Channel& channel() const { return channel_; }
  std::optional<microseconds> scrubTarget() const { return scrubTarget_; }
  std::optional<bool> verticalPan() const { return verticalPan_; }
  ScreenSaverInhibitor& inhibitor() { return inhibitor_; }

  // After the first frame: the older player page goes, playback starts (after the resume
  // question of a film with a stored position).
  Q_INVOKABLE void start() { _startPlayback(); }
  Q_INVOKABLE void toggleControls();
  Q_INVOKABLE void hideControlsAfterDelay();
  // The back button: a film stops (its position kept), a live channel goes on in the
  // mini player.
  Q_INVOKABLE void back();
  // Keys while the page is on top: F and F11 toggle full screen, Escape leaves it.
  // True when taken.
  Q_INVOKABLE bool key(int key);
  Q_INVOKABLE void toggleFullscreen() { setWindowFullscreen(!windowFullscreen_); }
  void setWindowFullscreen(bool on);
  Q_INVOKABLE void toggleFavorite();
  Q_INVOKABLE void togglePlayPause(bool playing);
  // Whether the video is playing now: the display is kept awake while it does.
  Q_INVOKABLE void setVideoPlaying(bool playing);
  // Whether the player shows a picture and plays or pauses (not loading, ended or failed).
  Q_INVOKABLE void setPictureOut(bool out);

  // Gestures; coordinates in the page's pixels, `width`/`height` its size.
  Q_INVOKABLE void doubleTap(double x, double width);
  Q_INVOKABLE void panStart(double x, double y, double volume);
  Q_INVOKABLE void panUpdate(double x, double y, double width, double height);
  Q_INVOKABLE void panEnd(double velocityX);
  Q_INVOKABLE void zapDelta(int delta);
  Q_INVOKABLE void playChannel(const QString& channelId);
  const core::ChannelList& zapList();

  // The channel sheet: its rows captured now (null when the list is empty) and the
  // scroll offset that shows the current channel as the fourth row.
  Q_INVOKABLE QObject* openChannelSheet(QObject* sheet);
  Q_INVOKABLE int channelSheetOffset(QObject* model) const;
  Q_INVOKABLE void toggleRecording() { _toggleRecording(); }
  // Minutes of the timer; 0 cancels it.
  Q_INVOKABLE void setSleepTimer(int minutes);
  Q_INVOKABLE QString trackName(const QString& language, const QString& title, int n);
  Q_INVOKABLE QString formatSeconds(double seconds) const;
  // The guide of this page's channel.
  Q_INVOKABLE void openGuide();
  // The cast device sheet's state, owned by the sheet.
  Q_INVOKABLE QObject* newCastSheet(QObject* sheet);

  QCoro::Task<void> _startPlayback();
  QCoro::Task<void> _toggleRecording();
  void _stopVodPlayback();

 Q_SIGNALS:
  void channelChanged();
  void controlsChanged();
  void fullscreenChanged();
  void recorderChanged();
  void sleepChanged();
  void gestureChanged();
  void keepAwakeChanged();
  void itemInPlayerChanged();
  void ownPictureChanged();

 private:
  core::GlobalPlayerNotifier& player();
  std::optional<core::EpgProgram> currentProgram(bool next);
  void onRecorder(const core::RecorderState& before, const core::RecorderState& after);
  // The page shows what plays: another item put in the player (a scheduled recording's
  // channel, playback started elsewhere) becomes this page's item.
  void onPlayer(const core::GlobalPlayerState& before, const core::GlobalPlayerState& after);
  void updateItemInPlayer();
  void takePicture();
  bool newerPageAbove() const;
  void onPopped(int key);
  void sendPlayerVisible(bool visible);
  bool isTop() const;
  void removeOlderPages();
  // The page opened last; cleared only when that page goes.
  static QPointer<PlayerScreenState> activePage_;
  state::Clock& clock();

  state::Ref ref_;
  QPointer<ui::ScreenServices> services_;
  int routeKey_;
  core::Channel channel_;
  bool live_ = true;
  bool ownsChannel_ = false;  // the route named the item (else: what already plays)
  bool controlsVisible_ = true;
  bool windowFullscreen_ = false;
  QPointer<QWindow> window_;
  Qt::WindowStates windowStateBefore_ = Qt::WindowNoState;
  bool vodStopped_ = false;
  bool guideAvailable_ = false;
  bool itemInPlayer_ = false;
  // As the view last said; none before its first word, which is no change.
  std::optional<bool> pictureOut_;
  bool ownPicture_ = false;
  bool started_ = false;
  // This page's item was handed to the player: from now on the page follows the player.
  bool following_ = false;
  bool recordingByHand_ = false;
  bool closed_ = false;
  state::Timer hideTimer_;
  state::Timer indicatorTimer_;
  state::Timer badgeTimer_;
  state::Timer sleepChipTimer_;
  state::Subscription recorderListener_;
  state::Subscription playerListener_;
  state::Subscription sleepListener_;
  state::Subscription channelsListener_;
  state::Subscription guideListener_;
  state::Subscription localeListener_;
  core::KeptGroupChannels zapList_;
  std::optional<QPointF> panStart_;
  std::optional<bool> verticalPan_;
  std::optional<bool> panOnRight_;
  double volumeAtStart_ = 0;
  double brightnessAtStart_ = 0.5;
  double brightness_ = 0.5;
  std::optional<double> panVolume_;
  std::optional<double> panBrightness_;
  microseconds positionAtStart_{0};
  std::optional<microseconds> scrubTarget_;
  double liveDragDx_ = 0;
  bool showVolume_ = false;
  bool showBrightness_ = false;
  std::optional<QString> seekBadge_;
  ScreenSaverInhibitor inhibitor_;
};

}  // namespace oskelu::features
