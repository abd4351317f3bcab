/*
 * Checks the order in which timers fire, the time they see while firing, repetition, cancelling
 * and a coroutine's sleep, all on simulated time.
 */
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state/test_wait.h"

namespace testing_support {
namespace {

TEST(FakeClockTest, AdvanceFiresDueTimersInOrderAtTheirDueTime) {
  FakeClock clock(1000);
  std::vector<std::string> fired;
  // Started first but due last, which shows that the due time counts before the start order.
  auto late = clock.singleShot(300, [&] { fired.push_back("late@" + std::to_string(clock.nowMs())); });
  auto early = clock.singleShot(100, [&] { fired.push_back("early@" + std::to_string(clock.nowMs())); });
  auto tieA = clock.singleShot(200, [&] { fired.push_back("tieA"); });
  auto tieB = clock.singleShot(200, [&] { fired.push_back("tieB"); });
  // Due one millisecond after the advance ends, so it is the one timer still pending.
  auto never = clock.singleShot(301, [&] { fired.push_back("never"); });

  clock.advance(300);
  EXPECT_EQ(fired, (std::vector<std::string>{"early@1100", "tieA", "tieB", "late@1300"}));
  EXPECT_EQ(clock.nowMs(), 1300);
  EXPECT_FALSE(early.isActive());
  EXPECT_TRUE(never.isActive());
  EXPECT_EQ(clock.pendingTimers(), 1);
}

TEST(FakeClockTest, PeriodicTimerRepeatsUntilCancelled) {
  FakeClock clock(0);
  std::vector<qint64> ticks;
  auto tick = clock.periodic(30'000, [&] { ticks.push_back(clock.nowMs()); });
  // Ticks fall due at 30, 60 and 90 s; the next, at 120 s, would be reached by the second advance
  // if the timer were not cancelled.
  clock.advance(95'000);
  EXPECT_EQ(ticks, (std::vector<qint64>{30'000, 60'000, 90'000}));
  tick.cancel();
  clock.advance(60'000);
  EXPECT_EQ(ticks.size(), 3u);
  EXPECT_EQ(clock.nowMs(), 155'000);
}

TEST(FakeClockTest, DroppingTheHandleCancelsAndCallbacksMayStartOrStopTimers) {
  FakeClock clock(0);
  int fired = 0;
  { auto dropped = clock.singleShot(10, [&] { ++fired; }); }
  clock.advance(20);
  EXPECT_EQ(fired, 0);

  // A callback that starts a zero-delay timer and stops the periodic one that called it.
  oskelu::state::Timer chained, periodic;
  // The tick at 10 ms adds 1 and cancels itself. The zero-delay timer is also due at 10 ms, so the
  // same advance() still reaches it and adds 10, which makes 11.
  periodic = clock.periodic(10, [&] {
    ++fired;
    periodic.cancel();
    chained = clock.singleShot(0, [&] { fired += 10; });
  });
  clock.advance(100);
  EXPECT_EQ(fired, 11);
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(FakeClockTest, SleepResumesWhenTheClockPassesIt) {
  FakeClock clock(0);
  bool woke = false;
  auto sleeper = [](FakeClock& c, bool& out) -> QCoro::Task<void> {
    co_await c.sleep(60'000);
    out = true;
  };
  // A QCoro task runs at once up to its first suspension, so the sleep is counted from time 0,
  // before the clock moves.
  auto task = sleeper(clock, woke);
  clock.advance(59'999);
  EXPECT_FALSE(woke);
  clock.advance(1);
  EXPECT_TRUE(woke);
}

TEST(FakeClockTest, NowFollowsTheClockInLocalTime) {
  FakeClock clock(1709294400000);
  EXPECT_EQ(clock.now().toUTC(), QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
  clock.advanceTo(QDateTime(QDate(2024, 3, 2), QTime(12, 0), Qt::UTC));
  // One day is 86,400,000 ms.
  EXPECT_EQ(clock.nowMs(), 1709294400000 + 24 * 3600 * 1000);
}

}  // namespace
}  // namespace testing_support
