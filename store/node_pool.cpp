/*
 * Serves equal-sized nodes from blocks of growing size and threads freed nodes into a list through
 * their own memory. A request takes the last freed node, else the next piece of the current block,
 * else a new block; blocks are released only with the pool. Nothing here locks, so threads sharing
 * a pool must take turns.
 */
#include "store/node_pool.h"

#include <algorithm>
#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace oskelu::store {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMaxBlock = kHugePage;
}  // namespace

NodePool::~NodePool() {
  for (const Block& b : blocks_) {
    if (b.mapped)
      unmapLargeBlock(b.base, b.size);
    else
      ::operator delete(b.base);
  }
}

void* mapLargeBlock(size_t size) {
#ifdef __linux__
  // Map one huge page more and keep the aligned part.
  void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(raw);
  // With a start at 3 MiB and a size of 2 MiB, 3 to 7 MiB is mapped, 4 to 6 is kept and both ends
  // are unmapped.
  const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t tail = aligned + size, end = start + size + kHugePage;
  if (tail < end) munmap(reinterpret_cast<void*>(tail), end - tail);
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
#else
  return ::operator new(size);
#endif
}

void unmapLargeBlock(void* p, size_t size) {
#ifdef __linux__
  munmap(p, size);
#else
  (void)size;
  ::operator delete(p);
#endif
}

void NodePool::grow() {
  const size_t size = nextBlock_;
  nextBlock_ = std::min(nextBlock_ * 2, kMaxBlock);
  // Room is made first, so that push_back cannot throw and leak the new block.
  blocks_.reserve(blocks_.size() + 1);
  const bool mapped = size == kHugePage;
  void* base = mapped ? mapLargeBlock(size) : ::operator new(size);
  blocks_.push_back({base, size, mapped});
  next_ = static_cast<char*>(base);
  end_ = next_ + size;
}

void* NodePool::allocate(size_t size) {
  constexpr size_t kAlign = alignof(std::max_align_t);
  // At least a list link, rounded up for alignment: with 16-byte alignment, 40 becomes 48.
  if (nodeSize_ == 0) nodeSize_ = (std::max(size, sizeof(FreeNode)) + kAlign - 1) & ~(kAlign - 1);
  if (size > nodeSize_) return ::operator new(size);  // never for one container's nodes
  if (free_) {
    FreeNode* n = free_;
    free_ = n->next;
    return n;
  }
  if (size_t(end_ - next_) < nodeSize_) grow();
  void* p = next_;
  next_ += nodeSize_;
  return p;
}

void NodePool::deallocate(void* p, size_t size) {
  // Must mirror the test in allocate, so the size has to be the one requested there.
  if (size > nodeSize_) {
    ::operator delete(p);
    return;
  }
  auto* n = static_cast<FreeNode*>(p);
  n->next = free_;
  free_ = n;
}

}  // namespace oskelu::store
