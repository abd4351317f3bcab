#include "store/damage.h"

#include <zlib.h>

#include <algorithm>

#include "store/frame_format.h"
#include "store/kest_cipher.h"
#include "store/little_endian.h"

namespace oskelu::store {

namespace {

using format::kCrcSize;
using format::kLengthFieldSize;
using format::kMinFrameLength;

// Where the key type byte of the frame at p lies.
constexpr size_t kKeyTypeAt = kLengthFieldSize;

// Frames larger than this are rare; a candidate that size must also be followed
// by the end of the file or by something shaped like a frame.
constexpr uint32_t kLargeFrame = 1u << 20;
// How far from the start a key check looks, and what it may spend.
constexpr size_t kNearStart = size_t(1) << 20;
constexpr int64_t kNearStartBudget = int64_t(64) << 20;

// Bytes the frame at p covers when it has the shape of a frame, else 0.
uint32_t shapedLength(const uint8_t* data, size_t size, size_t p, const KestCipher* cipher) {
  if (size - p < size_t(kMinFrameLength)) return 0;
  const uint32_t length = getU32(data + p);
  if (length < uint32_t(kMinFrameLength) || length > size - p) return 0;
  const uint8_t keyType = data[p + kKeyTypeAt];
  size_t keyBytes;
  if (keyType == format::kIntKey)
    keyBytes = format::kKeyTypeSize + format::kIntKeySize;
  else if (keyType == format::kTextKey && length >= uint32_t(format::kMinTextKeyFrame))
    keyBytes = format::kKeyTypeSize + format::kTextKeyCountSize + size_t(data[p + kKeyTypeAt + format::kKeyTypeSize]);
  else
    return 0;
  if (size_t(length) < kLengthFieldSize + keyBytes + kCrcSize) return 0;
  const size_t valueBytes = length - kLengthFieldSize - keyBytes - kCrcSize;
  if (cipher && valueBytes != 0 &&
      (valueBytes < size_t(format::kMinEncryptedValue) || valueBytes % format::kBlockSize != 0))
    return 0;
  return length;
}

bool checksumHolds(const uint8_t* data, size_t p, uint32_t length, const KestCipher* cipher) {
  const uint32_t seed = cipher ? cipher->keyCrc() : 0;
  return uint32_t(crc32_z(seed, data + p, length - kCrcSize)) == getU32(data + p + length - kCrcSize);
}

// Something a writer could have left at p: the end, or a frame header.
bool frameCouldStartAt(const uint8_t* data, size_t size, size_t p) {
  if (p == size) return true;
  if (size - p < kKeyTypeAt + format::kKeyTypeSize ||
      (data[p + kKeyTypeAt] != format::kIntKey && data[p + kKeyTypeAt] != format::kTextKey))
    return false;
  const uint32_t length = getU32(data + p);
  return length == 0 || length == format::kUnfinishedBatch ||
         (length >= uint32_t(kMinFrameLength) && length <= size - p);
}

// The checksum's start once a length field holding `length` has gone through it.
uLong afterLengthField(size_t length, const KestCipher* cipher) {
  uint8_t field[kLengthFieldSize];
  putU32(field, uint32_t(length));
  return crc32_z(cipher ? cipher->keyCrc() : 0, field, sizeof field);
}

// The frame at `at`, whose length field was lost, verifies once given the length
// up to `next`.
bool verifiesWithLength(const uint8_t* data, size_t at, size_t next, const KestCipher* cipher) {
  const size_t length = next - at;
  if (length < size_t(kMinFrameLength) || length > 0xFFFFFFFFu) return false;
  const uLong crc = crc32_z(afterLengthField(length, cipher), data + at + kLengthFieldSize, length - kMinFrameLength);
  return uint32_t(crc) == getU32(data + next - kCrcSize);
}

// Where the frames that verify one after another from `from` end.
size_t chainEnd(const uint8_t* data, size_t size, size_t from, const KestCipher* cipher) {
  while (frameVerifiesAt(data, size, from, cipher)) from += getU32(data + from);
  return from;
}

// What a write stopped part-way leaves at p: nothing, or the start of a frame whose
// own length runs past the end of the file.
bool frameCutShortAt(const uint8_t* data, size_t size, size_t p) {
  const size_t left = size - p;
  if (left < size_t(kLengthFieldSize)) return true;
  const uint32_t length = getU32(data + p);
  if (length < uint32_t(kMinFrameLength) || length <= left || length == format::kUnfinishedBatch) return false;
  return left == size_t(kLengthFieldSize) || data[p + kKeyTypeAt] == format::kIntKey ||
         data[p + kKeyTypeAt] == format::kTextKey;
}

// Where the marked frame at `at` ends when nothing after it verifies, so that at
// most the start of one more frame follows it: the end given which it verifies, or 0.
size_t markedFrameEnd(const uint8_t* data, size_t size, size_t at, const KestCipher* cipher, ScanBudget& budget) {
  uLong body = crc32_z(0, nullptr, 0);  // of the bytes between the length field and the checksum
  for (size_t end = at + kMinFrameLength; end <= size && end - at <= 0xFFFFFFFFu; ++end) {
    // The body grows by the byte just before the checksum.
    if (end > at + kMinFrameLength) body = crc32_z(body, data + end - kCrcSize - 1, 1);
    if (--budget.bytes < 0) return 0;
    if (!frameCutShortAt(data, size, end)) continue;
    const size_t length = end - at;
    const uLong crc = crc32_combine(afterLengthField(length, cipher), body, z_off_t(length - kMinFrameLength));
    if (uint32_t(crc) == getU32(data + end - kCrcSize)) return end;
  }
  return 0;
}

}  // namespace

ScanBudget ScanBudget::forFile(size_t size) { return ScanBudget{int64_t(size) * 8 + (int64_t(64) << 20)}; }

bool frameVerifiesAt(const uint8_t* data, size_t size, size_t at, const KestCipher* cipher) {
  if (at >= size) return false;
  const uint32_t length = shapedLength(data, size, at, cipher);
  return length != 0 && checksumHolds(data, at, length, cipher);
}

int64_t findVerifiedFrame(const uint8_t* data, size_t size, size_t from, size_t until, const KestCipher* cipher,
                          ScanBudget& budget) {
  until = std::min(until, size);
  for (size_t p = from; p < until; ++p) {
    // Cheap shape checks first: the checksum is the costly part.
    const uint32_t length = shapedLength(data, size, p, cipher);
    if (length == 0) continue;
    if (length > kLargeFrame && !frameCouldStartAt(data, size, p + length)) continue;
    budget.bytes -= length;
    if (budget.bytes < 0) return -1;
    if (checksumHolds(data, p, length, cipher)) return int64_t(p);
  }
  return -1;
}

BadFrame judgeBadFrame(const uint8_t* data, size_t size, size_t at, const KestCipher* cipher, ScanBudget& budget,
                       const UnfinishedBatch& unfinished) {
  if (size - at < size_t(kLengthFieldSize)) return {true, -1, 0};
  const uint32_t length = getU32(data + at);
  // The batch under way at the crash, known by where its writer said it starts: never
  // reported stored, whatever reached the file of it. Its first length is the mark,
  // or zero where its first bytes never reached the disk.
  if (unfinished.kind == UnfinishedBatch::Kind::StartedAt && int64_t(at) == unfinished.start &&
      (length == format::kUnfinishedBatch || length == 0))
    return {true, -1, 0, true};
  const bool whole = length >= uint32_t(kMinFrameLength) && length <= size - at;
  int64_t next;
  if (whole && frameVerifiesAt(data, size, at + length, cipher)) next = int64_t(at + length);
  else next = findVerifiedFrame(data, size, at + 1, size, cipher, budget);
  // Damage to the length field alone leaves a frame that verifies given the length
  // up to the next frame that does, or up to the end.
  const size_t until = next < 0 ? size : size_t(next);
  const bool mendable = verifiesWithLength(data, at, until, cipher);
  if (length == format::kUnfinishedBatch && unfinished.kind == UnfinishedBatch::Kind::ShapeOnly) {
    // A lock file of an older version says nothing of where a batch started: the last
    // batch, cut off before it was done, is known by its shape. Its marked frame, then
    // its own frames up to the end or to where the write stopped. Erased bytes read
    // back as the mark too, and may leave the same shape.
    if (next < 0) {
      if (markedFrameEnd(data, size, at, cipher, budget) != 0) return {true, -1, 0, true};
    } else if (mendable) {
      const size_t end = chainEnd(data, size, until, cipher);
      if (frameCutShortAt(data, size, end) &&
          (end == size || findVerifiedFrame(data, size, end + 1, size, cipher, budget) < 0))
        return {true, -1, 0, true};
    }
  }
  if (mendable) return {false, int64_t(at), uint32_t(until - at)};
  // A whole frame that fails its checksum was damaged after it was written, and no
  // writer makes a length below the smallest frame.
  if (whole || (length > 0 && length < uint32_t(kMinFrameLength))) return {false, next, 0};
  return {next < 0, next, 0};
}

int64_t verifiedFrameNearStart(const uint8_t* data, size_t size, const KestCipher* cipher) {
  if (size < size_t(kLengthFieldSize)) return -1;
  const uint32_t first = getU32(data);
  if (first >= uint32_t(kMinFrameLength) && first < size && frameVerifiesAt(data, size, first, cipher))
    return first;
  ScanBudget budget{kNearStartBudget};
  return findVerifiedFrame(data, size, 1, kNearStart, cipher, budget);
}

}  // namespace oskelu::store
