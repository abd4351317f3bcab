/*
 * Time here moves only when a test calls advance() or advanceTo(). Starting a timer puts a shared
 * entry in one list and hands the caller a Timer built on the same entry, so cancelling only
 * clears a flag that the advancing loop sees on its next pass. That loop fires one entry at a time
 * and searches the list afresh after each callback, since a callback may start or stop timers.
 */
#include "testing/fake_clock.h"

#include <algorithm>

namespace testing_support {

struct FakeClock::Entry final : oskelu::state::detail::TimerControl {
  qint64 due = 0;
  qint64 interval = 0;  // 0 = single shot
  // Breaks ties between equal due times. A periodic entry takes a new number at each firing, so it
  // goes behind timers already waiting for the same moment.
  std::uint64_t seq = 0;
  bool active = true;
  std::function<void()> fire;
  void cancel() override { active = false; }
  bool isActive() const override { return active; }
};

FakeClock::FakeClock(qint64 startMs) : now_(startMs) {}
FakeClock::~FakeClock() {
  // Handles share these entries and may outlive the clock, so they must stop reporting an active
  // timer.
  for (auto& e : entries_) e->active = false;
}

std::shared_ptr<oskelu::state::detail::TimerControl> FakeClock::add(qint64 delayMs, qint64 intervalMs,
                                                                    std::function<void()> fire) {
  auto e = std::make_shared<Entry>();
  e->due = now_ + std::max<qint64>(0, delayMs);
  e->interval = intervalMs;
  e->seq = nextSeq_++;
  e->fire = std::move(fire);
  entries_.push_back(e);
  return e;
}

oskelu::state::Timer FakeClock::singleShot(qint64 delayMs, std::function<void()> fire) {
  return oskelu::state::Timer(add(delayMs, 0, std::move(fire)));
}

oskelu::state::Timer FakeClock::periodic(qint64 intervalMs, std::function<void()> fire) {
  // A zero interval would fire forever within one advance().
  const qint64 interval = std::max<qint64>(1, intervalMs);
  return oskelu::state::Timer(add(interval, interval, std::move(fire)));
}

void FakeClock::advance(qint64 ms) { advanceTo(now_ + std::max<qint64>(0, ms)); }

void FakeClock::advanceTo(qint64 target) {
  for (;;) {
    std::erase_if(entries_, [](const auto& e) { return !e->active; });
    auto next = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a->due != b->due ? a->due < b->due : a->seq < b->seq;
    });
    if (next == entries_.end() || (*next)->due > target) break;
    std::shared_ptr<Entry> e = *next;  // kept alive while its callback runs
    now_ = std::max(now_, e->due);
    // Rescheduled before the callback runs, so a cancel() from inside it is the last word.
    if (e->interval > 0) {
      e->due += e->interval;
      e->seq = nextSeq_++;
    } else {
      e->active = false;
    }
    auto fire = e->fire;
    fire();
  }
  // A target in the past leaves the clock where it is.
  now_ = std::max(now_, target);
}

int FakeClock::pendingTimers() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->active; }));
}

}  // namespace testing_support
