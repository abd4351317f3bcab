#include "features/tv/home/tv_home_screen_state.h"

#include <QtDebug>

#include "core/l10n/text_helpers.h"
#include "core/providers/auth_notifier.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/group_views.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/recorder.h"
#include "core/providers/tv_overscan.h"
#include "features/tv/dialogs/tv_management_dialogs.h"
#include "features/tv/forms/tv_playlist_screen_state.h"
#include "features/tv/settings/tv_settings_panel_state.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;

namespace {

// Left and right, top and bottom insets of each overscan level, in logical pixels.
std::pair<int, int> insetsOf(TvOverscanLevel level) {
  switch (level) {
    case TvOverscanLevel::small: return {0, 0};
    case TvOverscanLevel::standard: return {24, 14};
    case TvOverscanLevel::medium: return {48, 28};
    case TvOverscanLevel::large: return {72, 42};
  }
  return {24, 14};
}

}  // namespace

TvHomeScreenState::TvHomeScreenState(state::Ref ref, ui::ScreenServices* services, QObject* parent)
    : QObject(parent),
      services_(services),
      watcher_(ref, this),
      sidebar_(ref, this),
      reminder_(ref, false, this),
      channels_(this),
      clock_(ref.read(state::clockProvider)),
      loads_(ref, this) {
  // The guard and the PIN dialogs of this interface are the ten-foot ones.
  if (services_) {
    services_->setPinDialog(QStringLiteral("TvPinDialog"));
    // A dialog or page that closes may leave the focus nowhere: it goes back to the area.
    connect(&services_->dialogs(), &ui::DialogRequests::openCountChanged, this, &TvHomeScreenState::onFocusLost);
    connect(&services_->navigator(), &ui::Navigator::changed, this, &TvHomeScreenState::onFocusLost);
  }
  connect(&watcher_, &state::StateWatcher::changed, this, &TvHomeScreenState::rebuild);
  connect(&loads_, &TvPlaylistLoads::changed, this, &TvHomeScreenState::rebuild);
  // The parental question follows a first full load, also one the settings made.
  connect(&loads_, &TvPlaylistLoads::firstChannels, this, [this] { _checkParentalSetup(); });
  connect(&sidebar_, &TvSidebarState::highlight, this, &TvHomeScreenState::_highlightSection);
  connect(&sidebar_, &TvSidebarState::confirm, this, &TvHomeScreenState::_confirmSidebarSection);
  connect(&sidebar_, &TvSidebarState::openSwitcher, this, &TvHomeScreenState::openPlaylistSwitcher);
  connect(&reminder_, &ReminderPresenter::playRequested, this,
          [this](const Channel& c) { _guardAndPlay(c, std::nullopt); });
  connect(&reminder_, &ReminderPresenter::changed, this, &TvHomeScreenState::askReminder);

  state::Ref& r = watcher_.ref();
  listeners_.push_back(r.listen(tvPlayerProvider, [this](const TvPlayerState& before, const TvPlayerState& after) {
    onPlayerChanged(&before, after);
  }));
  listeners_.push_back(r.listen(activePlaylistIdProvider, [this](const auto& before, const auto& after) {
    onActivePlaylistChanged(before, after);
  }));
  listeners_.push_back(r.listen(playlistsProvider, [this](const auto&, const auto& after) {
    if (after.empty())
      afterFrame([this] { _maybePromptImport(); });
    else
      importPrompted_ = false;
  }));
  listeners_.push_back(r.listen(authProvider, [this](const AuthState& before, const AuthState& after) {
    // Only a sign-in while the page runs; one restored at start-up (loading first) is not.
    if (before.isLoading() || before.hasError() || !before.hasValue() || before.value().has_value()) return;
    if (!after.hasValue() || !after.value()) return;
    const AppUser& user = *after.value();
    _onLoggedIn(user.uid, user.email, user.emailVerified);
  }));
  staleRefreshTimer_ = clock_->periodic(kStaleCheckMs, [this] {
    if (auto id = watcher_.ref().read(activePlaylistIdProvider)) _refreshIfStale(*id);
  });
  rebuild();
}

TvHomeScreenState::~TvHomeScreenState() {
  for (auto& l : listeners_) l.close();
  groupChannels_.close();
}

QObject* TvHomeScreenState::servicesObject() const { return services_; }

const TvPlayerState& TvHomeScreenState::player() const {
  return const_cast<state::StateWatcher&>(watcher_).ref().read(tvPlayerProvider);
}

std::shared_ptr<IptvPlaylist> TvHomeScreenState::playlistById(const QString& id) {
  for (const auto& p : watcher_.ref().read(playlistsProvider))
    if (p->id == id) return p;
  return nullptr;
}

bool TvHomeScreenState::hasStoredChannels(const QString& playlistId) {
  for (const auto& c : watcher_.ref().read(channelsProvider))
    if (c->playlistId() == playlistId) return true;
  return false;
}

