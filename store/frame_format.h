#pragma once
// The on-disk layout of box files. All numbers little-endian.
//
//   u32 L          whole frame length, this field and the checksum included (>= 8)
//   u8  key type   0: u32 integer key | 1: u8 byte count + UTF-8 text key
//   ...            value: typed value (plain box) | IV + AES-256-CBC ciphertext
//                  (encrypted box) | nothing (deletion frame)
//   u32 crc        zlib CRC-32 of bytes [0, L-4), continued from 0 or the key CRC
#include <cstdint>

namespace oskelu::store::format {

inline constexpr int kLengthFieldSize = 4;
// The first length field of a batch until all of the batch is durable: no frame
// is that long, so a reader that does not know the mark sees a torn tail.
inline constexpr uint32_t kUnfinishedBatch = 0xFFFFFFFFu;
inline constexpr int kCrcSize = 4;
inline constexpr int kMinFrameLength = kLengthFieldSize + kCrcSize;
inline constexpr int kKeyTypeSize = 1;
inline constexpr int kIntKeySize = 4;
inline constexpr int kTextKeyCountSize = 1;
// Length field, key type and an integer key: the smallest frame is longer, so a cut
// of no more than this many bytes takes no frame with it.
inline constexpr int kFrameHeaderSize = kLengthFieldSize + kKeyTypeSize + kIntKeySize;
// The smallest frame with a text key: the empty key of a deletion.
inline constexpr int kMinTextKeyFrame = kLengthFieldSize + kKeyTypeSize + kTextKeyCountSize + kCrcSize;
inline constexpr uint8_t kIntKey = 0;
inline constexpr uint8_t kTextKey = 1;
inline constexpr int kMaxTextKeyBytes = 255;
inline constexpr int64_t kMaxIntKey = 4294967295LL;

// Type bytes of typed values.
enum TypeByte : uint8_t {
  kNull = 0,
  kInt = 1,
  kDouble = 2,
  kBool = 3,
  kText = 4,
  kBytes = 5,
  kIntList = 6,
  kDoubleList = 7,
  kBoolList = 8,
  kTextList = 9,
  kList = 10,
  kMap = 11,
  kObjectList = 12,
  kDateTimeWithoutTZ = 16,
  kBigInt = 17,
  kDateTime = 18,
};
inline constexpr int kFirstAppTypeId = 32;   // application adapter typeId 0
inline constexpr int kMaxAppTypeId = 223;    // stored as 255

// Values nested deeper than this are refused by reader and writer alike.
inline constexpr int kMaxValueDepth = 256;

// Date-times read back beyond this many milliseconds from the epoch are a range error.
inline constexpr int64_t kMaxDateTimeMs = 8640000000000000LL;

// Encrypted value part: 16-byte IV, then whole AES blocks, at least one.
inline constexpr int kIvSize = 16;
inline constexpr int kBlockSize = 16;
inline constexpr int kMinEncryptedValue = kIvSize + kBlockSize;

// File name suffixes.
inline constexpr char kBoxSuffix[] = ".kest";
inline constexpr char kCompactionSuffix[] = ".kestc";
inline constexpr char kLockSuffix[] = ".lock";
// Appended to the box file name for the copies kept of a damaged box file: the first
// has the bare suffix, each later one the next number ("-2", "-3", ...).
inline constexpr char kDamagedSuffix[] = ".damaged";
// Appended to the box file name for the copy kept before the batch under way at a
// crash was cut; each such copy replaces the one before.
inline constexpr char kCutSuffix[] = ".cut";

// The lock file. Older versions leave it empty; this one keeps one record in it, which
// a crash leaves behind and a clean let-go removes with the file:
//
//   u32 magic      kLockMagic
//   u64 start      where the batch under way starts in the box file, or kNoBatchUnderWay
//   u32 crc        zlib CRC-32 of the 12 bytes before
//
// A batch's start is written and made durable before the batch's first byte.
inline constexpr uint32_t kLockMagic = 0x314B4C42u;  // "BLK1"
inline constexpr uint64_t kNoBatchUnderWay = ~uint64_t(0);
inline constexpr int kLockMagicSize = 4;
inline constexpr int kLockStartSize = 8;
inline constexpr int kLockRecordSize = kLockMagicSize + kLockStartSize + kCrcSize;

}  // namespace oskelu::store::format
