/*
 * Ties a record to the frame that holds it in a box and lets it write itself back. bind() sets box
 * and frame, box() and key() read them through weak pointers, and dispose() clears them when the
 * record is displaced. save() and saveNow() put the same entry, built by saveEntry(). The lists
 * that hold a record are counted here too, so that dispose() can tell them to drop it.
 */
#include "store/kest_object.h"

#include "store/box.h"
#include "store/frame.h"
#include "store/kest_error.h"
#include "store/kest_list.h"
#include "store/messages.h"
#include "store/node_pool.h"

#include <mutex>

namespace oskelu::store {

namespace {
// Never destroyed: records may outlive every other static.
struct BindingPool {
  std::mutex mutex;
  NodePool pool;
};
BindingPool& bindingPool() {
  static auto* p = new BindingPool;
  return *p;
}
}  // namespace

// Bindings of all records share one pool, so allocation and release take the same mutex.
void* KestObject::Binding::operator new(size_t size) {
  BindingPool& p = bindingPool();
  std::lock_guard lock(p.mutex);
  return p.pool.allocate(size);
}

void KestObject::Binding::operator delete(void* ptr, size_t size) {
  BindingPool& p = bindingPool();
  std::lock_guard lock(p.mutex);
  p.pool.deallocate(ptr, size);
}

KestObject::~KestObject() = default;

std::shared_ptr<BoxBase> KestObject::box() const {
  return binding_ && binding_->boxId ? binding_->box.lock() : nullptr;
}

std::optional<Key> KestObject::key() const {
  if (!binding_) return std::nullopt;
  const auto frame = binding_->frame.lock();
  return frame ? std::optional<Key>(frame->key) : std::nullopt;
}

void KestObject::bind(const BoxBase* id, std::weak_ptr<BoxBase> box, const std::shared_ptr<Frame>& frame) {
  // A rebind reuses the Binding and leaves its lists alone, so a record saved under its own key
  // stays in them.
  if (!binding_) binding_ = std::make_unique<Binding>();
  binding_->boxId = id;
  binding_->box = std::move(box);
  binding_->frame = frame;
}

void KestObject::dispose() {
  if (!binding_) return;
  if (binding_->lists) {
    // Only resolved lists are marked: resolve() tests stale_ first and would prune an unloaded
    // list instead of loading it.
    for (auto& [list, count] : *binding_->lists)
      if (list->resolved_) list->markStale();
    binding_->lists.reset();
  }
  binding_->boxId = nullptr;
  binding_->box.reset();
  binding_->frame.reset();
}

std::pair<std::shared_ptr<BoxBase>, std::vector<std::pair<Key, Value>>> KestObject::saveEntry() {
  auto b = box();
  const auto frame = binding_ ? binding_->frame.lock() : nullptr;
  if (!boxId() || !frame) throw KestError(QString::fromLatin1(msg::kNotInBox));
  if (!b) throw KestError(QString::fromLatin1(msg::kBoxClosed));
  std::vector<std::pair<Key, Value>> entry;
  entry.emplace_back(frame->key, Value::fromCustom(frame->value.toCustom()));
  return {std::move(b), std::move(entry)};
}

void KestObject::saveNow() {
  auto [b, entry] = saveEntry();
  b->putAllNow(std::move(entry));
}

QCoro::Task<void> KestObject::save() {
  auto [b, entry] = saveEntry();
  // The coroutine keeps b, and with it the box, alive until the put has finished.
  co_await b->putAllValues(std::move(entry));
}

void KestObject::linkKestList(KestList* list) {
  if (!boxId()) throw KestError(QString::fromLatin1(msg::kNotInBox));
  if (!binding_->lists) binding_->lists = std::make_unique<std::map<KestList*, int>>();
  // A list holding the record twice counts 2, so removing one of them leaves it a member.
  ++(*binding_->lists)[list];
}

void KestObject::unlinkKestList(KestList* list) {
  if (!binding_ || !binding_->lists) return;
  auto it = binding_->lists->find(list);
  if (it == binding_->lists->end()) return;
  if (--it->second <= 0) binding_->lists->erase(it);
}

}  // namespace oskelu::store
