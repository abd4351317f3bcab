/*
 * Holds the state behind the home screen: it turns the core providers into two channel lists, a
 * set of tabs and the signals the page listens to, and passes the page's actions back to those
 * providers. refresh() rebuilds the lists, once from the constructor and again whenever the
 * watcher reports a change. The guide, the active playlist and the player have listeners of their
 * own, because each change needs an action and not just a rebuild. Loading and playing are
 * coroutines that can outlast the screen, so they keep a QPointer to it and check that before
 * touching the screen again.
 */
#include "features/home/home_screen_state.h"

#include <QLocale>
#include <QSet>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

#include "core/l10n/text_helpers.h"
#include "core/providers/channel_grouping.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/channel_sort.h"
#include "core/providers/content_prefs.h"
#include "core/providers/epg_providers.h"
#include "core/providers/favorite_order.h"
#include "core/providers/group_prefs.h"
#include "core/providers/group_views.h"
#include "core/providers/locale_notifier.h"
#include "core/providers/parental_pin.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/epg_service.h"
#include "core/services/redaction.h"
#include "core/services/secure_store.h"
#include "core/state/preferences.h"
#include "features/account/account_state.h"
#include "features/account/sign_in_state.h"
#include "features/onboarding/onboarding_flow.h"
#include "features/onboarding/onboarding_state.h"
#include "features/player/cast_screen_state.h"
#include "features/player/player_screen_state.h"
#include "features/groups/group_pages_state.h"
#include "features/guide/channel_guide_state.h"
#include "features/guide/guide_grid_state.h"
#include "features/playlists/playlist_form_state.h"
#include "features/recordings/recordings_state.h"
#include "features/playlists/playlist_manager_state.h"
#include "features/settings/settings_state.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

// Wires up the listeners first, then fills the state with refresh(), and leaves the first load to
// the event loop. `services` may be null: the screen then keeps its lists but has no navigator,
// dialogs or snack bar.
HomeScreenState::HomeScreenState(state::Ref ref, ui::ScreenServices* services, QObject* parent)
    : QObject(parent), watcher_(ref, this), services_(services), reminder_(ref, false, this) {
  connect(&reminder_, &ReminderPresenter::changed, this, &HomeScreenState::offerReminder);
  connect(&reminder_, &ReminderPresenter::playRequested, this,
          [this](const core::Channel& channel) { play(channel.id()); });
  // The hooks read texts_ through `this` at each call, so a change of language needs no new
  // setTexts(). They dereference it unchecked, which holds because refresh() sets texts_ before it
  // gives the models any rows.
  for (ChannelListModel* m : {&channels_, &favorites_}) {
    m->setTexts({[this](const QString& key) { return l10n::groupLabel(key, *texts_); },
                 [this](qint64 n) { return texts_->channelCount(n); }});
    // The rows take the time from the same clock that drives the two periodic checks below, so a
    // replaced clock moves both together.
    auto clock = ref.read(state::clockProvider);
    m->setNow([clock] { return QDateTime::fromMSecsSinceEpoch(clock->nowMs()); });
  }
  connect(&watcher_, &state::StateWatcher::changed, this, &HomeScreenState::refresh);
  // The guide is read in place by the rows on screen, so the models learn of a new one
  // at once, before anything can paint with the old one.
  guideListener_ = ref.listen(epgDataProvider, [this](const EpgData&, const EpgData& next) {
    channels_.setGuide(&next);
    favorites_.setGuide(&next);
  });
  // The guide already there is handed over by hand, so the first rows need not wait for a change.
  // The models hold a pointer, so it must be the provider's own object and not a local copy.
  channels_.setGuide(&ref.read(epgDataProvider));
  favorites_.setGuide(&ref.read(epgDataProvider));
  activeListener_ = ref.listen(activePlaylistIdProvider,
                               [this](const std::optional<QString>& before, const std::optional<QString>& after) {
                                 onActivePlaylistChanged(before, after);
                               });
  playerListener_ = ref.listen(globalPlayerProvider, [this](const GlobalPlayerState& before,
                                                            const GlobalPlayerState& after) {
    onPlayerChanged(before, after);
  });
  if (services_)
    connect(&services_->navigator(), &ui::Navigator::popped, this, [this](int, const QString& name) {
      // However the page closed (its button, Esc, a pop), the mini player takes over,
      // unless a newer player page replaced it.
      if (name == QLatin1String(kPlayerRoute) && fullPlayerOpen() &&
          !services_->navigator().isOpen(QLatin1String(kPlayerRoute)))
        watcher_.ref().notifier(globalPlayerProvider).setFullPlayerOpen(false);
    });
  // Has to come before offerReminder(), which does nothing while texts_ is unset, and before
  // start(), whose load needs activeId_ and playlists_.
  refresh();
  offerReminder();  // one that fired before this screen existed
  // The active id is looked up at each tick, not captured, so the check follows a switch of
  // playlist.
  hourly_ = ref.read(state::clockProvider)->periodic(kCheckIntervalMs, [this] {
    if (activeId_) _refreshIfStale(*activeId_);
  });
  // Passing time changes no provider, so refresh() would not run for it; the rows have to be told
  // that the programme on air may have moved on.
  minutely_ = ref.read(state::clockProvider)->periodic(kProgrammeTickMs, [this] {
    channels_.clockTicked();
    favorites_.clockTicked();
  });
  // The player listener reports changes; a channel that was playing before this screen existed is
  // marked here.
  markPlaying();
  // Runs once the constructor has returned, which gives the creator time to set startHeld_. If it
  // is held, the first load waits for a call to start() from elsewhere. Having `this` as context
  // drops the call when the screen is destroyed first.
  QTimer::singleShot(0, this, [this] {
    if (!startHeld_) start();
  });
}

