/*
 * Turns keys and values into the bytes of store frames, and batches of frames into pieces ready
 * for sealing. Primitive writers append to one growing buffer; write() picks a type byte and
 * payload by kind, and calls itself for nested values. A single frame is encoded in a scratch
 * writer and then sealed into the main buffer by writeFrame. A batch takes two steps: encodeBatch
 * must run first, because it fixes every length and offset, and sealBatch then fills the output by
 * those offsets. Both paths share sealedFrameLength and sealFrame, so the layout has to change in
 * both functions together.
 */
#include "store/binary_writer.h"

#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <functional>

#include "store/frame_format.h"
#include "store/in_parts.h"
#include "store/kest_error.h"
#include "store/kest_list.h"
#include "store/messages.h"
#include "store/type_registry.h"
#include "store/little_endian.h"

namespace oskelu::store {

namespace {
// Thrown by a writer encoding part of a batch on a helper thread at an object list.
struct ObjectListMet {};

// Exact UTF-8 length of a UTF-16 text; FormatError for an unpaired surrogate.
size_t utf8Length(const QChar* s, qsizetype n) {
  size_t len = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = s[i].unicode();
    if (c < 0x80) len += 1;
    else if (c < 0x800) len += 2;
    else if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate at the end of the text is refused before s[i + 1] could be read past it.
      // A valid pair counts 4 bytes, and the extra ++i skips its second unit.
      if (i + 1 >= n || s[i + 1].unicode() < 0xDC00 || s[i + 1].unicode() > 0xDFFF)
        throw FormatError(QStringLiteral("Invalid UTF-16: unpaired surrogate"));
      len += 4;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      throw FormatError(QStringLiteral("Invalid UTF-16: unpaired surrogate"));
    } else len += 3;
  }
  return len;
}

}  // namespace

// The limits come from how writeKey stores a key: an integer in 32 bits, a text with its length in
// one byte. The text limit counts UTF-8 bytes, not characters: 128 times "é" is 256 bytes and is
// refused. A text with an unpaired surrogate leaves as the FormatError of utf8Length.
void checkKey(const Key& key) {
  if (key.isInt()) {
    if (key.intKey() < 0 || key.intKey() > format::kMaxIntKey)
      throw ArgumentError(QStringLiteral("Integer keys need to be in the range 0 - 0xFFFFFFFF"));
  } else {
    const QString& t = key.textKey();
    if (utf8Length(t.constData(), t.size()) > size_t(format::kMaxTextKeyBytes))
      throw ArgumentError(QStringLiteral("String keys need to be at most 255 UTF-8 bytes long"));
  }
}

BinaryWriter::BinaryWriter(const TypeRegistry* registry, size_t initialCapacity)
    : registry_(registry), buf_(allocate(initialCapacity)), capacity_(initialCapacity) {}

namespace {
constexpr size_t kMapThreshold = size_t(4) << 20;
}

void BinaryWriter::BufferFree::operator()(uint8_t* p) const {
  // munmap needs the length of the mapping, so the deleter carries it along with the pointer. A
  // zero length marks a block from new[], and the two kinds must not be mixed up.
  if (mapped) munmap(p, mapped);
  else delete[] p;
}

BinaryWriter::Buffer BinaryWriter::allocate(size_t capacity) {
  if (capacity >= kMapThreshold) {
    void* p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A failed mapping is no error: control falls through to the heap allocation below, whose
    // deleter has no mapped length.
    if (p != MAP_FAILED) {
#ifdef MADV_HUGEPAGE
      madvise(p, capacity, MADV_HUGEPAGE);  // a hint only; plain pages work as well
#endif
      return Buffer(static_cast<uint8_t*>(p), BufferFree{capacity});
    }
  }
  return Buffer(new uint8_t[capacity], BufferFree{});
}

