// The channel list over the player: groups and their channels.
#include "features/tv/player/tv_player_screen_state.h"

#include <algorithm>

#include "core/providers/channel_grouping.h"
#include "core/providers/group_prefs.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

using namespace oskelu::core;

// The channel list.

QStringList TvPlayerScreenState::_buildGroupList(const ChannelList& channels) const {
  // In the source's order, as the home lists them: the stored list's order is not it.
  const QStringList out = liveGroupKeys(channels);
  const auto active = activePlaylistId();
  // Without a playlist or a ref the groups keep the source's order, with no preferences applied.
  if (!active || !ref_) return out;
  return ref_->notifier(groupPrefsProvider).apply(*active, out);
}

void TvPlayerScreenState::_openNav() {
  const auto active = activePlaylistId();
  if (!active) return;
  const std::optional<Channel> channel = playerState().channel ? playerState().channel : inputChannel_;
  const ChannelList list = playlistChannels(*active);
  const QStringList groups = _buildGroupList(list);
  // The group the channel was played from wins, as a channel can be listed under more than its own
  // group. If that key is not in the list, the channel's own group is tried, and a miss there (-1)
  // becomes the first group.
  int groupIndex = -1;
  if (const auto& origin = player()->lastOriginGroup()) groupIndex = int(groups.indexOf(*origin));
  if (groupIndex < 0) {
    const QString key =
        channel ? channel->group().value_or(kNoCategoryGroupKey.toString()) : QString();
    groupIndex = std::max(0, int(groups.indexOf(key)));
  }
  navChannels_ = groupChannels(groups.isEmpty() ? QString() : groups.value(groupIndex));
  navChannelIndex_ = channel ? std::max(0, int(channelIndex(navChannels_, channel->idView()))) : 0;
  // Compared before navGroups_ is overwritten, so the group list is announced only when it
  // differs.
  const bool newGroups = navGroups_ != groups;
  navGroups_ = groups;
  navGroupIndex_ = groupIndex;
  navColumn_ = 2;
  navOpen_ = true;
  // The rows are filled before changed(), because listeners read them while handling that signal.
  navRows_.setChannels(navChannels_);
  if (newGroups) Q_EMIT navGroupsChanged();
  Q_EMIT changed();
  // The info overlay must not time out under the list; _closeNav() starts its time again.
  infoTimer_.cancel();
  _resetNavIdle();
}

void TvPlayerScreenState::_closeNav() {
  navIdleTimer_.cancel();
  navOpen_ = false;
  Q_EMIT changed();
  _resetOverlayTimer();
}

void TvPlayerScreenState::_resetNavIdle() {
  if (!clock_ || disposed_) return;
  navIdleTimer_ = clock_->singleShot(kNavIdleMs, [this] {
    if (!disposed_ && navOpen_) _closeNav();
  });
}

// Column 1 holds the groups, column 2 the channels. Up and Down work alike in both, while Right
// enters a group in the first and toggles a favourite in the second.
void TvPlayerScreenState::_handleNavKey(const TvKey& k) {
  if (k.is(KeyRole::up) || k.is(KeyRole::down)) {
    _navArrowMove(k.role, 1);
    return;
  }
  if (navColumn_ == 1) {
    if (k.is(KeyRole::right))
      _enterNavGroup();
    else if (k.is(KeyRole::left) || k.is(KeyRole::back))
      _closeNav();
    return;
  }
  if (k.is(KeyRole::right)) {
    _favoriteChannelInList();
  } else if (k.is(KeyRole::left)) {
    navColumn_ = 1;
    Q_EMIT changed();
  } else if (k.is(KeyRole::back)) {
    _closeNav();
  }
}

void TvPlayerScreenState::_navArrowMove(KeyRole role, int step) {
  const int move = role == KeyRole::up ? -step : step;
  if (navColumn_ == 1) {
    if (navGroups_.isEmpty()) return;
    // The move stops at the ends and does not wrap: from row 5, a step of 8 upwards gives -3,
    // clamped to 0. An unchanged row emits nothing.
    const int next = std::clamp(navGroupIndex_ + move, 0, int(navGroups_.size()) - 1);
    if (next != navGroupIndex_) _selectGroup(next);
    return;
  }
  if (navChannels_.empty()) return;
  const int next = std::clamp(navChannelIndex_ + move, 0, int(navChannels_.size()) - 1);
  if (next == navChannelIndex_) return;
  navChannelIndex_ = next;
  Q_EMIT changed();
}

void TvPlayerScreenState::_selectGroup(int index) {
  const auto active = activePlaylistId();
  if (!active) return;
  // The channels follow the selected group at once, starting at the first row, while the focus
  // stays in the group column.
  navChannels_ = groupChannels(navGroups_.value(index));
  navGroupIndex_ = index;
  navChannelIndex_ = 0;
  navRows_.setChannels(navChannels_);
  Q_EMIT changed();
}

void TvPlayerScreenState::_enterNavGroup() {
  if (navGroups_.isEmpty() || !services_) return;
  // The focus moves only when the guard runs this callback, so a refusal leaves it on the groups.
  // The answer may come after the screen is gone, hence the QPointer and the disposed_ check.
  services_->guardAdultContent(navGroups_.value(navGroupIndex_), [self = QPointer<TvPlayerScreenState>(this)] {
    if (!self || self->disposed_) return;
    self->navColumn_ = 2;
    Q_EMIT self->changed();
  });
}

}  // namespace oskelu::tv