// The flag makes a second call harmless, whether the timer or a caller that held the start comes
// first.
void HomeScreenState::start() {
  if (started_) return;
  started_ = true;
  autoLoad();
  startupChecks();
}

HomeScreenState::~HomeScreenState() = default;

// Reached from the reminder's signal and once from the constructor. A reminder that arrives before
// the texts exist is not dismissed, so the constructor's call can still offer it. The text is
// built before dismiss(), while the title and channel name are still the reminder's.
void HomeScreenState::offerReminder() {
  if (!reminder_.shown() || !texts_) return;
  const QString text = texts_->reminderStartingNow(reminder_.title(), reminder_.channelName());
  reminder_.dismiss();  // the snack bar shows it from here on
  if (services_)
    services_->snackBar().show(text, ui::SnackBarQueue::Neutral, ReminderPresenter::kSnackMs, texts_->watch(),
                               [self = QPointer<ReminderPresenter>(&reminder_), id = reminder_.channelId()] {
                                 // The snack bar belongs to the services and can outlast this
                                 // screen, and reminder_ goes with the screen: a late press then
                                 // does nothing. The id is kept in the action, so the press does
                                 // not depend on what reminder_ holds by then.
                                 if (self) self->watch(id);
                               });
}

QObject* HomeScreenState::servicesObject() const { return services_; }

