#pragma once
// Encodes typed values, keys and whole frames into a growable buffer.
#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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
  int depth_ = 0;                          // nesting of the value being written
  bool refuseObjectLists_ = false;

  friend struct BatchEncoding;
};

// Checks a key against its field's range; ArgumentError when it does not fit.
void checkKey(const Key& key);

// Whole-frame layout from a frame's key bytes and plain value bytes: the length
// field, the key, the value part (encrypted when a cipher is given, none for a
// deletion) and the checksum.
int64_t sealedFrameLength(size_t keyBytes, size_t valueBytes, bool deleted, const KestCipher* cipher);
// Writes that frame at `out` (sealedFrameLength bytes); returns its length.
size_t sealFrame(uint8_t* out, const uint8_t* key, size_t keyBytes, const uint8_t* value, size_t valueBytes,
                 bool deleted, const KestCipher* cipher);

// A batch encoded: the key and plain value bytes of every frame, and where each
// frame lands once sealed. Records are read only while encoding (a large batch in
// parts on helper threads); sealing and writing need nothing but these bytes.
struct EncodedBatch {
  struct Piece {
    uint32_t part;      // which of `parts` holds the bytes
    uint32_t keyBytes;
    uint32_t valueBytes;
    bool deleted;
    size_t at;          // start of the key bytes in that part
    size_t sealedAt;    // start of the sealed frame in the batch
  };
  std::vector<std::unique_ptr<BinaryWriter>> parts;
  std::vector<Piece> pieces;
  size_t sealedSize = 0;
};
// Encodes every frame and sets its length; throws before anything is kept when a
// key or value cannot be written (the first such frame in batch order decides).
// Off the thread that owns the records (onOwnerThread false) a batch that holds an
// object list throws NeedsOwnerThread instead, since only that thread may resolve one.
struct NeedsOwnerThread {};
EncodedBatch encodeBatch(const std::vector<FramePtr>& frames, const TypeRegistry* registry, const KestCipher* cipher,
                         bool onOwnerThread = true);
// Seals every frame of the batch into `out` (sealedSize bytes). A large batch is
// sealed in parts on several threads, each with its own copy of the cipher.
void sealBatch(const EncodedBatch& batch, const KestCipher* cipher, uint8_t* out);

}  // namespace oskelu::store
