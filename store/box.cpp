#include "store/box.h"

#include <condition_variable>
#include <mutex>

#include "store/binary_writer.h"
#include "store/type_registry.h"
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
// Batches up to this size are encoded where they are requested, which costs less
// than a trip to a worker; larger ones on a store worker, so that a playlist of
// millions of channels never holds up the caller's event loop.
constexpr size_t kEncodeHereFrames = 1024;
// Batches from this size on are applied to the key store by a store worker too: a
// first load of millions of channels would otherwise hold the event loop for seconds.
constexpr size_t kApplyHereFrames = 16384;

// An object list unlinks itself from the records it names as it goes, and those belong
// to the box's thread: a batch that displaced one is let go there.
bool holdsObjectList(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::ObjectList: return true;
    case Value::Kind::List:
      for (const Value& e : v.toList())
        if (holdsObjectList(e)) return true;
      return false;
    case Value::Kind::Map:
      for (const auto& [k, e] : v.toMap())
        if (holdsObjectList(k) || holdsObjectList(e)) return true;
      return false;
    default: return false;
  }
}

// What a worker's encoding would refuse first, checked where the batch is requested
// so that the usual refusal (a type without an adapter) comes before the key store
// sees the batch. Records of one type follow each other: the last type is remembered.
void checkAdapters(const std::vector<FramePtr>& frames, const TypeRegistry* registry) {
  const TypeInfo* known = nullptr;
  for (const FramePtr& f : frames) {
    if (f->deleted || f->value.kind() != Value::Kind::Custom) continue;
    const TypeInfo* type = f->value.toCustom().type;
    if (type == known) continue;
    if (!registry->findAdapterForValue(f->value)) throw KestError(msg::cannotWrite(f->value.typeName()));
    known = type;
  }
}
}  // namespace

BoxBase::BoxBase(KestImpl* kest, QString name, std::type_index valueType, QString valueTypeName,
                 std::unique_ptr<StorageBackend> backend)
    : kest_(kest),
      name_(std::move(name)),
      valueType_(valueType),
      valueTypeName_(std::move(valueTypeName)),
      backend_(std::move(backend)),
      context_(std::make_unique<QObject>()) {}

BoxBase::~BoxBase() = default;

void BoxBase::initialize() {
  keystore_ = Keystore(weak_from_this());
  backend_->open(kest_, keystore_);
}

QCoro::Task<void> BoxBase::initializeAsync() {
  auto self = shared_from_this();
  keystore_ = Keystore(weak_from_this());
  // Nothing else sees the box before it is open: the key store can be filled there.
  auto work = offThread([this] { backend_->open(kest_, keystore_); });
  co_await work;
}

void BoxBase::checkOpen() const {
  if (!open_) throw KestError(QString::fromLatin1(msg::kBoxClosed));
}

bool BoxBase::containsKey(const Key& key) const {
  checkOpen();
  return index().containsKey(key);
}

std::vector<Key> BoxBase::keys() const {
  checkOpen();
  return index().getKeys();
}

int BoxBase::length() const {
  checkOpen();
  return int(index().length());
}

std::optional<Value> BoxBase::getValue(const Key& key) const {
  checkOpen();
  FramePtr f = index().get(key);
  if (!f) return std::nullopt;
  return f->value;
}

std::vector<Value> BoxBase::rawValues() const {
  checkOpen();
  return index().getValues();
}

namespace {
// Takes the outcome of an operation that has already ended.
void rethrowFailure(QCoro::Task<void>&& task) {
  std::exception_ptr error;
  auto take = [&]() -> QCoro::Task<void> {
    try {
      co_await std::move(task);
    } catch (...) {
      error = std::current_exception();
    }
  };
  auto taken = take();
  if (!taken.isReady()) throw std::logic_error("box operation did not end on the calling thread");
  if (error) std::rethrow_exception(error);
}
}  // namespace

struct BoxBase::PendingWrite {
  EncodedBatch batch;
  bool encoded = false;
  std::vector<FramePtr> frames;
};

// A batch being applied to the key store by a worker.
struct BoxBase::Applying {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool changed = false;
  std::exception_ptr error;
  std::vector<FramePtr> displaced;  // let go on the box's thread
};

Keystore& BoxBase::index() const {
  if (!applying_) return keystore_;
  const std::shared_ptr<Applying> a = std::exchange(applying_, nullptr);
  {
    std::unique_lock lock(a->mutex);
    a->cv.wait(lock, [&] { return a->done; });
  }
  Keystore::detachDisplaced(std::exchange(a->displaced, {}));
  return keystore_;
}