// Everything read with watch() here brings this method back when it changes. `changed` goes out
// last, so a listener finds lists, tabs and texts that belong together.
void HomeScreenState::refresh() {
  state::Ref& ref = watcher_.ref();
  const auto& locale = watcher_.watch(localeProvider);
  texts_ = l10n::currentL10n(locale ? std::optional<QString>(locale->languageCode) : std::nullopt,
                             QLocale::system().uiLanguages());
  playlists_.set(watcher_.watch(playlistsProvider));
  activeId_ = watcher_.watch(activePlaylistIdProvider);
  const auto order = watcher_.watch(channelSortProvider);
  const auto& favOrder = watcher_.watch(favoriteOrderProvider);
  ChannelList sortedActive = applySortOrder(watcher_.watch(activeChannelsProvider), order, favOrder);
  const ChannelList sortedFavs = applySortOrder(watcher_.watch(favChannelsProvider), order, favOrder);
  // An empty key list means a flat list below. If the favourites key is the only one and the
  // active playlist has no favourite, removing it leaves nothing and the channels are shown
  // ungrouped.
  QStringList keys = watcher_.watch(liveGroupsProvider);
  // The value is not used: watching it makes a change of the group preferences run this method
  // again.
  watcher_.watch(groupPrefsProvider);
  // The favourites group is listed only while the playlist has a favourite: looked for
  // among the library's few favourites, not among all the playlist's channels.
  if (!activeId_ || std::none_of(sortedFavs.begin(), sortedFavs.end(),
                                 [&](const auto& c) { return c->playlistId() == *activeId_; }))
    keys.removeAll(kFavoritesGroupKey.toString());
  // Must be read before sortedActive is moved into the model.
  hasChannels_ = !sortedActive.empty();
  // The models keep the lists: they are not copied, nor let go of here, channel by channel.
  if (keys.isEmpty())
    channels_.setFlat(std::move(sortedActive));
  else
    channels_.setGroups(std::move(keys), std::move(sortedActive));
  // With no active playlist this passes nullopt, and then no favourite shows a programme.
  // channels_ gets no such call, which leaves the guide open to all its rows.
  favorites_.setGuidePlaylist(activeId_);  // the favourites come from every playlist
  favorites_.setFlat(sortedFavs);
  sortOrder_ = int(order);

  const auto& content = watcher_.watch(contentPrefsProvider);
  // Stays empty when there is no active playlist or nothing is recorded for it, which turns both
  // the film and the series tab off.
  std::set<QString> offered;
  if (activeId_)
    if (auto it = content.find(*activeId_); it != content.end()) offered = it->second;
  tabs_.setContent(offered.count(QStringLiteral("vod")) > 0, offered.count(QStringLiteral("series")) > 0);
  // The tabs may just have become fewer: with index 4 selected and three tabs left, the selection
  // moves to 2. setCurrentTab() signals only if the index really changed.
  setCurrentTab(std::clamp(currentTab_, 0, int(tabs_.ids().size()) - 1));
  (void)ref;
  Q_EMIT changed();
}

// Out of range indexes are pulled to the nearest tab. There must be at least one tab, since
// std::clamp needs an upper bound that is not below 0.
void HomeScreenState::setCurrentTab(int index) {
  index = std::clamp(index, 0, int(tabs_.ids().size()) - 1);
  if (index == currentTab_) return;
  currentTab_ = index;
  Q_EMIT currentTabChanged();
}

void HomeScreenState::startupChecks() {
  // Both run side by side: the introduction, and the warning of a store that started empty.
  maybeShowOnboarding(services_, this, hasPlaylists(), tv());
  maybeShowDataLossWarning(services_, this);
}

// Searches the list last stored in playlists_, not the provider, so a playlist added since then is
// not found. Returns null for an unknown id.
std::shared_ptr<IptvPlaylist> HomeScreenState::playlistById(const QString& id) const {
  for (const auto& p : playlists_.list())
    if (p->id == id) return p;
  return nullptr;
}

// Reads without watching, so asking does not tie refresh() to the whole channel list. The
// const_cast is there only because ref() is not const.
bool HomeScreenState::hasStoredChannels(const QString& playlistId) const {
  state::Ref ref = const_cast<state::StateWatcher&>(watcher_).ref();
  for (const auto& c : ref.read(channelsProvider))
    if (c->playlistId() == playlistId) return true;
  return false;
}

