#include "store/in_parts.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace oskelu::store {

namespace {
constexpr size_t kMaxThreads = 8;
}

size_t threadsFor(size_t items) {
  return std::min({size_t(std::max(1u, std::thread::hardware_concurrency())), kMaxThreads, items});
}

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
