/*
 * Turns stored bytes back into keys, values and frames by moving one read position through a
 * borrowed buffer. Bounds are checked against limit_, which is the end of the data except inside
 * readFrame, where it is the end of the frame's payload. readFrame verifies length and checksum
 * before decoding anything; an encrypted value is decrypted into plain_ and decoded by a second
 * reader. read() calls itself for nested lists and maps.
 */
#include "store/binary_reader.h"

#include <zlib.h>

#include <cstring>

#include "store/frame_format.h"
#include "store/kest.h"
#include "store/kest_error.h"
#include "store/kest_list.h"
#include "store/messages.h"
#include "store/type_registry.h"
#include "store/little_endian.h"

namespace oskelu::store {

namespace {
// Nesting deeper than this in a stored value is refused rather than risking the stack.
constexpr int kMaxDepth = format::kMaxValueDepth;
// Counted per thread, not per reader, so a second reader used in the middle of a value adds to the
// same depth.
thread_local int tDepth = 0;
struct DepthGuard {
  DepthGuard() {
    if (++tDepth > kMaxDepth) {
      // A constructor that throws gets no destructor call, so the count is taken back here;
      // otherwise each refusal would cost the thread one level for good.
      --tDepth;
      throw FormatError(QStringLiteral("Value nested too deeply."));
    }
  }
  ~DepthGuard() { --tDepth; }
};

}  // namespace

size_t asciiPrefix(const uint8_t* s, size_t n) {
  // Checked eight bytes at a time.
  size_t ascii = 0;
  // A set high bit ends the word loop and the byte loop finds the exact place: ten ASCII bytes
  // followed by 0xC3 0xA9 take one word and two single steps, giving 10.
  for (uint64_t word; ascii + 8 <= n; ascii += 8) {
    std::memcpy(&word, s + ascii, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  while (ascii < n && s[ascii] < 0x80) ++ascii;
  return ascii;
}

QString decodeUtf8Strict(const uint8_t* s, size_t n) {
  // Most stored texts (names, addresses, ids) are ASCII: widened by Qt's vectorised
  // Latin-1 conversion.
  const size_t ascii = asciiPrefix(s, n);
  if (n > 0 && ascii == n) return QString::fromLatin1(reinterpret_cast<const char*>(s), qsizetype(n));
  QString out;
  out.resize(qsizetype(n));  // UTF-16 never needs more units than UTF-8 bytes
  char16_t* o = reinterpret_cast<char16_t*>(out.data());
  char16_t* const begin = o;
  size_t i = 0;
  auto bad = [] { throw FormatError(QStringLiteral("Invalid UTF-8 byte sequence")); };
  while (i < n) {
    const uint8_t b = s[i];
    if (b < 0x80) {
      *o++ = b;
      ++i;
      continue;
    }
    uint32_t cp;
    int extra;
    uint32_t min;
    if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; min = 0x10000; }
    else bad();
    // A lead byte with extra = 2 needs three bytes in all, so two remaining bytes are refused
    // before the loop can read past the end.
    if (n - i <= size_t(extra)) bad();
    for (int k = 1; k <= extra; ++k) {
      const uint8_t c = s[i + size_t(k)];
      if ((c & 0xC0) != 0x80) bad();
      cp = (cp << 6) | (c & 0x3F);
    }
    // min refuses overlong forms: C0 80 decodes to 0, below 0x80. Encoded surrogates would
    // otherwise end up as unpaired units in the string.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) bad();
    i += size_t(extra) + 1;
    if (cp >= 0x10000) {
      // U+1F600 becomes 0xF600 here, then the pair D83D DE00.
      cp -= 0x10000;
      *o++ = char16_t(0xD800 + (cp >> 10));
      *o++ = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      *o++ = char16_t(cp);
    }
  }
  out.truncate(qsizetype(o - begin));
  return out;
}

BinaryReader::BinaryReader(const uint8_t* data, size_t size, const TypeRegistry* registry)
    : data_(data), size_(size), limit_(size), registry_(registry) {}

void BinaryReader::need(size_t n) const {
  // Compared by subtraction because pos_ + n could wrap; this relies on pos_ never passing limit_,
  // so check before every advance.
  if (limit_ - pos_ < n) throw RangeError(QString::fromLatin1(msg::kNotEnoughBytes));
}

void BinaryReader::skip(size_t n) {
  need(n);
  pos_ += n;
}

int BinaryReader::readByte() {
  need(1);
  return data_[pos_++];
}

int BinaryReader::peekByte() const {
  need(1);
  return data_[pos_];
}

bool BinaryReader::readBool() { return readByte() != 0; }

uint32_t BinaryReader::readUint32() {
  need(4);
  const uint32_t v = getU32(data_ + pos_);
  pos_ += 4;
  return v;
}

double BinaryReader::readDouble() {
  need(8);
  double d;
  std::memcpy(&d, data_ + pos_, 8);
  pos_ += 8;
  return d;
}

int64_t BinaryReader::readInt() {
  const double d = readDouble();
  // The conversion is only defined inside the int64 range; NaN fails this test too.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
    throw RangeError(QStringLiteral("Stored integer out of range: %1").arg(d));
  return int64_t(d);
}

QString BinaryReader::readString(uint32_t byteCount) {
  need(byteCount);
  QString s = decodeUtf8Strict(data_ + pos_, byteCount);
  pos_ += byteCount;
  return s;
}

QString BinaryReader::readString() { return readString(readUint32()); }

// The view points into the reader's buffer. For an encrypted value that is plain_, which the next
// encrypted frame overwrites, so copy whatever must outlast it.
std::string_view BinaryReader::readUtf8() {
  const uint32_t byteCount = readUint32();
  need(byteCount);
  const std::string_view bytes(reinterpret_cast<const char*>(data_ + pos_), byteCount);
  pos_ += byteCount;
  return bytes;
}

QByteArray BinaryReader::readBytes(uint32_t n) {
  need(n);
  QByteArray b(reinterpret_cast<const char*>(data_ + pos_), qsizetype(n));
  pos_ += n;
  return b;
}

Key BinaryReader::readKey() {
  const int type = readByte();
  // Integer keys come back as 0 to 4294967295; a text key has a one-byte length, so at most 255
  // bytes.
  if (type == format::kIntKey) return Key(static_cast<long long>(readUint32()));
  if (type == format::kTextKey) {
    const int n = readByte();
    return Key(readString(uint32_t(n)));
  }
  throw KestError(QString::fromLatin1(msg::kUnsupportedKeyType));
}

Value BinaryReader::read() {
  DepthGuard depth;
  const int type = readByte();
  switch (type) {
    case format::kNull: return Value();
    case format::kInt: return Value(static_cast<long long>(readInt()));
    case format::kDouble: return Value(readDouble());
    case format::kBool: return Value(readBool());
    case format::kText: return Value(readString());
    case format::kBytes: return Value(readBytes(readUint32()));
    case format::kIntList: {
      const uint32_t n = readUint32();
      // Checked before reserving, so a damaged count cannot claim memory the data does not back.
      // The count is widened first: in 32 bits, 0x20000000 * 8 would wrap to 0.
      need(size_t(n) * 8);
      Value::IntList l;
      l.reserve(n);
      for (uint32_t i = 0; i < n; ++i) l.push_back(readInt());
      return Value(std::move(l));
    }
    case format::kDoubleList: {
      const uint32_t n = readUint32();
      need(size_t(n) * 8);
      Value::DoubleList l;
      l.reserve(n);
      for (uint32_t i = 0; i < n; ++i) l.push_back(readDouble());
      return Value(std::move(l));
    }
    case format::kBoolList: {
      const uint32_t n = readUint32();
      need(n);
      Value::BoolList l;
      l.reserve(n);
      for (uint32_t i = 0; i < n; ++i) l.push_back(readBool());
      return Value(std::move(l));
    }
    case format::kTextList: {
      const uint32_t n = readUint32();
      need(size_t(n) * 4);
      Value::TextList l;
      l.reserve(n);
      for (uint32_t i = 0; i < n; ++i) l.push_back(readString());
      return Value(std::move(l));
    }
    case format::kList: {
      const uint32_t n = readUint32();
      need(n);  // every element holds at least its type byte
      Value::List l;
      l.reserve(n);
      for (uint32_t i = 0; i < n; ++i) l.push_back(read());
      return Value(std::move(l));
    }
    case format::kMap: {
      const uint32_t n = readUint32();
      need(size_t(n) * 2);
      Value::Map m;
      m.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        // Two statements fix the order, key then value; as arguments of one call the reads could
        // run either way round.
        Value k = read();
        Value v = read();
        m.emplace_back(std::move(k), std::move(v));
      }
      return Value(std::move(m));
    }
    case format::kObjectList: {
      const uint32_t n = readUint32();
      const int nameLength = readByte();
      need(size_t(nameLength));
      QString name;
      name.reserve(nameLength);
      // Each byte becomes one UTF-16 unit, so this name is read as Latin-1, unlike the UTF-8 texts
      // elsewhere.
      for (int i = 0; i < nameLength; ++i) name.append(QChar(char16_t(data_[pos_++])));
      need(size_t(n) * 2);  // every key holds at least two bytes
      std::vector<Key> keys;
      keys.reserve(n);
      for (uint32_t i = 0; i < n; ++i) keys.push_back(readKey());
      // Null when there is no registry or it is not a KestImpl; the list is then built with a null
      // pointer.
      auto* kest = dynamic_cast<KestImpl*>(const_cast<TypeRegistry*>(registry_));
      return Value(std::make_shared<KestList>(kest, name, std::move(keys)));
    }
    default: {
      const ResolvedAdapter* r = registry_ ? registry_->findAdapterForTypeId(type) : nullptr;
      if (!r) throw KestError(msg::cannotRead(type));
      // The adapter advances this same reader, so it must consume exactly its own bytes or the
      // next element of an enclosing list is misread.
      return r->adapter->readValue(*this);
    }
  }
}

FramePtr BinaryReader::readFrame(const KestCipher* cipher, int64_t frameOffset) {
  const size_t p = pos_;
  const size_t end = size_;
  if (end - p < 4) return nullptr;
  const uint32_t length = getU32(data_ + p);
  // The length covers the whole frame, its own four bytes and the checksum included. A refusal
  // returns before pos_ moves.
  if (length < uint32_t(format::kMinFrameLength) || size_t(length) > end - p) return nullptr;
  const uint32_t stored = getU32(data_ + p + length - 4);
  // Seeding with the key's CRC makes a frame sealed under a key with a different CRC fail here,
  // before any decryption.
  const uint32_t crc = uint32_t(crc32_z(cipher ? cipher->keyCrc() : 0, data_ + p, length - 4));
  if (crc != stored) return nullptr;

  struct LimitGuard {
    BinaryReader* r;
    ~LimitGuard() { r->limit_ = r->size_; }
  } guard{this};
  // A 30-byte frame at 100 has its payload from 104 up to 126 and its checksum from 126 to 130.
  // The guard widens the limit again even when decoding throws.
  limit_ = p + length - 4;
  pos_ = p + 4;
  auto frame = std::allocate_shared<Frame>(SharedPoolAllocator<Frame>());
  frame->key = readKey();
  // A key with nothing after it marks a deletion; a stored null still has its type byte.
  if (pos_ == limit_) {
    frame->deleted = true;
  } else if (!cipher) {
    frame->value = read();
  } else {
    const size_t n = limit_ - pos_;
    // The cipher gets n bytes of room, so its plaintext must not be longer than the sealed part.
    plain_.resize(n);
    const int m = cipher->decrypt(data_ + pos_, 0, int(n), plain_.data());
    BinaryReader plain(plain_.data(), size_t(m), registry_);
    frame->value = plain.read();
  }
  frame->length = length;
  frame->offset = frameOffset;
  // Advances by the stored length, not to where decoding stopped, so unread bytes in a value do
  // not shift the next frame.
  pos_ = p + length;
  return frame;
}

}  // namespace oskelu::store
