#pragma once
// A box: a persistent map from keys to values, held in memory and mirrored in its
// box file.
//
// How it runs: reads answer from memory at once. A write applies to memory when it
// is requested (a get sees it at once), is encoded there and then, and is written
// by a store worker thread in the box's turn order (box_worker.h); its task
// completes on the caller's thread once the batch is durable, or fails and takes
// the batch out of memory again. A task dropped unawaited still runs and loses only
// its failure. The *Now forms wait for the operations requested before them, do
// their own file work on the calling thread and throw directly.
#include <QCoroTask>
#include <memory>
#include <optional>
#include <typeindex>
#include <utility>
#include <vector>

#include "store/binary_writer.h"
#include "store/box_worker.h"
#include "store/keystore.h"
#include "store/storage_backend.h"
#include "store/value.h"

namespace oskelu::store {

class KestImpl;

class BoxBase : public std::enable_shared_from_this<BoxBase> {
 public:
  BoxBase(KestImpl* kest, QString name, std::type_index valueType, QString valueTypeName,
          std::unique_ptr<StorageBackend> backend);
  virtual ~BoxBase();
  BoxBase(const BoxBase&) = delete;
  BoxBase& operator=(const BoxBase&) = delete;

  const QString& name() const { return name_; }
  bool isOpen() const { return open_; }
  std::type_index valueType() const { return valueType_; }
  // Opening found the box file damaged: the box holds every frame that verified
  // and the damaged file was kept beside it.
  bool recoveredFromDamage() const { return backend_->recoveredFromDamage(); }
  // The damage cost entries (false: only length fields were lost, and were mended).
  bool damageLostEntries() const { return backend_->damageLostFrames(); }
  // Opening may have cost entries the user had (StorageBackend::lossToTell).
  bool lossToTell() const { return backend_->lossToTell(); }
  const QString& valueTypeName() const { return valueTypeName_; }

  // Reads answer from memory; on a closed box they throw "Box has already been closed.".
  bool containsKey(const Key& key) const;
  std::vector<Key> keys() const;
  int length() const;
  std::optional<Value> getValue(const Key& key) const;
  std::vector<Value> rawValues() const;

  QCoro::Task<void> putAllValues(std::vector<std::pair<Key, Value>> entries);
  // Puts frames made beforehand (Box<T>::framesOf), as putAll puts its entries.
  QCoro::Task<void> putFrames(std::vector<FramePtr> frames);
  QCoro::Task<void> putValue(Key key, Value value);
  QCoro::Task<void> deleteKey(Key key);
  QCoro::Task<void> deleteAll(std::vector<Key> keys);
  QCoro::Task<void> compact();
  QCoro::Task<void> close();
  QCoro::Task<void> deleteFromDisk();

  void putAllNow(std::vector<std::pair<Key, Value>> entries);
  void deleteAllNow(const std::vector<Key>& keys);
  void compactNow();
  void closeNow();
  void deleteFromDiskNow();
  // At exit, with no event loop left: file work under way ends, then the files are
  // let go. Operations still waiting for their turn never end.
  void abandon();
  void checkOpen() const;

  // Runs `work` on a store worker with the key store to itself (`displaced` takes the
  // frames whose objects are let go on this thread afterwards); this thread waits for
  // it only when it touches the box meanwhile.
  QCoro::Task<void> withIndexOffThread(std::function<void(Keystore&, std::vector<FramePtr>&)> work);
  // Whether work on this many entries is better done by a worker than held here.
  bool worthAWorker(size_t entries) const;

  // Internals, for the store and tests.
  Keystore& keystore() { return index(); }
  StorageBackend& backend() { return *backend_; }
  // Opens the box files and reads them, on this thread or off it.
  void initialize();
  QCoro::Task<void> initializeAsync();
  // Open once every operation requested so far has ended.
  std::shared_ptr<Gate> lastTurn() const { return turns_.last(); }

 private:
  struct PendingWrite;
  std::vector<FramePtr> makeFrames(std::vector<std::pair<Key, Value>> entries) const;
  struct Applying;
  std::shared_ptr<PendingWrite> prepareWrite(std::vector<FramePtr> frames);
  QCoro::Task<void> writeSmall(std::vector<FramePtr> frames);
  QCoro::Task<void> writeLarge(std::vector<FramePtr> frames);
  QCoro::Task<void> finishWrite(std::shared_ptr<PendingWrite> write);
  QCoro::Task<void> finishWrite(std::shared_ptr<PendingWrite> write, TurnQueue::Ticket ticket);
  // The key store, once a batch being applied off this thread is in: reads and writes
  // made meanwhile wait for it, and so see it, as they would have seen it applied here.
  Keystore& index() const;
  QCoro::Task<void> compactInTurn(bool onlyLogFailure);
  bool compactionDue() const;
  void shutDown();
  OffThread offThread(std::function<void()> work) { return OffThread(context_.get(), std::move(work), inline_); }
  void runNow(const std::function<QCoro::Task<void>()>& operation);

