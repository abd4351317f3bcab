/*
 * Keeps two views of the registered adapters in step: a 256-slot table indexed by the stored type
 * byte, and a list of those bytes in registration order. Reading a frame goes straight to a slot,
 * while writing a custom value walks the list to match its type. The walk dereferences the slot of
 * each listed id without a null check, so a listed id must have a filled slot.
 */
#include "store/type_registry.h"

#include <QDebug>
#include <algorithm>

#include "store/store_log.h"
#include "store/frame_format.h"
#include "store/kest_error.h"
#include "store/messages.h"

namespace oskelu::store {

void TypeRegistry::registerAdapter(std::shared_ptr<const TypeAdapterBase> adapter, bool internal) {
  if (adapter->valueType().universal) storeLog(QString::fromLatin1(msg::kDynamicAdapterWarning));
  const int typeId = adapter->typeId();
  int stored = typeId;
  if (!internal) {
    if (typeId < 0 || typeId > format::kMaxAppTypeId) throw KestError(msg::typeIdNotAllowed(typeId));
    stored = typeId + format::kFirstAppTypeId;
    if (byId_[stored]) throw KestError(msg::adapterExists(typeId));
  } else if (stored < 0 || stored > 255) {
    throw KestError(msg::typeIdNotAllowed(typeId));
  }
  // Nothing is stored before this point, so a refused id leaves the table and the order as they
  // were.
  auto resolved = std::make_shared<ResolvedAdapter>(ResolvedAdapter{std::move(adapter), stored});
  // Re-registering an internal id replaces the adapter but keeps its place in the order.
  if (!byId_[stored]) order_.push_back(stored);
  byId_[stored] = std::move(resolved);
}

bool TypeRegistry::isAdapterRegistered(int typeId) const {
  if (typeId < 0 || typeId > format::kMaxAppTypeId) return false;
  return byId_[typeId + format::kFirstAppTypeId] != nullptr;
}

// The pointer is owned by the registry and dangles once its id is replaced or reset.
const ResolvedAdapter* TypeRegistry::findAdapterForTypeId(int storedId) const {
  if (storedId < 0 || storedId > 255) return nullptr;
  return byId_[storedId].get();
}

const ResolvedAdapter* TypeRegistry::findAdapterForValue(const Value& value) const {
  if (value.kind() != Value::Kind::Custom) return nullptr;
  const TypeInfo* type = value.toCustom().type;
  const ResolvedAdapter* derived = nullptr;
  for (int id : order_) {
    const ResolvedAdapter* r = byId_[id].get();
    const TypeInfo& t = r->adapter->valueType();
    if (&t == type) return r;
    // The first base match is only remembered, because an exact match may still come later in the
    // order.
    if (!derived && type->belongsTo(t)) derived = r;
  }
  return derived;
}

void TypeRegistry::resetAdapters() {
  for (int id = format::kFirstAppTypeId; id < 256; ++id) byId_[id].reset();
  order_.erase(std::remove_if(order_.begin(), order_.end(), [](int id) { return id >= format::kFirstAppTypeId; }),
               order_.end());
}

}  // namespace oskelu::store