// Without stored channels the full load does everything, guide included. Otherwise the saved
// guide, the probe for films and series and the check for age are started one after another, and
// none waits for the others to finish.
void HomeScreenState::autoLoad() {
  if (!activeId_) return;
  const QString id = *activeId_;
  if (!hasStoredChannels(id)) {
    _loadPlaylist();
    return;
  }
  state::Ref ref = watcher_.ref();
  _loadStoredGuide(id);
  if (auto playlist = playlistById(id)) {
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine, whereas captures would die with the temporary lambda at the first suspension.
    // Nobody awaits the task, so a failed probe is swallowed here and the rest of the start goes
    // on.
    [](state::Ref ref, std::shared_ptr<IptvPlaylist> p) -> QCoro::Task<void> {
      try {
        co_await probeVodAndSeries(ref, p);
      } catch (const std::exception&) {
      }
    }(ref, playlist);
  }
  _refreshIfStale(id);
}

void HomeScreenState::onActivePlaylistChanged(const std::optional<QString>& before,
                                              const std::optional<QString>& after) {
  if (!after) {
    letGoOfGuide(watcher_.ref());  // the last playlist went
    return;
  }
  if (after == before) return;
  // The holder publishes before the screen rebuilds: read the id the load needs now.
  activeId_ = after;
  // _loadPlaylist() finds the playlist through playlistById(). With the old list, a playlist that
  // was added and made active in one go would be missing, and the load would end without a word.
  playlists_.set(watcher_.ref().read(playlistsProvider));
  if (hasStoredChannels(*after))
    _loadStoredGuide(*after);  // its channels are here; its guide must come too
  else
    _loadPlaylist();
}

QCoro::Task<void> HomeScreenState::_loadStoredGuide(QString playlistId) {
  return loadSavedGuide(watcher_.ref(), std::move(playlistId), this);
}

