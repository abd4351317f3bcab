#pragma once
// Base of stored records: a record put into a box knows its box and key, and can
// write itself back with save(). Replacing or removing it under its key detaches it.
// A copy of a record is in no box.
#include <QCoroTask>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "store/value.h"

namespace oskelu::store {

class BoxBase;
class Keystore;
struct Frame;

class KestObject {
 public:
  KestObject() = default;
  KestObject(const KestObject&) {}
  KestObject& operator=(const KestObject&) { return *this; }
  virtual ~KestObject();

  // The box it is stored in (nullptr when in none, or when that box is gone).
  std::shared_ptr<BoxBase> box() const;
  std::optional<Key> key() const;
  bool isInBox() const { return boxId() != nullptr; }

  // put(key, this) on its box; "This object is currently not in a box." otherwise.
  QCoro::Task<void> save();
  void saveNow();

  // Object lists that hold this object (see KestList).
  void linkKestList(KestList* list);
  void unlinkKestList(KestList* list);
  bool isInKestList(KestList* list) const { return binding_ && binding_->lists && binding_->lists->count(list) != 0; }

 private:
  friend class Keystore;
  // `frame` holds this object under its key.
  void bind(const BoxBase* id, std::weak_ptr<BoxBase> box, const std::shared_ptr<Frame>& frame);
  // Detach: lists that hold it go stale, box and key become none.
  void dispose();
  const BoxBase* boxId() const { return binding_ ? binding_->boxId : nullptr; }
  bool heldBy(const std::shared_ptr<Frame>& frame) const { return binding_ && binding_->frame.lock() == frame; }
  // The box and the entry that save() puts.
  std::pair<std::shared_ptr<BoxBase>, std::vector<std::pair<Key, Value>>> saveEntry();

  // Records are made by the million and most never enter a box: everything a stored
  // one needs lives behind one pointer, allocated on first bind, and is kept small.
  // The frame that holds the object gives its key and the value to save.
  struct Binding {
    const BoxBase* boxId = nullptr;  // identity only; box is the way to reach it
    std::weak_ptr<BoxBase> box;
    std::weak_ptr<Frame> frame;
    std::unique_ptr<std::map<KestList*, int>> lists;  // rarely any
    // From a shared pool: a large batch binds a hundred thousand at once.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);
  };
  std::unique_ptr<Binding> binding_;
};

}  // namespace oskelu::store