void BinaryWriter::grow(size_t n) {
  // Doubles the needed size and rounds up to a power of two. With 4000 bytes used of 4096 and 200
  // more wanted, 2 * 4200 = 8400 becomes 16384. Growth therefore reaches the 4 MiB of
  // kMapThreshold as soon as more than 1 MiB is needed. The old block is freed on the move, so
  // pointers from data() do not survive a call that grows.
  const size_t newCapacity = std::bit_ceil(2 * (used_ + n));
  Buffer next = allocate(newCapacity);
  if (used_) std::memcpy(next.get(), buf_.get(), used_);
  buf_ = std::move(next);
  capacity_ = newCapacity;
}

void BinaryWriter::writeByte(int n) {
  reserve(1);
  buf_[used_++] = uint8_t(n);
}

void BinaryWriter::writeBool(bool b) { writeByte(b ? 1 : 0); }

void BinaryWriter::writeUint32(uint32_t n) {
  reserve(4);
  putU32(buf_.get() + used_, n);
  used_ += 4;
}

void BinaryWriter::writeDouble(double x) {
  static_assert(std::endian::native == std::endian::little, "box files are little-endian");
  reserve(8);
  std::memcpy(buf_.get() + used_, &x, 8);
  used_ += 8;
}

void BinaryWriter::writeInt(int64_t n) {
  // INT64_MAX becomes exactly 2^63 here and is refused below, while INT64_MIN is exactly -2^63 and
  // passes. Beyond 2^53 the nearest double is stored: 2^53 + 1 is written as 2^53.
  const double d = double(n);
  // Integers near 2^63 round up to it, and no reader could convert that back.
  if (d >= 9223372036854775808.0) throw ArgumentError(QStringLiteral("Integer too large to store: %1").arg(n));
  writeDouble(d);
}

void BinaryWriter::writeBytes(const void* data, size_t n) {
  reserve(n);
  if (n) std::memcpy(buf_.get() + used_, data, n);
  used_ += n;
}

