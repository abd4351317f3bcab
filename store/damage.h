#pragma once
// Telling damage in a box file from a torn last write, and finding the frames that
// still verify after damage.
//
// A batch reaches the file with its first length field marked unfinished
// (format::kUnfinishedBatch) and gets its length only once all of it is durable
// (StorageBackend::append), and nothing is written after a batch that did not
// finish. Before its first byte, where it starts is made durable in the lock file,
// which a crash leaves behind. So where reading stops at a frame that does not
// verify, the file is cut there when
//   - fewer than four bytes are left;
//   - the lock file left behind says a batch started right there, and its first
//     length is the unfinished mark (or zero: its first bytes never reached the disk):
//     the batch under way at the crash, never reported stored, whatever it holds;
//   - the lock file left behind is of the old, empty kind, which says nothing of where
//     a batch started: the length is the mark, the marked frame verifies given the
//     length up to the next frame that does (or the end), and what follows is frames
//     that verify one after another up to the end or up to the start of a frame cut
//     short: shaped as the torn last batch;
//   - nothing after it verifies, and the length is zero, runs past the end of the
//     file, or is the mark. No writer leaves such bytes after a crash, yet nothing in
//     them can be kept.
// Everything else is damage: a whole frame that fails its checksum, a length no
// writer makes, a zeroed length (older versions marked unfinished batches so), the
// mark anywhere but where the batch under way started, or frames that verify after
// the bad one.
// Where only a length field was damaged, the frame verifies given the length up to
// the next frame that verifies (or the end), and is kept.
//
// Even the torn last batch is cut only once the file as it was is kept
// (StorageBackend::open).
#include <cstddef>
#include <cstdint>

namespace oskelu::store {

class KestCipher;

// Checksum work a search may still spend. A region where nothing verifies would
// otherwise cost time that grows with the square of its size.
struct ScanBudget {
  int64_t bytes;
  // For every search of one opening: a few passes over the file.
  static ScanBudget forFile(size_t size);
};

// Whether a whole frame at `at` verifies under the cipher (shape and checksum).
bool frameVerifiesAt(const uint8_t* data, size_t size, size_t at, const KestCipher* cipher);

// The first position in [from, until) where a whole frame verifies, or -1 (also
// once the budget is spent).
int64_t findVerifiedFrame(const uint8_t* data, size_t size, size_t from, size_t until, const KestCipher* cipher,
                          ScanBudget& budget);

// What the lock file left behind by the box's last holder says of a batch under way.
struct UnfinishedBatch {
  enum class Kind {
    None,       // no lock file left (let go in good order), or one naming no batch
    ShapeOnly,  // an empty lock file of an older version: a batch may be there in part
    StartedAt,  // the batch that started at `start` may be there in part
  };
  Kind kind = Kind::None;
  int64_t start = -1;

  static UnfinishedBatch none() { return {}; }
  static UnfinishedBatch shapeOnly() { return {Kind::ShapeOnly, -1}; }
  static UnfinishedBatch startedAt(int64_t at) { return {Kind::StartedAt, at}; }
};

struct BadFrame {
  bool torn = false;      // nothing from here on can be kept: the file is cut here
  int64_t resumeAt = -1;  // damage: where frames verify again, or -1
  // Damage to the length field alone: the frame at resumeAt verifies with this
  // length written into it.
  uint32_t length = 0;
  // Torn, and the last batch that a crash cut off: what it held was never reported
  // stored.
  bool lastBatch = false;
};
// Judges the frame at `at`, where reading stopped.
BadFrame judgeBadFrame(const uint8_t* data, size_t size, size_t at, const KestCipher* cipher, ScanBudget& budget,
                       const UnfinishedBatch& unfinished);

// Where a frame that verifies follows a first frame that does not, looked for only
// near the start, so that a box under a foreign key is refused in the same short
// time whatever its size; -1 when there is none.
int64_t verifiedFrameNearStart(const uint8_t* data, size_t size, const KestCipher* cipher);

}  // namespace oskelu::store
