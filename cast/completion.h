#pragma once
// A one-shot result that a coroutine awaits and a signal handler or timer
// completes. The first completion wins; later ones are ignored.
#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace oskelu::cast::detail {

template <class T>
class Completion {
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
  struct State {
    std::optional<Stored> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
  };

 public:
  bool done() const { return st_->value || st_->error; }

  template <class... A>
  void complete(A&&... value) {
    if (done()) return;
    if constexpr (std::is_void_v<T>) {
      st_->value = true;
    } else {
      st_->value.emplace(std::forward<A>(value)...);
    }
    wake();
  }
  void fail(std::exception_ptr error) {
    if (done()) return;
    st_->error = std::move(error);
    wake();
  }

  // Awaited as a named object (no temporary awaiter: GCC 12 may destroy one twice).
  bool await_ready() const { return done(); }
  void await_suspend(std::coroutine_handle<> h) { st_->waiter = h; }
  T await_resume() const {
    if (st_->error) std::rethrow_exception(st_->error);
    if constexpr (!std::is_void_v<T>) return std::move(*st_->value);
  }

 private:
  void wake() {
    // Resumed on a later turn: the completing signal's sender may be destroyed
    // by the coroutine it wakes.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [st = st_] {
          if (auto h = std::exchange(st->waiter, nullptr)) h.resume();
        },
        Qt::QueuedConnection);
  }
  std::shared_ptr<State> st_ = std::make_shared<State>();
};

}  // namespace oskelu::cast::detail
