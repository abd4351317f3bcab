/*
 * Lets a plain test function drive coroutines: wait() blocks on a task while events keep running,
 * and a Deferred suspends its awaiters until the test resolves or fails it.
 */
#pragma once
// Test helpers: run a task to its end in a nested event loop (exceptions rethrown), and
// a hand-resolved awaitable that lets a test decide when an asynchronous step finishes.
#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace oskelu::state::test {

template <class T>
T wait(QCoro::Task<T> task, int timeoutMs = 10000) {
  QEventLoop loop;
  // An optional can't hold void, so a void task stores a bool in its place.
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
  std::exception_ptr error;
  bool done = false;
  auto run = [&]() -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await task;
        result = true;
      } else {
        result = co_await task;
      }
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto runner = run();
  // A task that finishes without suspending has already called quit(), which does nothing before
  // exec(); entering the loop then would wait for the full timeout.
  if (!done) {
    QTimer::singleShot(timeoutMs, &loop, [&] { loop.quit(); });
    loop.exec();
  }
  if (!done) throw std::runtime_error("task did not finish in time");
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

template <class T>
class Deferred {
  struct State {
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiting;
  };

 public:
  void resolve(T value) {
    st_->value = std::move(value);
    wake();
  }
  void fail(std::exception_ptr error) {
    st_->error = std::move(error);
    wake();
  }
  int waiting() const { return static_cast<int>(st_->waiting.size()); }

  // The awaiter shares the state, so a suspended coroutine can still read the result if the
  // Deferred itself is gone. Once settled, awaiting doesn't suspend.
  auto operator co_await() const {
    struct Awaiter {
      std::shared_ptr<State> st;
      bool await_ready() const { return st->value || st->error; }
      void await_suspend(std::coroutine_handle<> h) { st->waiting.push_back(h); }
      T await_resume() const {
        if (st->error) std::rethrow_exception(st->error);
        // Returns a copy, so several awaiters can each receive the value.
        return *st->value;
      }
    };
    return Awaiter{st_};
  }

 private:
  void wake() {
    // The handles are moved out first, so resumed code can't alter the list being walked.
    auto waiting = std::move(st_->waiting);
    st_->waiting.clear();
    for (auto h : waiting) h.resume();
  }
  std::shared_ptr<State> st_ = std::make_shared<State>();
};

}  // namespace oskelu::state::test
