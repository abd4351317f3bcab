// The player's remote keys: the long-OK rule, and where each key goes.
#include "features/tv/player/tv_player_screen_state.h"

namespace oskelu::tv {

using namespace oskelu::core;

// Keys.

bool TvPlayerScreenState::key(int qtKey, bool isPress, bool isAutoRepeat) {
  // onKey() returns true on each of its paths, so each key counts as handled here, also one that
  // changed nothing.
  onKey(classify(qtKey, isPress, isAutoRepeat));
  return true;
}

bool TvPlayerScreenState::onKey(const TvKey& k) {
  // Keys that come too early, after disposal or as dropped are swallowed and do not count as
  // activity, so they leave the still-watching time as it is.
  if (!keysReady_ || disposed_ || k.kind == KeyKind::dropped) return true;
  lastActivity_ = now();
  if (navOpen_) _resetNavIdle();
  if (k.is(KeyRole::ok)) {
    switch (k.kind) {
      case KeyKind::down:
        okLongFired_ = false;
        okDown_ = true;
        okDownAt_ = monotonic();
        break;
      case KeyKind::repeat:
        // A long OK is found on a repeat, not by a timer, and fires once per hold while the key is
        // still down. A hold that sends no repeat ends as a short press.
        if (okDown_ && !okLongFired_ && monotonic() - okDownAt_ > kLongOkMs) {
          okLongFired_ = true;
          _onOkLong();
        }
        break;
      case KeyKind::up: {
        // A release counts as short only if its press was seen here and the long action has not
        // run.
        const bool shortPress = okDown_ && !okLongFired_;
        okDown_ = false;
        okLongFired_ = false;
        if (shortPress) _onOkShort();
        break;
      }
      case KeyKind::dropped: break;
    }
    return true;
  }
  if (k.isDown()) {
    navRepeatCount_ = 0;
    // The open list has its own idle timer, and _closeNav() restarts the overlay's.
    if (!navOpen_) _resetOverlayTimer();
    if (actionBarOpen_) {
      if (k.is(KeyRole::digit)) {
        _closeActionBar();
        _onDigit(k.digit);
      } else {
        _handleActionBarKey(k);
      }
    } else if (navOpen_) {
      _handleNavKey(k);
    } else {
      _handleNormalKey(k);
    }
  } else if (k.kind == KeyKind::repeat && navOpen_ && (k.is(KeyRole::up) || k.is(KeyRole::down))) {
    ++navRepeatCount_;
    // Holding speeds the list up: repeats 1 to 8 move one row, 9 to 20 three rows, from 21 on
    // eight. The next press of a key other than OK starts again at one.
    const int step = navRepeatCount_ > 20 ? 8 : navRepeatCount_ > 8 ? 3 : 1;
    _navArrowMove(k.role, step);
  }
  return true;
}

void TvPlayerScreenState::_onOkLong() {
  if (navOpen_) {
    if (navColumn_ == 2) _favoriteChannelInList();
    return;
  }
  if (playerState().isLive)
    _toggleFavorite();
  else
    _openActionBar();
}

void TvPlayerScreenState::_handleNormalKey(const TvKey& k) {
  const bool liveMode = playerState().isLive;
  auto* n = player();
  if (!n) return;
  switch (k.role) {
    case KeyRole::up:
      if (liveMode) _zap(-1);
      break;
    case KeyRole::down:
      if (liveMode)
        _zap(+1);
      else
        _openActionBar();
      break;
    case KeyRole::left:
    case KeyRole::right:
      if (liveMode)
        _openActionBar();
      else
        _onSeekKey(k.is(KeyRole::left) ? -1 : +1);
      break;
    case KeyRole::rewind:
    case KeyRole::fastForward:
      if (!liveMode) _onSeekKey(k.is(KeyRole::rewind) ? -1 : +1);
      break;
    case KeyRole::playPause: n->togglePlayPause(); break;
    case KeyRole::digit:
      if (liveMode) _onDigit(k.digit);
      break;
    case KeyRole::back:
      if (liveMode) {
        // Without this the timer could still play the pending channel after the full player is
        // closed. Back does not stop a live channel, only what is not live.
        zapTimer_.cancel();
        pendingZapChannel_.reset();
        n->setFullPlayerOpen(false);
      } else if (scrubbing()) {
        _commitScrub();
      } else {
        n->stop();
      }
      break;
    default: break;
  }
}

void TvPlayerScreenState::_onOkShort() {
  if (actionBarOpen_) {
    _activateAction();
    return;
  }
  if (playerState().isLive) {
    if (navOpen_) {
      if (navColumn_ == 2) {
        if (navChannels_.empty()) return;
        // A copy, so the channel does not depend on navChannels_ staying as it is.
        const Channel c = *navChannels_[size_t(std::clamp(navChannelIndex_, 0, int(navChannels_.size()) - 1))];
        std::optional<QString> origin;
        if (!navGroups_.isEmpty()) origin = navGroups_.value(navGroupIndex_);
        playGuarded(c, origin);
        _closeNav();
      } else {
        _enterNavGroup();
      }
      return;
    }
    // The order matters: a pending zap is confirmed before a retry is considered, and the list
    // opens only when neither applies.
    if (pendingZapChannel_)
      _confirmZap();
    else if (okRetries())
      player()->retry();  // the one key every remote has; the list is a key away once it runs
    else
      _openNav();
    return;
  }
  if (scrubbing()) {
    _commitScrub();
    return;
  }
  if (auto* n = player()) n->togglePlayPause();
  // onKey() returns early for OK, before its own overlay restart, so it is done here.
  _resetOverlayTimer();
}

}  // namespace oskelu::tv
