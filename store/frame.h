#pragma once
// One entry of a box file: a key with its value, or the key's deletion.
#include <memory>

#include "store/node_pool.h"
#include "store/value.h"

namespace oskelu::store {

struct Frame {
  Key key;
  Value value;           // null for a deletion frame
  bool deleted = false;
  int64_t length = 0;    // whole frame size, set when encoded or read
  int64_t offset = -1;   // position in the box file; -1 until written

  // Frames come from a pool: a box of millions holds one each.
  static std::shared_ptr<Frame> make(Key key, Value value) {
    auto f = std::allocate_shared<Frame>(SharedPoolAllocator<Frame>());
    f->key = std::move(key);
    f->value = std::move(value);
    return f;
  }
  static std::shared_ptr<Frame> deletion(Key key) {
    auto f = std::allocate_shared<Frame>(SharedPoolAllocator<Frame>());
    f->key = std::move(key);
    f->deleted = true;
    return f;
  }

  // Diagnostics only: holds the decrypted value, so never log it.
  QString toString() const;

  friend bool operator==(const Frame& a, const Frame& b) {
    return a.key == b.key && a.value == b.value && a.length == b.length && a.deleted == b.deleted;
  }
};
using FramePtr = std::shared_ptr<Frame>;

}  // namespace oskelu::store
