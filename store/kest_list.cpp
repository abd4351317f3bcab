/*
 * Holds a sequence of records of one box, built either from stored keys that are looked up on
 * first use or from objects given directly. Operations on the elements go through resolve(), which
 * loads or prunes them before they are read or changed. Each object counts how often this list
 * holds it: adding links, dropping unlinks, and a record that leaves its box only marks the list
 * stale.
 */
#include "store/kest_list.h"

#include "store/box.h"
#include "store/kest.h"
#include "store/kest_error.h"
#include "store/kest_object.h"
#include "store/messages.h"

namespace oskelu::store {

namespace {
KestObject* objectIn(const Value& v) {
  return v.kind() == Value::Kind::Custom ? v.toCustom().object : nullptr;
}
}  // namespace

KestList::KestList(KestImpl* kest, QString boxName, std::vector<Key> keys)
    : kest_(kest), boxName_(std::move(boxName)), storedKeys_(std::move(keys)) {}

KestList::KestList(KestImpl* kest, std::shared_ptr<BoxBase> box, const std::vector<Value>& objects)
    : kest_(kest), boxName_(box->name()), resolved_(true), box_(box) {
  for (const Value& v : objects) add(v);
}

// Objects keep raw pointers to the lists that hold them, so those must go before the list does.
KestList::~KestList() {
  for (const Value& v : elements_)
    if (KestObject* o = objectIn(v)) o->unlinkKestList(this);
}

// The box is held weakly: once it is gone it is looked up again by name, and the call throws if
// none is found.
std::shared_ptr<BoxBase> KestList::findBox() {
  if (auto b = box_.lock()) return b;
  auto b = kest_ ? kest_->getBoxWithoutCheckInternal(boxName_.toLower()) : nullptr;
  if (!b) throw KestError(msg::openListBoxFirst(boxName_));
  box_ = b;
  return b;
}

std::vector<Value>& KestList::resolve() {
  if (stale_) {
    std::vector<Value> kept;
    for (Value& v : elements_) {
      KestObject* o = objectIn(v);
      // dispose() dropped the object's list records, so a detached object fails this test.
      if (o && o->isInKestList(this)) kept.push_back(std::move(v));
    }
    elements_ = std::move(kept);
    stale_ = false;
  } else if (!resolved_) {
    auto b = findBox();
    for (const Key& k : storedKeys_) {
      // Keys no longer in the box are skipped: stored keys 1, 2, 3 with 2 absent give length 2.
      if (!b->containsKey(k)) continue;
      Value v = *b->getValue(k);
      if (KestObject* o = objectIn(v)) o->linkKestList(this);
      elements_.push_back(std::move(v));
    }
    resolved_ = true;
  }
  return elements_;
}

void KestList::requireInBox(const Value& object) {
  auto b = findBox();
  KestObject* o = objectIn(object);
  if (!o || o->box() != b) throw KestError(msg::objectsInBox(boxName_));
}

int KestList::length() { return int(resolve().size()); }

Value KestList::at(int index) {
  auto& e = resolve();
  if (index < 0 || size_t(index) >= e.size()) throw RangeError(QStringLiteral("Index out of range: %1").arg(index));
  return e[size_t(index)];
}

void KestList::set(int index, const Value& object) {
  auto& e = resolve();
  if (index < 0 || size_t(index) >= e.size()) throw RangeError(QStringLiteral("Index out of range: %1").arg(index));
  requireInBox(object);
  // Link before unlinking the old element: if both are the same object, its count goes 1, 2, 1 and
  // never reaches zero.
  objectIn(object)->linkKestList(this);
  Value old = std::exchange(e[size_t(index)], object);
  if (KestObject* o = objectIn(old)) o->unlinkKestList(this);
}

void KestList::add(const Value& object) {
  auto& e = resolve();
  requireInBox(object);
  objectIn(object)->linkKestList(this);
  e.push_back(object);
}

void KestList::setLength(int length) {
  auto& e = resolve();
  if (length < 0) throw RangeError(QStringLiteral("Invalid length: %1").arg(length));
  for (size_t i = size_t(length); i < e.size(); ++i)
    if (KestObject* o = objectIn(e[i])) o->unlinkKestList(this);
  e.resize(size_t(length));
}

std::vector<Value> KestList::elements() { return resolve(); }

std::vector<Key> KestList::keys() {
  std::vector<Key> out;
  for (const Value& v : resolve()) {
    KestObject* o = objectIn(v);
    if (o && o->key()) out.push_back(*o->key());
  }
  return out;
}

}  // namespace oskelu::store
