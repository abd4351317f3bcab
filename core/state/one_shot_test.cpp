#include "core/state/one_shot.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace oskelu::state {
namespace {

// Records when a waiter resumes and what it saw.
QCoro::Task<void> waiter(QCoro::Task<void> waiting, std::string name, std::vector<std::string>& log) {
  try {
    co_await waiting;
    log.push_back(name);
  } catch (const std::exception& e) {
    log.push_back(name + ": " + e.what());
  }
}

TEST(OneShotTest, WaitersResumeInOrderInsideFinish) {
  OneShot shot;
  std::vector<std::string> log;
  auto a = waiter(shot.wait(), "a", log);
  auto b = waiter(shot.settle(), "b", log);
  EXPECT_TRUE(shot.awaited());
  EXPECT_TRUE(log.empty());
  shot.finish();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(shot.done());
  EXPECT_FALSE(shot.awaited());
}

TEST(OneShotTest, WaitingAfterTheFinishEndsAtOnce) {
  OneShot shot;
  shot.finish();
  std::vector<std::string> log;
  auto late = waiter(shot.wait(), "late", log);
  EXPECT_EQ(log, (std::vector<std::string>{"late"}));
}

// wait() rethrows the failure to every waiter, before or after the finish; settle() never
// does; a second finish changes nothing.
TEST(OneShotTest, FailureReachesWaitButNotSettle) {
  OneShot shot;
  std::vector<std::string> log;
  auto early = waiter(shot.wait(), "early", log);
  auto settled = waiter(shot.settle(), "settled", log);
  shot.finish(std::make_exception_ptr(std::runtime_error("gone")));
  shot.finish();
  auto late = waiter(shot.wait(), "late", log);
  EXPECT_EQ(log, (std::vector<std::string>{"early: gone", "settled", "late: gone"}));
}

// The holder of the only other copy may drop it from inside a waiter.
TEST(OneShotTest, AWaiterMayDropTheFinishingCopy) {
  std::optional<OneShot> owner{OneShot()};
  bool resumed = false;
  auto drop = [&](QCoro::Task<void> waiting) -> QCoro::Task<void> {
    co_await waiting;
    owner.reset();
    resumed = true;
  };
  auto task = drop(owner->wait());
  owner->finish();
  EXPECT_TRUE(resumed);
  EXPECT_FALSE(owner);
}

}  // namespace
}  // namespace oskelu::state
