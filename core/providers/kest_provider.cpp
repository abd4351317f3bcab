/*
 * Hands out a pointer to the store that store::Kest() returns.
 */
#include "core/providers/kest_provider.h"

#include "store/kest.h"

namespace oskelu::core {

const state::Provider<store::KestImpl*> kestProvider{[](state::Ref) { return &store::Kest(); }, "kest"};

}  // namespace oskelu::core
