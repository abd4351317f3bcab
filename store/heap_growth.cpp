#include "store/heap_growth.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#include <sys/mman.h>
#define OSKELU_HEAP_HINTS 1
#endif

namespace oskelu::store {

namespace {
#ifdef OSKELU_HEAP_HINTS
// The C library's own defaults.
constexpr int kDefaultTopPad = 128 * 1024;
constexpr int kDefaultMmapThreshold = 128 * 1024;
// While reads run: a heap keeps this much free space at its top instead of giving
// it back, and blocks below it come from the heap rather than a mapping each.
constexpr int kKeptTop = 32 << 20;
constexpr uintptr_t kHugePageBytes = uintptr_t(2) << 20;

std::mutex& growthMutex() {
  static std::mutex m;
  return m;
}
int activeReads = 0;

// The anonymous writable mapping that holds `at` and the reserved (inaccessible)
// mapping right after it, into which the heap grows; false when `at` is elsewhere.
bool heapAround(uintptr_t at, uintptr_t& from, uintptr_t& to) {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return false;
  from = to = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long start = 0, end = 0, inode = 0;
    char perms[8] = {}, path[4096] = {};
    if (std::sscanf(line, "%lx-%lx %7s %*s %*s %lu %4095s", &start, &end, perms, &inode, path) < 4) continue;
    const bool anonymous = inode == 0 && path[0] == '\0';
    if (!to) {
      if (at < start || at >= end) continue;
      if (!anonymous || std::strncmp(perms, "rw", 2) != 0) break;
      from = start;
      to = end;
    } else {
      if (start == to && anonymous && std::strncmp(perms, "---", 3) == 0) to = end;
      break;
    }
  }
  std::fclose(maps);
  return to != 0;
}
#endif
}  // namespace

LargeHeapGrowth::LargeHeapGrowth() {
#ifdef OSKELU_HEAP_HINTS
  std::lock_guard lock(growthMutex());
  if (activeReads++ == 0) {
    mallopt(M_TOP_PAD, kKeptTop);
    mallopt(M_MMAP_THRESHOLD, kKeptTop);
  }
#endif
}

LargeHeapGrowth::~LargeHeapGrowth() {
#ifdef OSKELU_HEAP_HINTS
  std::lock_guard lock(growthMutex());
  if (--activeReads == 0) {
    mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
    mallopt(M_TOP_PAD, kDefaultTopPad);
  }
#endif
}

bool growThreadHeap(size_t bytes) {
#ifdef OSKELU_HEAP_HINTS
  bytes = std::min(bytes, LargeHeapGrowth::kMaxGrowth);
  if (bytes < kHugePageBytes) return false;
  // One block from the top of this thread's heap grows it in one step; freed, it
  // stays there as the heap's free top, which the records then fill.
  void* block = std::malloc(bytes);
  if (!block) return false;
  const auto at = reinterpret_cast<uintptr_t>(block);
  uintptr_t from = 0, to = 0;
  bool advised = false;
  if (heapAround(at, from, to)) {
    // From the huge page the block starts in: what lies below is in use already,
    // and may be another mapping that the kernel merged with this one.
    from = std::max(from, at & ~(kHugePageBytes - 1));
    advised = madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
  }
  std::free(block);
  return advised;
#else
  (void)bytes;
  return false;
#endif
}

}  // namespace oskelu::store