// What a build of the page computes: the reveal of a channel's group, the clamped
// selections, the middle panel, the insets and the rows of the channel column.
void TvHomeScreenState::rebuild() {
  state::Ref& ref = watcher_.ref();
  const TvPlayerState& p = watcher_.watch(tvPlayerProvider);
  hasPlaylists_ = !watcher_.watch(playlistsProvider).empty();
  const auto& active = watcher_.watch(activeChannelsProvider);
  const QStringList& live = watcher_.watch(liveGroupsProvider);
  if (pendingRevealChannelId_) {
    if (const auto c = core::channelWithId(active, *pendingRevealChannelId_)) {
      const auto& origin = ref.notifier(tvPlayerProvider).lastOriginGroup();
      const QString key = origin ? *origin : groupKeyOf(*c);
      if (const qsizetype at = live.indexOf(key); at >= 0) savedIndex_[size_t(TvSection::Live)] = int(at);
    }
  }
  // Every section's list is watched, whichever is shown: the lists stay alive between
  // section changes.
  for (int s = 0; s < kBrowsingSections; ++s) watcher_.watch(*planOf(TvSection(s)).groups);
  const TvSectionPlan plan = planOf(activeSection_);
  groupKeys_ = watcher_.watch(*plan.groups);
  groupIndex_ = clampIndex(savedIndex(plan.savedIndex), groupKeys_.size());
  switch (plan.panel) {
    case TvMiddlePanel::whileChannels: middlePanelShown_ = !active.empty(); break;
    case TvMiddlePanel::whileFavorites: middlePanelShown_ = !groupKeys_.isEmpty(); break;
    case TvMiddlePanel::always: middlePanelShown_ = true; break;
    case TvMiddlePanel::never: middlePanelShown_ = false; break;
  }
  groupsLoading_ = plan.panel == TvMiddlePanel::always && groupKeys_.isEmpty();
  const bool wasFailed = loadFailed_;
  loadFailed_ = loads_.failed();
  if (services_) {
    QStringList labels = l10n::groupLabels(groupKeys_, *services_->texts());
    if (labels != groupLabels_) {
      groupLabels_ = std::move(labels);
      Q_EMIT groupLabelsChanged();
    }
  }

  // The channel column follows the selected live group; only that group is listened to.
  const QString key = live.isEmpty() ? QString() : live[clampIndex(liveGroupIndex(), live.size())];
  if (key != groupChannelsKey_ || !groupChannels_.active()) {
    groupChannels_.close();
    groupChannelsKey_ = key;
    if (!key.isEmpty())
      groupChannels_ = ref.listen(liveGroupChannelsProvider(key), [this](const auto&, const auto&) { rebuild(); });
  }
  const ChannelList none;
  channels_.setChannels(key.isEmpty() ? none : ref.read(liveGroupChannelsProvider(key)));
  channels_.setPlaying(p.channel ? p.channel->id() : QString());
  const std::optional<QString> reveal = pendingRevealChannelId_ ? pendingRevealChannelId_ : lastFocusedGridChannelId_;
  const int revealRow = reveal ? channels_.rowOf(*reveal) : -1;
  setChannelIndex(revealRow >= 0 && pendingRevealChannelId_ ? revealRow : clampIndex(channelIndex_, channels_.count()));
  if (grid_) grid_->gridInputs(groupChannelsKey_, reveal);
  keepFocusShown(wasFailed != loadFailed_);

  const auto [h, v] = insetsOf(watcher_.watch(tvOverscanProvider));
  insetH_ = h;
  insetV_ = v;
  sidebar_.setHighlighted(highlightedSection_);
  Q_EMIT changed();
  Q_EMIT playerChanged();
  // After the view took the build: the node asked for is there, or comes with it.
  askFocus();
}

void TvHomeScreenState::afterFrame(std::function<void()> step) {
  frameSteps_.push_back(std::move(step));
  Q_EMIT frameWanted();
}

void TvHomeScreenState::frameDone() {
  auto steps = std::move(frameSteps_);
  frameSteps_.clear();
  for (auto& s : steps) s();
}

void TvHomeScreenState::setFocusedNode(std::optional<TvFocusNode> node, bool overPage) {
  const bool wasOver = overPageFocused_;
  overPageFocused_ = overPage;
  // The bar's action handed the keys back: the page's node takes them if they went
  // nowhere, or if the page moved its focus meanwhile.
  if (wasOver && !overPage) onFocusLost();
  // While the page's own request is on its way, a focus elsewhere is a passing one.
  if (!node || focusPending_ || *node == focusNode_ || fullPlayerShown() || leaving_) return;
  // The focus went to another node by the view's doing (a closed dialog gave it back where
  // it was): the page's focus, and with it the area, is there.
  focusNode_ = *node;
  rebuild();
}

void TvHomeScreenState::focusGiven(TvFocusNode node) {
  if (!focusPending_ || node != focusNode_) return;
  focusPending_ = false;
  // The grid has revealed the channel it was asked to.
  if (node == TvFocusNode::GridNode) pendingRevealChannelId_.reset();
}

void TvHomeScreenState::attachGrid(TvGridPort* grid) {
  grid_ = grid;
  grid_->gridInputs(groupChannelsKey_, gridRevealChannelId());
}

