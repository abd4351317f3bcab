#pragma once
// The desktop home screen: playlist picker, tabs, the grouped and favourite channel
// lists, the sort order, and the upkeep of the active playlist (first load, hourly check
// for a day-old list, the guide cached then fresh, the parental question after a load).
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "core/l10n/app_localizations.h"
#include "core/providers/epg_providers.h"
#include "core/providers/global_player.h"
#include "core/state/clock.h"
#include "core/state/container.h"
#include "core/state/state_watcher.h"
#include "features/home/channel_list_model.h"
#include "features/home/home_tabs_model.h"
#include "features/home/reminder_presenter.h"
#include "features/playlists/playlists_model.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

class HomeScreenState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ servicesObject CONSTANT)
  Q_PROPERTY(QObject* playlists READ playlistsObject CONSTANT)
  Q_PROPERTY(QString activePlaylistId READ activePlaylistId NOTIFY changed)
  Q_PROPERTY(bool hasPlaylists READ hasPlaylists NOTIFY changed)
  Q_PROPERTY(QObject* tabs READ tabsObject CONSTANT)
  Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
  Q_PROPERTY(int favoritesCount READ favoritesCount NOTIFY changed)
  Q_PROPERTY(QObject* channels READ channelsObject CONSTANT)
  Q_PROPERTY(QObject* favorites READ favoritesObject CONSTANT)
  Q_PROPERTY(bool hasChannels READ hasChannels NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(int sortOrder READ sortOrder NOTIFY changed)
  Q_PROPERTY(bool tv READ tv CONSTANT)
  // What the global player holds: the mini player shows while something plays and the
  // full player page is closed.
  Q_PROPERTY(bool playing READ playing NOTIFY playerChanged)
  Q_PROPERTY(QString playingTitle READ playingTitle NOTIFY playerChanged)
  Q_PROPERTY(bool fullPlayerOpen READ fullPlayerOpen NOTIFY playerChanged)

 public:
  static constexpr qint64 kCheckIntervalMs = 3600LL * 1000;
  static constexpr qint64 kStaleAfterMs = core::kPlaylistDayOldMs;
  // Rows show the programme on air and its progress: asked again every minute.
  static constexpr qint64 kProgrammeTickMs = 60LL * 1000;
  static constexpr qreal kMiniWidth = 180, kMiniHeight = 108, kMiniMargin = 8, kStopFlingSpeed = 400;

  HomeScreenState(state::Ref ref, ui::ScreenServices* services, QObject* parent = nullptr);
  ~HomeScreenState() override;

  // The page's own start, once: the active playlist's load (or its stored guide), the
  // introduction and the data notice. It belongs after the page's first frame: whoever
  // shows the page holds it when making the page and starts it once that frame is out;
  // unheld, it starts on the next turn of the event loop.
  void holdStart() { startHeld_ = true; }
  void start();

  QObject* servicesObject() const;
  QObject* playlistsObject() { return &playlists_; }
  PlaylistsModel& playlists() { return playlists_; }
  QString activePlaylistId() const { return activeId_.value_or(QString()); }
  bool hasPlaylists() const { return playlists_.count() > 0; }
  QObject* tabsObject() { return &tabs_; }
  HomeTabsModel& tabs() { return tabs_; }
  int currentTab() const { return currentTab_; }
  void setCurrentTab(int index);
  int favoritesCount() const { return favorites_.count(); }
  QObject* channelsObject() { return &channels_; }
  QObject* favoritesObject() { return &favorites_; }
  ChannelListModel& channels() { return channels_; }
  ChannelListModel& favorites() { return favorites_; }
  bool hasChannels() const { return hasChannels_; }
  bool loading() const { return loading_; }
  int sortOrder() const { return sortOrder_; }
  virtual bool tv() const { return false; }
  bool playing();
  QString playingTitle();
  bool fullPlayerOpen();
  static constexpr char kPlayerRoute[] = "player";

  Q_INVOKABLE void selectPlaylist(const QString& playlistId);
  Q_INVOKABLE void toggleFavorite(const QString& channelId);
  Q_INVOKABLE void setSortOrder(int order);
  // Opens or closes a group; an adult group behind a PIN asks first.
  Q_INVOKABLE void toggleGroup(const QString& key) { _toggleGroup(key); }
  Q_INVOKABLE void play(const QString& channelId) { _guardAndPlay(channelId); }
  // The state objects of the playlist pages, owned by the page that asks.
  Q_INVOKABLE QObject* newPlaylistManager(QObject* page);
  Q_INVOKABLE QObject* newPlaylistForm(const QString& editId, QObject* page);
  Q_INVOKABLE QObject* newSettings(QObject* page);
  Q_INVOKABLE QObject* newAccount(QObject* page);
  Q_INVOKABLE QObject* newSignIn(QObject* page);
  Q_INVOKABLE QObject* newOnboarding(QObject* page);
  Q_INVOKABLE QObject* newPlayerScreen(QObject* page, int routeKey, const QVariantMap& props);
  Q_INVOKABLE QObject* newCastScreen(QObject* page, int routeKey, const QVariantMap& props);
  // Opens a player page for that item (made by PlayerScreenState::routeProps); the page
  // asks to resume a film and starts it.
  Q_INVOKABLE void openPlayer(const QVariantMap& props);
  Q_INVOKABLE QObject* newGuideGrid(QObject* page);
  Q_INVOKABLE QObject* newChannelGuide(const QString& channelId, QObject* page);
  Q_INVOKABLE QObject* newRecordings(QObject* page);
  Q_INVOKABLE QObject* newGroupManager(QObject* page);
  Q_INVOKABLE QObject* newFavoriteOrder(QObject* page);

  // The mini player's top-left corner for a page of that size: the last position, kept
  // 8 px inside every edge, or the bottom-right corner before the first drag.
  Q_INVOKABLE QPointF miniPlayerPosition(qreal width, qreal height) const;
  Q_INVOKABLE void dragMiniPlayer(qreal dx, qreal dy, qreal width, qreal height);
  // The mini player's card reopens the full player page; its close button stops.
  Q_INVOKABLE void openFullPlayer();
  Q_INVOKABLE void closeFullPlayer();
  Q_INVOKABLE void stopPlayback();
  // True when the release was a downward fling that stops playback.
  Q_INVOKABLE bool releaseMiniPlayer(qreal verticalVelocity) const { return verticalVelocity > kStopFlingSpeed; }

  QCoro::Task<void> _loadPlaylist();
  QCoro::Task<void> _refreshIfStale(QString playlistId);
  // The guide of a playlist whose channels are stored, from its stored address.
  QCoro::Task<void> _loadStoredGuide(QString playlistId);
  QCoro::Task<void> _checkParentalSetup();
  QCoro::Task<void> _toggleGroup(QString key);
  QCoro::Task<void> _guardAndPlay(QString channelId);

 Q_SIGNALS:
  void changed();
  void currentTabChanged();
  // A channel passed the adult guard and should play.
  void playRequested(const QString& channelId);
  void playerChanged();

 private:
  void offerReminder();
  void refresh();
  void autoLoad();
  void onActivePlaylistChanged(const std::optional<QString>& before, const std::optional<QString>& after);
  std::shared_ptr<core::IptvPlaylist> playlistById(const QString& id) const;
  bool hasStoredChannels(const QString& playlistId) const;
  void startupChecks();
  void onPlayerChanged(const core::GlobalPlayerState& before, const core::GlobalPlayerState& after);
  // The lists mark the channel that plays.
  void markPlaying();

  state::StateWatcher watcher_;
  QPointer<ui::ScreenServices> services_;
  // Fired programme reminders, offered in a snack bar with a Watch action.
  ReminderPresenter reminder_;
  std::unique_ptr<l10n::AppLocalizations> texts_;
  PlaylistsModel playlists_;
  HomeTabsModel tabs_;
  ChannelListModel channels_;
  ChannelListModel favorites_;
  std::optional<QString> activeId_;
  int currentTab_ = 1;
  bool hasChannels_ = false;
  bool loading_ = false;
  bool startHeld_ = false;
  bool started_ = false;
  int sortOrder_ = 0;
  std::optional<QPointF> miniOffset_;
  state::Timer hourly_;
  state::Timer minutely_;
  state::Subscription activeListener_;
  state::Subscription guideListener_;
  state::Subscription playerListener_;
};

}  // namespace oskelu::features
