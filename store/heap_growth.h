#pragma once
// A reopen writes tens of megabytes of records into fresh memory from several
// threads at once, and first touches of 4 KiB pages (with the heap growth calls
// that serialise them) then cost more than decrypting and decoding. While such a
// read runs, each reading thread grows its heap once, by about what it will fill,
// and asks for huge pages there. Hints only: without them, or on other systems,
// everything works the same, with small pages.
#include <cstddef>

namespace oskelu::store {

class LargeHeapGrowth {
 public:
  // The first of several overlapping reads lets large blocks come from the heaps and
  // keeps freed heap space; the last one to end restores both, so that the memory
  // freed afterwards goes back to the system again.
  LargeHeapGrowth();
  ~LargeHeapGrowth();
  LargeHeapGrowth(const LargeHeapGrowth&) = delete;
  LargeHeapGrowth& operator=(const LargeHeapGrowth&) = delete;

  // The most one thread grows its heap by.
  static constexpr size_t kMaxGrowth = size_t(24) << 20;
};

// Within a LargeHeapGrowth: grows the calling thread's heap by `bytes` (at most
// kMaxGrowth) and asks for huge pages on it, when it is a heap of the thread's own
// (not the process's main heap, whose later growth the advice would not cover).
// Returns whether it advised anything. (Not under AddressSanitizer, whose heap is
// its own.)
bool growThreadHeap(size_t bytes);

}  // namespace oskelu::store
