/*
 * A down event starts a press and notes the time, a repeat may fire the long action once, and the
 * up event gives the short action only if the long one did not run.
 */
#include "features/tv/keys/long_ok.h"

namespace oskelu::tv {

LongOk::LongOk(std::shared_ptr<state::Clock> clock, bool firstRepeatIsLong)
    : clock_(std::move(clock)), firstRepeatIsLong_(firstRepeatIsLong) {}

LongOk::Action LongOk::feed(KeyKind kind) {
  switch (kind) {
    case KeyKind::down:
      sawDown_ = true;
      fired_ = false;
      downAt_ = clock_->monotonicMs();
      return Action::none;
    case KeyKind::repeat:
      if (!sawDown_ || fired_) return Action::none;
      // A repeat at exactly 600 ms still does nothing; one at 601 fires.
      if (!firstRepeatIsLong_ && clock_->monotonicMs() - downAt_ <= kLongAfterMs) return Action::none;
      fired_ = true;
      return Action::longPress;
    case KeyKind::up: {
      const bool act = sawDown_ && !fired_;
      reset();
      return act ? Action::shortPress : Action::none;
    }
    case KeyKind::dropped: return Action::none;
  }
  return Action::none;
}

void LongOk::reset() {
  sawDown_ = false;
  fired_ = false;
}

}  // namespace oskelu::tv
