#pragma once
// The ten-foot home page: one state machine that decides the active section, which of
// the three focus areas (sidebar, middle panel, content) holds the remote's focus and
// where the keys that the views leave go; it loads the active playlist and its guide,
// refreshes a day-old list, starts the last channel again, asks the start-up questions,
// reopens the full player after 30 s without a key and leaves the program on a held
// Back. The view reports frames, focus and keys. The page's focus is one node
// (TvFocus::Node): moveFocus() sets it, the focus area is the node's, and the end of the
// build that follows asks the view for it, which gives it once the node's item is there.
//
// Where each part lives:
//   tv_home_screen_state.cpp  the build of the page (rebuild), frames, the focused node,
//                             the grid port, the full player, idle timer and lifecycle,
//                             the pages and dialogs it opens
//   tv_home_focus.cpp         key routing, the moves between focus areas, the middle
//                             panel's selection, the channel column and guarded play
//   tv_home_loading.cpp       loading and refresh of the active playlist, start-up,
//                             sign-in and reminder follow-ups
//   tv_home_sections.h        what each section shows in its middle panel
//   tv_focus.h                sections, focus areas and nodes, shared with QML
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/models/channel.h"
#include "core/models/iptv_playlist.h"
#include "core/providers/epg_providers.h"
#include "core/providers/tv_player.h"
#include "core/state/clock.h"
#include "core/state/container.h"
#include "core/state/state_watcher.h"
#include "features/home/reminder_presenter.h"
#include "features/tv/home/tv_channel_rows.h"
#include "features/tv/home/tv_focus.h"
#include "features/tv/home/tv_home_sections.h"
#include "features/tv/home/tv_playlist_loads.h"
#include "features/tv/home/tv_sidebar_state.h"
#include "features/tv/keys/tv_keys.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

// The live guide grid as the home sees it: it takes the grid node's keys and the home's
// inputs on every build.
class TvGridPort {
 public:
  virtual ~TvGridPort() = default;
  virtual bool gridKey(const tv::TvKey& key) = 0;
  virtual void gridInputs(const QString& groupKey, std::optional<QString> revealChannelId) = 0;
};

