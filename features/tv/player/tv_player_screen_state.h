#pragma once
// The ten-foot full-screen player: every remote key while it is shown. Live channels zap
// up and down within the group they were opened from, jump by typed numbers or back to
// the previous channel, and open the channel list; films and recordings seek by 10 s or
// scrub. Over the video: the covers, the spinner or the failure, the info overlay, the
// guide strip or transport bar, the action bar (favourite, tracks, recording, sleep
// timer), status chips, and after three hours without a key the still-watching question.
// Time comes from the container's clock.
//
// What the screen shows is a function of the TV player's state and of this screen's own
// fields: every change of either emits changed() (tv_player_screen_state.cpp). The rest
// is split by concern: keys (tv_player_keys.cpp), zapping and digits (tv_player_zap.cpp),
// seeking and scrubbing (tv_player_seek.cpp), the channel list (tv_player_nav.cpp), and
// the overlays with their timers (tv_player_overlays.cpp).
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "core/l10n/app_localizations.h"
#include "core/l10n/text_helpers.h"
#include "core/models/channel.h"
#include "core/models/epg_program.h"
#include "core/providers/recorder.h"
#include "core/providers/group_keys.h"
#include "core/providers/group_views.h"
#include "core/providers/tv_player.h"
#include "core/state/clock.h"
#include "core/state/container.h"
#include "core/state/state_watcher.h"
#include "features/player/screen_saver_inhibitor.h"
#include "features/tv/keys/tv_keys.h"
#include "features/tv/player/tv_player_rows.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::tv {

