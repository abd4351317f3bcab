#pragma once
// The files of one open box: the append-only box file, its lock file and, during
// compaction, the compaction file. All work is synchronous; the box runs one
// operation at a time, so the file operations of a box keep their request order.
#include <QString>
#include <memory>
#include <vector>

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

// Reads frames from bytes into the key store in file order; returns the offset of
// the first bad frame (the damaged tail), or -1 when every byte was used.
int64_t framesFromBytes(const uint8_t* data, size_t size, Keystore& keystore, const TypeRegistry* registry,
                        const KestCipher* cipher);

class StorageBackend {
 public:
  StorageBackend(std::shared_ptr<FileSystem> fs, QString folder, QString name, std::shared_ptr<KestCipher> cipher);
  ~StorageBackend();

  // Takes the lock before touching any box file, then restores or creates the box
  // file, reads it into the key store and cuts a damaged tail. On failure every
  // handle is closed and only a lock file taken here is removed.
  void open(const TypeRegistry* registry, Keystore& keystore);
  // Appends encoded frames with one write and gives them their offsets. A failed
  // write rewinds to the write offset.
  void writeFrames(const uint8_t* bytes, size_t size, const std::vector<FramePtr>& frames);
  // The same for a batch encoded in parts, written in order; a failure drops every part.
  struct Bytes {
    const uint8_t* data;
    size_t size;
  };
  void writeFrames(const std::vector<Bytes>& parts, const std::vector<FramePtr>& frames);
  // Rewrites the box file with exactly these frames (those with an offset), in file
  // order, through the compaction file. Returns false when one is already running.
  bool compact(std::vector<FramePtr> frames);
  void close();
  void deleteFromDisk();
  // Deletes the files of a box that is not open.
  static void deleteBox(FileSystem& fs, const QString& folder, const QString& name);

  const BoxPaths& paths() const { return paths_; }
  const KestCipher* cipher() const { return cipher_.get(); }
  int64_t writeOffset() const { return writeOffset_; }
  bool isClosed() const { return closed_; }

 private:
  void openHandles();
  void closeHandles();
  void releaseLock();

  std::shared_ptr<FileSystem> fs_;
  QString folder_;
  QString name_;
  BoxPaths paths_;
  std::shared_ptr<KestCipher> cipher_;
  std::unique_ptr<RandomAccessFile> readRaf_, writeRaf_, lockRaf_;
  int64_t writeOffset_ = 0;
  bool compactionRunning_ = false;
  bool closed_ = false;
};

}  // namespace oskelu::store
