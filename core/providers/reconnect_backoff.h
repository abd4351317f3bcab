#pragma once
// How often a live channel that keeps failing is asked for again, for both players.
// Each reopen in a row waits twice as long as the one before (the first waits what the
// caller asks: a second after an end or error, none after a frozen picture); after
// kMaxReopens reopens in a row the channel is given up and the player says so, rather
// than asking a provider that answers with a page or a refusal once a second for as
// long as the viewer stays (providers block accounts that do). A channel that plays
// steadily again starts afresh; so does a new play or the viewer's own retry.
#include <QtGlobal>

#include <optional>

namespace oskelu::core {

class ReconnectBackoff {
 public:
  static constexpr qint64 kFirstDelayMs = 1000;
  // 1 + 2 + 4 + 8 s: an outage of a quarter of a minute is ridden out.
  static constexpr int kMaxReopens = 4;
  // Watchdog ticks of steady playing after which earlier failures are forgotten.
  static constexpr int kSteadyTicks = 4;

  // Counts a failure. The wait before the reopen it calls for (`first` for the first
  // failure in a row, then 2, 4 and 8 s), or none: the channel is given up.
  std::optional<qint64> failed(qint64 first = kFirstDelayMs) {
    if (gaveUp_ || failures_ >= kMaxReopens) {
      gaveUp_ = true;
      return std::nullopt;
    }
    steady_ = 0;
    const int n = failures_++;
    return n == 0 ? first : kFirstDelayMs << n;
  }

  // One watchdog tick; `steady`: the stream plays (and moves, where that is known).
  void tick(bool steady) {
    steady_ = steady ? steady_ + 1 : 0;
    if (steady_ >= kSteadyTicks) failures_ = 0;
  }

  void reset() {
    failures_ = steady_ = 0;
    gaveUp_ = false;
  }

  bool gaveUp() const { return gaveUp_; }
  int failures() const { return failures_; }

 private:
  int failures_ = 0;
  int steady_ = 0;
  bool gaveUp_ = false;
};

}  // namespace oskelu::core
