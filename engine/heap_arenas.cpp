// The process's heap policy, set as the engine library loads: before main(), so before any
// thread has asked the allocator for a heap of its own (glibc fixes the cap at the first).
#include <malloc.h>

namespace {

// Left alone, glibc gives threads that allocate at once heaps of their own, up to eight per
// core, and a guide read on one worker and replaced from another leaves free pages spread
// over many: four keep a refreshed library near the size of its first load, and still let
// the UI thread and the workers allocate side by side without waiting on each other.
[[maybe_unused]] const bool kArenasCapped = [] {
#ifdef __GLIBC__
  return mallopt(M_ARENA_MAX, 4) == 1;
#else
  return false;
#endif
}();

}  // namespace
