#pragma once
// OK with two meanings: a short press acts on key-up, a press held past 600 ms acts once
// on the first key-repeat after that. A key-up acts only after a key-down this rule saw
// itself, so an OK pressed before a screen opened does nothing when it is released there.
#include <memory>

#include "core/state/clock.h"
#include "features/tv/keys/tv_keys.h"

namespace oskelu::tv {

class LongOk {
 public:
  static constexpr qint64 kLongAfterMs = 600;
  enum class Action { none, shortPress, longPress };

  // firstRepeatIsLong: the first key-repeat is the long press at once (no wait).
  explicit LongOk(std::shared_ptr<state::Clock> clock, bool firstRepeatIsLong = false);

  // Feed every OK event; says which action, if any, runs now.
  Action feed(KeyKind kind);
  // Forgets a press in progress (the screen lost the key, e.g. a dialog opened).
  void reset();

 private:
  std::shared_ptr<state::Clock> clock_;
  bool firstRepeatIsLong_;
  bool sawDown_ = false;
  bool fired_ = false;
  qint64 downAt_ = 0;
};

}  // namespace oskelu::tv
