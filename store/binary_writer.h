#pragma once
// Encodes typed values, keys and whole frames into a growable buffer.
#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <memory>

#include "store/frame.h"
#include "store/kest_cipher.h"
#include "store/value.h"

namespace oskelu::store {

class TypeRegistry;

class BinaryWriter {
 public:
  static constexpr size_t kInitialCapacity = 4096;

  explicit BinaryWriter(const TypeRegistry* registry, size_t initialCapacity = kInitialCapacity);
  BinaryWriter(const BinaryWriter&) = delete;
  BinaryWriter& operator=(const BinaryWriter&) = delete;

  // Primitives for adapters.
  void writeByte(int n);            // the low 8 bits
  void writeBool(bool b);
  void writeInt(int64_t n);         // as an IEEE-754 double
  void writeDouble(double x);
  void writeString(const QString& s, bool writeByteCount = true);
  // A typed value: type byte and payload.
  void write(const Value& value);

  void writeUint32(uint32_t n);
  void writeBytes(const void* data, size_t n);
  // A key in frame form. Keys outside their ranges are an ArgumentError.
  void writeKey(const Key& key);
  // Appends one frame (plain when cipher is null); stores and returns its length.
  int64_t writeFrame(Frame& frame, const KestCipher* cipher);

  // Makes room for `total` bytes in all (a power of two), so that a large batch is
  // not copied at every doubling.
  void reserveTotal(size_t total) {
    if (total > used_) reserve(total - used_);
  }

  const uint8_t* data() const { return buf_.get(); }
  size_t size() const { return used_; }
  size_t capacity() const { return capacity_; }
  QByteArray toBytes() const { return QByteArray(reinterpret_cast<const char*>(buf_.get()), qsizetype(used_)); }
  void clear() { used_ = 0; }
  const TypeRegistry* registry() const { return registry_; }

  // Thrown instead of writing an object list when lists are refused: resolving a
  // list changes the list and its objects, which a writer on a helper thread must not.
  struct ObjectListRefused {};
  void refuseObjectLists() { refuseObjectLists_ = true; }

 private:
  void reserve(size_t n) {
    if (capacity_ - used_ < n) grow(n);
  }
  void grow(size_t n);
  void writeUtf8(const QString& s, bool withCount);

  // Large buffers are mapped with huge pages where the system offers them: a big
  // batch otherwise spends much of its time faulting in fresh 4 KiB pages.
  struct BufferFree {
    size_t mapped = 0;  // length of a mapping; 0 for a heap block
    void operator()(uint8_t* p) const;
  };
  using Buffer = std::unique_ptr<uint8_t[], BufferFree>;
  static Buffer allocate(size_t capacity);

  const TypeRegistry* registry_;
  Buffer buf_;
  size_t capacity_;
  size_t used_ = 0;
  std::unique_ptr<BinaryWriter> scratch_;  // encodes a value before encryption
  bool refuseObjectLists_ = false;
};

// Checks a key against its field's range; ArgumentError when it does not fit.
void checkKey(const Key& key);

}  // namespace oskelu::store
