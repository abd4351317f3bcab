#pragma once
// The files of one open box: the append-only box file, its lock file and, during
// compaction, the compaction file. All work is synchronous; the box runs one
// operation at a time, so the file operations of a box keep their request order.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "store/damage.h"
#include "store/file_system.h"
#include "store/frame.h"
#include "store/kest_cipher.h"

namespace oskelu::store {

class Keystore;
class TypeRegistry;

struct BoxPaths {
  QString box, compaction, lock;
  static BoxPaths of(const QString& folder, const QString& name);
};

struct EncodedBatch;

// Reads frames from bytes into the key store in file order; returns the offset of
// the first bad frame (the damaged tail), or -1 when every byte was used. `base` is
// the file offset of data[0].
int64_t framesFromBytes(const uint8_t* data, size_t size, Keystore& keystore, const TypeRegistry* registry,
                        const KestCipher* cipher, int64_t base = 0);

class StorageBackend {
 public:
  // With `keyVouched` the caller vouches that the cipher holds the box's own key (it
  // came from where that key is kept): a box that then does not verify is damaged,
  // not foreign, and opens with every frame that still verifies.
  StorageBackend(std::shared_ptr<FileSystem> fs, QString folder, QString name, std::shared_ptr<KestCipher> cipher,
                 bool keyVouched = false);
  ~StorageBackend();

  // Takes the lock before touching any box file, then restores or creates the box
  // file and reads it into the key store (damage.h): a tail where nothing can be kept
  // is cut; after damage every frame that verifies is kept and the box file
  // rewritten. Either way the file as it was is kept beside the box first, unless the
  // cut is too short to hold a frame. An encrypted box whose first frame fails under a
  // key nobody vouched for, with no frame verifying soon after, is refused as
  // foreign and left as it is. On failure every handle is closed and only a lock
  // file created here is removed: one a crash left behind keeps what it says of the
  // batch under way for the next try.
  void open(const TypeRegistry* registry, Keystore& keystore);
  // Seals the batch and appends it so that it is whole or absent after a crash: where
  // it starts written to the lock file and made durable, then one write with the first
  // frame's length field marked unfinished (a reader stops there), the data made
  // durable, then the length filled in and made durable. Only then do the frames get
  // their offsets. A failure drops whatever part reached the file.
  void appendBatch(const EncodedBatch& batch, const std::vector<FramePtr>& frames);
  // The same for a batch not yet encoded: it is encoded, sealed and written a part at
  // a time, so that a batch of millions never holds its whole file form in memory.
  // Throws NeedsOwnerThread (nothing written) when it holds an object list.
  void encodeAndAppend(const std::vector<FramePtr>& frames, const TypeRegistry* registry);
  // Rewrites the box file with exactly these frames (those with an offset), in file
  // order, through the compaction file; a failure leaves the box file as it was.
  void compact(std::vector<FramePtr> frames);
  void close();
  void deleteFromDisk();
  // Deletes the files of a box that is not open.
  static void deleteBox(FileSystem& fs, const QString& folder, const QString& name);

  const BoxPaths& paths() const { return paths_; }
  const KestCipher* cipher() const { return cipher_.get(); }
  int64_t writeOffset() const { return writeOffset_; }
  bool isClosed() const { return closed_; }
  // Set when opening found damage (not a cut tail): the box holds every frame that
  // verified, and the damaged file was kept at damagedCopy().
  bool recoveredFromDamage() const { return damaged_; }
  // The copy of the file as it was, kept by this opening; empty when none was needed.
  const QString& damagedCopy() const { return damagedCopy_; }
  // Whether the damage took frames with it; false when only length fields were lost
  // and were mended, so that every frame is still there.
  bool damageLostFrames() const { return damageLostFrames_; }
  // Whether opening may have cost entries the user had, and the user is to be told:
  // damage took frames, or a cut took more than the batch under way at a crash (one
  // known by its shape alone also when it left the box empty).
  bool lossToTell() const { return damageLostFrames_ || cutToTell_; }

 private:
  void openHandles();
  void closeHandles();
  // Lets go of the lock; removes the lock file too unless told to leave it.
  void releaseLock(bool removeFile = true);
  // What the lock file left by the last holder says of a batch under way.
  UnfinishedBatch readLockRecord();
  // Says in the lock file where the batch under way starts (format::kNoBatchUnderWay:
  // none), made durable when asked.
  void writeLockRecord(uint64_t batchStart, bool durable);
  // Mends the bytes where only a length field was lost.
  void readFrames(uint8_t* bytes, size_t size, const TypeRegistry* registry, Keystore& keystore);
  // The write protocol of appendBatch around whatever `produce` hands to its writer.
  void append(const std::vector<FramePtr>& frames,
              const std::function<void(const std::function<void(uint8_t*, size_t)>&)>& produce);
  // Whether a cut of this many bytes may take entries the user had: more than a frame
  // can start in, and not the batch under way at a crash.
  bool cutIsToBeTold(size_t cutBytes, bool lastBatch, const Keystore& keystore) const;
  // Whether the torn last batch is the one the lock file said was under way.
  bool underWay(bool lastBatch) const { return lastBatch && unfinished_.kind == UnfinishedBatch::Kind::StartedAt; }
  // Cuts the file at `cut`, where nothing more can be kept.
  void cutTail(const uint8_t* data, size_t size, size_t cut, bool lastBatch, const Keystore& keystore);
  // The file as it was, beside the box: under the next number when it may hold entries
  // the user had, the oldest copies going once it is whole; else, the copy before the
  // batch under way at a crash was cut, in place of the one before.
  void keepCopy(const uint8_t* data, size_t size, bool numbered, const QString& why);

  std::shared_ptr<FileSystem> fs_;
  QString folder_;
  QString name_;
  BoxPaths paths_;
  std::shared_ptr<KestCipher> cipher_;
  std::unique_ptr<RandomAccessFile> readRaf_, writeRaf_, lockRaf_;
  int64_t writeOffset_ = 0;
  bool keyVouched_ = false;
  bool closed_ = false;
  // What the lock file left behind by the last holder says of a batch under way.
  UnfinishedBatch unfinished_;
  // The lock file's name has been made durable by a sync of the folder.
  bool lockDurable_ = false;
  QString damagedCopy_;
  bool damaged_ = false;
  bool damageLostFrames_ = false;
  bool cutToTell_ = false;
};

}  // namespace oskelu::store