// Loads the active playlist's channels, then its guide address, then asks about parental control.
// An exception skips the steps that remain and ends in the snack bar. The awaited steps use the
// local ref and playlist instead of members, because the screen may go while they run; in that
// case nothing after the try block is touched.
QCoro::Task<void> HomeScreenState::_loadPlaylist() {
  if (!activeId_) co_return;
  auto playlist = playlistById(*activeId_);
  if (!playlist) co_return;
  QPointer<HomeScreenState> self(this);
  state::Ref ref = watcher_.ref();
  loading_ = true;
  Q_EMIT changed();
  QString error;
  try {
    const std::optional<QString> named = co_await ref.notifier(channelsProvider).loadFromPlaylist(playlist);
    if (playlist->type == IptvPlaylistType::xtream) co_await probeVodAndSeries(ref, playlist);
    // Takes what the channel load returned and gives back the guide to use; without one, no guide
    // is loaded.
    const std::optional<QString> guide = co_await keepGuideAddress(ref, playlist->id, named);
    // Not awaited, so a slow guide does not keep loading_ on.
    if (guide && self) loadGuideQuietly(ref, *guide, self.data(), playlist->id);
    // This one is awaited: loading_ stays on until the parental questions are answered or turn out
    // not to be needed.
    if (self) co_await self->_checkParentalSetup();
  } catch (const std::exception& e) {
    error = redactText(QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  if (!error.isEmpty() && services_) services_->snackBar().show(texts_->loadError(error), ui::SnackBarQueue::Failure);
  loading_ = false;
  Q_EMIT changed();
}

// Not a coroutine itself: the playlist is looked up at the moment of the call and null is passed
// on for an unknown id.
QCoro::Task<void> HomeScreenState::_refreshIfStale(QString playlistId) {
  return refreshIfDayOld(watcher_.ref(), playlistById(playlistId), this);
}



// Offers to set a PIN when the active playlist has an adult group and the setup has not been done.
// Every dialog may outlast the screen or the services, so both are checked after each one.
// Refusing, or leaving the PIN empty, goes to decline().
QCoro::Task<void> HomeScreenState::_checkParentalSetup() {
  QPointer<HomeScreenState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  if (!activeId_ || !services) co_return;
  state::Ref ref = watcher_.ref();
  if (!activePlaylistHasAdultGroup(ref)) co_return;
  auto& pin = ref.notifier(parentalPinProvider);
  // Unknown while the secret store cannot be read: asked again after the next load.
  auto checking = pin.checkable();
  const auto check = co_await checking;
  if (!self || !services || check != ParentalPinNotifier::PinCheck::ready) co_return;
  // Asked only once the check came back ready, since the answer means nothing while the store
  // cannot be read.
  if (ref.notifier(parentalPinProvider).setupDone()) co_return;
  const QVariant choice = co_await services->dialogs().open(QStringLiteral("ParentalChoiceDialog"));
  if (!self || !services) co_return;
  // An invalid QVariant reads as false, so a missing answer counts as a refusal.
  if (!choice.toBool()) {
    co_await ref.notifier(parentalPinProvider).decline();
    co_return;
  }
  const QVariant newPin = co_await services->dialogs().open(QStringLiteral("PinSetupDialog"));
  if (!self || !services) co_return;
  if (!newPin.isValid() || newPin.toString().isEmpty()) {
    co_await ref.notifier(parentalPinProvider).decline();
    co_return;
  }
  QString pinText = newPin.toString();  // a named value: see _guardAndPlay
  co_await ref.notifier(parentalPinProvider).setPin(std::move(pinText));
  if (self && services)
    services->snackBar().show(texts_->parentalEnabled(), ui::SnackBarQueue::Success, ui::ScreenServices::kNoticeMs);
}

// Only publishes the new id; the load follows from activeListener_. The id is copied into the
// coroutine, because the caller's reference may be gone after the first suspension.
void HomeScreenState::selectPlaylist(const QString& playlistId) {
  [](state::Ref ref, QString id) -> QCoro::Task<void> {
    try {
      co_await ref.notifier(activePlaylistIdProvider).set(id);
    } catch (const std::exception& e) {
      qWarning("Active playlist not stored: %s", e.what());
    }
  }(watcher_.ref(), playlistId);
}

// Touches no list itself: refresh() watches the favourites and rebuilds both models when they
// change.
void HomeScreenState::toggleFavorite(const QString& channelId) {
  try {
    watcher_.ref().notifier(channelsProvider).toggleFavorite(channelId);
  } catch (const std::exception& e) {
    if (services_) services_->snackBar().show(QString::fromUtf8(e.what()), ui::SnackBarQueue::Failure);
  }
}

// An index that matches no order is ignored. The custom order also opens the page for arranging
// favourites, without waiting for the choice to be stored, and does so again if custom was already
// chosen.
void HomeScreenState::setSortOrder(int order) {
  const auto o = channelSortOrderFromIndex(order);
  if (!o) return;
  [](state::Ref ref, ChannelSortOrder o) -> QCoro::Task<void> {
    try {
      co_await ref.notifier(channelSortProvider).set(o);
    } catch (const std::exception& e) {
      qWarning("Sort order not stored: %s", e.what());
    }
  }(watcher_.ref(), *o);
  if (*o == ChannelSortOrder::custom && services_) services_->navigator().push(QStringLiteral("favoriteOrder"));
}

// Closing a group needs no guard and works without services; opening one needs both.
QCoro::Task<void> HomeScreenState::_toggleGroup(QString key) {
  if (channels_.isExpanded(key)) {
    channels_.setExpanded(key, false);
    co_return;
  }
  if (!services_) co_return;
  // An adult group opens as adult content plays: through the guard.
  std::function<void()> open = [self = QPointer<HomeScreenState>(this), key] {
    if (self) self->channels_.setExpanded(key, true);
  };
  std::optional<QString> group = key;  // named: see _guardAndPlay
  co_await services_->guardAdultContent(std::move(group), std::move(open));
}

// Looks the id up among all stored channels and does nothing if it is unknown. The action carries
// its own copy of the channel, so a reload of the list while the guard is waiting does not matter.
QCoro::Task<void> HomeScreenState::_guardAndPlay(QString channelId) {
  const std::shared_ptr<Channel> channel = channelWithId(watcher_.ref().read(channelsProvider), channelId);
  if (!channel || !services_) co_return;
  QPointer<HomeScreenState> self(this);
  // Built before the await: GCC 12 destroys temporaries of a co_await expression twice.
  std::function<void()> action = [self, channelId, ch = *channel] {
    if (!self) return;
    Q_EMIT self->playRequested(channelId);
    // The player publishes the full page as open; the listener pushes its route.
    self->watcher_.ref().notifier(globalPlayerProvider).play(ch);
  };
  std::optional<QString> group = channel->group();
  co_await services_->guardAdultContent(std::move(group), std::move(action));
}

// Null without services, as with the other methods below that create a page's state.
QObject* HomeScreenState::newPlaylistManager(QObject* page) {
  return services_ ? new PlaylistManagerState(services_, page) : nullptr;
}

QObject* HomeScreenState::newPlaylistForm(const QString& editId, QObject* page) {
  return services_ ? new PlaylistFormState(services_, editId, page) : nullptr;
}

QObject* HomeScreenState::newSettings(QObject* page) { return services_ ? new SettingsState(services_, page) : nullptr; }

QObject* HomeScreenState::newAccount(QObject* page) { return services_ ? new AccountState(services_, page) : nullptr; }

QObject* HomeScreenState::newSignIn(QObject* page) { return services_ ? new SignInState(services_, page) : nullptr; }

// Takes its arguments from the page's own properties, so `page` must not be null. A missing reply
// becomes a null object and a missing route key becomes 0.
QObject* HomeScreenState::newOnboarding(QObject* page) {
  if (!services_) return nullptr;
  const QVariantMap props = page->property("routeProps").toMap();
  return new OnboardingState(services_, props.value(QStringLiteral("reply")).value<QObject*>(),
                             page->property("routeKey").toInt(), page);
}

QObject* HomeScreenState::newPlayerScreen(QObject* page, int routeKey, const QVariantMap& props) {
  return services_ ? new PlayerScreenState(watcher_.ref(), services_, routeKey, props, page) : nullptr;
}

QObject* HomeScreenState::newCastScreen(QObject* page, int routeKey, const QVariantMap& props) {
  return services_ ? new CastScreenState(watcher_.ref(), services_, routeKey, props, page) : nullptr;
}

// Pushes the page with the given props and leaves the player's full page flag alone, unlike
// openFullPlayer().
void HomeScreenState::openPlayer(const QVariantMap& props) {
  if (services_) services_->navigator().push(QLatin1String(kPlayerRoute), props, false);
}

QObject* HomeScreenState::newGuideGrid(QObject* page) {
  return services_ ? new GuideGridState(services_, page) : nullptr;
}

QObject* HomeScreenState::newChannelGuide(const QString& channelId, QObject* page) {
  return services_ ? new ChannelGuideState(services_, channelId, page) : nullptr;
}

QObject* HomeScreenState::newRecordings(QObject* page) {
  return services_ ? new RecordingsState(services_, page) : nullptr;
}

QObject* HomeScreenState::newGroupManager(QObject* page) {
  return services_ ? new GroupManagerState(services_, page) : nullptr;
}

QObject* HomeScreenState::newFavoriteOrder(QObject* page) {
  return services_ ? new FavoriteOrderState(services_, page) : nullptr;
}

bool HomeScreenState::playing() { return watcher_.ref().read(globalPlayerProvider).channel.has_value(); }

QString HomeScreenState::playingTitle() {
  const auto& channel = watcher_.ref().read(globalPlayerProvider).channel;
  return channel ? channel->title() : QString();
}

bool HomeScreenState::fullPlayerOpen() { return watcher_.ref().read(globalPlayerProvider).isFullPlayerOpen; }

// Sets only the flag; onPlayerChanged() sees it go on and pushes the page. Ignored when nothing is
// playing.
void HomeScreenState::openFullPlayer() {
  if (playing()) watcher_.ref().notifier(globalPlayerProvider).setFullPlayerOpen(true);
}

// With a page lying over the player, two pops are made: that page, then the player. The loop also
// ends when pop() refuses, so it cannot spin.
void HomeScreenState::closeFullPlayer() {
  if (!services_) return;
  ui::Navigator& nav = services_->navigator();
  // Pops the page and what was pushed over it; `popped` clears the flag.
  while (nav.isOpen(QLatin1String(kPlayerRoute)) && nav.pop()) {
  }
  // Covers a flag that is on with no player page open, where no pop came to clear it.
  if (fullPlayerOpen()) watcher_.ref().notifier(globalPlayerProvider).setFullPlayerOpen(false);
}

void HomeScreenState::stopPlayback() { watcher_.ref().notifier(globalPlayerProvider).stop(); }

// With nothing playing the id is empty, which takes the mark off the old row. Both models are
// told, as one channel can stand in both.
void HomeScreenState::markPlaying() {
  const auto& channel = watcher_.ref().read(globalPlayerProvider).channel;
  const QString id = channel ? channel->id() : QString();
  channels_.setPlayingId(id);
  favorites_.setPlayingId(id);
}

// Acts on two changes: the full page flag going on while a channel is set pushes the page, and the
// channel going away closes it. A flag that merely goes off pops nothing here. The check for an
// open route prevents a second player page.
void HomeScreenState::onPlayerChanged(const GlobalPlayerState& before, const GlobalPlayerState& after) {
  markPlaying();
  Q_EMIT playerChanged();
  if (!services_) return;
  ui::Navigator& nav = services_->navigator();
  const bool routeOpen = nav.isOpen(QLatin1String(kPlayerRoute));
  if (!before.isFullPlayerOpen && after.isFullPlayerOpen && after.channel && !routeOpen) {
    // Not opaque and without a transition, over whatever page is on top (a reminder's
    // Watch from the settings): the flag is on, so a page must show it.
    nav.push(QLatin1String(kPlayerRoute), {}, false);
  } else if (!after.channel && routeOpen) {
    closeFullPlayer();
  }
}

// Bottom right until it is dragged, afterwards the stored offset fitted to the window. In a window
// too small for the player and its margins, std::max makes both bounds kMiniMargin, so clamp stays
// valid. The stored offset is not changed, so the player returns to its place when the window
// grows.
QPointF HomeScreenState::miniPlayerPosition(qreal width, qreal height) const {
  const qreal maxX = std::max(kMiniMargin, width - kMiniWidth - kMiniMargin);
  const qreal maxY = std::max(kMiniMargin, height - kMiniHeight - kMiniMargin);
  if (!miniOffset_) return {maxX, maxY};
  return {std::clamp(miniOffset_->x(), kMiniMargin, maxX), std::clamp(miniOffset_->y(), kMiniMargin, maxY)};
}

// Moves from where the player is shown, not from the stored offset. If 900 is stored but the
// window now allows 500, a drag by -10 gives 490; counted from 900 it would be 890, clamped to
// 500, and the player would seem stuck.
void HomeScreenState::dragMiniPlayer(qreal dx, qreal dy, qreal width, qreal height) {
  const QPointF at = miniPlayerPosition(width, height);
  const qreal maxX = std::max(kMiniMargin, width - kMiniWidth - kMiniMargin);
  const qreal maxY = std::max(kMiniMargin, height - kMiniHeight - kMiniMargin);
  miniOffset_ = QPointF(std::clamp(at.x() + dx, kMiniMargin, maxX), std::clamp(at.y() + dy, kMiniMargin, maxY));
}

}  // namespace oskelu::features

#include "moc_home_screen_state.cpp"