std::vector<FramePtr> BoxBase::makeFrames(std::vector<std::pair<Key, Value>> entries) const {
  checkOpen();
  std::vector<FramePtr> frames;
  frames.reserve(entries.size());
  for (auto& [key, value] : entries) {
    checkKey(key);
    frames.push_back(Frame::make(std::move(key), std::move(value)));
  }
  return frames;
}

std::shared_ptr<BoxBase::PendingWrite> BoxBase::prepareWrite(std::vector<FramePtr> frames) {
  checkOpen();
  if (frames.empty()) return nullptr;
  // A key that does not fit (makeFrames) or a value without an adapter fails before
  // the key store or the file sees anything. A small batch is encoded here, so that
  // any value the reader would refuse fails as early; a large one is encoded by a
  // worker in its turn, and a refusal there takes the batch out of memory again.
  auto write = std::make_shared<PendingWrite>();
  if (inline_ || frames.size() <= kEncodeHereFrames) {
    write->batch = encodeBatch(frames, kest_, backend_->cipher());
    write->encoded = true;
  } else {
    checkAdapters(frames, kest_);
  }
  if (!index().beginTransaction(frames)) return nullptr;
  write->frames = std::move(frames);
  return write;
}

QCoro::Task<void> BoxBase::withIndexOffThread(std::function<void(Keystore&, std::vector<FramePtr>&)> work) {
  auto self = shared_from_this();
  (void)index();  // one worker on the key store at a time, in request order
  auto applying = std::make_shared<Applying>();
  applying_ = applying;
  auto job = offThread([this, applying, work = std::move(work)] {
    Applying& a = *applying;
    try {
      work(keystore_, a.displaced);
    } catch (...) {
      a.error = std::current_exception();
    }
    std::lock_guard lock(a.mutex);
    a.done = true;
    a.cv.notify_all();
  });
  co_await job;
  if (applying_ == applying) (void)index();
  if (applying->error) std::rethrow_exception(applying->error);
}

bool BoxBase::worthAWorker(size_t entries) const { return !inline_ && entries >= kApplyHereFrames; }

QCoro::Task<void> BoxBase::writeLarge(std::vector<FramePtr> frames) {
  auto self = shared_from_this();
  checkOpen();
  checkAdapters(frames, kest_);
  auto write = std::make_shared<PendingWrite>();
  write->frames = std::move(frames);
  bool changed = false;
  auto applied = withIndexOffThread([&changed, write](Keystore& index, std::vector<FramePtr>& displaced) {
    changed = index.beginTransaction(write->frames, &displaced);
  });
  // Later operations queue behind this one from here on, as they would behind a batch
  // applied at the call.
  auto ticket = turns_.take();
  std::exception_ptr error;
  try {
    co_await std::move(applied);
  } catch (...) {
    error = std::current_exception();
  }
  if (error || !changed) {
    Turn turn = co_await ticket;
    if (error) std::rethrow_exception(error);
    co_return;
  }
  co_await finishWrite(std::move(write), std::move(ticket));
}

QCoro::Task<void> BoxBase::finishWrite(std::shared_ptr<PendingWrite> write) {
  return finishWrite(std::move(write), turns_.take());
}

QCoro::Task<void> BoxBase::finishWrite(std::shared_ptr<PendingWrite> write, TurnQueue::Ticket ticket) {
  auto self = shared_from_this();
  Turn turn = co_await ticket;
  std::exception_ptr error;
  try {
    bool written = false;
    if (!write->encoded) {
      // Encoded, sealed and written by the worker a part at a time.
      try {
        auto work = offThread([this, write] { backend_->encodeAndAppend(write->frames, kest_); });
        co_await work;
        written = true;
      } catch (const NeedsOwnerThread&) {
        // An object list in the batch: only this thread may resolve it.
        write->batch = encodeBatch(write->frames, kest_, backend_->cipher());
        write->encoded = true;
      }
    }
    if (!written) {
      auto work = offThread([this, write] { backend_->appendBatch(write->batch, write->frames); });
      co_await work;
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    index().cancelTransaction();
    std::rethrow_exception(error);
  }
  Keystore::Transaction done = index().commitTransaction();
  // A large batch displaced as many frames as it added, and holds its keys: freed one by
  // one here they would hold this thread (the UI thread, for a playlist's channels).
  if (done.added.size() + done.deleted.size() >= kApplyHereFrames &&
      std::none_of(done.deleted.begin(), done.deleted.end(),
                   [](const auto& d) { return holdsObjectList(d.second->value); }))
    letGoOffThread(std::move(done));
  write.reset();
  if (compactionDue()) co_await compactInTurn(true);
}

bool BoxBase::compactionDue() const {
  const int deleted = index().deletedEntries();
  const size_t entries = index().length();
  if (!open_ || deleted <= kCompactMinDeleted) return false;
  return entries == 0 || double(deleted) / double(entries) > kCompactRatio;
}

QCoro::Task<void> BoxBase::compactInTurn(bool onlyLogFailure) {
  const int deleted = index().deletedEntries();
  if (deleted == 0) co_return;
  // The view the file will hold once earlier batches are written; those are, as
  // this runs in its turn.
  std::exception_ptr error;
  try {
    auto work = offThread(
        [this, frames = index().committedFrames()]() mutable { backend_->compact(std::move(frames)); });
    co_await work;
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) {
    // Only what a rewrite left out is forgotten; writes made meanwhile still count.
    index().forgetDeletedEntries(deleted);
    co_return;
  }
  // After a successful write a failed compaction is only worth a note.
  if (!onlyLogFailure) std::rethrow_exception(error);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    storeLog(QStringLiteral("Could not compact box \"%1\": %2").arg(name_, QString::fromLocal8Bit(e.what())));
  }
}