void TvHomeScreenState::detachGrid(TvGridPort* grid) {
  if (grid_ == grid) grid_ = nullptr;
}

void TvHomeScreenState::gridChannelFocused(const QString& channelId) {
  if (const int row = channels_.rowOf(channelId); row >= 0) setChannelIndex(row);
}

void TvHomeScreenState::gridFocusPreview() {
  if (!hasChannel()) return;
  moveFocus(TvFocusNode::PreviewNode);
  rebuild();
}

// Pages and dialogs over the home ----------------------------------------------------------

void TvHomeScreenState::openPlaylists() {
  if (services_) services_->navigator().push(QString::fromLatin1(kPlaylistsRoute));
}

QObject* TvHomeScreenState::newPlaylistScreen(QObject* page) {
  if (!services_) return nullptr;
  auto* screen = new tv::TvPlaylistScreenState(services_, page);
  // A new playlist is loaded here, when it becomes the active one: the page says it was
  // added only once it loaded.
  screen->setLoadWatch([self = QPointer<TvHomeScreenState>(this)](QString playlistId) {
    return [](QPointer<TvHomeScreenState> home, QString id) -> QCoro::Task<bool> {
      if (!home) co_return true;
      co_return co_await home->loadEnded(std::move(id));
    }(self, std::move(playlistId));
  });
  return screen;
}

QObject* TvHomeScreenState::newSettingsPanel(QObject* panel) {
  return services_ ? new tv::TvSettingsPanelState(services_, panel) : nullptr;
}


void TvHomeScreenState::openSortDialog() { tv::showTvSortDialog(services_); }

// The switcher lists the playlists; the chosen one becomes active and the home loads it.
void TvHomeScreenState::openPlaylistSwitcher() {
  if (!services_) return;
  [](QPointer<TvHomeScreenState> self, QPointer<ui::ScreenServices> services, state::Ref ref) -> QCoro::Task<void> {
    const auto active = ref.read(activePlaylistIdProvider);
    QVariantList playlists;
    for (const auto& p : ref.read(playlistsProvider))
      playlists << QVariantMap{{QStringLiteral("id"), p->id}, {QStringLiteral("name"), p->name}};
    QVariantMap props{{QStringLiteral("playlists"), playlists},
                      {QStringLiteral("activeId"), active.value_or(QString())},
                      {QStringLiteral("dismissible"), true}};
    const QVariant chosen = co_await services->dialogs().open(QStringLiteral("TvPlaylistSwitchDialog"), props);
    if (!self || !ref.mounted() || chosen.toString().isEmpty()) co_return;
    try {
      co_await ref.notifier(activePlaylistIdProvider).set(chosen.toString());
    } catch (const std::exception& e) {
      qWarning("Active playlist not stored: %s", e.what());
    }
  }(this, services_, watcher_.ref());
}

// Full player, idle timer, lifecycle ---------------------------------------------------------

void TvHomeScreenState::_resetMenuIdleTimer() {
  menuIdleTimer_.cancel();
  if (!isBrowsing(activeSection_) || !hasChannel() || player().isFullPlayerOpen || leaving_) return;
  menuIdleTimer_ = clock_->singleShot(kMenuIdleMs, [this] {
    // Not while a dialog or another page covers the home.
    if (covered()) return;
    if (!isBrowsing(activeSection_) || !hasChannel() || player().isFullPlayerOpen) return;
    watcher_.ref().notifier(tvPlayerProvider).setFullPlayerOpen(true);
  });
}

void TvHomeScreenState::onPlayerChanged(const TvPlayerState* previous, const TvPlayerState& next) {
  if (!next.channel || next.isFullPlayerOpen)
    menuIdleTimer_.cancel();
  else
    _resetMenuIdleTimer();
  const bool wasOpen = previous && previous->isFullPlayerOpen;
  if (!wasOpen && next.isFullPlayerOpen) sectionBeforeFullPlayer_ = activeSection_;
  if (wasOpen && !next.isFullPlayerOpen) {
    const bool isLive = previous ? previous->isLive : true;
    if (isLive && next.channel) {
      pendingRevealChannelId_ = next.channel->id();
      activeSection_ = highlightedSection_ = TvSection::Live;
    } else {
      activeSection_ = highlightedSection_ = sectionBeforeFullPlayer_.value_or(activeSection_);
    }
    // Live rows that turn out empty pass the focus on in the build.
    focusContent();
    rebuild();
    return;
  }
  Q_EMIT playerChanged();
}

void TvHomeScreenState::onLifecycle(int state) {
  auto& tvPlayer = watcher_.ref().notifier(tvPlayerProvider);
  switch (Lifecycle(state)) {
    case Detached: tvPlayer.stop(); break;
    case Resumed:
      if (wasPlayingBeforePause_) {
        wasPlayingBeforePause_ = false;
        tvPlayer.resume();
      }
      break;
    case Paused:
      if (player().isPlaying) {
        wasPlayingBeforePause_ = true;
        tvPlayer.pause();
      }
      break;
  }
}

}  // namespace oskelu::features

#include "moc_tv_home_screen_state.cpp"
