// Key routing and the moves between the focus areas of the TV home.
#include "features/tv/home/tv_home_screen_state.h"

#include <algorithm>

#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/recorder.h"
#include "features/tv/player/tv_guarded_play.h"
#include "features/ui/screen_services.h"

namespace oskelu::features {

using namespace oskelu::core;
using tv::KeyKind;
using tv::KeyRole;

// Keys --------------------------------------------------------------------------------

bool TvHomeScreenState::key(int node, int qtKey, bool isPress, bool isAutoRepeat) {
  return key(TvFocusNode(node), tv::classify(qtKey, isPress, isAutoRepeat));
}

bool TvHomeScreenState::key(TvFocusNode node, const tv::TvKey& k) {
  if (k.kind == KeyKind::dropped) return true;
  const bool back = k.is(KeyRole::back);
  const bool leftOrBack = back || k.is(KeyRole::left);
  switch (node) {
    case TvFocusNode::SidebarNode:
      if (sidebar_.key(k)) return true;
      if (k.isDown() && back && hasChannel() && !player().isFullPlayerOpen) {
        watcher_.ref().notifier(tvPlayerProvider).setFullPlayerOpen(true);
        return true;
      }
      return refused(k);
    case TvFocusNode::GroupsNode:
      // Held Up and Down walk the rows as the focus would.
      if (k.isPress() && (k.is(KeyRole::up) || k.is(KeyRole::down))) {
        const int next = groupIndex_ + (k.is(KeyRole::down) ? 1 : -1);
        if (next >= 0 && next < groupKeys_.size()) selectGroup(next);
        return true;
      }
      if (!k.isDown()) return refused(k);
      if (k.is(KeyRole::ok) || k.is(KeyRole::right)) {
        confirmGroup();
        return true;
      }
      if (leftOrBack) {
        _toSidebar();
        return true;
      }
      return refused(k);
    case TvFocusNode::GridNode:
      if (grid_) return grid_->gridKey(k);
      if (k.isPress() && (k.is(KeyRole::up) || k.is(KeyRole::down))) {
        const int next = channelIndex_ + (k.is(KeyRole::down) ? 1 : -1);
        if (next >= 0 && next < channels_.count()) {
          setChannelIndex(next);
        } else if (next < 0 && k.isDown() && hasChannel()) {
          moveFocus(TvFocusNode::PreviewNode);
          rebuild();
        }
        return true;
      }
      if (k.isDown() && k.is(KeyRole::ok)) {
        playChannel(channelIndex_);
        return true;
      }
      if (k.isDown() && leftOrBack) {
        leaveContent();
        return true;
      }
      return false;
    case TvFocusNode::PreviewNode:
      if (!k.isDown()) return false;
      if (k.is(KeyRole::ok)) {
        openPreview();
        return true;
      }
      if (k.is(KeyRole::down)) {
        // Back to the section's view: the channel column, or whatever view the section shows
        // (a live section without rows has none to go to).
        if (liveEmpty()) return true;
        focusContent();
        rebuild();
        return true;
      }
      if (leftOrBack) {
        leaveContent();
        return true;
      }
      return false;
    case TvFocusNode::ContentNode:
      if (k.isDown() && leftOrBack) {
        leaveContent();
        return true;
      }
      // Up above the top of the section's view: the preview bar of what plays.
      if (k.isDown() && k.is(KeyRole::up) && hasChannel() && !previewFocused()) {
        moveFocus(TvFocusNode::PreviewNode);
        rebuild();
        return true;
      }
      return refused(k);
  }
  return false;
}

// A key that an area does not use stops there: handed on, the window's traversal would
// move the focus out of the area (to a collapsed sidebar, or the bare content column)
// while the page still draws the area focused. Only a key-up goes on.
bool TvHomeScreenState::refused(const tv::TvKey& k) { return k.isPress(); }

void TvHomeScreenState::leaveContent() {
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

void TvHomeScreenState::confirmSection(int section) { _confirmSidebarSection(TvSection(section)); }

void TvHomeScreenState::_confirmSidebarSection(TvSection section) {
  if (section != activeSection_) {
    savedIndex_.fill(0);
    pendingRevealChannelId_.reset();
    keptRows_.clear();
  }
  activeSection_ = highlightedSection_ = section;
  rebuild();
  if (_sectionHasMiddlePanel(section)) {
    _toGroups();
    return;
  }
  if (section == TvSection::Search) ++searchGeneration_;
  if (section == TvSection::Playlists) ++playlistsGeneration_;
  _toContent();
}

bool TvHomeScreenState::_sectionHasMiddlePanel(TvSection section) {
  state::Ref& ref = watcher_.ref();
  switch (planOf(section).panel) {
    case TvMiddlePanel::whileChannels: {
      const auto id = ref.read(activePlaylistIdProvider);
      return id && hasStoredChannels(*id);
    }
    case TvMiddlePanel::whileFavorites: {
      const auto& all = ref.read(channelsProvider);
      return std::any_of(all.begin(), all.end(), [](const auto& c) { return c->isFavorite(); });
    }
    case TvMiddlePanel::always: return true;
    case TvMiddlePanel::never: return false;
  }
  return false;
}

void TvHomeScreenState::_toSidebar() {
  moveFocus(TvFocusNode::SidebarNode);
  rebuild();
}

void TvHomeScreenState::_toGroups() {
  moveFocus(TvFocusNode::GroupsNode);
  rebuild();
}

void TvHomeScreenState::_toContent() {
  if (liveEmpty())
    leaveEmptyLive();
  else
    focusContent();
  rebuild();
}

void TvHomeScreenState::focusContent() {
  const bool grid = activeSection_ == TvSection::Live && !loadFailed_;
  moveFocus(grid ? TvFocusNode::GridNode : TvFocusNode::ContentNode);
}

bool TvHomeScreenState::liveEmpty() const {
  return activeSection_ == TvSection::Live && channels_.count() == 0 && !loadFailed_;
}

// A live section without a channel row (or retry) has nothing to draw focused there: the
// preview bar of what plays takes the focus, or the focus stays where it is drawn.
void TvHomeScreenState::leaveEmptyLive() {
  if (hasChannel()) {
    if (focusNode_ != TvFocusNode::PreviewNode) moveFocus(TvFocusNode::PreviewNode);
  } else if (focusArea() == TvFocusArea::ContentArea) {
    moveFocus(middlePanelShown_ ? TvFocusNode::GroupsNode : TvFocusNode::SidebarNode);
  }
}

// What a build changed under the focus: the middle panel or the preview bar holding it
// went, the live rows emptied, or the view holding it was replaced (the failed load's
// retry by the loaded rows, or back): the focus goes to what is shown now, in this build.
void TvHomeScreenState::keepFocusShown(bool contentViewChanged) {
  if (fullPlayerShown()) return;
  if (focusNode_ == TvFocusNode::GroupsNode && !middlePanelShown_) {
    moveFocus(TvFocusNode::SidebarNode);
    return;
  }
  if (focusNode_ == TvFocusNode::PreviewNode && !hasChannel()) focusContent();
  if (focusArea() != TvFocusArea::ContentArea || activeSection_ != TvSection::Live) return;
  if (liveEmpty())
    leaveEmptyLive();
  else if (contentViewChanged)
    focusContent();
}

void TvHomeScreenState::moveFocus(TvFocusNode node) {
  // The sidebar's cursor starts on the section it shows.
  if (node == TvFocusNode::SidebarNode && focusNode_ != node) highlightedSection_ = activeSection_;
  focusNode_ = node;
  focusPending_ = true;
}

void TvHomeScreenState::askFocus() {
  if (const auto node = wantedFocus()) Q_EMIT focusRequested(*node);
}

std::optional<TvFocusNode> TvHomeScreenState::wantedFocus() const {
  // A dialog that opened meanwhile keeps its focus; closing it gives the focus back.
  if (!focusPending_ || covered() || fullPlayerShown() || leaving_) return std::nullopt;
  return focusNode_;
}

std::optional<QString> TvHomeScreenState::_getSelectedGroupName() {
  state::Ref& ref = watcher_.ref();
  const TvSectionPlan plan = planOf(activeSection_);
  if (!plan.guarded || !ref.read(activePlaylistIdProvider)) return std::nullopt;
  const QStringList& list = ref.read(*plan.groups);
  if (list.isEmpty()) return std::nullopt;
  return list[clampIndex(savedIndex(plan.savedIndex), list.size())];
}

void TvHomeScreenState::refocus() {
  // The content's own is its section's view (the grid on live), unless the preview bar
  // holds it.
  if (focusArea() == TvFocusArea::ContentArea && focusNode_ != TvFocusNode::PreviewNode)
    focusContent();
  else
    moveFocus(focusNode_);
  // The build moves it off what went meanwhile.
  rebuild();
}

bool TvHomeScreenState::covered() const {
  if (overPageFocused_) return true;
  return services_ && (services_->navigator().depth() > 1 || services_->dialogs().openCount() > 0);
}

void TvHomeScreenState::onFocusLost() {
  // The full player holds its own focus, and a dialog or page over the home its own.
  if (fullPlayerShown() || leaving_ || covered()) return;
  // After the frame that takes the closed dialog or page down. Asked again, a node that
  // holds the focus keeps it.
  afterFrame([this] {
    if (!fullPlayerShown() && !leaving_ && !covered()) refocus();
  });
}

// The middle panel and the channel column -------------------------------------------------

void TvHomeScreenState::selectGroup(int index) {
  if (!isBrowsing(activeSection_)) return;
  savedIndex_[size_t(activeSection_)] = index;
  if (activeSection_ == TvSection::Live) {
    pendingRevealChannelId_.reset();
    lastFocusedGridChannelId_.reset();
    channelIndex_ = 0;
  }
  rebuild();
}

void TvHomeScreenState::keepBrowserRow(int section, int row) {
  if (TvSection(section) == TvSection::Vod || TvSection(section) == TvSection::Series)
    keptRows_[section] = {savedIndex(TvSection(section)), row};
}

int TvHomeScreenState::keptBrowserRow(int section) const {
  const auto it = keptRows_.find(section);
  if (it == keptRows_.end()) return -1;
  const int category = savedIndex(TvSection(section) == TvSection::Vod ? TvSection::Vod : TvSection::Series);
  return it->second.first == category ? it->second.second : -1;
}

void TvHomeScreenState::confirmGroup() {
  if (!services_) return;
  services_->guardAdultContent(_getSelectedGroupName(), [self = QPointer<TvHomeScreenState>(this)] {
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

void TvHomeScreenState::_guardAndPlay(const Channel& channel, std::optional<QString> originGroup) {
  tv::guardAndPlay(services_, channel.group(), channel, TvPlayOptions{.isLive = true, .originGroup = std::move(originGroup)});
}

}  // namespace oskelu::features
