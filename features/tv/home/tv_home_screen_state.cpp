#include "features/tv/home/tv_home_screen_state.h"

#include <QtDebug>

#include <algorithm>

#include "core/l10n/text_helpers.h"
#include "core/providers/channel_grouping.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/channel_sort.h"
#include "core/providers/content_lists.h"
#include "core/providers/content_prefs.h"
#include "core/providers/epg_providers.h"
#include "core/providers/favorite_order.h"
#include "core/providers/group_prefs.h"
#include "core/providers/group_views.h"
#include "core/providers/parental_pin.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/recorder.h"
#include "core/providers/sync_service.h"
#include "core/providers/theme_notifier.h"
#include "core/providers/tv_overscan.h"
#include "core/services/epg_service.h"
#include "core/services/redaction.h"
#include "core/services/secure_store.h"
#include "core/state/preferences.h"
#include "core/providers/auth_notifier.h"
#include "features/onboarding/onboarding_flow.h"
#include "features/tv/dialogs/tv_management_dialogs.h"
#include "features/tv/forms/tv_playlist_screen_state.h"
#include "features/tv/settings/tv_settings_panel_state.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;
using tv::KeyKind;
using tv::KeyRole;

namespace {

bool browsing(TvSection s) {
  return s == TvSection::live || s == TvSection::favorites || s == TvSection::vod || s == TvSection::series;
}

int clampIndex(int index, qsizetype length) { return length <= 0 ? 0 : std::clamp(index, 0, int(length) - 1); }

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
  connect(&reminder_, &ReminderPresenter::changed, this, [this] {
    if (!reminder_.shown() || !services_) return;
    [](QPointer<TvHomeScreenState> self, QPointer<ui::ScreenServices> services) -> QCoro::Task<void> {
      auto t = services->texts();
      QVariantMap props{
          {QStringLiteral("title"), t->programStarting()},
          {QStringLiteral("body"), self->reminder_.title() + QLatin1Char('\n') + self->reminder_.channelName()},
          {QStringLiteral("icon"), QStringLiteral("notifications_active")},
          {QStringLiteral("dismissible"), true},
          {QStringLiteral("focus"), 1},
          {QStringLiteral("buttons"),
           QVariantList{QVariantMap{{QStringLiteral("label"), t->closeLabel()}, {QStringLiteral("value"), false}},
                        QVariantMap{{QStringLiteral("label"), t->watch()},
                                    {QStringLiteral("value"), true},
                                    {QStringLiteral("icon"), QStringLiteral("play_arrow")},
                                    {QStringLiteral("style"), QStringLiteral("primary")}}}}};
      const QVariant answer = co_await services->dialogs().open(QStringLiteral("TvChoiceDialog"), props);
      if (!self) co_return;
      if (answer.toBool())
        self->reminder_.watch();
      else
        self->reminder_.dismiss();
    }(this, services_);
  });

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
    for (const auto& c : active) {
      if (c->id() != *pendingRevealChannelId_) continue;
      const auto& origin = ref.notifier(tvPlayerProvider).lastOriginGroup();
      const QString key = origin ? *origin : c->group().value_or(kNoCategoryGroupKey.toString());
      if (const qsizetype at = live.indexOf(key); at >= 0) liveGroupIndex_ = int(at);
      break;
    }
  }
  const QStringList& fav = watcher_.watch(favGroupsProvider);
  const QStringList& vod = watcher_.watch(vodCategoriesProvider);
  const QStringList& series = watcher_.watch(seriesCategoriesProvider);
  switch (activeSection_) {
    case TvSection::live: middlePanelShown_ = !active.empty(); break;
    case TvSection::favorites: middlePanelShown_ = !fav.empty(); break;
    case TvSection::vod:
    case TvSection::series: middlePanelShown_ = true; break;
    default: middlePanelShown_ = false;
  }
  switch (activeSection_) {
    case TvSection::favorites: groupKeys_ = fav; groupIndex_ = clampIndex(favGroupIndex_, fav.size()); break;
    case TvSection::vod: groupKeys_ = vod; groupIndex_ = clampIndex(vodCategoryIndex_, vod.size()); break;
    case TvSection::series: groupKeys_ = series; groupIndex_ = clampIndex(seriesCategoryIndex_, series.size()); break;
    default: groupKeys_ = live; groupIndex_ = clampIndex(liveGroupIndex_, live.size());
  }
  groupsLoading_ = (activeSection_ == TvSection::vod || activeSection_ == TvSection::series) && groupKeys_.isEmpty();
  loadFailed_ = loads_.failed();
  if (services_) {
    QStringList labels = l10n::groupLabels(groupKeys_, *services_->texts());
    if (labels != groupLabels_) {
      groupLabels_ = std::move(labels);
      Q_EMIT groupLabelsChanged();
    }
  }

  // The channel column follows the selected live group; only that group is listened to.
  const QString key = live.isEmpty() ? QString() : live[clampIndex(liveGroupIndex_, live.size())];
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

  const auto [h, v] = insetsOf(watcher_.watch(tvOverscanProvider));
  insetH_ = h;
  insetV_ = v;
  sidebar_.setHighlighted(highlightedSection_);
  Q_EMIT changed();
  Q_EMIT playerChanged();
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