class TvPlayerScreenState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ servicesObject WRITE setServicesObject NOTIFY changed)
  Q_PROPERTY(bool keysReady READ keysReady NOTIFY changed)
  Q_PROPERTY(bool live READ live NOTIFY changed)
  Q_PROPERTY(bool playing READ playing NOTIFY changed)
  Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
  Q_PROPERTY(bool infoVisible READ infoVisible NOTIFY changed)
  Q_PROPERTY(bool startCover READ startCover NOTIFY changed)
  // Black over the video: the start cover, an item whose first picture is not drawn yet
  // (the surface may still hold the one before), a failure.
  Q_PROPERTY(bool coverShown READ coverShown NOTIFY changed)
  Q_PROPERTY(bool spinnerShown READ spinnerShown NOTIFY changed)
  // The playing item failed and no other channel is pending: the failure is shown.
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  // The failed item is no longer tried by itself (a live channel given up, or anything
  // on demand): OK tries it again, and the failure says so.
  Q_PROPERTY(bool okRetries READ okRetries NOTIFY changed)
  Q_PROPERTY(bool bottomBarShown READ bottomBarShown NOTIFY changed)
  Q_PROPERTY(bool pending READ pending NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString group READ group NOTIFY changed)
  Q_PROPERTY(bool favorite READ favorite NOTIFY changed)
  Q_PROPERTY(QString digitBuffer READ digitBuffer NOTIFY changed)
  // The guide strip: the programme on the air now on the displayed channel.
  Q_PROPERTY(bool hasProgram READ hasProgram NOTIFY changed)
  Q_PROPERTY(QString programTitle READ programTitle NOTIFY changed)
  Q_PROPERTY(QString programLength READ programLength NOTIFY changed)
  Q_PROPERTY(double programProgress READ programProgress NOTIFY changed)
  // The transport bar.
  Q_PROPERTY(bool scrubbing READ scrubbing NOTIFY changed)
  Q_PROPERTY(int scrubSpeed READ scrubSpeed NOTIFY changed)
  Q_PROPERTY(int seekDirection READ seekDirection NOTIFY changed)
  Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
  Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  // Action bar: entries as {action, icon, color, label, selected}.
  Q_PROPERTY(bool actionBarOpen READ actionBarOpen NOTIFY changed)
  Q_PROPERTY(int actionBarIndex READ actionBarIndex NOTIFY changed)
  // Its own signal: a new list rebuilds the bar's items, so it changes only with them.
  Q_PROPERTY(QVariantList actions READ actionList NOTIFY actionsChanged)
  // Status chips.
  Q_PROPERTY(bool recording READ recording NOTIFY changed)
  Q_PROPERTY(QString sleepLabel READ sleepLabel NOTIFY changed)
  // The channel list.
  Q_PROPERTY(bool navOpen READ navOpen NOTIFY changed)
  Q_PROPERTY(int navColumn READ navColumn NOTIFY changed)
  // New lists reset the groups column: they change only when the list opens.
  Q_PROPERTY(QStringList navGroupKeys READ navGroupKeys NOTIFY navGroupsChanged)
  Q_PROPERTY(QStringList navGroupLabels READ navGroupLabels NOTIFY navGroupsChanged)
  Q_PROPERTY(int navGroupIndex READ navGroupIndex NOTIFY changed)
  Q_PROPERTY(QObject* navChannels READ navChannelsObject CONSTANT)
  Q_PROPERTY(int navChannelIndex READ navChannelIndex NOTIFY changed)
  // The still-watching question.
  Q_PROPERTY(bool stillThereShowing READ stillThereShowing NOTIFY changed)
  Q_PROPERTY(int stillThereCountdown READ stillThereCountdown NOTIFY changed)

 public:
  using ms = std::chrono::milliseconds;
  enum class Action { favorite, tracks, record, sleep };

  static constexpr qint64 kInfoMs = 5000;
  static constexpr qint64 kStartCoverShortMs = 300;
  static constexpr qint64 kStartCoverLongMs = 1500;
  static constexpr qint64 kZapMs = 700;
  static constexpr qint64 kDigitMs = 1200;
  static constexpr qint64 kActionBarMs = 8000;
  static constexpr qint64 kNavIdleMs = 30'000;
  static constexpr qint64 kScrubTickMs = 250;
  static constexpr qint64 kPollMs = 1000;
  static constexpr qint64 kStillThereCheckMs = 60'000;
  static constexpr qint64 kStillThereAfterMs = 10'800'000;
  static constexpr int kStillThereSeconds = 60;
  static constexpr qint64 kLongOkMs = 600;
  static constexpr qint64 kFastSeekMs = 900;
  static constexpr ms kSeekStep{10'000};
  static constexpr ms kScrubStep{10'000};
  static constexpr ms kFastScrubStep{60'000};
  static constexpr int kMaxDigits = 4;
  static constexpr int kSleepSteps[] = {0, 30, 60, 90, 120};  // 0: off

  explicit TvPlayerScreenState(QObject* parent = nullptr);
  TvPlayerScreenState(ui::ScreenServices* services, QObject* parent = nullptr);
  ~TvPlayerScreenState() override;

  QObject* servicesObject() const;
  void setServicesObject(QObject* services);

  // Input from the view.
  Q_INVOKABLE bool key(int qtKey, bool isPress, bool isAutoRepeat);
  bool onKey(const TvKey& key);
  // The screen's first frame was drawn.
  Q_INVOKABLE void frameDone();
  // The view goes: every timer stops and nothing pending runs.
  Q_INVOKABLE void dispose();

  bool keysReady() const { return keysReady_; }
  bool live() const { return playerState().isLive; }
  bool playing() const { return playerState().isPlaying; }
  bool buffering() const { return playerState().isBuffering; }
  bool infoVisible() const { return infoVisible_; }
  bool startCover() const { return startCover_; }
  bool coverShown() const;
  bool spinnerShown() const;
  bool failed() const { return playerState().failed && !pendingZapChannel_; }
  bool okRetries() const { return failed() && (playerState().givenUp || !playerState().isLive); }
  bool bottomBarShown() const;
  bool pending() const { return pendingZapChannel_.has_value(); }
  QString title() const;
  QString group() const;
  bool favorite() const;
  bool isFavorite(const QString& channelId) const;
  QString digitBuffer() const { return digitBuffer_; }
  bool hasProgram() const { return program().has_value(); }
  QString programTitle() const { return program() ? program()->title() : QString(); }
  QString programLength() const { return program() ? program()->duration() : QString(); }
  // The programme on the air now on the displayed channel.
  std::optional<core::EpgProgram> program() const;
  double programProgress() const;
  bool scrubbing() const { return scrubTimer_.isActive(); }
  int scrubSpeed() const { return scrubSpeed_; }
  int seekDirection() const { return seekDirection_; }
  QString positionText() const { return l10n::formatPlaybackTime(shownPosition()); }
  QString durationText() const { return l10n::formatPlaybackTime(vodDuration_); }
  double progress() const;
  bool actionBarOpen() const { return actionBarOpen_; }
  int actionBarIndex() const { return actionBarIndex_; }
  QVariantList actionItems() const;
  const QVariantList& actionList() const { return actionList_; }
  std::vector<Action> actions() const;
  bool recording() const;
  bool keepsAwake() const { return wakeLock_.wanted(); }
  QString sleepLabel() const { return _sleepRemainingLabel(); }
  bool navOpen() const { return navOpen_; }
  int navColumn() const { return navColumn_; }
  QStringList navGroupKeys() const { return navGroups_; }
  QStringList navGroupLabels() const;
  int navGroupIndex() const { return navGroupIndex_; }
  QObject* navChannelsObject() { return &navRows_; }
  const core::ChannelList& navChannels() const { return navChannels_; }
  int navChannelIndex() const { return navChannelIndex_; }
  bool stillThereShowing() const { return stillThereShowing_; }
  int stillThereCountdown() const { return stillThereCountdown_; }
  ms vodPosition() const { return vodPosition_; }
  ms vodDuration() const { return vodDuration_; }
  ms scrubPosition() const { return scrubPosition_; }
  qint64 lastActivityMs() const { return lastActivity_; }
  std::optional<core::Channel> pendingZapChannel() const { return pendingZapChannel_; }
  // The channel the overlays show: the pending zap, else the player's, else none.
  std::optional<core::Channel> displayedChannel() const;

  // Operations (public for the tests).
  void _handleNormalKey(const TvKey& key);
  void _onOkShort();
  void _onOkLong();
  void _resetOverlayTimer();
  void _zap(int delta);
  void _confirmZap();
  void _onDigit(int digit);
  void _confirmDigitZap();
  void _goToPreviousChannel();
  void _onSeekKey(int direction);
  QCoro::Task<void> _seekBy(ms offset);
  void _startScrub();
  void _scrubTick();
  void _commitScrub();
  QCoro::Task<void> _pollVodProgress();
  void _toggleFavorite();
  void _favoriteChannelInList();
  void _favSnack(bool added);
  void _showSnack(const QString& message, bool error = false, int seconds = 2);
  // Channel list.
  void _openNav();
  void _closeNav();
  void _handleNavKey(const TvKey& key);
  void _navArrowMove(KeyRole role, int step);
  void _selectGroup(int index);
  QStringList _buildGroupList(const core::ChannelList& channels) const;
  void _resetNavIdle();
  // Into the focused group's channels, through the adult guard.
  void _enterNavGroup();
  // Action bar and still-watching.
  void _openActionBar();
  void _closeActionBar();
  void _resetActionBarTimer();
  void _handleActionBarKey(const TvKey& key);
  void _activateAction();
  QCoro::Task<void> _toggleRecording();
  QCoro::Task<void> _showTracksDialog();
  QString _sleepRemainingLabel() const;
  QCoro::Task<void> _checkStillThere();

 Q_SIGNALS:
  void changed();
  void actionsChanged();
  void navGroupsChanged();

 private:
  void start();
  // The bar's entries again, announced only when they differ.
  void refreshActions();
  // The watched sources changed: marks and guide of the list's rows, then show().
  void rebuild();
  // Everything the view reads, from the player's state and this screen's fields.
  void show();
  const core::TvPlayerState& playerState() const;
  core::TvPlayerNotifier* player();
  std::optional<QString> activePlaylistId() const;
  core::ChannelList playlistChannels(const QString& playlistId) const;
  // The sorted channels of a group of the active playlist, as the home lists them: zapping
  // reads it on every key.
  const core::ChannelList& groupChannels(const QString& groupKey) const;
  // Plays through the adult guard of the channel's own group.
  void playGuarded(core::Channel channel, std::optional<QString> originGroup);
  void onPlayerChanged(const core::TvPlayerState& before, const core::TvPlayerState& after);
  void onRecorderChanged(const core::RecorderState& before, const core::RecorderState& after);
  ms shownPosition() const { return scrubbing() ? scrubPosition_ : vodPosition_; }
  // Until the sleep timer stops playback; none without one.
  std::optional<qint64> sleepMsLeft() const;
  void refreshSleepChip();
  std::unique_ptr<l10n::AppLocalizations> texts() const;
  qint64 now() const { return clock_ ? clock_->nowMs() : 0; }
  qint64 monotonic() const { return clock_ ? clock_->monotonicMs() : 0; }

  QPointer<ui::ScreenServices> services_;
  mutable std::optional<state::Ref> ref_;  // reads of the container are not const
  std::unique_ptr<state::StateWatcher> watcher_;
  std::vector<state::Subscription> listeners_;
  std::shared_ptr<state::Clock> clock_;
  std::optional<core::Channel> inputChannel_;  // the channel when the screen was built
  mutable core::KeptGroupChannels groupList_;
  QVariantList actionList_;
  bool disposed_ = false;
  // The display stays on while the player is shown.
  features::ScreenSaverInhibitor wakeLock_;

  bool keysReady_ = false;
  qint64 lastActivity_ = 0;
  bool infoVisible_ = true;
  state::Timer infoTimer_;
  bool startCover_ = true;
  state::Timer startCoverTimer_;
  std::optional<core::Channel> pendingZapChannel_;
  state::Timer zapTimer_;
  QString digitBuffer_;
  state::Timer digitTimer_;
  bool okDown_ = false;
  qint64 okDownAt_ = 0;
  bool okLongFired_ = false;
  int navRepeatCount_ = 0;

  bool navOpen_ = false;
  int navColumn_ = 1;
  QStringList navGroups_;
  int navGroupIndex_ = 0;
  core::ChannelList navChannels_;
  int navChannelIndex_ = 0;
  state::Timer navIdleTimer_;
  TvPlayerRows navRows_;

  bool actionBarOpen_ = false;
  int actionBarIndex_ = 0;
  state::Timer actionBarTimer_;
  state::Timer stillThereTimer_;
  state::Timer stillThereCountdownTimer_;
  state::Timer sleepChipTimer_;
  qint64 sleepChipAt_ = 0;
  bool stillThereShowing_ = false;
  int stillThereCountdown_ = 0;

  ms vodPosition_{0};
  ms vodDuration_{0};
  state::Timer pollTimer_;
  int seekDirection_ = 0;
  qint64 lastSeekAt_ = 0;
  bool seekEverPressed_ = false;
  state::Timer scrubTimer_;
  int scrubSpeed_ = 0;
  ms scrubPosition_{0};
};

}  // namespace oskelu::tv
