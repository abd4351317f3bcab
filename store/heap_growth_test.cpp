#include "store/heap_growth.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace oskelu::store {
namespace {

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// The kernel's flags of the mapping that holds `p` ("hg": huge pages asked for).
std::string flagsOfMappingAt(const void* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  FILE* smaps = std::fopen("/proc/self/smaps", "re");
  if (!smaps) return {};
  std::string flags;
  bool inside = false;
  char line[4096];
  while (std::fgets(line, sizeof line, smaps)) {
    unsigned long start = 0, end = 0;
    if (std::sscanf(line, "%lx-%lx ", &start, &end) == 2 && std::strchr(line, '-') < std::strchr(line, ' ')) {
      inside = at >= start && at < end;
    } else if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
      flags = line + 8;
      break;
    }
  }
  std::fclose(smaps);
  return flags;
}

bool hasHugePageAdvice(const void* p) { return flagsOfMappingAt(p).find(" hg") != std::string::npos; }

TEST(HeapGrowth, AThreadsOwnHeapGrowsWithHugePagesForWhatItAllocatesNext) {
  bool advised = false, inAdvisedHeap = false;
  std::thread reader([&] {
    const LargeHeapGrowth growth;
    advised = growThreadHeap(size_t(8) << 20);
    // The thread's records then fill the space prepared (small ones may first fill
    // gaps lower down in a heap an earlier thread used).
    void* records = std::malloc(size_t(6) << 20);
    inAdvisedHeap = hasHugePageAdvice(records);
    std::free(records);
  });
  reader.join();
  EXPECT_TRUE(advised);
  EXPECT_TRUE(inAdvisedHeap);
}

TEST(HeapGrowth, LeavesTheMainHeapAndSmallReadsAlone) {
  {
    const LargeHeapGrowth growth;
    // The main thread allocates from the process's main heap.
    EXPECT_FALSE(growThreadHeap(size_t(8) << 20));
  }
  std::thread small([] {
    const LargeHeapGrowth growth;
    EXPECT_FALSE(growThreadHeap(64 * 1024));
  });
  small.join();
}
#else
TEST(HeapGrowth, HintsOnlyWithTheSystemsOwnHeap) { GTEST_SKIP() << "no heap hints here"; }
#endif

}  // namespace
}  // namespace oskelu::store