void TvHomeScreenState::setFocusedNode(const QString& node) {
  const bool preview = previewFocused();
  focusedNode_ = node;
  // The preview bar's look follows its focus.
  if (preview != previewFocused()) Q_EMIT changed();
  // The page draws the area focused, so the focus belongs there: a focus that reached a
  // node of another area (other than by the page's own moves) goes back to the area.
  const std::optional<TvFocusArea> area = areaOf(node);
  if (!area || *area == focusArea_ || fullPlayerShown() || leaving_ || covered()) return;
  afterFrame([this] {
    const std::optional<TvFocusArea> now = areaOf(focusedNode_);
    if (now && *now != focusArea_ && !fullPlayerShown() && !leaving_ && !covered()) requestFocusByArea();
  });
}

std::optional<TvFocusArea> TvHomeScreenState::areaOf(const QString& node) {
  if (node == QLatin1String(kSidebarNode)) return TvFocusArea::sidebar;
  if (node == QLatin1String(kGroupsNode)) return TvFocusArea::groups;
  if (node == QLatin1String(kContentNode) || node == QLatin1String(kPreviewNode) || node == QLatin1String(kGridNode))
    return TvFocusArea::content;
  return std::nullopt;
}

void TvHomeScreenState::setGridPresent(bool present) { gridPresent_ = present; }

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
  if (hasChannel()) Q_EMIT focusRequested(QString::fromLatin1(kPreviewNode));
}

// Keys --------------------------------------------------------------------------------

bool TvHomeScreenState::key(int node, int qtKey, bool isPress, bool isAutoRepeat) {
  return key(Node(node), tv::classify(qtKey, isPress, isAutoRepeat));
}

bool TvHomeScreenState::key(Node node, const tv::TvKey& k) {
  if (k.kind == KeyKind::dropped) return true;
  const bool back = k.is(KeyRole::back);
  const bool leftOrBack = back || k.is(KeyRole::left);
  switch (node) {
    case SidebarNode:
      if (sidebar_.key(k)) return true;
      if (k.isDown() && back && hasChannel() && !player().isFullPlayerOpen) {
        watcher_.ref().notifier(tvPlayerProvider).setFullPlayerOpen(true);
        return true;
      }
      return refused(k);
    case GroupsNode:
      // Held Up and Down walk the rows as the focus would.
      if (k.isPress() && (k.is(KeyRole::up) || k.is(KeyRole::down))) {
        const int next = groupIndex_ + (k.is(KeyRole::down) ? 1 : -1);
        if (next >= 0 && next < groupKeys_.size()) selectGroup(next);
        return true;
      }
      if (!k.isDown()) return refused(k);
      if (k.is(KeyRole::ok)) {
        confirmGroup();
        return true;
      }
      if (leftOrBack) {
        _toSidebar();
        return true;
      }
      if (k.is(KeyRole::right)) {
        _toContentFromGroups();
        return true;
      }
      return refused(k);
    case GridNode:
      if (grid_) return grid_->gridKey(k);
      if (k.isPress() && (k.is(KeyRole::up) || k.is(KeyRole::down))) {
        const int next = channelIndex_ + (k.is(KeyRole::down) ? 1 : -1);
        if (next >= 0 && next < channels_.count()) {
          setChannelIndex(next);
        } else if (next < 0 && k.isDown() && hasChannel()) {
          Q_EMIT focusRequested(QString::fromLatin1(kPreviewNode));
        }
        return true;
      }
      if (k.isDown() && k.is(KeyRole::ok)) {
        playChannel(channelIndex_);
        return true;
      }
      if (k.isDown() && leftOrBack) {
        exitContent();
        return true;
      }
      return false;
    case PreviewNode:
      if (!k.isDown()) return false;
      if (k.is(KeyRole::ok)) {
        openPreview();
        return true;
      }
      if (k.is(KeyRole::down)) {
        // Back to the section's view: the channel column, or whatever view the section shows
        // (a live section without rows has none to go to).
        if (liveEmpty()) return true;
        const bool grid = activeSection_ == TvSection::live && gridPresent_;
        Q_EMIT focusRequested(QString::fromLatin1(grid ? kGridNode : kContentNode));
        return true;
      }
      if (leftOrBack) {
        exitContent();
        return true;
      }
      return false;
    case ContentNode:
      if (k.isDown() && leftOrBack) {
        exitContent();
        return true;
      }
      // Up above the top of the section's view: the preview bar of what plays.
      if (k.isDown() && k.is(KeyRole::up) && hasChannel() && !previewFocused()) {
        Q_EMIT focusRequested(QString::fromLatin1(kPreviewNode));
        return true;
      }
      return refused(k);
    case PlayerNode:
      // The full player until its own screen lands: Back shows the home again.
      if (k.isDown() && back) {
        watcher_.ref().notifier(tvPlayerProvider).setFullPlayerOpen(false);
        return true;
      }
      if (k.isDown() && (k.is(KeyRole::ok) || k.is(KeyRole::playPause))) {
        watcher_.ref().notifier(tvPlayerProvider).togglePlayPause();
        return true;
      }
      return true;
  }
  return false;
}

