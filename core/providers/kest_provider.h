#pragma once
// The box store every box provider opens its boxes from: the process-wide one unless a
// container is given its own (tests, a second shell).
#include "core/state/container.h"

namespace oskelu::store {
class KestImpl;
}

namespace oskelu::core {

extern const state::Provider<store::KestImpl*> kestProvider;

}  // namespace oskelu::core
