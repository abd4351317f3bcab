#pragma once
// Maps stored type bytes to adapters, and values to the adapter that writes them.
// Registration order matters: among adapters of base types, the first registered wins.
#include <array>
#include <memory>
#include <vector>

#include "store/type_adapter.h"

namespace oskelu::store {

class TypeRegistry {
 public:
  TypeRegistry() = default;
  virtual ~TypeRegistry() = default;
  TypeRegistry(const TypeRegistry&) = delete;
  TypeRegistry& operator=(const TypeRegistry&) = delete;

  // Application adapters: typeId 0 to 223 ("TypeId <id> not allowed."), one per id
  // ("There is already a TypeAdapter for typeId <id>."). Internal adapters use their
  // typeId as the stored byte, unchecked.
  void registerAdapter(std::shared_ptr<const TypeAdapterBase> adapter, bool internal = false);
  template <class A>
  void registerAdapter(A adapter, bool internal = false) {
    registerAdapter(std::shared_ptr<const TypeAdapterBase>(std::make_shared<A>(std::move(adapter))), internal);
  }

  // Whether an application adapter is registered under typeId (0 to 223).
  bool isAdapterRegistered(int typeId) const;

  const ResolvedAdapter* findAdapterForTypeId(int storedId) const;
  // The adapter of the value's exact type, else the first registered whose type the
  // value derives from, else nullptr.
  const ResolvedAdapter* findAdapterForValue(const Value& value) const;

  // Forgets application adapters (ids 32 and up); internal ones stay.
  void resetAdapters();

 private:
  std::vector<int> order_;                            // stored ids in registration order
  std::array<std::shared_ptr<ResolvedAdapter>, 256> byId_{};
};

}  // namespace oskelu::store