// A key that an area does not use stops there: handed on, the window's traversal would
// move the focus out of the area (to a collapsed sidebar, or the bare content column)
// while the page still draws the area focused. Only a key-up goes on.
bool TvHomeScreenState::refused(const tv::TvKey& k) { return k.isPress(); }

void TvHomeScreenState::exitContent() {
  if (middlePanelShown_)
    _toGroups();
  else
    _toSidebar();
}

void TvHomeScreenState::onAnyKey(int qtKey, bool isPress, bool isAutoRepeat) {
  onAnyKey(tv::classify(qtKey, isPress, isAutoRepeat));
}

void TvHomeScreenState::onAnyKey(const tv::TvKey& k) {
  _resetMenuIdleTimer();
  if (!k.is(KeyRole::back)) return;
  if (k.kind == KeyKind::down) {
    backRepeatCount_ = 0;
  } else if (k.kind == KeyKind::repeat && ++backRepeatCount_ >= kBackRepeatsToLeave) {
    backRepeatCount_ = 0;
    leave();
  }
}

// Leaves at once: the player stops and a running recording is ended, so that it is kept.
void TvHomeScreenState::leave() {
  if (leaving_) return;
  leaving_ = true;
  Q_EMIT leavingChanged();
  [](QPointer<TvHomeScreenState> self, state::Ref ref) -> QCoro::Task<void> {
    try {
      co_await ref.notifier(recorderProvider).finishForQuit();
    } catch (const std::exception& e) {
      qWarning("Recording not ended cleanly: %s", e.what());
    }
    if (ref.mounted()) co_await ref.notifier(tvPlayerProvider).stop();
    if (self) Q_EMIT self->quitRequested();
  }(this, watcher_.ref());
}

// Focus moves ----------------------------------------------------------------------------

void TvHomeScreenState::_highlightSection(TvSection section) {
  highlightedSection_ = section;
  rebuild();
}

void TvHomeScreenState::_confirmSidebarSection(TvSection section) {
  if (section != activeSection_) {
    liveGroupIndex_ = favGroupIndex_ = vodCategoryIndex_ = seriesCategoryIndex_ = 0;
    pendingRevealChannelId_.reset();
    keptRows_.clear();
  }
  activeSection_ = highlightedSection_ = section;
  rebuild();
  if (_sectionHasMiddlePanel(section)) {
    _toGroups();
    return;
  }
  if (section == TvSection::search) ++searchGeneration_;
  if (section == TvSection::playlists) ++playlistsGeneration_;
  _toContent();
}

bool TvHomeScreenState::_sectionHasMiddlePanel(TvSection section) {
  state::Ref& ref = watcher_.ref();
  switch (section) {
    case TvSection::live: {
      const auto id = ref.read(activePlaylistIdProvider);
      return id && hasStoredChannels(*id);
    }
    case TvSection::favorites: {
      const auto& all = ref.read(channelsProvider);
      return std::any_of(all.begin(), all.end(), [](const auto& c) { return c->isFavorite(); });
    }
    case TvSection::vod:
    case TvSection::series: return true;
    default: return false;
  }
}

void TvHomeScreenState::_toSidebar() {
  focusArea_ = TvFocusArea::sidebar;
  highlightedSection_ = activeSection_;
  rebuild();
  afterFrame([this] {
    if (!covered()) Q_EMIT focusRequested(QString::fromLatin1(kSidebarNode));
  });
}

void TvHomeScreenState::_toGroups() {
  focusArea_ = TvFocusArea::groups;
  rebuild();
  _grabScopeFocus(QString::fromLatin1(kGroupsNode));
}

void TvHomeScreenState::_toContent() {
  if (liveEmpty()) {
    toEmptyLive();
    return;
  }
  focusArea_ = TvFocusArea::content;
  rebuild();
  _grabGridFocus();
}

