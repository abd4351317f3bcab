/*
 * Suspends coroutines on a shared state until finish() marks it done and resumes them one by one;
 * a wait begun later does not suspend and reads the same stored error.
 */
#include "core/state/one_shot.h"

#include <coroutine>
#include <vector>

namespace oskelu::state {

struct OneShot::State {
  bool done = false;
  std::exception_ptr error;
  std::vector<std::coroutine_handle<>> waiting;
};

namespace {
template <class State>
struct Awaiter {
  std::shared_ptr<State> state;
  bool await_ready() const noexcept { return state->done; }
  void await_suspend(std::coroutine_handle<> h) { state->waiting.push_back(h); }
  void await_resume() const noexcept {}
};
}  // namespace

OneShot::OneShot() : s_(std::make_shared<State>()) {}

bool OneShot::done() const { return s_->done; }

bool OneShot::awaited() const { return !s_->waiting.empty(); }

void OneShot::finish(std::exception_ptr error) const {
  if (s_->done) return;
  const std::shared_ptr<State> keep = s_;  // a waiter may destroy the copy this was called on
  // Both fields are set before any handle resumes, because a resumed waiter reads the error at
  // once.
  keep->done = true;
  keep->error = std::move(error);
  // With the list moved out, a resumed coroutine cannot disturb the loop, and awaited() is already
  // false while the waiters run.
  auto wake = std::move(keep->waiting);
  keep->waiting.clear();
  for (auto h : wake) h.resume();
}

QCoro::Task<void> OneShot::await(std::shared_ptr<State> state, bool rethrow) {
  Awaiter<State> awaiter{state};  // named: GCC 12 may destroy a temporary awaiter twice
  co_await awaiter;
  if (rethrow && state->error) std::rethrow_exception(state->error);
}

QCoro::Task<void> OneShot::wait() const { return await(s_, true); }

QCoro::Task<void> OneShot::settle() const { return await(s_, false); }

}  // namespace oskelu::state
