#include "store/storage_backend.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "store/binary_reader.h"
#include "store/frame_format.h"
#include "store/kest_error.h"
#include "store/keystore.h"
#include "store/messages.h"
#include "store/store_log.h"

namespace oskelu::store {

namespace {
constexpr size_t kCompactionBuffer = 64000;
// A lock file unlinked by its holder between our open and our lock is retried.
constexpr int kLockAttempts = 5;

QString withoutTrailingSeparator(QString folder) {
  if (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder;
}

std::unique_ptr<RandomAccessFile> takeLock(FileSystem& fs, const QString& path) {
  for (int attempt = 0;; ++attempt) {
    auto lock = fs.open(path, OpenMode::Create);
    lock->lockExclusive();  // throws at once when another holder has it
    if (lock->isSameFileAs(path)) return lock;
    if (attempt + 1 >= kLockAttempts)
      throw std::filesystem::filesystem_error("lock", std::error_code(EAGAIN, std::generic_category()));
  }
}

inline uint32_t getU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

BoxPaths BoxPaths::of(const QString& folder, const QString& name) {
  const QString base = withoutTrailingSeparator(folder) + QLatin1Char('/') + name;
  return BoxPaths{base + QLatin1String(format::kBoxSuffix), base + QLatin1String(format::kCompactionSuffix),
                  base + QLatin1String(format::kLockSuffix)};
}

int64_t framesFromBytes(const uint8_t* data, size_t size, Keystore& keystore, const TypeRegistry* registry,
                        const KestCipher* cipher) {
  BinaryReader reader(data, size, registry);
  while (reader.position() < size) {
    const size_t offset = reader.position();
    FramePtr frame = reader.readFrame(cipher, int64_t(offset));
    if (!frame) return int64_t(offset);
    keystore.insert(frame);
  }
  return -1;
}

StorageBackend::StorageBackend(std::shared_ptr<FileSystem> fs, QString folder, QString name,
                               std::shared_ptr<KestCipher> cipher)
    : fs_(std::move(fs)),
      folder_(withoutTrailingSeparator(std::move(folder))),
      name_(std::move(name)),
      paths_(BoxPaths::of(folder_, name_)),
      cipher_(std::move(cipher)) {}

StorageBackend::~StorageBackend() {
  try {
    close();
  } catch (...) {
  }
}

void StorageBackend::openHandles() {
  readRaf_ = fs_->open(paths_.box, OpenMode::Read);
  writeRaf_ = fs_->open(paths_.box, OpenMode::ReadWrite);
  writeOffset_ = writeRaf_->length();
  writeRaf_->setPosition(writeOffset_);
}

void StorageBackend::closeHandles() {
  auto closeOne = [](std::unique_ptr<RandomAccessFile>& f) {
    if (!f) return;
    auto h = std::move(f);
    h->close();
  };
  closeOne(readRaf_);
  closeOne(writeRaf_);
}

void StorageBackend::releaseLock() {
  if (!lockRaf_) return;
  auto lock = std::move(lockRaf_);
  // Removed while still held, and only when it is the file we locked.
  if (lock->isSameFileAs(paths_.lock)) {
    try {
      fs_->remove(paths_.lock);
    } catch (...) {
    }
  }
  lock->close();
}

void StorageBackend::open(const TypeRegistry* registry, Keystore& keystore) {
  fs_->createDirectories(folder_);
  lockRaf_ = takeLock(*fs_, paths_.lock);
  try {
    lockRaf_->truncate(0);
    if (fs_->exists(paths_.box)) {
      if (fs_->exists(paths_.compaction)) fs_->remove(paths_.compaction);
    } else if (fs_->exists(paths_.compaction)) {
      storeLog(QString::fromLatin1(msg::kRestoring));
      fs_->rename(paths_.compaction, paths_.box);
    } else {
      fs_->open(paths_.box, OpenMode::CreateTruncate)->close();
    }
    openHandles();

    // One read of the whole file, parsed in memory.
    const size_t size = static_cast<size_t>(readRaf_->length());
    std::unique_ptr<uint8_t[]> data(new uint8_t[size ? size : 1]);
    readRaf_->setPosition(0);
    const size_t got = readRaf_->read(data.get(), size);
    const uint8_t* bytes = data.get();

    const int64_t recovery = framesFromBytes(bytes, got, keystore, registry, cipher_.get());
    if (recovery == 0 && cipher_ && got > 0) {
      // A complete first frame that fails its checksum was written under another key
      // (or is foreign data): refuse it and leave the file as it is. A first frame cut
      // short is a torn write and is recovered below.
      const uint32_t first = got >= 4 ? getU32(bytes) : 0;
      if (first >= uint32_t(format::kMinFrameLength) && first <= got) throw KestError(msg::wrongKey(name_));
    }
    if (recovery != -1) {
      storeLog(QString::fromLatin1(msg::kRecovering));
      writeRaf_->truncate(recovery);
      writeRaf_->setPosition(recovery);
      writeOffset_ = recovery;
    }
  } catch (...) {
    try {
      closeHandles();
    } catch (...) {
    }
    releaseLock();
    closed_ = true;
    throw;
  }
}

void StorageBackend::writeFrames(const uint8_t* bytes, size_t size, const std::vector<FramePtr>& frames) {
  writeFrames(std::vector<Bytes>{{bytes, size}}, frames);
}

void StorageBackend::writeFrames(const std::vector<Bytes>& parts, const std::vector<FramePtr>& frames) {
  if (!writeRaf_) throw std::filesystem::filesystem_error("write", std::error_code(EBADF, std::generic_category()));
  try {
    for (const Bytes& p : parts) writeRaf_->write(p.data, p.size);
  } catch (...) {
    // Drop whatever part of the batch reached the file, so that its frames cannot
    // reappear behind a later, shorter batch.
    try {
      writeRaf_->truncate(writeOffset_);
    } catch (...) {
    }
    try {
      writeRaf_->setPosition(writeOffset_);
    } catch (...) {
    }
    throw;
  }
  for (const FramePtr& f : frames) {
    f->offset = writeOffset_;
    writeOffset_ += f->length;
  }
}

bool StorageBackend::compact(std::vector<FramePtr> frames) {
  if (compactionRunning_) return false;
  if (!readRaf_) throw std::filesystem::filesystem_error("compact", std::error_code(EBADF, std::generic_category()));
  compactionRunning_ = true;

  frames.erase(std::remove_if(frames.begin(), frames.end(), [](const FramePtr& f) { return f->offset < 0; }),
               frames.end());
  std::sort(frames.begin(), frames.end(), [](const FramePtr& a, const FramePtr& b) { return a->offset < b->offset; });

  std::unique_ptr<RandomAccessFile> out;
  try {
    out = fs_->open(paths_.compaction, OpenMode::CreateTruncate);
    std::vector<uint8_t> in;        // window of the box file
    int64_t windowStart = 0;
    std::vector<uint8_t> pending;   // bytes waiting to be written
    pending.reserve(kCompactionBuffer * 2);
    for (const FramePtr& f : frames) {
      const int64_t end = f->offset + f->length;
      if (f->offset < windowStart || end > windowStart + int64_t(in.size())) {
        in.resize(std::max<size_t>(kCompactionBuffer, size_t(f->length)));
        readRaf_->setPosition(f->offset);
        in.resize(readRaf_->read(in.data(), in.size()));
        windowStart = f->offset;
        if (int64_t(in.size()) < f->length) throw KestError(QString::fromLatin1(msg::kCompactEof));
      }
      const uint8_t* src = in.data() + (f->offset - windowStart);
      pending.insert(pending.end(), src, src + f->length);
      if (pending.size() >= kCompactionBuffer) {
        out->write(pending.data(), pending.size());
        pending.clear();
      }
    }
    if (!pending.empty()) out->write(pending.data(), pending.size());
    out->sync();
    out->close();
  } catch (...) {
    out.reset();
    try {
      fs_->remove(paths_.compaction);
    } catch (...) {
    }
    throw;
  }

  try {
    fs_->rename(paths_.compaction, paths_.box);
  } catch (...) {
    // The old box file and its handles are untouched: the box stays usable.
    try {
      fs_->remove(paths_.compaction);
    } catch (...) {
    }
    compactionRunning_ = false;
    throw;
  }
  closeHandles();
  openHandles();
  int64_t offset = 0;
  for (const FramePtr& f : frames) {
    f->offset = offset;
    offset += f->length;
  }
  compactionRunning_ = false;
  return true;
}

void StorageBackend::close() {
  if (closed_) return;
  closed_ = true;
  closeHandles();
  releaseLock();
}

void StorageBackend::deleteFromDisk() {
  if (closed_) throw std::filesystem::filesystem_error("delete", std::error_code(EBADF, std::generic_category()));
  closed_ = true;
  closeHandles();
  // The files go while the lock is still held.
  if (fs_->exists(paths_.box)) fs_->remove(paths_.box);
  if (fs_->exists(paths_.compaction)) fs_->remove(paths_.compaction);
  releaseLock();
}

void StorageBackend::deleteBox(FileSystem& fs, const QString& folder, const QString& name) {
  if (folder.isEmpty()) throw ArgumentError(QStringLiteral("Invalid argument (path): must not be null"));
  const BoxPaths paths = BoxPaths::of(folder, name);
  if (!fs.exists(paths.box) && !fs.exists(paths.compaction) && !fs.exists(paths.lock)) return;
  // A box open elsewhere keeps its files: the lock is taken first.
  auto lock = takeLock(fs, paths.lock);
  if (fs.exists(paths.box)) fs.remove(paths.box);
  if (fs.exists(paths.compaction)) fs.remove(paths.compaction);
  fs.remove(paths.lock);
  lock->close();
}

}  // namespace oskelu::store