bool TvHomeScreenState::liveEmpty() const {
  return activeSection_ == TvSection::live && channels_.count() == 0 && !loadFailed_;
}

// A live section without a channel row (or retry) has nothing to draw focused there: the
// preview bar of what plays takes the focus, or the focus stays where it is drawn.
void TvHomeScreenState::toEmptyLive() {
  if (hasChannel()) {
    focusArea_ = TvFocusArea::content;
    rebuild();
    afterFrame([this] {
      if (!covered() && focusArea_ == TvFocusArea::content) Q_EMIT focusRequested(QString::fromLatin1(kPreviewNode));
    });
  } else if (focusArea_ == TvFocusArea::content) {
    exitContent();
  }
}

void TvHomeScreenState::_toContentFromGroups() {
  _guardAdult(_getSelectedGroupName(), [self = QPointer<TvHomeScreenState>(this)] {
    if (self) self->_toContent();
  });
}

std::optional<QString> TvHomeScreenState::_getSelectedGroupName() {
  state::Ref& ref = watcher_.ref();
  if (!ref.read(activePlaylistIdProvider)) return std::nullopt;
  const QStringList* list = nullptr;
  int index = 0;
  switch (activeSection_) {
    case TvSection::live: list = &ref.read(liveGroupsProvider); index = liveGroupIndex_; break;
    case TvSection::vod: list = &ref.read(vodCategoriesProvider); index = vodCategoryIndex_; break;
    case TvSection::series: list = &ref.read(seriesCategoriesProvider); index = seriesCategoryIndex_; break;
    default: return std::nullopt;
  }
  if (list->isEmpty()) return std::nullopt;
  return (*list)[clampIndex(index, list->size())];
}

void TvHomeScreenState::_grabScopeFocus(QString node, int retries) {
  afterFrame([this, node, retries, area = focusArea_] {
    // A dialog that opened meanwhile keeps its focus; closing it gives the focus back.
    // Frames may come late: a retry still pending when the focus area has moved on since
    // would pull the focus back.
    if (focusedNode_ == node || covered() || focusArea_ != area) return;
    Q_EMIT focusRequested(node);
    if (retries > 0) _grabScopeFocus(node, retries - 1);
  });
}

void TvHomeScreenState::_grabGridFocus(int retries) {
  afterFrame([this, retries] {
    if (covered()) return;
    const QString grid = QString::fromLatin1(kGridNode);
    if (focusedNode_ == grid) {
      pendingRevealChannelId_.reset();
      return;
    }
    if (activeSection_ != TvSection::live || loadFailed_) {
      Q_EMIT focusRequested(QString::fromLatin1(kContentNode));
      return;
    }
    if (gridPresent_) Q_EMIT focusRequested(grid);
    if (retries < 1) {
      if (!gridPresent_) Q_EMIT focusRequested(QString::fromLatin1(kContentNode));
      return;
    }
    _grabGridFocus(retries - 1);
  });
}

void TvHomeScreenState::requestFocusByArea() {
  switch (focusArea_) {
    case TvFocusArea::sidebar: Q_EMIT focusRequested(QString::fromLatin1(kSidebarNode)); break;
    case TvFocusArea::groups: Q_EMIT focusRequested(QString::fromLatin1(kGroupsNode)); break;
    case TvFocusArea::content:
      if (liveEmpty() && hasChannel())
        Q_EMIT focusRequested(QString::fromLatin1(kPreviewNode));
      else
        Q_EMIT focusRequested(QString::fromLatin1(activeSection_ == TvSection::live && gridPresent_ ? kGridNode
                                                                                                    : kContentNode));
  }
}

bool TvHomeScreenState::covered() const {
  if (focusedNode_ == QLatin1String(kSnackNode)) return true;
  return services_ && (services_->navigator().depth() > 1 || services_->dialogs().openCount() > 0);
}

void TvHomeScreenState::onFocusLost() {
  // The full player holds its own focus, and a dialog or page over the home its own.
  if (fullPlayerShown() || leaving_ || covered() || !focusedNode_.isEmpty()) return;
  afterFrame([this] {
    if (!fullPlayerShown() && !covered() && focusedNode_.isEmpty()) requestFocusByArea();
  });
}

// The middle panel and the channel column -------------------------------------------------

void TvHomeScreenState::selectGroup(int index) {
  switch (activeSection_) {
    case TvSection::live:
      liveGroupIndex_ = index;
      pendingRevealChannelId_.reset();
      lastFocusedGridChannelId_.reset();
      channelIndex_ = 0;
      break;
    case TvSection::favorites: favGroupIndex_ = index; break;
    case TvSection::vod: vodCategoryIndex_ = index; break;
    case TvSection::series: seriesCategoryIndex_ = index; break;
    default: return;
  }
  rebuild();
}

