#pragma once
// Runs a function on the thread pool and awaits it: list parsing and decoding
// stay off the UI thread. QtConcurrent carries only QException subclasses across
// threads, so the outcome travels as a value or an exception pointer, and the
// value in a shared pointer because QFuture hands results out by copy.
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

namespace oskelu::core {

namespace worker_detail {
template <class R>
struct Outcome {
  std::shared_ptr<R> value;
  std::exception_ptr error;
};
}  // namespace worker_detail

// f and args are copied or moved into the worker; f(args...) must not return a
// reference. Its exception is rethrown to the awaiting caller.
template <class F, class... A>
QCoro::Task<std::invoke_result_t<F&, A...>> inWorker(F f, A... args) {
  using R = std::invoke_result_t<F&, A...>;
  auto future = QtConcurrent::run(
      [](F fn, A... a) {
        worker_detail::Outcome<R> out;
        try {
          out.value = std::make_shared<R>(fn(std::move(a)...));
        } catch (...) {
          out.error = std::current_exception();
        }
        return out;
      },
      std::move(f), std::move(args)...);
  worker_detail::Outcome<R> out = co_await future;
  if (out.error) std::rethrow_exception(out.error);
  co_return std::move(*out.value);
}

}  // namespace oskelu::core
