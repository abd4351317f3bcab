// Seeking by 10 s, scrubbing, and the position poll of films and recordings.
#include "features/tv/player/tv_player_screen_state.h"

#include <algorithm>

namespace oskelu::tv {

using namespace oskelu::core;
using std::chrono::duration_cast;

// Seeking.

void TvPlayerScreenState::_onSeekKey(int direction) {
  if (!scrubbing()) {
    // A quick second press needs the same direction and a gap under kFastSeekMs; seekEverPressed_
    // keeps the first press out, when lastSeekAt_ holds no real press yet.
    const bool fast = seekEverPressed_ && direction == seekDirection_ && monotonic() - lastSeekAt_ < kFastSeekMs;
    seekDirection_ = direction;
    lastSeekAt_ = monotonic();
    seekEverPressed_ = true;
    if (fast)
      _startScrub();
    else
      _seekBy(kSeekStep * direction);
    return;
  }
  if (direction != seekDirection_) {
    _commitScrub();
    return;
  }
  if (scrubSpeed_ < 2) {
    ++scrubSpeed_;
    Q_EMIT changed();
  }
}

// The screen can go away at each co_await, so the QPointer and disposed_ are checked before
// members are touched again.
QCoro::Task<void> TvPlayerScreenState::_seekBy(ms offset) {
  QPointer<TvPlayerScreenState> self(this);
  auto* n = player();
  if (!n) co_return;
  const ms position = co_await n->getPosition();
  if (!self || self->disposed_) co_return;
  const ms length = co_await self->player()->getDuration();
  if (!self || self->disposed_) co_return;
  ms target = position + offset;
  if (target.count() < 0) target = ms(0);
  // A length of 0 means it is not known, and then there is no upper limit.
  if (length.count() > 0 && target > length) target = length;
  co_await self->player()->seekTo(duration_cast<std::chrono::microseconds>(target));
  if (!self || self->disposed_) co_return;
  self->vodPosition_ = target;
  self->vodDuration_ = length;
  Q_EMIT self->changed();
  self->_resetOverlayTimer();
}

void TvPlayerScreenState::_startScrub() {
  // Starts from the last position stored by a seek or the poll, without asking the player.
  scrubPosition_ = vodPosition_;
  scrubSpeed_ = 1;
  scrubTimer_ = clock_->periodic(kScrubTickMs, [this] { _scrubTick(); });
  Q_EMIT changed();
  _resetOverlayTimer();
}

void TvPlayerScreenState::_scrubTick() {
  if (disposed_) return;
  const ms step = (scrubSpeed_ == 2 ? kFastScrubStep : kScrubStep) * seekDirection_;
  ms p = scrubPosition_ + step;
  if (p.count() < 0) p = ms(0);
  if (vodDuration_.count() > 0 && p > vodDuration_) p = vodDuration_;
  scrubPosition_ = p;
  Q_EMIT changed();
  _resetOverlayTimer();
  // Reaching either end leaves nothing to scrub, so the tick commits by itself.
  if (p.count() == 0 || (vodDuration_.count() > 0 && p == vodDuration_)) _commitScrub();
}

void TvPlayerScreenState::_commitScrub() {
  scrubTimer_.cancel();
  scrubSpeed_ = 0;
  // No arrow has direction 0, so the next press cannot count as quick and is a single step.
  seekDirection_ = 0;
  vodPosition_ = scrubPosition_;
  Q_EMIT changed();
  if (auto* n = player()) n->seekTo(duration_cast<std::chrono::microseconds>(scrubPosition_));
  _resetOverlayTimer();
}

QCoro::Task<void> TvPlayerScreenState::_pollVodProgress() {
  if (disposed_ || scrubbing()) co_return;
  const auto& p = playerState();
  if (p.isLive || !p.channel) co_return;
  // While playing with the overlay hidden nobody sees the position, so the player is not asked; a
  // paused film is still polled.
  if (!infoVisible_ && p.isPlaying) co_return;
  QPointer<TvPlayerScreenState> self(this);
  const ms position = co_await player()->getPosition();
  if (!self || self->disposed_) co_return;
  const ms length = co_await self->player()->getDuration();
  if (!self || self->disposed_) co_return;
  self->vodPosition_ = position;
  self->vodDuration_ = length;
  Q_EMIT self->changed();
}

}  // namespace oskelu::tv