void TvHomeScreenState::keepBrowserRow(int section, int row) {
  if (TvSection(section) == TvSection::vod) keptRows_[section] = {vodCategoryIndex_, row};
  if (TvSection(section) == TvSection::series) keptRows_[section] = {seriesCategoryIndex_, row};
}

int TvHomeScreenState::keptBrowserRow(int section) const {
  const auto it = keptRows_.find(section);
  if (it == keptRows_.end()) return -1;
  const int category = TvSection(section) == TvSection::vod ? vodCategoryIndex_ : seriesCategoryIndex_;
  return it->second.first == category ? it->second.second : -1;
}

void TvHomeScreenState::confirmGroup() {
  _guardAdult(_getSelectedGroupName(), [self = QPointer<TvHomeScreenState>(this)] {
    if (self) self->_toContent();
  });
}

void TvHomeScreenState::setChannelIndex(int index) {
  index = clampIndex(index, channels_.count());
  if (index < channels_.count()) lastFocusedGridChannelId_ = channels_.at(index)->id();
  if (index == channelIndex_) return;
  channelIndex_ = index;
  Q_EMIT channelIndexChanged();
}

void TvHomeScreenState::playChannel(int row) {
  if (row < 0 || row >= channels_.count()) return;
  setChannelIndex(row);
  _guardAndPlay(*channels_.at(row), groupChannelsKey_);
}

void TvHomeScreenState::openPreview() {
  if (hasChannel()) watcher_.ref().notifier(tvPlayerProvider).setFullPlayerOpen(true);
}

QCoro::Task<void> TvHomeScreenState::_guardAdult(std::optional<QString> group, std::function<void()> action) {
  if (!services_) co_return;
  try {
    co_await services_->guardAdultContent(std::move(group), std::move(action));
  } catch (const std::exception&) {
    // The stored PIN could not be read: the action does not run.
  }
}

