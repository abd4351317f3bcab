#include "core/state/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "core/state/container.h"
#include "core/state/test_wait.h"

namespace oskelu::state {
namespace {

// The real clock runs on QTimer: a short sleep and a periodic timer on the event loop.
TEST(SystemClockTest, TimersFireOnTheEventLoopAndStopWhenCancelled) {
  auto clock = systemClock();
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  EXPECT_GE(clock->nowMs(), before);

  int ticks = 0;
  Timer periodic = clock->periodic(5, [&] { ++ticks; });
  bool single = false;
  Timer once = clock->singleShot(1, [&] { single = true; });
  QElapsedTimer elapsed;
  elapsed.start();
  while (ticks < 3 && elapsed.elapsed() < 10000) test::wait(clock->sleep(5));  // no fixed timing: CI may be slow
  EXPECT_GE(ticks, 3);
  EXPECT_TRUE(single);
  EXPECT_FALSE(once.isActive());
  periodic.cancel();
  const int stopped = ticks;
  test::wait(clock->sleep(20));
  EXPECT_EQ(ticks, stopped);
}

TEST(SystemClockTest, ACallbackMayDropItsOwnTimer) {
  auto clock = systemClock();
  auto timer = std::make_unique<Timer>();
  int fired = 0;
  *timer = clock->periodic(1, [&] {
    ++fired;
    timer.reset();
  });
  test::wait(clock->sleep(20));
  EXPECT_EQ(fired, 1);
}

TEST(SystemClockTest, ClockProviderGivesTheSystemClockUnlessOverridden) {
  Container c;
  EXPECT_EQ(c.read(clockProvider), systemClock());
}

}  // namespace
}  // namespace oskelu::state
