#include "store/storage_backend.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/damage.h"
#include "store/frame_format.h"
#include "store/heap_growth.h"
#include "store/in_parts.h"
#include "store/kest_error.h"
#include "store/keystore.h"
#include "store/messages.h"
#include "store/node_pool.h"
#include "store/store_log.h"
#include "store/little_endian.h"

namespace oskelu::store {

namespace {
constexpr size_t kCompactionBuffer = 64000;
// A lock file unlinked by its holder between our open and our lock is retried.
constexpr int kLockAttempts = 5;

QString withoutTrailingSeparator(QString folder) {
  if (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder;
}

// Failures name the box: the message reaches the user, who may have two copies of
// the program open.
std::unique_ptr<RandomAccessFile> takeLock(FileSystem& fs, const QString& path, const QString& name) {
  try {
    for (int attempt = 0;; ++attempt) {
      auto lock = fs.open(path, OpenMode::Create);
      lock->lockExclusive();  // throws at once when another holder has it
      if (lock->isSameFileAs(path)) return lock;
      if (attempt + 1 >= kLockAttempts)
        throw std::filesystem::filesystem_error("lock", std::error_code(EAGAIN, std::generic_category()));
    }
  } catch (const std::filesystem::filesystem_error& e) {
    throw KestError(msg::cannotLock(name, path, QString::fromStdString(e.code().message())));
  }
}

// The lock file's record: the bytes its checksum covers, and that checksum.
constexpr int kLockChecked = format::kLockMagicSize + format::kLockStartSize;
uint32_t lockChecksum(const uint8_t* record) { return uint32_t(crc32_z(0, record, kLockChecked)); }

// Copies of a damaged box kept beside it: the newest few.
constexpr size_t kKeptCopies = 3;

struct KeptCopy {
  int number;
  QString path;
};

// The copy numbered n of a box file: the bare name first, then "-2", "-3", ...
QString numberedCopy(const QString& base, int n) {
  return n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
}

// The numbered copies beside the box file, oldest first.
std::vector<KeptCopy> numberedCopies(FileSystem& fs, const QString& folder, const QString& base) {
  const QString prefix = base.mid(folder.size() + 1);
  std::vector<KeptCopy> out;
  for (const QString& name : fs.fileNames(folder)) {
    if (!name.startsWith(prefix)) continue;
    const QString rest = name.mid(prefix.size());
    int n = 1;
    if (!rest.isEmpty()) {
      if (!rest.startsWith(QLatin1Char('-'))) continue;
      bool ok = false;
      n = rest.mid(1).toInt(&ok);
      if (!ok || n < 2 || rest.mid(1) != QString::number(n)) continue;
    }
    out.push_back({n, folder + QLatin1Char('/') + name});
  }
  std::sort(out.begin(), out.end(), [](const KeptCopy& a, const KeptCopy& b) { return a.number < b.number; });
  return out;
}
}  // namespace

BoxPaths BoxPaths::of(const QString& folder, const QString& name) {
  const QString base = withoutTrailingSeparator(folder) + QLatin1Char('/') + name;
  return BoxPaths{base + QLatin1String(format::kBoxSuffix), base + QLatin1String(format::kCompactionSuffix),
                  base + QLatin1String(format::kLockSuffix)};
}

namespace {
// Below this many frames one thread reads faster than several start.
constexpr size_t kParallelReadFrames = 2048;

int64_t framesInOrder(const uint8_t* data, size_t size, Keystore& keystore, const TypeRegistry* registry,
                      const KestCipher* cipher, int64_t base) {
  BinaryReader reader(data, size, registry);
  Keystore::InFileOrder inOrder(keystore);
  while (reader.position() < size) {
    const size_t offset = reader.position();
    FramePtr frame = reader.readFrame(cipher, base + int64_t(offset));
    if (!frame) return int64_t(offset);
    inOrder.insert(frame);
  }
  return -1;
}

// Frames are decoded in chunks of this many, taken in file order by whichever
// thread is free, so that the key store can take each chunk as soon as it is done.
constexpr size_t kChunkFrames = 1024;

// What a reader made of one chunk: the frames up to the first that failed to verify
// (`stop` set) or threw (`error` set).
struct ReadChunk {
  std::vector<FramePtr> frames;
  bool stop = false;
  std::exception_ptr error;
  std::atomic<bool> done{false};
};

void readChunk(const uint8_t* data, size_t size, const std::vector<size_t>& starts, size_t first, size_t end,
               const TypeRegistry* registry, const KestCipher* cipher, int64_t base, ReadChunk& chunk) {
  try {
    BinaryReader reader(data + starts[first], size - starts[first], registry);
    chunk.frames.reserve(end - first);
    for (size_t i = first; i < end; ++i) {
      FramePtr frame = reader.readFrame(cipher, base + int64_t(starts[i]));
      if (!frame) {
        chunk.stop = true;
        return;
      }
      chunk.frames.push_back(std::move(frame));
    }
  } catch (...) {
    chunk.error = std::current_exception();
  }
}
}  // namespace

int64_t framesFromBytes(const uint8_t* data, size_t size, Keystore& keystore, const TypeRegistry* registry,
                        const KestCipher* cipher, int64_t base) {
  // The length fields alone give where every frame would start; checking, decrypting
  // and decoding them is the costly part, and runs on several threads. The key store
  // takes the frames in file order on this thread, chunk by chunk while the others
  // decode, so the outcome is the one-by-one reading's.
  std::vector<size_t> starts;
  size_t p = 0;
  while (size - p >= 4) {
    const uint32_t length = getU32(data + p);
    if (length < uint32_t(format::kMinFrameLength) || size_t(length) > size - p) break;
    starts.push_back(p);
    p += length;
  }
  size_t threads = starts.size() >= kParallelReadFrames ? threadsFor(starts.size()) : 1;
  // The cipher keeps per-frame state: every other reader gets its own copy.
  std::vector<std::unique_ptr<KestCipher>> ciphers;
  for (size_t i = 1; i < threads && cipher; ++i) {
    ciphers.push_back(cipher->cloneForThread());
    if (!ciphers.back()) threads = 1;  // this cipher cannot be shared out
  }
  if (threads == 1) return framesInOrder(data, size, keystore, registry, cipher, base);

  const LargeHeapGrowth growth;
  const size_t chunks = (starts.size() + kChunkFrames - 1) / kChunkFrames;
  std::vector<ReadChunk> out(chunks);
  std::atomic<size_t> next{0};
  std::atomic<bool> halt{false};  // a chunk failed: the ones after it are not needed
  auto decode = [&](size_t k, const KestCipher* c) {
    ReadChunk& chunk = out[k];
    if (!halt.load(std::memory_order_relaxed)) {
      readChunk(data, size, starts, k * kChunkFrames, std::min(starts.size(), (k + 1) * kChunkFrames), registry, c,
                base, chunk);
      if (chunk.stop || chunk.error) halt.store(true, std::memory_order_relaxed);
    }
    chunk.done.store(true, std::memory_order_release);
    chunk.done.notify_one();
  };
  // Records and what decoding them leaves take up to about four times the bytes they
  // are read from; only what is touched takes memory.
  const size_t share = 4 * p / threads;
  auto work = [&](const KestCipher* c) {
    growThreadHeap(share);
    for (size_t k; (k = next.fetch_add(1)) < chunks;) decode(k, c);
  };

  std::vector<std::thread> helpers;
  struct Join {
    std::vector<std::thread>& threads;
    std::atomic<bool>& halt;
    ~Join() {
      halt = true;
      for (auto& t : threads) t.join();
    }
  } join{helpers, halt};
  for (size_t i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(work, cipher ? ciphers[i - 1].get() : nullptr);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this one decodes the rest
    }
  }
  growThreadHeap(share);
  Keystore::InFileOrder inOrder(keystore);
  for (size_t k = 0; k < chunks; ++k) {
    ReadChunk& chunk = out[k];
    // While the next chunk in order is not ready, this thread decodes one still untaken.
    while (!chunk.done.load(std::memory_order_acquire)) {
      const size_t free = next.fetch_add(1);
      if (free < chunks)
        decode(free, cipher);
      else
        chunk.done.wait(false, std::memory_order_acquire);
    }
    for (const FramePtr& frame : chunk.frames) inOrder.insert(frame);
    if (chunk.error) std::rethrow_exception(chunk.error);
    if (chunk.stop) return int64_t(starts[k * kChunkFrames + chunk.frames.size()]);
    std::vector<FramePtr>().swap(chunk.frames);
  }
  return p < size ? int64_t(p) : -1;
}

StorageBackend::StorageBackend(std::shared_ptr<FileSystem> fs, QString folder, QString name,
                               std::shared_ptr<KestCipher> cipher, bool keyVouched)
    : fs_(std::move(fs)),
      folder_(withoutTrailingSeparator(std::move(folder))),
      name_(std::move(name)),
      paths_(BoxPaths::of(folder_, name_)),
      cipher_(std::move(cipher)),
      keyVouched_(keyVouched) {}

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
  // Both handles are let go whatever happens; the first failure is reported.
  std::exception_ptr error;
  for (auto* f : {&readRaf_, &writeRaf_}) {
    if (!*f) continue;
    auto h = std::move(*f);
    try {
      h->close();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

void StorageBackend::releaseLock(bool removeFile) {
  if (!lockRaf_) return;
  auto lock = std::move(lockRaf_);
  // Removed while still held, and only when it is the file we locked.
  if (removeFile && lock->isSameFileAs(paths_.lock)) {
    try {
      fs_->remove(paths_.lock);
    } catch (...) {
    }
  }
  lock->close();
}

UnfinishedBatch StorageBackend::readLockRecord() {
  uint8_t record[format::kLockRecordSize + 1];
  lockRaf_->setPosition(0);
  const size_t got = lockRaf_->read(record, sizeof record);
  if (got == 0) return UnfinishedBatch::shapeOnly();  // an older version's
  // Anything but one whole record says nothing to go by: no cut is then made without a
  // word.
  if (got != size_t(format::kLockRecordSize) || getU32(record) != format::kLockMagic ||
      lockChecksum(record) != getU32(record + kLockChecked))
    return UnfinishedBatch::none();
  const uint64_t start = getU64(record + format::kLockMagicSize);
  if (start == format::kNoBatchUnderWay || start > uint64_t(INT64_MAX)) return UnfinishedBatch::none();
  return UnfinishedBatch::startedAt(int64_t(start));
}

void StorageBackend::writeLockRecord(uint64_t batchStart, bool durable) {
  uint8_t record[format::kLockRecordSize];
  putU32(record, format::kLockMagic);
  putU64(record + format::kLockMagicSize, batchStart);
  putU32(record + kLockChecked, lockChecksum(record));
  lockRaf_->setPosition(0);
  lockRaf_->write(record, sizeof record);
  if (durable) lockRaf_->syncData();
}

void StorageBackend::open(const TypeRegistry* registry, Keystore& keystore) {
  fs_->createDirectories(folder_);
  // A lock file left behind: the box was not let go in good order, and what the file
  // holds says whether a batch was under way and where it started. A box closed in
  // good order leaves none.
  const bool lockLeft = fs_->exists(paths_.lock);
  lockRaf_ = takeLock(*fs_, paths_.lock, name_);
  try {
    // One left behind keeps its word until the box file is mended; a new one says at
    // once that no batch is under way, unlike an older version's empty one.
    unfinished_ = lockLeft ? readLockRecord() : UnfinishedBatch::none();
    if (!lockLeft) writeLockRecord(format::kNoBatchUnderWay, false);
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
    // Large files go into huge pages: one fault per 2 MiB instead of per 4 KiB.
    LargeArrayAllocator<uint8_t> allocator;
    const size_t capacity = size ? size : 1;
    const auto release = [&](uint8_t* p) { allocator.deallocate(p, capacity); };
    std::unique_ptr<uint8_t, decltype(release)> data(allocator.allocate(capacity), release);
    readRaf_->setPosition(0);
    const size_t got = readRaf_->read(data.get(), size);
    readFrames(data.get(), got, registry, keystore);
    if (lockLeft) {
      writeLockRecord(format::kNoBatchUnderWay, false);
      lockRaf_->truncate(format::kLockRecordSize);
    }
  } catch (...) {
    try {
      closeHandles();
    } catch (...) {
    }
    releaseLock(!lockLeft);
    closed_ = true;
    throw;
  }
}

void StorageBackend::readFrames(uint8_t* bytes, size_t size, const TypeRegistry* registry, Keystore& keystore) {
  ScanBudget budget = ScanBudget::forFile(size);
  int64_t bad = framesFromBytes(bytes, size, keystore, registry, cipher_.get());
  int64_t cut = -1;
  bool lastBatch = false;
  bool damaged = false;
  // Length fields given back: where, what the file held there, and the length.
  struct Mend {
    size_t at;
    uint32_t was;
    uint32_t length;
  };
  std::vector<Mend> mended;
  while (bad != -1) {
    const uint32_t first = size >= 4 ? getU32(bytes) : 0;
    // A whole first frame that fails under a key nobody vouched for: most likely a
    // foreign key. Only a frame verifying soon after it shows the key right.
    if (bad == 0 && cipher_ && !keyVouched_ && first >= uint32_t(format::kMinFrameLength) && first <= size &&
        verifiedFrameNearStart(bytes, size, cipher_.get()) < 0)
      throw KestError(msg::wrongKey(name_));
    const BadFrame judged = judgeBadFrame(bytes, size, size_t(bad), cipher_.get(), budget, unfinished_);
    if (judged.torn) {
      cut = bad;
      lastBatch = judged.lastBatch;
      break;
    }
    damaged = true;
    if (judged.length != 0) {
      // Only the length was lost: given back, the frame is whole again.
      mended.push_back({size_t(judged.resumeAt), getU32(bytes + judged.resumeAt), judged.length});
      putU32(bytes + judged.resumeAt, judged.length);
    } else {
      damageLostFrames_ = true;
    }
    if (judged.resumeAt < 0) break;
    const int64_t stop = framesFromBytes(bytes + judged.resumeAt, size - size_t(judged.resumeAt), keystore, registry,
                                         cipher_.get(), judged.resumeAt);
    bad = stop < 0 ? -1 : judged.resumeAt + stop;
  }
  if (damaged) {
    // The copy is of the file as it was; then the mended lengths go to disk, where the
    // rewrite copies the frames from, and the file is rewritten to hold exactly the
    // frames that verified.
    for (const Mend& m : mended) putU32(bytes + m.at, m.was);
    keepCopy(bytes, size, true,
             QStringLiteral("Box \"%1\" is damaged; it keeps every frame that verifies").arg(name_));
    damaged_ = true;
    for (const Mend& m : mended) {
      putU32(bytes + m.at, m.length);
      writeRaf_->setPosition(int64_t(m.at));
      writeRaf_->write(bytes + m.at, format::kLengthFieldSize);
    }
    if (!mended.empty()) writeRaf_->syncData();
    // A tail that the rewrite leaves out is told as any cut is.
    if (cut != -1) cutToTell_ = cutIsToBeTold(size - size_t(cut), lastBatch, keystore);
    compact(keystore.frames());
    keystore.resetDeletedEntries();
  } else if (cut != -1) {
    cutTail(bytes, size, size_t(cut), lastBatch, keystore);
  }
}

bool StorageBackend::cutIsToBeTold(size_t cutBytes, bool lastBatch, const Keystore& keystore) const {
  if (cutBytes <= size_t(format::kFrameHeaderSize) || underWay(lastBatch)) return false;
  // Known by its shape alone (an older version's lock file), the torn last batch may be
  // erased bytes: it is not cut without a word where it leaves the box empty.
  return !lastBatch || keystore.length() == 0;
}

void StorageBackend::cutTail(const uint8_t* data, size_t size, size_t cut, bool lastBatch, const Keystore& keystore) {
  // No cut that could take a frame is made before the file as it was is kept. Only the
  // batch under way at a crash is cut without a word.
  cutToTell_ = cutIsToBeTold(size - cut, lastBatch, keystore);
  storeLog(QString::fromLatin1(msg::kRecovering));
  if (size - cut > size_t(format::kFrameHeaderSize)) {
    const QString what = underWay(lastBatch) ? QStringLiteral("the batch under way at a crash")
                         : lastBatch         ? QStringLiteral("what is shaped as the torn last batch")
                                             : QStringLiteral("a tail that cannot be read");
    keepCopy(data, size, !underWay(lastBatch),
             QStringLiteral("Box \"%1\" loses %2 (%3 bytes)").arg(name_, what).arg(size - cut));
  }
  writeRaf_->truncate(int64_t(cut));
  writeRaf_->setPosition(int64_t(cut));
  writeOffset_ = int64_t(cut);
}

void StorageBackend::keepCopy(const uint8_t* data, size_t size, bool numbered, const QString& why) {
  // Durable, and whole under its name, before the box file changes: written aside, then
  // renamed into place. A copy that may hold entries the user had takes the next
  // number, and only once it is in place do the oldest go, so that the newest few are
  // always whole on disk. The copy made before the batch under way at a crash was cut
  // holds nothing the user was told is stored that the box does not keep, and replaces
  // the one before.
  const QString base = paths_.box + QLatin1String(numbered ? format::kDamagedSuffix : format::kCutSuffix);
  const std::vector<KeptCopy> earlier = numbered ? numberedCopies(*fs_, folder_, base) : std::vector<KeptCopy>();
  damagedCopy_ = numbered ? numberedCopy(base, earlier.empty() ? 1 : earlier.back().number + 1) : base;
  const QString written = base + QStringLiteral(".part");
  try {
    auto copy = fs_->open(written, OpenMode::CreateTruncate);
    copy->write(data, size);
    copy->syncData();
    copy->close();
    fs_->rename(written, damagedCopy_);
  } catch (...) {
    try {
      fs_->remove(written);
    } catch (...) {
    }
    throw;
  }
  fs_->syncDirectory(folder_);
  for (size_t i = 0; i + kKeptCopies < earlier.size() + 1; ++i) {
    try {
      fs_->remove(earlier[i].path);
    } catch (const std::filesystem::filesystem_error& e) {
      storeLog(QStringLiteral("An older copy of box \"%1\" stays: %2").arg(name_, QString::fromLocal8Bit(e.what())));
    }
  }
  storeLog(QStringLiteral("%1 %2, and the file as it was is kept as %3.")
               .arg(QString::fromLatin1(msg::kRecovering), why, damagedCopy_));
}

namespace {
// Frames a batch is encoded and written in at a time.
constexpr size_t kAppendPartFrames = 32768;

std::unique_ptr<uint8_t[]> sealed(const EncodedBatch& batch, const KestCipher* cipher) {
  std::unique_ptr<uint8_t[]> out(new uint8_t[batch.sealedSize]);
  sealBatch(batch, cipher, out.get());
  return out;
}
}  // namespace

void StorageBackend::appendBatch(const EncodedBatch& batch, const std::vector<FramePtr>& frames) {
  if (batch.sealedSize == 0) {
    if (!writeRaf_) throw std::filesystem::filesystem_error("write", std::error_code(EBADF, std::generic_category()));
    return;
  }
  append(frames, [&](const std::function<void(uint8_t*, size_t)>& write) {
    write(sealed(batch, cipher_.get()).get(), batch.sealedSize);
  });
}

void StorageBackend::encodeAndAppend(const std::vector<FramePtr>& frames, const TypeRegistry* registry) {
  if (frames.empty()) return;
  append(frames, [&](const std::function<void(uint8_t*, size_t)>& write) {
    for (size_t from = 0; from < frames.size(); from += kAppendPartFrames) {
      const std::vector<FramePtr> part(frames.begin() + std::ptrdiff_t(from),
                                       frames.begin() + std::ptrdiff_t(std::min(frames.size(), from + kAppendPartFrames)));
      const EncodedBatch batch = encodeBatch(part, registry, cipher_.get(), false);
      write(sealed(batch, cipher_.get()).get(), batch.sealedSize);
    }
  });
}

void StorageBackend::append(const std::vector<FramePtr>& frames,
                            const std::function<void(const std::function<void(uint8_t*, size_t)>&)>& produce) {
  if (!writeRaf_) throw std::filesystem::filesystem_error("write", std::error_code(EBADF, std::generic_category()));
  if (!lockDurable_) {
    // A crash must leave the lock file behind whenever it can leave a batch in part:
    // only then is the batch's mark taken for a torn write rather than damage.
    fs_->syncDirectory(folder_);
    lockDurable_ = true;
  }
  // Where this batch starts, durable before its first byte: only a batch that a crash
  // left in part right there is cut without a word.
  writeLockRecord(uint64_t(writeOffset_), true);
  uint8_t length[format::kLengthFieldSize] = {};
  bool first = true;
  try {
    writeRaf_->setPosition(writeOffset_);
    produce([&](uint8_t* data, size_t size) {
      if (first) {
        // The batch's first length goes in last, once all of it is durable; until
        // then the field marks the batch unfinished.
        std::memcpy(length, data, sizeof length);
        putU32(data, format::kUnfinishedBatch);
        first = false;
      }
      writeRaf_->write(data, size);
    });
    writeRaf_->syncData();
    writeRaf_->setPosition(writeOffset_);
    writeRaf_->write(length, sizeof length);
    writeRaf_->syncData();
  } catch (...) {
    // Drop whatever part of the batch reached the file, so that its frames cannot
    // reappear behind a later, shorter batch.
    try {
      writeRaf_->truncate(writeOffset_);
    } catch (...) {
    }
    throw;
  }
  // No batch under way now. Left to the next sync of the lock file: the batch's own
  // length is durable, so only damage to it could be taken for a torn batch, and then
  // only after a crash of the machine itself.
  try {
    writeLockRecord(format::kNoBatchUnderWay, false);
  } catch (const std::filesystem::filesystem_error&) {
  }
  for (const FramePtr& f : frames) {
    f->offset = writeOffset_;
    writeOffset_ += f->length;
  }
}

void StorageBackend::compact(std::vector<FramePtr> frames) {
  // No mark of a compaction under way: the box runs its operations one at a time, so a
  // second never starts while one runs, and a failed one leaves the box free to compact
  // again.
  if (!readRaf_) throw std::filesystem::filesystem_error("compact", std::error_code(EBADF, std::generic_category()));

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
    // No start of a batch in the old file may be read against the new one.
    writeLockRecord(format::kNoBatchUnderWay, true);
    fs_->rename(paths_.compaction, paths_.box);
    fs_->syncDirectory(folder_);  // the rename itself survives power loss
  } catch (...) {
    // The old box file and its handles are untouched: the box stays usable.
    try {
      fs_->remove(paths_.compaction);
    } catch (...) {
    }
    throw;
  }
  closeHandles();
  openHandles();
  int64_t offset = 0;
  for (const FramePtr& f : frames) {
    f->offset = offset;
    offset += f->length;
  }
}

void StorageBackend::close() {
  if (closed_) return;
  closed_ = true;
  // The lock goes even when a handle fails to close; that failure is still reported.
  std::exception_ptr error;
  try {
    closeHandles();
  } catch (...) {
    error = std::current_exception();
  }
  releaseLock();
  if (error) std::rethrow_exception(error);
}

void StorageBackend::deleteFromDisk() {
  if (closed_) throw std::filesystem::filesystem_error("delete", std::error_code(EBADF, std::generic_category()));
  closed_ = true;
  std::exception_ptr error;
  try {
    try {
      closeHandles();
    } catch (...) {
      error = std::current_exception();
    }
    // The files go while the lock is still held.
    if (fs_->exists(paths_.box)) fs_->remove(paths_.box);
    if (fs_->exists(paths_.compaction)) fs_->remove(paths_.compaction);
  } catch (...) {
    releaseLock();
    throw;
  }
  releaseLock();
  if (error) std::rethrow_exception(error);
}

void StorageBackend::deleteBox(FileSystem& fs, const QString& folder, const QString& name) {
  if (folder.isEmpty()) throw ArgumentError(QStringLiteral("Invalid argument (path): must not be null"));
  const BoxPaths paths = BoxPaths::of(folder, name);
  if (!fs.exists(paths.box) && !fs.exists(paths.compaction) && !fs.exists(paths.lock)) return;
  // A box open elsewhere keeps its files: the lock is taken first.
  auto lock = takeLock(fs, paths.lock, name);
  if (fs.exists(paths.box)) fs.remove(paths.box);
  if (fs.exists(paths.compaction)) fs.remove(paths.compaction);
  fs.remove(paths.lock);
  lock->close();
}

}  // namespace oskelu::store