QCoro::Task<void> TvHomeScreenState::_guardAndPlay(Channel channel, std::optional<QString> originGroup) {
  state::Ref ref = watcher_.ref();
  // Built before the await: GCC 12 destroys temporaries of a co_await expression twice.
  std::optional<QString> group = channel.group();
  std::function<void()> action = [ref, channel, originGroup]() mutable {
    if (!ref.mounted()) return;
    ref.notifier(tvPlayerProvider).play(channel, TvPlayOptions{.isLive = true, .originGroup = originGroup});
  };
  co_await _guardAdult(std::move(group), std::move(action));
}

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
  if (!browsing(activeSection_) || !hasChannel() || player().isFullPlayerOpen || leaving_) return;
  menuIdleTimer_ = clock_->singleShot(kMenuIdleMs, [this] {
    // Not while a dialog or another page covers the home.
    if (covered()) return;
    if (!browsing(activeSection_) || !hasChannel() || player().isFullPlayerOpen) return;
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
      activeSection_ = highlightedSection_ = TvSection::live;
    } else {
      activeSection_ = highlightedSection_ = sectionBeforeFullPlayer_.value_or(activeSection_);
    }
    focusArea_ = TvFocusArea::content;
    rebuild();
    if (liveEmpty())
      toEmptyLive();
    else if (activeSection_ == TvSection::live)
      _grabGridFocus();
    else
      _grabScopeFocus(QString::fromLatin1(kContentNode));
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

// Start-up ---------------------------------------------------------------------------------

void TvHomeScreenState::start() {
  if (started_) return;
  started_ = true;
  afterFrame([this] {
    _autoLoad();
    Q_EMIT focusRequested(QString::fromLatin1(kSidebarNode));
    _maybePromptImport();
    // A frame later, after the prompt's focus move: the introduction, then the warning.
    afterFrame([this] {
      [](QPointer<TvHomeScreenState> self, QPointer<ui::ScreenServices> services, bool has) -> QCoro::Task<void> {
        QPointer<QObject> home(self.data());
        co_await maybeShowOnboarding(services, home, has, true);
        if (self) self->showDataLossWarning();
      }(this, services_, !watcher_.ref().read(playlistsProvider).empty());
    });
  });
}

// Tells once what start-up found of a store: lost with its key, or damaged.
void TvHomeScreenState::showDataLossWarning() {
  if (!services_) return;
  QPointer<ui::ScreenServices> services(services_);
  maybeShowDataLossWarning(services, this, QStringLiteral("TvChoiceDialog"), [services](const QString& body) {
    auto t = services->texts();
    return QVariantMap{
        {QStringLiteral("title"), t->dataLossWarningTitle()},
        {QStringLiteral("body"), body},
        {QStringLiteral("icon"), QStringLiteral("warning")},
        {QStringLiteral("buttons"), QVariantList{QVariantMap{{QStringLiteral("label"), t->understood()},
                                                             {QStringLiteral("value"), true},
                                                             {QStringLiteral("style"), QStringLiteral("primary")}}}}};
  });
}

// Loading -----------------------------------------------------------------------------------

QCoro::Task<void> TvHomeScreenState::_autoLoad() {
  QPointer<TvHomeScreenState> self(this);
  const auto id = watcher_.ref().read(activePlaylistIdProvider);
  if (!id) co_return;
  if (hasStoredChannels(*id))
    followStoredPlaylist(*id);
  else
    co_await _loadPlaylist();
  if (self) self->_restoreLastChannel();
}

void TvHomeScreenState::followStoredPlaylist(const QString& playlistId) {
  _loadEpgFromSavedUrl(playlistId);
  _probeActive(playlistId);
  _refreshIfStale(playlistId);
}

QCoro::Task<void> TvHomeScreenState::_loadPlaylist() {
  QPointer<TvHomeScreenState> self(this);
  const auto id = watcher_.ref().read(activePlaylistIdProvider);
  if (!id || !playlistById(*id)) co_return;
  const state::OneShot ended = loads_.begin(*id);
  const bool loaded = co_await loadActivePlaylist();
  if (self) self->loads_.end(*id, loaded);
  TvPlaylistLoads::finish(ended, loaded);
}

void TvHomeScreenState::retryLoad() {
  if (!loads_.running()) _loadPlaylist();
}

QCoro::Task<bool> TvHomeScreenState::loadActivePlaylist() {
  QPointer<TvHomeScreenState> self(this);
  state::Ref ref = watcher_.ref();
  const auto id = ref.read(activePlaylistIdProvider);
  if (!id) co_return false;
  auto playlist = playlistById(*id);
  if (!playlist) co_return false;
  bool failed = false, interrupted = false;
  try {
    const std::optional<QString> named = co_await ref.notifier(channelsProvider).loadFromPlaylist(playlist);
    if (playlist->type == IptvPlaylistType::xtream) co_await probeVodAndSeries(ref, playlist);
    const std::optional<QString> guide = co_await keepGuideAddress(ref, playlist->id, named);
    if (guide && !guide->isEmpty() && self) loadGuideQuietly(ref, *guide, self.data(), playlist->id);
    if (self) co_await self->_checkParentalSetup();
  } catch (const PlaylistLoadInterrupted&) {
    // The channels were reset under it (a cloud copy or a backup came in): not a failure.
    interrupted = true;
  } catch (const std::exception& e) {
    failed = true;
    qWarning("Playlist not loaded: %s", qPrintable(redactText(QString::fromUtf8(e.what()))));
  }
  if (!self) co_return !failed && !interrupted;
  // Loaded again from what is stored now, when the playlist is still active and empty.
  if (interrupted && ref.mounted() && ref.read(activePlaylistIdProvider) == id && !hasStoredChannels(*id))
    co_return co_await loadActivePlaylist();
  if (failed && services_) {
    auto t = services_->texts();
    services_->snackBar().show(t->loadListError(), ui::SnackBarQueue::Failure, kLoadErrorMs, t->tryAgain(),
                               [self] {
                                 if (self) self->retryLoad();
                               });
  }
  co_return !failed && !interrupted;
}

QCoro::Task<void> TvHomeScreenState::_refreshIfStale(QString playlistId) {
  return refreshIfDayOld(watcher_.ref(), playlistById(playlistId), this);
}



QCoro::Task<void> TvHomeScreenState::_probeActive(QString playlistId) {
  auto playlist = playlistById(playlistId);
  if (!playlist) co_return;
  try {
    co_await probeVodAndSeries(watcher_.ref(), playlist);
  } catch (const std::exception&) {
  }
}

QCoro::Task<void> TvHomeScreenState::_loadEpgFromSavedUrl(QString playlistId) {
  return loadSavedGuide(watcher_.ref(), std::move(playlistId), this);
}

QCoro::Task<void> TvHomeScreenState::_restoreLastChannel() {
  QPointer<TvHomeScreenState> self(this);
  state::Ref ref = watcher_.ref();
  if (hasChannel()) co_return;
  auto prefs = ref.read(state::preferencesProvider);
  if (!prefs->boolOrAbsent(QString::fromLatin1(kAutoplayPreference)).value_or(true)) co_return;
  const auto id = prefs->stringOrAbsent(QString::fromLatin1(kTvLastChannelPreference));
  if (!id) co_return;
  auto origin = prefs->stringOrAbsent(QString::fromLatin1(kTvLastOriginGroupPreference));
  if (origin && origin->isEmpty()) origin.reset();
  // Only a channel of the active playlist: the picture, the lists and zapping then agree
  // (the last channel may be another playlist's, made active no more).
  std::shared_ptr<Channel> channel;
  for (const auto& c : ref.read(activeChannelsProvider))
    if (c->id() == *id) {
      channel = c;
      break;
    }
  if (!channel) co_return;
  if (isAdultContent(channel->group())) {
    auto& pin = ref.notifier(parentalPinProvider);
    try {
      co_await pin.loaded();
    } catch (const std::exception&) {
      co_return;  // unknown whether a PIN is stored: not started
    }
    if (!self || !ref.mounted()) co_return;
    // Autoplay never asks for the PIN: an adult channel under a PIN is not started.
    if (ref.read(parentalPinProvider) || ref.notifier(parentalPinProvider).pinCheck() != ParentalPinNotifier::PinCheck::ready)
      co_return;
  }
  if (!self || hasChannel()) co_return;
  ref.notifier(tvPlayerProvider).play(*channel, TvPlayOptions{.isLive = true, .originGroup = origin});
  _startAutoplayFallback(channel->id());
}

void TvHomeScreenState::_startAutoplayFallback(QString channelId) {
  autoplayFallbackTimer_ = clock_->singleShot(kAutoplayFallbackMs, [this, channelId] {
    const TvPlayerState& p = player();
    if (!p.channel || p.channel->id() != channelId || p.isPlaying) return;
    watcher_.ref().notifier(tvPlayerProvider).stop();
    if (services_) services_->snackBar().show(services_->texts()->lastChannelUnavailable());
  });
}

QCoro::Task<void> TvHomeScreenState::_checkParentalSetup() {
  QPointer<TvHomeScreenState> self(this);
  QPointer<ui::ScreenServices> services = services_;
  state::Ref ref = watcher_.ref();
  const std::optional<QString> active = ref.read(activePlaylistIdProvider);
  // Asked once at a time: a load and the settings' refresh may end together.
  if (!active || !services || askingParental_) co_return;
  const ChannelList& channels = ref.read(activeChannelsProvider);
  if (std::none_of(channels.begin(), channels.end(), [](const auto& c) { return isAdultContent(c->group()); }))
    co_return;
  askingParental_ = true;
  struct Asked {
    QPointer<TvHomeScreenState> home;
    ~Asked() {
      if (home) home->askingParental_ = false;
    }
  } asked{self};
  auto& pin = ref.notifier(parentalPinProvider);
  try {
    co_await pin.loaded();
  } catch (const std::exception&) {
    co_return;  // the stored answer is unknown: ask another time
  }
  if (!self || !services || pin.setupDone()) co_return;
  const QVariant choice = co_await services->dialogs().open(QStringLiteral("TvParentalChoiceDialog"));
  if (!self || !services) co_return;
  try {
    if (!choice.toBool()) {
      co_await ref.notifier(parentalPinProvider).decline();
      co_return;
    }
    const QVariant newPin = co_await services->dialogs().open(QStringLiteral("TvPinSetupDialog"));
    if (!self || !services) co_return;
    if (!newPin.isValid() || newPin.toString().isEmpty()) {
      co_await ref.notifier(parentalPinProvider).decline();
      co_return;
    }
    QString pinText = newPin.toString();  // named: GCC 12 destroys temporaries of a co_await twice
    co_await ref.notifier(parentalPinProvider).setPin(std::move(pinText));
  } catch (const std::exception& e) {
    // The store's own words say nothing to a viewer (and are not theirs to read).
    qWarning("Parental choice not stored: %s", qPrintable(redactText(QString::fromUtf8(e.what()))));
    if (self && services)
      services->snackBar().show(services->texts()->parentalChoiceNotSaved(), ui::SnackBarQueue::Failure);
    co_return;
  }
  if (self && services)
    services->snackBar().show(services->texts()->parentalEnabled(), ui::SnackBarQueue::Neutral,
                              ui::ScreenServices::kNoticeMs);
}

void TvHomeScreenState::_maybePromptImport() {
  if (!watcher_.ref().read(playlistsProvider).empty()) {
    importPrompted_ = false;
    return;
  }
  if (importPrompted_) return;
  importPrompted_ = true;
  activeSection_ = highlightedSection_ = TvSection::playlists;
  focusArea_ = TvFocusArea::sidebar;
  rebuild();
  afterFrame([this] { Q_EMIT focusRequested(QString::fromLatin1(kSidebarNode)); });
}

// Whatever made it active (the chip, the settings, the removal of another), the playlist
// brings its own guide: the one shown was the other playlist's.
void TvHomeScreenState::onActivePlaylistChanged(const std::optional<QString>& before,
                                                const std::optional<QString>& after) {
  if (!after || after == before) return;
  keptRows_.clear();
  if (!watcher_.ref().read(epgDataProvider).empty()) watcher_.ref().set(epgDataProvider, EpgData{});
  if (hasStoredChannels(*after))
    followStoredPlaylist(*after);
  else
    _loadPlaylist();
}

// Sign-in follow-ups -------------------------------------------------------------------------

QCoro::Task<void> TvHomeScreenState::_onLoggedIn(QString uid, QString email, bool emailVerified) {
  QPointer<TvHomeScreenState> self(this);
  co_await clock_->sleep(kLoggedInDelayMs);
  // The sign-in pages close first (an account's verification mail may still be on its
  // way): the dialog opens over the home and keeps the focus.
  for (int i = 0; i < 100 && self && services_ && services_->navigator().depth() > 1; ++i)
    co_await clock_->sleep(100);
  if (!self || !services_) co_return;
  auto t = services_->texts();
  // An unconfirmed address: the notice is a text of its own under the greeting.
  QVariantMap props{{QStringLiteral("title"), t->success()},
                    {QStringLiteral("body"), email.isEmpty() ? t->loggedIn() : t->loggedInAs(email)},
                    {QStringLiteral("note"), emailVerified ? QString() : t->confirmEmailNotice()},
                    {QStringLiteral("tick"), true},
                    {QStringLiteral("dismissible"), true},
                    {QStringLiteral("buttons"),
                     QVariantList{QVariantMap{{QStringLiteral("label"), t->continueLabel()},
                                              {QStringLiteral("value"), true},
                                              {QStringLiteral("style"), QStringLiteral("primary")}}}}};
  co_await services_->dialogs().open(QStringLiteral("TvChoiceDialog"), props);
  if (!self) co_return;
  co_await self->_maybeOfferCloudConfig(uid);
}

QCoro::Task<void> TvHomeScreenState::_maybeOfferCloudConfig(QString uid) {
  QPointer<TvHomeScreenState> self(this);
  state::Ref ref = watcher_.ref();
  auto prefs = ref.read(state::preferencesProvider);
  const QString key = QString::fromLatin1(kCloudPromptPreference) + uid;
  if (prefs->boolOrAbsent(key).value_or(false)) co_return;
  const std::optional<QDateTime> last = co_await SyncService::lastSync(ref);
  if (!last || !self || !services_) co_return;
  // Once per user on this installation, whatever the answer.
  try {
    co_await prefs->setBool(key, true);
  } catch (const std::exception&) {
  }
  if (!self || !services_) co_return;
  auto t = services_->texts();
  QVariantMap props{
      {QStringLiteral("title"), t->cloudConfigFound()},
      {QStringLiteral("body"), t->cloudConfigBody(last->toLocalTime().toString(QStringLiteral("dd/MM HH:mm")))},
      {QStringLiteral("icon"), QStringLiteral("cloud_download")},
      {QStringLiteral("dismissible"), true},
      {QStringLiteral("focus"), 1},
      {QStringLiteral("buttons"),
       QVariantList{QVariantMap{{QStringLiteral("label"), t->notNow()}, {QStringLiteral("value"), false}},
                    QVariantMap{{QStringLiteral("label"), t->download()},
                                {QStringLiteral("value"), true},
                                {QStringLiteral("style"), QStringLiteral("primary")}}}}};
  const QVariant answer = co_await services_->dialogs().open(QStringLiteral("TvChoiceDialog"), props);
  if (!answer.toBool() || !self || !services_) co_return;
  QPointer<ui::ScreenServices> services = services_;
  try {
    const auto [summary, at] = co_await SyncService::download(ref);
    (void)at;
    if (!ref.mounted()) co_return;
    // Everything the import replaced is read again from storage.
    ref.invalidate(playlistsProvider);
    ref.invalidate(groupPrefsProvider);
    ref.invalidate(activePlaylistIdProvider);
    ref.invalidate(channelSortProvider);
    ref.invalidate(favoriteOrderProvider);
    ref.invalidate(channelsProvider);
    if (const auto color = prefs->intOrAbsent(QStringLiteral("themeColor")); color && self)
      ref.notifier(themeProvider).setColor(theme::Argb(*color));
    if (self && services)
      services->snackBar().show(services->texts()->configApplied(summary), ui::SnackBarQueue::Neutral, kCloudSnackMs);
  } catch (const std::exception& e) {
    if (self && services)
      services->snackBar().show(services->texts()->cloudDownloadError(redactText(QString::fromUtf8(e.what()))),
                                ui::SnackBarQueue::Neutral, kCloudSnackMs);
  }
}

}  // namespace oskelu::features

#include "moc_tv_home_screen_state.cpp"
