#pragma once
// Work split over a few threads, for the large batches and box files of the store.
#include <cstddef>
#include <functional>

namespace oskelu::store {

// Cores this process may run on (its affinity mask), at least one.
size_t usableCores();

// How many parts `items` items are split into: one per usable core, at most eight.
size_t threadsFor(size_t items);

// Runs run(p) for every part p < parts, part 0 on this thread, and rethrows the
// failure of the lowest failing part.
void inParts(size_t parts, const std::function<void(size_t)>& run);

}  // namespace oskelu::store
