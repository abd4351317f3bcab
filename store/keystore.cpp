/*
 * Keeps the newest frame of each key and can undo batches whose file write failed.
 * beginTransaction() checks a whole batch, applies it to the index through insert(), and queues
 * the frames it displaced. commitTransaction() and cancelTransaction() both end the oldest queued
 * batch, so they must be called in the order the batches began. Cancelling passes displaced frames
 * on to later batches that touched the same key, or puts them back into the index. Objects are
 * bound to the frame that stores them and detached when another value takes their key.
 */
#include "store/keystore.h"

#include <algorithm>
#include <set>

#include "store/kest_error.h"
#include "store/kest_object.h"
#include "store/messages.h"

namespace oskelu::store {

namespace {
KestObject* objectOf(const FramePtr& f) {
  if (!f || f->deleted || f->value.kind() != Value::Kind::Custom) return nullptr;
  return f->value.toCustom().object;
}

// The transaction that touches `key` first, oldest first.
template <class Q>
auto firstTouching(Q& pending, const Key& key) -> typename Q::value_type* {
  for (auto& t : pending) {
    // A deletion has its key only in deleted and a new key stands only in added, so both are
    // searched.
    if (t.deleted.count(key)) return &t;
    for (const Key& k : t.added)
      if (k == key) return &t;
  }
  return nullptr;
}
}  // namespace

// ownerId_ is read from owner_, not from the moved-from parameter; owner_ is declared first and so
// is set first.
Keystore::Keystore(std::weak_ptr<BoxBase> owner) : owner_(std::move(owner)), ownerId_(owner_.lock().get()) {}

void Keystore::checkObject(const Value& value, const Key& key) const {
  if (value.kind() != Value::Kind::Custom) return;
  const KestObject* obj = value.toCustom().object;
  // An unowned store binds with a null id, so its objects stop here and may stand under several
  // keys.
  if (!obj || !obj->boxId()) return;
  if (obj->boxId() != ownerId_) throw KestError(QString::fromLatin1(msg::kTwoBoxes));
  if (obj->key() && *obj->key() != key) throw KestError(msg::twoKeys(obj->key()->toString(), key.toString()));
}

void Keystore::bindObject(const FramePtr& frame) {
  if (KestObject* obj = objectOf(frame)) obj->bind(ownerId_, owner_, frame);
}

void Keystore::detachIfDifferent(const FramePtr& displaced, const Value& now) {
  KestObject* old = objectOf(displaced);
  if (!old) return;
  const KestObject* current = now.kind() == Value::Kind::Custom ? now.toCustom().object : nullptr;
  // The same object stored again is already bound to its new frame; dispose() would undo that.
  if (old == current) return;
  if (detachLater_) detachLater_->push_back(displaced);
  else old->dispose();
}

void Keystore::detachDisplaced(const std::vector<FramePtr>& displaced) {
  // An object displaced and then stored again in the same batch is held by its new frame.
  for (const FramePtr& f : displaced)
    if (KestObject* o = objectOf(f); o && o->heldBy(f)) o->dispose();
}

FramePtr Keystore::insert(const FramePtr& frame, Index::iterator* cursor) {
  if (frame->deleted) {
    auto it = index_.find(frame->key);
    if (it == index_.end()) return nullptr;
    // Erasing would leave the cursor dangling; end() means no hint.
    if (cursor && *cursor == it) *cursor = index_.end();
    FramePtr displaced = std::move(it->frame);
    // Erasing by iterator compares no keys, which matters because the entry's key is read through
    // the frame just moved out.
    index_.erase(it);
    ++deletedEntries_;
    detachIfDifferent(displaced, Value());
    return displaced;
  }
  checkObject(frame->value, frame->key);
  bindObject(frame);
  FramePtr displaced;
  auto replaceAt = [&](Index::iterator it) {
    // The new frame has an equal key, so swapping it in place keeps the set's order.
    displaced = std::move(it->frame);
    it->frame = frame;
    ++deletedEntries_;
    detachIfDifferent(displaced, frame->value);
    if (cursor) *cursor = it;
  };
  // Batches often come in key order: a key past the last one goes to the end
  // without a search, and one right after the previous frame's goes next to it.
  if (index_.empty() || index_.rbegin()->key() < frame->key) {
    const auto it = index_.emplace_hint(index_.end(), Entry{frame});
    if (cursor) *cursor = it;
    return displaced;
  }
  if (cursor && *cursor != index_.end() && (*cursor)->key() < frame->key) {
    // With keys 10, 20, 30 and the cursor at 10, key 20 replaces the next entry, 15 goes in
    // between, and 25 falls through to the full search.
    const auto next = std::next(*cursor);
    if (next != index_.end() && next->key() == frame->key) {
      replaceAt(next);
      return displaced;
    }
    if (next == index_.end() || frame->key < next->key()) {
      *cursor = index_.emplace_hint(next, Entry{frame});
      return displaced;
    }
  }
  auto [it, inserted] = index_.insert(Entry{frame});
  if (!inserted) {
    replaceAt(it);
  } else if (cursor) {
    *cursor = it;
  }
  return displaced;
}

void Keystore::validate(const std::vector<FramePtr>& frames) const {
  // Objects in no box, each stored once, cannot fail: skip the replay for them.
  {
    std::vector<const KestObject*> objects;
    bool needsReplay = false;
    for (const FramePtr& f : frames) {
      if (const KestObject* o = objectOf(f)) {
        if (o->boxId()) {
          needsReplay = true;
          break;
        }
        objects.push_back(o);
      }
    }
    if (!needsReplay) {
      std::sort(objects.begin(), objects.end());
      if (std::adjacent_find(objects.begin(), objects.end()) == objects.end()) return;
    }
  }
  // Replays the batch's bindings without changing anything, so that a batch that
  // would fail part-way is refused whole.
  struct Binding {
    const BoxBase* box;
    std::optional<Key> key;
  };
  // atKey and bound overlay the index and the objects' real bindings. A null in atKey means the
  // batch left no object there, while a missing key falls back to the index.
  std::map<Key, const KestObject*> atKey;
  std::map<const KestObject*, Binding> bound;
  auto objectAt = [&](const Key& k) -> const KestObject* {
    auto it = atKey.find(k);
    if (it != atKey.end()) return it->second;
    return objectOf(get(k));
  };
  for (const FramePtr& f : frames) {
    const KestObject* prev = objectAt(f->key);
    if (f->deleted) {
      if (prev) bound[prev] = Binding{nullptr, std::nullopt};
      atKey[f->key] = nullptr;
      continue;
    }
    const KestObject* obj = objectOf(f);
    if (obj) {
      auto it = bound.find(obj);
      const Binding b = it != bound.end() ? it->second : Binding{obj->boxId(), obj->key()};
      if (b.box && b.box != ownerId_) throw KestError(QString::fromLatin1(msg::kTwoBoxes));
      if (b.box && b.key && *b.key != f->key) throw KestError(msg::twoKeys(b.key->toString(), f->key.toString()));
    }
    if (prev && prev != obj) bound[prev] = Binding{nullptr, std::nullopt};
    if (obj) bound[obj] = Binding{ownerId_, f->key};
    atKey[f->key] = obj;
  }
}

bool Keystore::beginTransaction(const std::vector<FramePtr>& frames, std::vector<FramePtr>* detachLater) {
  validate(frames);
  detachLater_ = detachLater;
  // Clears detachLater_ on every way out, also when insert() throws, so that no later call writes
  // to the caller's vector.
  struct Reset {
    std::vector<FramePtr>*& p;
    ~Reset() { p = nullptr; }
  } reset{detachLater_};
  Transaction t;
  const int deletedBefore = deletedEntries_;
  t.added.reserve(frames.size());
  Index::iterator cursor = index_.end();
  for (const FramePtr& f : frames) {
    if (!f->deleted) t.added.push_back(f->key);
    FramePtr displaced = insert(f, &cursor);
    // The first displaced frame of a key is what it held before the batch (keys in
    // order usually come after the last one recorded).
    if (displaced) t.deleted.try_emplace(t.deleted.end(), f->key, std::move(displaced));
  }
  // Happens, for example, when a batch only deletes absent keys. Nothing is queued, so the caller
  // must not commit or cancel for it: that would end another batch.
  if (t.added.empty() && t.deleted.empty()) return false;
  // A batch that replaces one entry and deletes another gives 2; cancelling takes this off again.
  t.replaced = deletedEntries_ - deletedBefore;
  pending_.push_back(std::move(t));
  return true;
}

Keystore::Transaction Keystore::commitTransaction() {
  if (pending_.empty()) return {};
  Transaction done = std::move(pending_.front());
  pending_.pop_front();
  return done;
}

void Keystore::cancelTransaction() {
  if (pending_.empty()) return;
  Transaction t = std::move(pending_.front());
  // Popped first, so that firstTouching() below sees later batches only.
  pending_.pop_front();
  // The file never held the batch, so its superseded frames do not count.
  deletedEntries_ = std::max(0, deletedEntries_ - t.replaced);

  for (auto& [key, frame] : t.deleted) {
    if (Transaction* later = firstTouching(pending_, key)) {
      // The later batch was applied on top of the failed one; undoing it must now lead back to the
      // frame from before both.
      later->deleted[key] = frame;
      continue;
    }
    // Put the old frame back, bound again to this box and key.
    auto at = index_.find(key);
    if (at == index_.end()) at = index_.insert(Entry{frame}).first;
    FramePtr removed = std::exchange(at->frame, frame);
    // An entry inserted just above already holds this frame, so nothing was displaced.
    if (removed == frame) removed = nullptr;
    if (removed) detachIfDifferent(removed, frame->value);
    KestObject* obj = objectOf(frame);
    // Rebind only an object that is free or still under this key here; one stored elsewhere since
    // then keeps its new place.
    if (obj && (!obj->boxId() || (obj->boxId() == ownerId_ && obj->key() == key))) bindObject(frame);
  }
  std::set<Key> seen;
  for (const Key& key : t.added) {
    if (!seen.insert(key).second) continue;
    const bool displacedHere = t.deleted.count(key) != 0;
    Transaction* later = firstTouching(pending_, key);
    if (later) {
      // The key was absent before the failed batch. If A adds k and B replaces it, B recorded A's
      // frame; dropping that record makes cancelling B remove k.
      if (later->deleted.count(key) && !displacedHere) later->deleted.erase(key);
    } else if (!displacedHere) {
      auto it = index_.find(key);
      if (it != index_.end()) {
        FramePtr removed = std::move(it->frame);
        index_.erase(it);
        detachIfDifferent(removed, Value());
      }
    }
  }
}

FramePtr Keystore::get(const Key& key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : it->frame;
}

std::vector<Key> Keystore::getKeys() const {
  std::vector<Key> out;
  out.reserve(index_.size());
  for (const Entry& e : index_) out.push_back(e.key());
  return out;
}

std::vector<Value> Keystore::getValues() const {
  std::vector<Value> out;
  out.reserve(index_.size());
  for (const Entry& e : index_) out.push_back(e.frame->value);
  return out;
}

std::vector<FramePtr> Keystore::frames() const {
  std::vector<FramePtr> out;
  out.reserve(index_.size());
  for (const Entry& e : index_) out.push_back(e.frame);
  return out;
}

std::vector<FramePtr> Keystore::committedFrames() const {
  if (pending_.empty()) return frames();
  std::map<Key, FramePtr> view;
  for (const Entry& e : index_) view.emplace_hint(view.end(), e.key(), e.frame);
  std::set<Key> decided;
  for (const Transaction& t : pending_) {
    // A replaced key is in both deleted and added, so deleted goes first; otherwise the key would
    // be erased from the view.
    for (const auto& [key, frame] : t.deleted)
      if (decided.insert(key).second) view[key] = frame;
    for (const Key& key : t.added)
      if (decided.insert(key).second) view.erase(key);
  }
  std::vector<FramePtr> out;
  out.reserve(view.size());
  for (auto& [k, f] : view) out.push_back(f);
  return out;
}

void Keystore::clear() {
  index_.clear();
  pending_.clear();
  deletedEntries_ = 0;
}

}  // namespace oskelu::store