class TvHomeScreenState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ servicesObject CONSTANT)
  Q_PROPERTY(bool tv READ tv CONSTANT)
  Q_PROPERTY(QObject* sidebar READ sidebarObject CONSTANT)
  Q_PROPERTY(int activeSection READ activeSectionInt NOTIFY changed)
  Q_PROPERTY(int highlightedSection READ highlightedSectionInt NOTIFY changed)
  Q_PROPERTY(int focusArea READ focusAreaInt NOTIFY changed)
  Q_PROPERTY(bool middlePanelShown READ middlePanelShown NOTIFY changed)
  // The middle panel: display texts, the clamped selection, a ring while a film or series
  // list is still empty.
  Q_PROPERTY(QStringList groupLabels READ groupLabels NOTIFY groupLabelsChanged)
  Q_PROPERTY(int groupIndex READ groupIndex NOTIFY changed)
  Q_PROPERTY(bool groupsLoading READ groupsLoading NOTIFY changed)
  // The channels of the selected live group (rows: channelId, title, group, adult, playing)
  // and the row the channel column highlights.
  Q_PROPERTY(QObject* channels READ channelsObject CONSTANT)
  Q_PROPERTY(int channelIndex READ channelIndex NOTIFY channelIndexChanged)
  Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY playerChanged)
  Q_PROPERTY(bool fullPlayerShown READ fullPlayerShown NOTIFY playerChanged)
  Q_PROPERTY(QString playerTitle READ playerTitle NOTIFY playerChanged)
  Q_PROPERTY(bool playerPlaying READ playerPlaying NOTIFY playerChanged)
  Q_PROPERTY(bool previewFocused READ previewFocused NOTIFY changed)
  Q_PROPERTY(int insetH READ insetH NOTIFY changed)
  Q_PROPERTY(int insetV READ insetV NOTIFY changed)
  Q_PROPERTY(int searchGeneration READ searchGeneration NOTIFY changed)
  Q_PROPERTY(int playlistsGeneration READ playlistsGeneration NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  // The active playlist has no channels because its load failed: the live section says
  // so and offers the retry.
  Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
  Q_PROPERTY(bool hasPlaylists READ hasPlaylists NOTIFY changed)
  Q_PROPERTY(bool leaving READ leaving NOTIFY leavingChanged)

 public:
  enum Lifecycle { Resumed, Paused, Detached };
  Q_ENUM(Lifecycle)

  static constexpr char kPlaylistsRoute[] = "tvPlaylists";
  static constexpr char kAutoplayPreference[] = "tv_autoplay_last_channel";
  static constexpr char kCloudPromptPreference[] = "cloud_prompt_shown_";

  static constexpr qint64 kMenuIdleMs = 30'000;
  static constexpr qint64 kStaleCheckMs = 3'600'000;
  static constexpr qint64 kStaleAfterMs = core::kPlaylistDayOldMs;
  static constexpr qint64 kAutoplayFallbackMs = 15'000;
  static constexpr qint64 kLoggedInDelayMs = 350;
  static constexpr qint64 kLoadErrorMs = 8'000;
  static constexpr qint64 kCloudSnackMs = 5'000;
  static constexpr int kBackRepeatsToLeave = 3;

  TvHomeScreenState(state::Ref ref, ui::ScreenServices* services, QObject* parent = nullptr);
  ~TvHomeScreenState() override;

  QObject* servicesObject() const;
  bool tv() const { return true; }
  QObject* sidebarObject() { return &sidebar_; }
  TvSidebarState& sidebar() { return sidebar_; }
  TvSection activeSection() const { return activeSection_; }
  TvSection highlightedSection() const { return highlightedSection_; }
  TvFocusNode focusNode() const { return focusNode_; }
  TvFocusArea focusArea() const { return TvFocus::areaOf(focusNode_); }
  int activeSectionInt() const { return int(activeSection_); }
  int highlightedSectionInt() const { return int(highlightedSection_); }
  int focusAreaInt() const { return int(focusArea()); }
  bool middlePanelShown() const { return middlePanelShown_; }
  QStringList groupLabels() const { return groupLabels_; }
  QStringList groupKeys() const { return groupKeys_; }
  int groupIndex() const { return groupIndex_; }
  bool groupsLoading() const { return groupsLoading_; }
  QObject* channelsObject() { return &channels_; }
  TvChannelRows& channels() { return channels_; }
  int channelIndex() const { return channelIndex_; }
  bool hasChannel() const { return player().channel.has_value(); }
  bool fullPlayerShown() const { return player().isFullPlayerOpen && player().channel.has_value(); }
  QString playerTitle() const { return player().channel ? player().channel->title() : QString(); }
  bool playerPlaying() const { return player().isPlaying; }
  bool previewFocused() const { return focusNode_ == TvFocusNode::PreviewNode; }
  int insetH() const { return insetH_; }
  int insetV() const { return insetV_; }
  int searchGeneration() const { return searchGeneration_; }
  int playlistsGeneration() const { return playlistsGeneration_; }
  bool loading() const { return loads_.running(); }
  bool loadFailed() const { return loadFailed_; }
  bool hasPlaylists() const { return hasPlaylists_; }
  bool leaving() const { return leaving_; }
  std::optional<QString> pendingRevealChannelId() const { return pendingRevealChannelId_; }
  int liveGroupIndex() const { return savedIndex(TvSection::Live); }
  bool menuIdleRunning() const { return menuIdleTimer_.isActive(); }

  // Input from the view.
  // A key caught on a node; true when the page took it.
  Q_INVOKABLE bool key(int node, int qtKey, bool isPress, bool isAutoRepeat);
  bool key(TvFocusNode node, const tv::TvKey& key);
  // Every key event of the window, before any focus handling; never takes one.
  Q_INVOKABLE void onAnyKey(int qtKey, bool isPress, bool isAutoRepeat);
  void onAnyKey(const tv::TvKey& key);
  // The node that holds the focus now (none when none of the five does), and whether an
  // item over the page (a snack bar's "Try again") has it.
  void setFocusedNode(std::optional<TvFocusNode> node, bool overPage = false);
  // The node asked for has the focus now: the request is done.
  void focusGiven(TvFocusNode node);
  // The node the page asks the focus for and does not have yet; none while a dialog, a
  // page or the full player lies over the columns.
  std::optional<TvFocusNode> wantedFocus() const;
  // Nothing may hold the page's focus now: it was lost, or what lay over the page went.
  Q_INVOKABLE void onFocusLost();
  // A frame was shown: runs what waited for it.
  Q_INVOKABLE void frameDone();
  Q_INVOKABLE void onLifecycle(int state);
  // The view's actions: the sidebar's taps, a group row, a channel row.
  Q_INVOKABLE void confirmSection(int section);
  Q_INVOKABLE void selectGroup(int index);
  Q_INVOKABLE void confirmGroup();
  Q_INVOKABLE void setChannelIndex(int index);
  Q_INVOKABLE void playChannel(int row);
  Q_INVOKABLE void openPreview();
  // A content view is left (Left or Back it does not use): to the middle panel when it is
  // shown, else to the sidebar.
  Q_INVOKABLE void leaveContent();
  // The live section's "Try again" after a failed load.
  Q_INVOKABLE void retryLoad();
  // The focused row of the film or series list of the selected category, kept while the
  // full player takes the list's place; -1 when none is kept.
  Q_INVOKABLE void keepBrowserRow(int section, int row);
  Q_INVOKABLE int keptBrowserRow(int section) const;
  Q_INVOKABLE void openPlaylists();
  Q_INVOKABLE void openPlaylistSwitcher();
  Q_INVOKABLE QObject* newPlaylistScreen(QObject* page);
  Q_INVOKABLE QObject* newSettingsPanel(QObject* panel);
  Q_INVOKABLE void openSortDialog();
  // The view is built: after its first frame the page loads, takes the focus and asks
  // its start-up questions.
  Q_INVOKABLE void start();
  // The live guide grid: attached while it is in the page.
  void attachGrid(TvGridPort* grid);
  void detachGrid(TvGridPort* grid);
  QString liveGroupKey() const { return groupChannelsKey_; }
  std::optional<QString> gridRevealChannelId() const {
    return pendingRevealChannelId_ ? pendingRevealChannelId_ : lastFocusedGridChannelId_;
  }
  void gridChannelFocused(const QString& channelId);
  void gridExit() { leaveContent(); }
  state::Ref watchedRef() { return watcher_.ref(); }
  void gridFocusPreview();
  // The Sort chip opens the channel sort dialog.
  void showSortDialog() { openSortDialog(); }
  // Steps waiting for a frame.
  bool framePending() const { return !frameSteps_.empty(); }

 Q_SIGNALS:
  void changed();
  void playerChanged();
  void channelIndexChanged();
  // Apart from changed(): a list view given the same labels again would rebuild its rows.
  void groupLabelsChanged();
  void leavingChanged();
  // Give the focus to that node, now or as soon as its item is there.
  void focusRequested(oskelu::features::TvFocusNode node);
  // A frame is awaited: the view asks the window for one.
  void frameWanted();
  // Leave the program at once.
  void quitRequested();

 private:
  friend struct TvHomeScreenStateTest;

  // Moves of the focus area.
  void _highlightSection(TvSection section);
  void _confirmSidebarSection(TvSection section);
  void _toSidebar();
  void _toGroups();
  void _toContent();
  std::optional<QString> _getSelectedGroupName();
  bool _sectionHasMiddlePanel(TvSection section);
  void _resetMenuIdleTimer();
  // Loading and follow-ups.
  QCoro::Task<void> _autoLoad();
  QCoro::Task<void> _loadPlaylist();
  // How the latest load of that playlist started here ends (waiting while it runs): false
  // when it failed; true when none was started.
  QCoro::Task<bool> loadEnded(QString playlistId) { return loads_.ended(std::move(playlistId)); }
  QCoro::Task<void> _refreshIfStale(QString playlistId);
  QCoro::Task<void> _probeActive(QString playlistId);
  // A playlist whose channels are stored: its guide (the stored copy first), the probe of
  // its films and series, and its daily refresh.
  void followStoredPlaylist(const QString& playlistId);
  QCoro::Task<void> _loadEpgFromSavedUrl(QString playlistId);
  QCoro::Task<void> _restoreLastChannel();
  void _startAutoplayFallback(QString channelId);
  QCoro::Task<void> _checkParentalSetup();
  void _maybePromptImport();
  QCoro::Task<void> _onLoggedIn(QString uid, QString email, bool emailVerified);
  QCoro::Task<void> _maybeOfferCloudConfig(QString uid);
  // Every play path of the page: through the adult guard, then the TV player.
  void _guardAndPlay(const core::Channel& channel, std::optional<QString> originGroup);

  const core::TvPlayerState& player() const;
  void rebuild();
  void afterFrame(std::function<void()> step);
  void onPlayerChanged(const core::TvPlayerState* previous, const core::TvPlayerState& next);
  int savedIndex(TvSection section) const { return savedIndex_[size_t(section)]; }
  void askReminder();
  void onActivePlaylistChanged(const std::optional<QString>& before, const std::optional<QString>& after);
  // The one way the page's focus moves: to that node, and so to its area. The build that
  // follows asks the view for it (every caller builds next, or is inside a build).
  void moveFocus(TvFocusNode node);
  // The page's node again (the section's view for the content), asked by a build.
  void refocus();
  // The focus for the content of the active section: its view, or off a live section
  // that has no row to show it on.
  void focusContent();
  // The end of a build: asks the view for the node not given yet.
  void askFocus();
  // A dialog or another page lies over the home.
  bool covered() const;
  // The active playlist's load: true when it loaded.
  QCoro::Task<bool> loadActivePlaylist();
  bool liveEmpty() const;
  // Off a live section without rows: to the preview bar of what plays, else out of the
  // content (no rebuild: the caller builds).
  void leaveEmptyLive();
  // The focused node went or its rows emptied: the focus moves to what is shown now.
  void keepFocusShown(bool contentViewChanged);
  static bool refused(const tv::TvKey& key);
  void leave();
  void showDataLossWarning();
  std::shared_ptr<core::IptvPlaylist> playlistById(const QString& id);
  bool hasStoredChannels(const QString& playlistId);

  QPointer<ui::ScreenServices> services_;
  state::StateWatcher watcher_;
  TvSidebarState sidebar_;
  ReminderPresenter reminder_;
  TvChannelRows channels_;
  std::vector<state::Subscription> listeners_;
  state::Subscription groupChannels_;
  QString groupChannelsKey_;
  std::shared_ptr<state::Clock> clock_;

  TvSection activeSection_ = TvSection::Live;
  TvSection highlightedSection_ = TvSection::Live;
  // The node that holds the page's focus, or is to hold it once its item is there.
  TvFocusNode focusNode_ = TvFocusNode::SidebarNode;
  // Asked for and not given yet: a focus the view reports elsewhere meanwhile is a passing
  // one (columns being built), and the request stands.
  bool focusPending_ = false;
  // An item over the page holds the keys: the page leaves the focus alone.
  bool overPageFocused_ = false;
  std::optional<QString> pendingRevealChannelId_;
  std::optional<QString> lastFocusedGridChannelId_;
  std::optional<TvSection> sectionBeforeFullPlayer_;
  bool wasPlayingBeforePause_ = false;
  // The selected row of each browsing section's middle panel.
  std::array<int, kBrowsingSections> savedIndex_{};
  int searchGeneration_ = 0, playlistsGeneration_ = 0;
  int backRepeatCount_ = 0;
  bool middlePanelShown_ = false;
  bool importPrompted_ = false;
  state::Timer menuIdleTimer_, staleRefreshTimer_, autoplayFallbackTimer_;

  QStringList groupKeys_, groupLabels_;
  int groupIndex_ = 0;
  bool groupsLoading_ = false;
  int channelIndex_ = 0;
  int insetH_ = 24, insetV_ = 14;
  bool loadFailed_ = false;
  // Section: the category index and the row of its list.
  std::map<int, std::pair<int, int>> keptRows_;
  // The parental question is open or on its way.
  bool askingParental_ = false;
  bool hasPlaylists_ = false;
  bool leaving_ = false;
  bool started_ = false;
  TvGridPort* grid_ = nullptr;
  std::vector<std::function<void()>> frameSteps_;
  TvPlaylistLoads loads_;
};

}  // namespace oskelu::features
