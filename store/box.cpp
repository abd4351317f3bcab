#include "store/box.h"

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
  std::vector<FramePtr> frames;
  frames.reserve(entries.size());
  for (auto& [key, value] : entries) {
    checkKey(key);
    frames.push_back(Frame::make(std::move(key), std::move(value)));
  }
  writeFrames(std::move(frames));
}

void BoxBase::deleteAllNow(const std::vector<Key>& keys) {
  checkOpen();
  std::vector<FramePtr> frames;
  for (const Key& k : keys)
    if (keystore_.containsKey(k)) frames.push_back(Frame::deletion(k));
  writeFrames(std::move(frames));
}

void BoxBase::writeFrames(std::vector<FramePtr> frames) {
  checkOpen();
  if (frames.empty()) return;
  // Encoded first: a value without an adapter, a key that does not fit or a value
  // the reader would refuse fails before the key store or the file sees anything.
  const EncodedBatch batch = encodeBatch(frames, kest_, backend_->cipher());
  if (!keystore_.beginTransaction(frames)) return;
  try {
    backend_->appendBatch(batch, frames);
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
