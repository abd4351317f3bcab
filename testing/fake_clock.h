#pragma once
// A clock that stands still until the test moves it. advance() fires every timer that
// falls due on the way, in due order (ties in the order they were started), with now()
// set to each timer's due time while it runs.
//
//   auto clock = std::make_shared<testing_support::FakeClock>();
//   Container c({overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock))});
//   clock->advance(900'000);
#include <QDateTime>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/state/clock.h"

namespace testing_support {

class FakeClock final : public oskelu::state::Clock {
 public:
  // 2024-03-01 12:00:00 UTC unless told otherwise.
  explicit FakeClock(qint64 startMs = 1709294400000);
  ~FakeClock() override;

  qint64 nowMs() const override { return now_; }
  oskelu::state::Timer singleShot(qint64 delayMs, std::function<void()> fire) override;
  oskelu::state::Timer periodic(qint64 intervalMs, std::function<void()> fire) override;

  void advance(qint64 ms);
  void advanceTo(qint64 epochMs);
  void advanceTo(const QDateTime& time) { advanceTo(time.toMSecsSinceEpoch()); }
  // Timers started and not yet finished or cancelled.
  int pendingTimers() const;

 private:
  struct Entry;
  std::shared_ptr<oskelu::state::detail::TimerControl> add(qint64 delayMs, qint64 intervalMs,
                                                           std::function<void()> fire);
  qint64 now_;
  std::uint64_t nextSeq_ = 0;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace testing_support
