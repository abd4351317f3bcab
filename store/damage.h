#pragma once
// Telling damage in a box file from a torn last write, and finding the frames that
// still verify after damage.
//
// A batch reaches the file with its first length field marked unfinished
// (format::kUnfinishedBatch) and gets its length only once all of it is durable
// (StorageBackend::append), and nothing is written after a batch that did not
// finish. So where reading stops at a frame that does not verify, a crash tore the
// last write when
//   - fewer than four bytes are left;
//   - a batch may have been under way when the box was last let go (its lock file
//     was left behind), the length is the unfinished mark, and either nothing after
//     it verifies, or the marked frame verifies given the length up to the next
//     frame that does and what follows is frames that verify one after another up
//     to the end or up to where nothing verifies any more: the last batch;
//   - the length is zero or runs past the end of the file, and nothing after it
//     verifies.
// Everything else is damage: a whole frame that fails its checksum, a length no
// writer makes, a zeroed length (older versions marked unfinished batches so), the
// mark on a frame that does not verify or in a box let go in good order, or frames
// that verify after the bad one.
// Where only a length field was damaged, the frame verifies given the length up to
// the next frame that verifies (or the end), and is kept.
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

struct BadFrame {
  bool torn = false;      // the torn last write of a crash: the file ends here
  int64_t resumeAt = -1;  // damage: where frames verify again, or -1
  // Damage to the length field alone: the frame at resumeAt verifies with this
  // length written into it.
  uint32_t length = 0;
};
// Judges the frame at `at`, where reading stopped. `batchMayBeUnfinished`: the box
// was not let go in good order, so its last batch may be there in part.
BadFrame judgeBadFrame(const uint8_t* data, size_t size, size_t at, const KestCipher* cipher, ScanBudget& budget,
                       bool batchMayBeUnfinished);

// Where a frame that verifies follows a first frame that does not, looked for only
// near the start, so that a box under a foreign key is refused in the same short
// time whatever its size; -1 when there is none.
int64_t verifiedFrameNearStart(const uint8_t* data, size_t size, const KestCipher* cipher);

}  // namespace oskelu::store
