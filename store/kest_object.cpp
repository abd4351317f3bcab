#include "store/kest_object.h"

#include "store/box.h"
#include "store/kest_error.h"
#include "store/kest_list.h"
#include "store/messages.h"

namespace oskelu::store {

std::shared_ptr<BoxBase> KestObject::box() const { return boxId_ ? box_.lock() : nullptr; }

void KestObject::bind(const BoxBase* id, std::weak_ptr<BoxBase> box, const Key& key, const CustomValue& self) {
  boxId_ = id;
  box_ = std::move(box);
  key_ = key;
  self_ = self.ptr;
  selfType_ = self.type;
}

void KestObject::dispose() {
  for (auto& [list, count] : lists_)
    if (list->resolved_) list->markStale();
  lists_.clear();
  boxId_ = nullptr;
  box_.reset();
  key_.reset();
}

void KestObject::saveNow() {
  auto b = box();
  auto self = self_.lock();
  if (!boxId_ || !self) throw KestError(QString::fromLatin1(msg::kNotInBox));
  if (!b) throw KestError(QString::fromLatin1(msg::kBoxClosed));
  CustomValue c{selfType_, self, this};
  std::vector<std::pair<Key, Value>> entry;
  entry.emplace_back(*key_, Value::fromCustom(std::move(c)));
  b->putAllNow(std::move(entry));
}

QCoro::Task<void> KestObject::save() {
  saveNow();
  co_return;
}

void KestObject::linkKestList(KestList* list) {
  if (!boxId_) throw KestError(QString::fromLatin1(msg::kNotInBox));
  ++lists_[list];
}

void KestObject::unlinkKestList(KestList* list) {
  auto it = lists_.find(list);
  if (it == lists_.end()) return;
  if (--it->second <= 0) lists_.erase(it);
}

}  // namespace oskelu::store
