#pragma once
// Base of stored records: a record put into a box knows its box and key, and can
// write itself back with save(). Replacing or removing it under its key detaches it.
// A copy of a record is in no box.
#include <QCoroTask>
#include <map>
#include <memory>
#include <optional>

#include "store/value.h"

namespace oskelu::store {

class BoxBase;
class Keystore;

class KestObject {
 public:
  KestObject() = default;
  KestObject(const KestObject&) {}
  KestObject& operator=(const KestObject&) { return *this; }
  virtual ~KestObject() = default;

  // The box it is stored in (nullptr when in none, or when that box is gone).
  std::shared_ptr<BoxBase> box() const;
  const std::optional<Key>& key() const { return key_; }
  bool isInBox() const { return boxId_ != nullptr; }

  // put(key, this) on its box; "This object is currently not in a box." otherwise.
  QCoro::Task<void> save();
  void saveNow();

  // Object lists that hold this object (see KestList).
  void linkKestList(KestList* list);
  void unlinkKestList(KestList* list);
  bool isInKestList(KestList* list) const { return lists_.count(list) != 0; }

 private:
  friend class Keystore;
  void bind(const BoxBase* id, std::weak_ptr<BoxBase> box, const Key& key, const CustomValue& self);
  // Detach: lists that hold it go stale, box and key become none.
  void dispose();

  const BoxBase* boxId_ = nullptr;  // identity only; box_ is the way to reach it
  std::weak_ptr<BoxBase> box_;
  std::optional<Key> key_;
  std::weak_ptr<void> self_;
  const TypeInfo* selfType_ = nullptr;
  std::map<KestList*, int> lists_;
};

}  // namespace oskelu::store