  KestImpl* kest_;
  QString name_;
  std::type_index valueType_;
  QString valueTypeName_;
  std::unique_ptr<StorageBackend> backend_;
  mutable Keystore keystore_;
  mutable std::shared_ptr<Applying> applying_;
  bool open_ = true;
  std::unique_ptr<QObject> context_;  // where file work reports back: the opener's thread
  TurnQueue turns_;
  bool inline_ = false;  // inside a *Now form: file work on the calling thread
};

// How a box of value type T holds its values. Records are held by shared pointer.
template <class T>
struct BoxValue {
  using Held = std::shared_ptr<T>;
  static Value toValue(Held v) { return v ? Value::of<T>(std::move(v)) : Value(); }
  static Held fromValue(const Value& v) { return v.isNull() ? nullptr : v.to<T>(); }
  static QString name() { return kestType<T>().name; }
};
template <>
struct BoxValue<Value> {
  using Held = Value;
  static Value toValue(Held v) { return v; }
  static Held fromValue(const Value& v) { return v; }
  static QString name() { return QStringLiteral("dynamic"); }
};
#define OSKELU_BOX_BUILTIN(T, Getter, Name)                         \
  template <>                                                       \
  struct BoxValue<T> {                                              \
    using Held = T;                                                 \
    static Value toValue(Held v) { return Value(std::move(v)); }    \
    static Held fromValue(const Value& v) { return v.Getter(); }    \
    static QString name() { return QStringLiteral(Name); }          \
  };
OSKELU_BOX_BUILTIN(int64_t, toInt, "int")
OSKELU_BOX_BUILTIN(double, toDouble, "double")
OSKELU_BOX_BUILTIN(bool, toBool, "bool")
OSKELU_BOX_BUILTIN(QString, toText, "String")
OSKELU_BOX_BUILTIN(QByteArray, toBytes, "Uint8List")
#undef OSKELU_BOX_BUILTIN

template <class T>
class Box : public BoxBase {
 public:
  using Held = typename BoxValue<T>::Held;
  using BoxBase::BoxBase;

  // The value, or none when absent; a stored value of another type is a TypeError.
  std::optional<Held> get(const Key& key) const {
    auto v = getValue(key);
    if (!v) return std::nullopt;
    return BoxValue<T>::fromValue(*v);
  }
  std::vector<Held> values() const {
    checkOpen();
    std::vector<Held> out;
    out.reserve(size_t(length()));
    // Straight from the index: a box of millions needs no copy of every value first.
    const_cast<Box*>(this)->keystore().forEachFrame(
        [&out](const Frame& f) { out.push_back(BoxValue<T>::fromValue(f.value)); });
    return out;
  }
  // values(), collected by a store worker when the box is large.
  QCoro::Task<std::vector<Held>> valuesOffThread() {
    checkOpen();
    if (!worthAWorker(size_t(length()))) co_return values();
    auto self = this->shared_from_this();
    std::vector<Held> out;
    co_await withIndexOffThread([&out](Keystore& index, std::vector<FramePtr>&) {
      out.reserve(index.length());
      index.forEachFrame([&out](const Frame& f) { out.push_back(BoxValue<T>::fromValue(f.value)); });
    });
    co_return out;
  }
  QCoro::Task<void> put(Key key, Held value) { return putValue(std::move(key), BoxValue<T>::toValue(std::move(value))); }
  QCoro::Task<void> putAll(std::vector<std::pair<Key, Held>> entries) { return putFrames(framesOf(std::move(entries))); }
  // The frames that putAll would make, with their keys checked (ArgumentError). They
  // touch nothing of the box, so a batch of millions can be made on a worker.
  static std::vector<FramePtr> framesOf(std::vector<std::pair<Key, Held>> entries) {
    std::vector<FramePtr> frames;
    frames.reserve(entries.size());
    for (auto& [k, v] : entries) {
      checkKey(k);
      frames.push_back(Frame::make(std::move(k), BoxValue<T>::toValue(std::move(v))));
    }
    return frames;
  }
  void putNow(Key key, Held value) {
    std::vector<std::pair<Key, Value>> e;
    e.emplace_back(std::move(key), BoxValue<T>::toValue(std::move(value)));
    BoxBase::putAllNow(std::move(e));
  }
  void putAllNow(std::vector<std::pair<Key, Held>> entries) { BoxBase::putAllNow(convert(std::move(entries))); }

 private:
  static std::vector<std::pair<Key, Value>> convert(std::vector<std::pair<Key, Held>> entries) {
    std::vector<std::pair<Key, Value>> out;
    out.reserve(entries.size());
    for (auto& [k, v] : entries) out.emplace_back(std::move(k), BoxValue<T>::toValue(std::move(v)));
    return out;
  }
};

}  // namespace oskelu::store
