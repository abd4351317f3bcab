#pragma once
// A list of stored objects of one box, stored as the box name and the keys of its
// elements (type byte 12). Elements are resolved against the open box on first use.
#include <QString>
#include <memory>
#include <vector>

#include "store/value.h"

namespace oskelu::store {

class KestImpl;
class BoxBase;

class KestList : public std::enable_shared_from_this<KestList> {
 public:
  KestList(KestImpl* kest, QString boxName, std::vector<Key> keys);
  // A list of objects already stored in `box`.
  KestList(KestImpl* kest, std::shared_ptr<BoxBase> box, const std::vector<Value>& objects);
  ~KestList();
  KestList(const KestList&) = delete;
  KestList& operator=(const KestList&) = delete;

  const QString& boxName() const { return boxName_; }

  int length();
  Value at(int index);
  void set(int index, const Value& object);
  void add(const Value& object);
  void setLength(int length);
  // The resolved elements in order, for every read-only list operation.
  std::vector<Value> elements();
  // Keys of the resolved elements, as written to a box file.
  std::vector<Key> keys();

 private:
  friend class KestObject;
  void markStale() { stale_ = true; }
  std::shared_ptr<BoxBase> findBox();
  std::vector<Value>& resolve();
  void requireInBox(const Value& object);

  KestImpl* kest_;
  QString boxName_;
  std::vector<Key> storedKeys_;
  std::vector<Value> elements_;
  bool resolved_ = false;
  bool stale_ = false;
  std::weak_ptr<BoxBase> box_;
};

}  // namespace oskelu::store
