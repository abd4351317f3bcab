#include "store/in_parts.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace oskelu::store {

namespace {
constexpr size_t kMaxThreads = 8;
}

size_t usableCores() {
  // The cores this process may run on, not the machine's: under taskset or a
  // container's cpuset more threads than that only take turns.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return size_t(n);
  }
  return size_t(std::max(1u, std::thread::hardware_concurrency()));
}

size_t threadsFor(size_t items) { return std::min({usableCores(), kMaxThreads, items}); }

void inParts(size_t parts, const std::function<void(size_t)>& run) {
  std::vector<std::exception_ptr> errors(parts);
  auto guarded = [&](size_t p) {
    try {
      run(p);
    } catch (...) {
      errors[p] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (size_t p = 1; p < parts; ++p) {
    try {
      threads.emplace_back(guarded, p);
    } catch (const std::system_error&) {
      guarded(p);  // no thread to be had: this part on this one
    }
  }
  guarded(0);
  for (auto& t : threads) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace oskelu::store