void BoxBase::shutDown() {
  open_ = false;
  kest_->unregisterBox(name_, turns_.last());
}

QCoro::Task<void> BoxBase::putAllValues(std::vector<std::pair<Key, Value>> entries) {
  return putFrames(makeFrames(std::move(entries)));
}

QCoro::Task<void> BoxBase::putFrames(std::vector<FramePtr> frames) {
  if (worthAWorker(frames.size())) return writeLarge(std::move(frames));
  return writeSmall(std::move(frames));
}

QCoro::Task<void> BoxBase::writeSmall(std::vector<FramePtr> frames) {
  auto write = prepareWrite(std::move(frames));
  if (write) co_await finishWrite(std::move(write));
}

QCoro::Task<void> BoxBase::putValue(Key key, Value value) {
  std::vector<std::pair<Key, Value>> e;
  e.emplace_back(std::move(key), std::move(value));
  return putAllValues(std::move(e));
}

QCoro::Task<void> BoxBase::deleteKey(Key key) { return deleteAll({std::move(key)}); }

QCoro::Task<void> BoxBase::deleteAll(std::vector<Key> keys) {
  checkOpen();
  std::vector<FramePtr> frames;
  for (const Key& k : keys)
    if (index().containsKey(k)) frames.push_back(Frame::deletion(k));
  co_await putFrames(std::move(frames));
}

QCoro::Task<void> BoxBase::compact() {
  checkOpen();
  auto self = shared_from_this();
  auto ticket = turns_.take();
  Turn turn = co_await ticket;
  co_await compactInTurn(false);
}

QCoro::Task<void> BoxBase::close() {
  if (!open_) co_return;
  auto self = shared_from_this();  // the store may hold the last reference
  auto ticket = turns_.take();
  shutDown();  // later requests see a closed box; earlier ones still reach the file
  Turn turn = co_await ticket;
  auto work = offThread([this] { backend_->close(); });
  co_await work;
}

QCoro::Task<void> BoxBase::deleteFromDisk() {
  auto self = shared_from_this();
  auto ticket = turns_.take();
  if (open_) shutDown();
  Turn turn = co_await ticket;
  auto work = offThread([this] { backend_->deleteFromDisk(); });
  co_await work;
}

void BoxBase::abandon() {
  waitForWorkers();
  if (open_) shutDown();
  try {
    backend_->close();
  } catch (...) {
  }
}

void BoxBase::runNow(const std::function<QCoro::Task<void>()>& operation) {
  auto self = shared_from_this();
  if (!waitFor(turns_.last())) throw std::logic_error("box operations are still waiting and no event loop is left");
  const bool was = std::exchange(inline_, true);
  QCoro::Task<void> task;
  try {
    task = operation();
  } catch (...) {
    inline_ = was;
    throw;
  }
  inline_ = was;
  rethrowFailure(std::move(task));
}

void BoxBase::putAllNow(std::vector<std::pair<Key, Value>> entries) {
  runNow([&] { return putAllValues(std::move(entries)); });
}
void BoxBase::deleteAllNow(const std::vector<Key>& keys) {
  runNow([&] { return deleteAll(keys); });
}
void BoxBase::compactNow() {
  runNow([&] { return compact(); });
}
void BoxBase::closeNow() {
  runNow([&] { return close(); });
}
void BoxBase::deleteFromDiskNow() {
  runNow([&] { return deleteFromDisk(); });
}

}  // namespace oskelu::store
