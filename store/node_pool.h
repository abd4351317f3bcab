#pragma once
// Allocation of the key store's index nodes: a box of a hundred thousand keys
// would otherwise fault in its heap one 4 KiB page per few nodes. Nodes come from
// large blocks (huge pages where the system grants them) and freed nodes are reused.
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace oskelu::store {

// Large blocks (whole multiples of 2 MiB), aligned so that the system can back
// them with huge pages; std::bad_alloc when there is no memory.
void* mapLargeBlock(size_t size);
void unmapLargeBlock(void* p, size_t size);

// For arrays that a large batch fills at once (a few MiB): mapped directly
// instead of from the heap.
template <class T>
struct LargeArrayAllocator {
  using value_type = T;
  static constexpr size_t kMinMapped = size_t(1) << 20;

  LargeArrayAllocator() = default;
  template <class U>
  LargeArrayAllocator(const LargeArrayAllocator<U>&) {}

  static size_t mappedSize(size_t n) {
    const size_t bytes = n * sizeof(T);
    return bytes < kMinMapped ? 0 : (bytes + (size_t(2) << 20) - 1) & ~((size_t(2) << 20) - 1);
  }
  T* allocate(size_t n) {
    if (const size_t m = mappedSize(n)) return static_cast<T*>(mapLargeBlock(m));
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    if (const size_t m = mappedSize(n))
      unmapLargeBlock(p, m);
    else
      ::operator delete(p);
  }
  template <class U>
  friend bool operator==(const LargeArrayAllocator&, const LargeArrayAllocator<U>&) {
    return true;
  }
};

class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool();

  // One size per pool: the first request fixes it.
  void* allocate(size_t size);
  void deallocate(void* p, size_t size);

 private:
  struct Block {
    void* base;
    size_t size;
    bool mapped;  // by mapLargeBlock
  };
  struct FreeNode {
    FreeNode* next;
  };
  void grow();

  size_t nodeSize_ = 0;
  FreeNode* free_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t nextBlock_ = size_t(16) << 10;
  std::vector<Block> blocks_;
};

template <class T>
class PoolAllocator {
 public:
  using value_type = T;
  // A copied container gets a pool of its own: pools are not shared between threads.
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  PoolAllocator() : pool_(std::make_shared<NodePool>()) {}
  // Copies only, no moves: a moved-from container must still be able to allocate.
  PoolAllocator(const PoolAllocator&) = default;
  PoolAllocator& operator=(const PoolAllocator&) = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>& o) : pool_(o.pool_) {}

  PoolAllocator select_on_container_copy_construction() const { return PoolAllocator(); }

  T* allocate(size_t n) {
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(pool_->allocate(sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    if (n != 1) {
      ::operator delete(p);
      return;
    }
    pool_->deallocate(p, sizeof(T));
  }
  template <class U>
  friend bool operator==(const PoolAllocator& a, const PoolAllocator<U>& b) {
    return a.pool_ == b.pool_;
  }

 private:
  template <class U>
  friend class PoolAllocator;
  std::shared_ptr<NodePool> pool_;
};

// For objects made and freed on any thread by the million (the frames of the boxes):
// one pool per type shared by every thread, so that each costs its own size and no
// more. What a pool holds is never given back to the system. Each thread keeps a few
// nodes of its own, taken and given back under one lock, so that threads reading
// one box together do not queue for the pool at every frame.
template <class T>
class SharedPoolAllocator {
 public:
  using value_type = T;
  SharedPoolAllocator() = default;
  template <class U>
  SharedPoolAllocator(const SharedPoolAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    Shared& s = shared();
    Cache* c = cache();
    if (!c) {
      std::lock_guard lock(s.mutex);
      return static_cast<T*>(s.pool.allocate(sizeof(T)));
    }
    if (c->count == 0) {
      std::lock_guard lock(s.mutex);
      while (c->count < kBatch) c->nodes[c->count++] = s.pool.allocate(sizeof(T));
    }
    return static_cast<T*>(c->nodes[--c->count]);
  }
  void deallocate(T* p, size_t n) {
    if (n != 1) {
      ::operator delete(p);
      return;
    }
    Cache* c = cache();
    if (!c) {
      Shared& s = shared();
      std::lock_guard lock(s.mutex);
      s.pool.deallocate(p, sizeof(T));
      return;
    }
    if (c->count == kCached) c->giveBack(kBatch);
    c->nodes[c->count++] = p;
  }
  template <class U>
  friend bool operator==(const SharedPoolAllocator&, const SharedPoolAllocator<U>&) {
    return true;
  }

 private:
  static constexpr size_t kBatch = 64;
  static constexpr size_t kCached = 2 * kBatch;

  struct Shared {
    std::mutex mutex;
    NodePool pool;
  };
  // Never destroyed: what it holds may outlive every other static.
  static Shared& shared() {
    static auto* s = new Shared;
    return *s;
  }
  struct Cache {
    void* nodes[kCached];
    size_t count = 0;
    // All but the first `keep` go back to the pool.
    void giveBack(size_t keep) {
      Shared& s = shared();
      std::lock_guard lock(s.mutex);
      for (size_t i = keep; i < count; ++i) s.pool.deallocate(nodes[i], sizeof(T));
      count = keep;
    }
    // A thread that ends leaves nothing behind; what it frees after this (statics
    // of the main thread at exit) goes to the pool directly.
    ~Cache() {
      giveBack(0);
      ended = true;
    }
  };
  static inline thread_local bool ended = false;
  static Cache* cache() {
    if (ended) return nullptr;
    thread_local Cache c;
    return &c;
  }
};

}  // namespace oskelu::store
