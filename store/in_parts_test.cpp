#include "store/in_parts.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace oskelu::store {
namespace {

// Affinity is per thread: a thread of our own is pinned so the runner is left alone.
template <class F>
void onCores(const std::vector<int>& cores, F&& body) {
  std::thread t([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cores) CPU_SET(c, &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    body();
  });
  t.join();
}

// The cores of the process's own mask this test may pin to, at most `n`.
std::vector<int> allowedCores(size_t n) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cores;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
  for (int c = 0; c < CPU_SETSIZE && cores.size() < n; ++c)
    if (CPU_ISSET(c, &set)) cores.push_back(c);
  return cores;
}

TEST(InParts, ThreadsFollowTheCoresTheProcessMayUseNotTheMachines) {
  const std::vector<int> one = allowedCores(1);
  ASSERT_EQ(one.size(), 1u);
  onCores(one, [] {
    EXPECT_EQ(usableCores(), 1u);
    EXPECT_EQ(threadsFor(100000), 1u);
  });
  const std::vector<int> two = allowedCores(2);
  if (two.size() < 2) GTEST_SKIP() << "one core only";
  onCores(two, [] {
    EXPECT_EQ(usableCores(), 2u);
    EXPECT_EQ(threadsFor(100000), 2u);
    EXPECT_EQ(threadsFor(1), 1u);
  });
}

TEST(InParts, EveryPartRunsAndTheLowestFailureIsRethrown) {
  std::vector<std::atomic<int>> ran(5);
  EXPECT_THROW(inParts(5,
                       [&](size_t p) {
                         ran[p].fetch_add(1);
                         if (p == 2) throw std::runtime_error("two");
                         if (p == 4) throw std::logic_error("four");
                       }),
               std::runtime_error);
  for (auto& r : ran) EXPECT_EQ(r.load(), 1);
}

}  // namespace
}  // namespace oskelu::store
