#pragma once
// The in-memory index of one open box: each key to its newest frame, with
// transactions that apply a batch at once and undo it when its file write fails.
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <vector>

#include "store/frame.h"
#include "store/node_pool.h"

namespace oskelu::store {

class BoxBase;

class Keystore {
 public:
  struct Transaction {
    std::vector<Key, LargeArrayAllocator<Key>> added;  // keys of the batch's value frames, in order
    std::map<Key, FramePtr> deleted;     // frames the batch displaced
    int replaced = 0;                    // what it added to deletedEntries()
  };

  // `owner` binds stored objects; an unowned key store (tests) binds to no box.
  explicit Keystore(std::weak_ptr<BoxBase> owner = {});

  // Applies one frame; returns the frame it displaced or nullptr.
  FramePtr insert(const FramePtr& frame) { return insert(frame, nullptr); }
  // Applies the frames of a file one after another, in file order: where the file holds
  // them in key order, or nearly, each finds its place next to the one before instead of
  // searching the whole index for it.
  class InFileOrder;
  // Refuses a batch that would store one object under two keys or in two boxes,
  // before anything is applied.
  void validate(const std::vector<FramePtr>& frames) const;
  // Applies a batch (validated first); false when it changed nothing. With
  // `detachLater` (a batch applied off the owner's thread, whose objects only that
  // thread may touch) the frames of objects it displaces are handed there for
  // detachDisplaced instead of being let go at once.
  bool beginTransaction(const std::vector<FramePtr>& frames, std::vector<FramePtr>* detachLater = nullptr);
  // Lets go the objects of displaced frames that no frame holds again.
  static void detachDisplaced(const std::vector<FramePtr>& displaced);
  // Ends the oldest pending batch, now in the file, and hands it back: what it displaced
  // is let go wherever the caller lets go of it.
  Transaction commitTransaction();
  void cancelTransaction();
  size_t pendingTransactions() const { return pending_.size(); }

  FramePtr get(const Key& key) const;
  bool containsKey(const Key& key) const { return index_.count(key) != 0; }
  size_t length() const { return index_.size(); }
  std::vector<Key> getKeys() const;
  std::vector<Value> getValues() const;
  std::vector<FramePtr> frames() const;
  // Every present frame, in key order.
  template <class F>
  void forEachFrame(F&& f) const {
    for (const Entry& e : index_) f(*e.frame);
  }
  // The frames as the file holds them once every pending batch is written:
  // keys of pending batches keep the frame that their oldest batch displaced.
  std::vector<FramePtr> committedFrames() const;

  int deletedEntries() const { return deletedEntries_; }
  void resetDeletedEntries() { deletedEntries_ = 0; }
  // A compaction removed this many superseded frames.
  void forgetDeletedEntries(int n) { deletedEntries_ = deletedEntries_ > n ? deletedEntries_ - n : 0; }
  void clear();

 private:
  void bindObject(const FramePtr& frame);
  void checkObject(const Value& value, const Key& key) const;
  void detachIfDifferent(const FramePtr& displaced, const Value& now);

  // The index holds each key's frame, ordered by the frame's own key: a box of millions
  // keeps no second copy of every key. A frame replaces another only under its key.
  struct Entry {
    mutable FramePtr frame;
    const Key& key() const { return frame->key; }
  };
  struct ByKey {
    using is_transparent = void;
    bool operator()(const Entry& a, const Entry& b) const { return a.key() < b.key(); }
    bool operator()(const Entry& a, const Key& b) const { return a.key() < b; }
    bool operator()(const Key& a, const Entry& b) const { return a < b.key(); }
  };
  using Index = std::set<Entry, ByKey, PoolAllocator<Entry>>;
  // With a cursor (the entry the previous frame of a batch went to), a batch in key
  // order finds each place next to the last one instead of searching for it.
  FramePtr insert(const FramePtr& frame, Index::iterator* cursor);

  std::weak_ptr<BoxBase> owner_;
  const BoxBase* ownerId_ = nullptr;
  Index index_;
  int deletedEntries_ = 0;
  std::deque<Transaction> pending_;
  std::vector<FramePtr>* detachLater_ = nullptr;
};

class Keystore::InFileOrder {
 public:
  explicit InFileOrder(Keystore& keystore) : keystore_(keystore), cursor_(keystore.index_.end()) {}
  FramePtr insert(const FramePtr& frame) { return keystore_.insert(frame, &cursor_); }

 private:
  Keystore& keystore_;
  Index::iterator cursor_;
};

}  // namespace oskelu::store
