#include "store/box.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

#include "store/binary_writer.h"
#include "store/kest.h"
#include "store/kest_error.h"
#include "store/messages.h"
#include "store/store_log.h"

namespace oskelu::store {

namespace {
// Compaction after a write: more than 60 superseded frames that make up more than
// 15% of the entries.
constexpr int kCompactMinDeleted = 60;
constexpr double kCompactRatio = 0.15;
// Below this many frames a batch is made and encrypted on the calling thread.
constexpr size_t kParallelMinFrames = 4096;
constexpr size_t kFramesPerWorker = 2048;
}  // namespace

BoxBase::BoxBase(KestImpl* kest, QString name, std::type_index valueType, QString valueTypeName,
                 std::unique_ptr<StorageBackend> backend)
    : kest_(kest),
      name_(std::move(name)),
      valueType_(valueType),
      valueTypeName_(std::move(valueTypeName)),
      backend_(std::move(backend)) {}

BoxBase::~BoxBase() = default;

void BoxBase::initialize() {
  keystore_ = Keystore(weak_from_this());
  backend_->open(kest_, keystore_);
}

void BoxBase::checkOpen() const {
  if (!open_) throw KestError(QString::fromLatin1(msg::kBoxClosed));
}

bool BoxBase::containsKey(const Key& key) const {
  checkOpen();
  return keystore_.containsKey(key);
}

std::vector<Key> BoxBase::keys() const {
  checkOpen();
  return keystore_.getKeys();
}

int BoxBase::length() const {
  checkOpen();
  return int(keystore_.length());
}

std::optional<Value> BoxBase::getValue(const Key& key) const {
  checkOpen();
  FramePtr f = keystore_.get(key);
  if (!f) return std::nullopt;
  return f->value;
}

std::vector<Value> BoxBase::rawValues() const {
  checkOpen();
  return keystore_.getValues();
}

void BoxBase::putAllNow(std::vector<std::pair<Key, Value>> entries) {
  checkOpen();
  std::vector<FramePtr> frames(entries.size());
  // Each frame is its own allocation: a large batch makes them on several threads.
  // The first bad key in batch order decides the error, as on one thread.
  const size_t parts = entries.size() < kParallelMinFrames
                           ? 1
                           : std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 8,
                                               entries.size() / kFramesPerWorker});
  std::vector<std::exception_ptr> errors(parts);
  auto make = [&](size_t p) {
    const size_t begin = entries.size() * p / parts, end = entries.size() * (p + 1) / parts;
    try {
      for (size_t i = begin; i < end; ++i) {
        checkKey(entries[i].first);
        frames[i] = Frame::make(std::move(entries[i].first), std::move(entries[i].second));
      }
    } catch (...) {
      errors[p] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(parts);
  size_t started = 1;
  for (; started < parts; ++started) {
    try {
      threads.emplace_back(make, started);
    } catch (const std::system_error&) {
      break;
    }
  }
  make(0);
  for (size_t p = started; p < parts; ++p) make(p);
  for (auto& t : threads) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
  writeFrames(std::move(frames));
}

void BoxBase::deleteAllNow(const std::vector<Key>& keys) {
  checkOpen();
  std::vector<FramePtr> frames;
  for (const Key& k : keys)
    if (keystore_.containsKey(k)) frames.push_back(Frame::deletion(k));
  writeFrames(std::move(frames));
}

namespace {

// Encodes and encrypts a large batch on several threads, each with its own cipher
// (frames are independent: each has its own IV), and joins the parts in batch
// order. Returns no parts when the batch has to be encoded on one thread instead.
// `alongside` runs on the calling thread meanwhile (it must not touch what the
// encoder reads); `ranAlongside` tells whether it did.
std::vector<std::unique_ptr<BinaryWriter>> encodeInParallel(const std::vector<FramePtr>& frames,
                                                            const KestCipher* cipher, const TypeRegistry* registry,
                                                            const std::function<void()>& alongside,
                                                            bool& ranAlongside) {
  ranAlongside = false;
  if (!cipher || frames.size() < kParallelMinFrames) return {};
  const size_t hw = std::max(1u, std::thread::hardware_concurrency());
  const size_t workers = std::min({hw, size_t(8), frames.size() / kFramesPerWorker});
  if (workers < 2) return {};
  std::vector<std::unique_ptr<KestCipher>> ciphers;
  for (size_t w = 0; w < workers; ++w) {
    ciphers.push_back(cipher->cloneForThread());
    if (!ciphers.back()) return {};
  }
  std::vector<std::unique_ptr<BinaryWriter>> parts(workers);
  std::vector<std::exception_ptr> errors(workers);
  std::vector<char> refused(workers, 0);
  auto run = [&](size_t w) {
    const size_t begin = frames.size() * w / workers, end = frames.size() * (w + 1) / workers;
    try {
      auto writer = std::make_unique<BinaryWriter>(registry);
      writer->refuseObjectLists();
      for (size_t i = begin; i < end; ++i) {
        writer->writeFrame(*frames[i], ciphers[w].get());
        if (i == begin) writer->reserveTotal(size_t(frames[i]->length) * (end - begin) * 5 / 4);
      }
      parts[w] = std::move(writer);
    } catch (const BinaryWriter::ObjectListRefused&) {
      refused[w] = 1;
    } catch (...) {
      errors[w] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers);
  size_t started = 0;
  for (size_t w = 0; w < workers; ++w) {
    try {
      threads.emplace_back(run, w);
      ++started;
    } catch (const std::system_error&) {
      break;
    }
  }
  // The calling thread builds the index while the workers encrypt.
  if (started > 0) {
    alongside();
    ranAlongside = true;
  }
  for (size_t w = started; w < workers; ++w) run(w);  // no thread to be had: these parts on this one
  for (auto& t : threads) t.join();
  for (size_t w = 0; w < workers; ++w)
    if (refused[w]) return {};
  // The first failing frame in batch order decides the error, as on one thread.
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
  return parts;
}
}  // namespace

void BoxBase::writeFrames(std::vector<FramePtr> frames) {
  checkOpen();
  if (frames.empty()) return;
  // Encode first: a value without an adapter, or a key that does not fit, fails
  // before the key store or the file sees anything.
  const KestCipher* cipher = backend_->cipher();
  // A large batch enters the key store while it is encrypted; should encoding then
  // fail, the batch leaves the key store again, so that the error is the encoder's
  // and nothing has changed, as on one thread.
  bool begun = false;
  std::exception_ptr keystoreError;
  bool ranAlongside = false;
  std::vector<std::unique_ptr<BinaryWriter>> parts;
  try {
    parts = encodeInParallel(
        frames, cipher, kest_,
        [&] {
          try {
            begun = keystore_.beginTransaction(frames);
          } catch (...) {
            keystoreError = std::current_exception();
          }
        },
        ranAlongside);
  } catch (...) {
    if (begun) keystore_.cancelTransaction();
    throw;
  }
  if (ranAlongside && parts.empty()) {
    // Object lists are encoded against the bindings before the batch: start again.
    if (begun) keystore_.cancelTransaction();
    begun = false;
    ranAlongside = false;
    keystoreError = nullptr;
  }
  if (parts.empty()) {
    auto writer = std::make_unique<BinaryWriter>(kest_);
    for (size_t i = 0; i < frames.size(); ++i) {
      writer->writeFrame(*frames[i], cipher);
      if (i == 0 && frames.size() > 1) writer->reserveTotal(size_t(frames[0]->length) * frames.size() * 5 / 4);
    }
    parts.push_back(std::move(writer));
  }
  std::vector<StorageBackend::Bytes> bytes;
  for (const auto& p : parts) bytes.push_back({p->data(), p->size()});
  if (keystoreError) std::rethrow_exception(keystoreError);
  if (!ranAlongside) begun = keystore_.beginTransaction(frames);
  if (!begun) return;
  try {
    backend_->writeFrames(bytes, frames);
  } catch (...) {
    keystore_.cancelTransaction();
    throw;
  }
  keystore_.commitTransaction();
  performCompactionIfNeeded();
}

void BoxBase::performCompactionIfNeeded() {
  const int deleted = keystore_.deletedEntries();
  const size_t entries = keystore_.length();
  if (deleted <= kCompactMinDeleted) return;
  if (entries != 0 && double(deleted) / double(entries) <= kCompactRatio) return;
  // The write itself succeeded; a failed compaction is only worth a note.
  try {
    compactNow();
  } catch (const std::exception& e) {
    storeLog(QStringLiteral("Could not compact box \"%1\": %2").arg(name_, QString::fromLocal8Bit(e.what())));
  }
}

void BoxBase::compactNow() {
  checkOpen();
  if (keystore_.deletedEntries() == 0) return;
  backend_->compact(keystore_.committedFrames());
  keystore_.resetDeletedEntries();
}

void BoxBase::shutDown() {
  open_ = false;
  kest_->unregisterBox(name_);
}

void BoxBase::closeNow() {
  if (!open_) return;
  auto self = shared_from_this();  // the store may hold the last reference
  shutDown();
  backend_->close();
}

void BoxBase::deleteFromDiskNow() {
  auto self = shared_from_this();
  if (open_) shutDown();
  backend_->deleteFromDisk();
}

QCoro::Task<void> BoxBase::putAllValues(std::vector<std::pair<Key, Value>> entries) {
  putAllNow(std::move(entries));
  co_return;
}

QCoro::Task<void> BoxBase::putValue(Key key, Value value) {
  std::vector<std::pair<Key, Value>> e;
  e.emplace_back(std::move(key), std::move(value));
  putAllNow(std::move(e));
  co_return;
}

QCoro::Task<void> BoxBase::deleteKey(Key key) {
  deleteAllNow({key});
  co_return;
}

QCoro::Task<void> BoxBase::deleteAll(std::vector<Key> keys) {
  deleteAllNow(keys);
  co_return;
}

QCoro::Task<void> BoxBase::compact() {
  compactNow();
  co_return;
}

QCoro::Task<void> BoxBase::close() {
  closeNow();
  co_return;
}

QCoro::Task<void> BoxBase::deleteFromDisk() {
  deleteFromDiskNow();
  co_return;
}

}  // namespace oskelu::store