void BinaryWriter::writeUtf8(const QString& s, bool withCount) {
  const QChar* d = s.constData();
  const qsizetype n = s.size();
  // One pass: room for the worst case (3 bytes per UTF-16 unit), then the count is
  // filled in. Nothing counts as written until the whole text is encoded.
  reserve(4 + 3 * size_t(n));
  // Taken only after reserve, which may have replaced the buffer. With a count, the first 4 bytes
  // are left open until the length is known.
  uint8_t* const start = buf_.get() + used_ + (withCount ? 4 : 0);
  uint8_t* out = start;
  for (qsizetype i = 0; i < n; ++i) {
    uint32_t c = d[i].unicode();
    if (c < 0x80) {
      *out++ = uint8_t(c);
    } else if (c < 0x800) {
      *out++ = uint8_t(0xC0 | (c >> 6));
      *out++ = uint8_t(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // At the end of the text next is 0, which fails the range test, so a lone high surrogate
      // needs no case of its own.
      const uint32_t next = i + 1 < n ? d[i + 1].unicode() : 0;
      if (c > 0xDBFF || next < 0xDC00 || next > 0xDFFF)
        throw FormatError(QStringLiteral("Invalid UTF-16: unpaired surrogate"));
      // Joins the 10 low bits of each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
      // written as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
      ++i;
      *out++ = uint8_t(0xF0 | (c >> 18));
      *out++ = uint8_t(0x80 | ((c >> 12) & 0x3F));
      *out++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
      *out++ = uint8_t(0x80 | (c & 0x3F));
    } else {
      *out++ = uint8_t(0xE0 | (c >> 12));
      *out++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
      *out++ = uint8_t(0x80 | (c & 0x3F));
    }
  }
  const size_t len = size_t(out - start);
  if (len > 0xFFFFFFFFu) throw ArgumentError(QStringLiteral("Text too long"));
  if (withCount) putU32(buf_.get() + used_, uint32_t(len));
  used_ += len + (withCount ? 4 : 0);
}

void BinaryWriter::writeString(const QString& s, bool writeByteCount) { writeUtf8(s, writeByteCount); }

void BinaryWriter::writeKey(const Key& key) {
  if (key.isInt()) {
    checkKey(key);
    writeByte(format::kIntKey);
    writeUint32(uint32_t(key.intKey()));
  } else {
    const QString& t = key.textKey();
    // The length byte precedes the text, so the size is measured first, and a key that does not
    // fit throws before any of its bytes are appended.
    const size_t len = utf8Length(t.constData(), t.size());
    if (len > size_t(format::kMaxTextKeyBytes))
      throw ArgumentError(QStringLiteral("String keys need to be at most 255 UTF-8 bytes long"));
    writeByte(format::kTextKey);
    writeByte(int(len));
    writeUtf8(t, false);
  }
}

// A throw midway leaves the bytes already appended in the buffer. The callers here cope by
// discarding: writeFrame clears its scratch writer before each use, and encodeBatch drops its
// parts.
void BinaryWriter::write(const Value& value) {
  // The reader refuses deeper values; one stored would make the whole box unreadable.
  struct Depth {
    int& d;
    explicit Depth(int& depth) : d(depth) {
      if (++d > format::kMaxValueDepth) {
        // A constructor that throws gets no destructor call, so the count is taken back by hand;
        // otherwise the writer would stay one level too deep for later values.
        --d;
        throw ArgumentError(QStringLiteral("Value nested too deeply."));
      }
    }
    ~Depth() { --d; }
  } depth(depth_);
  using K = Value::Kind;
  switch (value.kind()) {
    case K::Null:
      writeByte(format::kNull);
      return;
    case K::Int:
      writeByte(format::kInt);
      writeInt(value.toInt());
      return;
    case K::Double:
      writeByte(format::kDouble);
      writeDouble(value.toDouble());
      return;
    case K::Bool:
      writeByte(format::kBool);
      writeBool(value.toBool());
      return;
    case K::Text:
      writeByte(format::kText);
      writeString(value.toText());
      return;
    case K::Bytes: {
      const QByteArray& b = value.toBytes();
      writeByte(format::kBytes);
      writeUint32(uint32_t(b.size()));
      writeBytes(b.constData(), size_t(b.size()));
      return;
    }
    case K::IntList: {
      const auto& l = value.toIntList();
      writeByte(format::kIntList);
      writeUint32(uint32_t(l.size()));
      // Makes room for the whole list at once, so the loop does not have to grow the buffer.
      reserve(l.size() * 8);
      for (int64_t v : l) writeInt(v);
      return;
    }
    case K::DoubleList: {
      const auto& l = value.toDoubleList();
      writeByte(format::kDoubleList);
      writeUint32(uint32_t(l.size()));
      reserve(l.size() * 8);
      for (double v : l) writeDouble(v);
      return;
    }
    case K::BoolList: {
      const auto& l = value.toBoolList();
      writeByte(format::kBoolList);
      writeUint32(uint32_t(l.size()));
      for (bool v : l) writeBool(v);
      return;
    }
    case K::TextList: {
      const auto& l = value.toTextList();
      writeByte(format::kTextList);
      writeUint32(uint32_t(l.size()));
      for (const QString& v : l) writeString(v);
      return;
    }
    case K::List: {
      const auto& l = value.toList();
      writeByte(format::kList);
      writeUint32(uint32_t(l.size()));
      for (const Value& v : l) write(v);
      return;
    }
    case K::Map: {
      const auto& m = value.toMap();
      writeByte(format::kMap);
      writeUint32(uint32_t(m.size()));
      for (const auto& [k, v] : m) {
        // Map keys are full values with their own type byte, not keys in the form of writeKey, and
        // count toward the nesting depth too.
        write(k);
        write(v);
      }
      return;
    }
    case K::ObjectList: {
      // Comes before the list is touched, since asking it for its keys is what a helper thread
      // must not do.
      if (refuseObjectLists_) throw ObjectListMet{};
      const auto& list = value.toObjectList();
      const QString& name = list->boxName();
      // The name's length is stored in a single byte.
      if (name.size() > 255) throw ArgumentError(QStringLiteral("Box name too long"));
      const std::vector<Key> keys = list->keys();
      writeByte(format::kObjectList);
      writeUint32(uint32_t(keys.size()));
      writeByte(int(name.size()));
      for (QChar c : name) {
        if (c.unicode() > 0xFF) throw ArgumentError(QStringLiteral("Box names are ASCII"));
        writeByte(c.unicode());
      }
      // Only the keys of the listed objects are stored, in frame form, not the objects themselves.
      for (const Key& k : keys) writeKey(k);
      return;
    }
    case K::Custom: {
      const ResolvedAdapter* r = registry_ ? registry_->findAdapterForValue(value) : nullptr;
      if (!r) throw KestError(msg::cannotWrite(value.typeName()));
      writeByte(r->typeId);
      // The adapter writes through this same writer, so values it nests with write() share the
      // buffer and the depth count.
      r->adapter->writeValue(*this, value);
      return;
    }
  }
}

// Callers reserve space and place frames by this result before anything is sealed, so encrypt()
// has to produce exactly encryptedSize() bytes. The length must fit its 32-bit field, and with a
// cipher the plain size must also fit the int that sealFrame passes on.
int64_t sealedFrameLength(size_t keyBytes, size_t valueBytes, bool deleted, const KestCipher* cipher) {
  const int64_t value = deleted ? 0 : cipher ? cipher->encryptedSize(int64_t(valueBytes)) : int64_t(valueBytes);
  const int64_t length = format::kLengthFieldSize + int64_t(keyBytes) + value + format::kCrcSize;
  if (length > 0xFFFFFFFFLL || (cipher && valueBytes > 0x7FFFFFF0u))
    throw ArgumentError(QStringLiteral("Frame too large"));
  return length;
}

size_t sealFrame(uint8_t* out, const uint8_t* key, size_t keyBytes, const uint8_t* value, size_t valueBytes,
                 bool deleted, const KestCipher* cipher) {
  uint8_t* p = out + format::kLengthFieldSize;
  std::memcpy(p, key, keyBytes);
  p += keyBytes;
  if (!deleted) {
    if (cipher) {
      p += cipher->encrypt(value, int(valueBytes), p, 0);
    } else {
      if (valueBytes) std::memcpy(p, value, valueBytes);
      p += valueBytes;
    }
  }
  const size_t length = size_t(p - out) + format::kCrcSize;
  putU32(out, uint32_t(length));
  // The checksum covers the length field, key and value part, so it has to come last. With a
  // cipher it starts from keyCrc() instead of 0, and a reader needs the same start for the sums to
  // match.
  putU32(p, uint32_t(crc32_z(cipher ? cipher->keyCrc() : 0, out, length - format::kCrcSize)));
  return length;
}

int64_t BinaryWriter::writeFrame(Frame& frame, const KestCipher* cipher) {
  if (!scratch_) scratch_ = std::make_unique<BinaryWriter>(registry_);
  scratch_->clear();
  scratch_->writeKey(frame.key);
  const size_t keyBytes = scratch_->size();
  // A deletion has no value, so its frame ends after the key and the checksum. Should a value fail
  // to encode, the main buffer is still untouched.
  if (!frame.deleted) scratch_->write(frame.value);
  const size_t valueBytes = scratch_->size() - keyBytes;
  const int64_t length = sealedFrameLength(keyBytes, valueBytes, frame.deleted, cipher);
  reserve(size_t(length));
  sealFrame(buf_.get() + used_, scratch_->data(), keyBytes, scratch_->data() + keyBytes, valueBytes, frame.deleted,
            cipher);
  used_ += size_t(length);
  frame.length = length;
  return length;
}

namespace {
// Below these sizes a batch is encoded or sealed on one thread: starting threads
// costs more than it saves.
constexpr size_t kParallelEncodeFrames = 8192;
constexpr size_t kParallelSealBytes = size_t(1) << 20;
}  // namespace

struct BatchEncoding {
  static void refuseObjectLists(BinaryWriter& w, bool refuse) { w.refuseObjectLists_ = refuse; }
};

EncodedBatch encodeBatch(const std::vector<FramePtr>& frames, const TypeRegistry* registry, const KestCipher* cipher,
                         bool onOwnerThread) {
  EncodedBatch batch;
  batch.pieces.resize(frames.size());
  // Resolving an object list changes the list and its objects, which only the
  // owning thread may do: a batch that holds one is encoded on that thread.
  size_t parts = frames.size() >= kParallelEncodeFrames ? threadsFor(frames.size() / (kParallelEncodeFrames / 4)) : 1;
  // Runs at most twice: a second pass follows only when an object list turned up in a split batch
  // on the owning thread, and with one part there nothing is refused.
  for (;;) {
    batch.parts.clear();
    for (size_t p = 0; p < parts; ++p) batch.parts.push_back(std::make_unique<BinaryWriter>(registry));
    try {
      inParts(parts, [&](size_t p) {
        BinaryWriter& w = *batch.parts[p];
        BatchEncoding::refuseObjectLists(w, parts > 1 || !onOwnerThread);
        // Neighbouring parts share their boundary, so no frame is missed or taken twice: 8193
        // frames in 4 parts split at 2048, 4096 and 6144.
        const size_t begin = frames.size() * p / parts, end = frames.size() * (p + 1) / parts;
        for (size_t i = begin; i < end; ++i) {
          Frame& f = *frames[i];
          const size_t at = w.size();
          w.writeKey(f.key);
          const size_t keyBytes = w.size() - at;
          if (!f.deleted) w.write(f.value);
          const size_t valueBytes = w.size() - at - keyBytes;
          // Guesses the size of the part from its first frame plus a quarter: 100 bytes and 1000
          // frames ask for 125000, which grow turns into 262144. A wrong guess costs only memory
          // or further growth.
          if (i == begin && end - begin > 1) w.reserveTotal(w.size() * (end - begin) * 5 / 4);
          f.length = sealedFrameLength(keyBytes, valueBytes, f.deleted, cipher);
          // Keeps an offset rather than a pointer, because the part's buffer may still move as it
          // grows. The slots were sized beforehand, so threads fill different elements without a
          // lock.
          batch.pieces[i] = {uint32_t(p), uint32_t(keyBytes), uint32_t(valueBytes), f.deleted, at, 0};
        }
      });
      break;
    } catch (const ObjectListMet&) {
      // BoxBase::finishWrite catches this and encodes the batch again on its own thread.
      if (!onOwnerThread) throw NeedsOwnerThread{};
      parts = 1;
    }
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    // A running sum: lengths 20, 30 and 25 give starts 0, 20 and 50 and a sealedSize of 75.
    batch.pieces[i].sealedAt = batch.sealedSize;
    batch.sealedSize += size_t(frames[i]->length);
  }
  return batch;
}

void sealBatch(const EncodedBatch& batch, const KestCipher* cipher, uint8_t* out) {
  const auto& pieces = batch.pieces;
  size_t parts = batch.sealedSize >= kParallelSealBytes ? threadsFor(pieces.size()) : 1;
  // Each thread encrypts with its own copy of the cipher.
  std::vector<std::unique_ptr<KestCipher>> ciphers;
  // Part 0 uses the caller's cipher, so only the other parts need a copy. Without a cipher no
  // copies are made and the parts stay as they are.
  for (size_t p = 1; p < parts && cipher; ++p) {
    ciphers.push_back(cipher->cloneForThread());
    if (!ciphers.back()) parts = 1;  // this cipher cannot be shared out
  }
  // Each piece has its own range of the output, fixed by sealedAt, so the parts can write at the
  // same time and in any order.
  inParts(parts, [&](size_t part) {
    const KestCipher* c = part == 0 || !cipher ? cipher : ciphers[part - 1].get();
    for (size_t i = pieces.size() * part / parts, end = pieces.size() * (part + 1) / parts; i < end; ++i) {
      const auto& p = pieces[i];
      const uint8_t* plain = batch.parts[p.part]->data() + p.at;
      sealFrame(out + p.sealedAt, plain, p.keyBytes, plain + p.keyBytes, p.valueBytes, p.deleted, c);
    }
  });
}

}  // namespace oskelu::store
