#pragma once
// Runs a function on the thread pool and awaits it: list parsing and decoding
// stay off the UI thread. QtConcurrent carries only QException subclasses across
// threads, so the outcome travels as a value or an exception pointer, and the
// value in a shared pointer because QFuture hands results out by copy.
#include <QCoreApplication>
#include <QCoroFuture>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <tuple>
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

// Lets go of large values on the thread pool: a library's records or a guide's programmes,
// freed one by one, would hold the UI thread. For values that, once handed over, nothing
// on the UI thread still reads.
template <class... T>
void letGoInWorker(T... held) {
  (void)QtConcurrent::run([](T...) {}, std::move(held)...);
}

// As letGoInWorker, once this thread has run what it already has queued: views that refresh
// on a queued call still hold the values until then, and the last holder frees them.
template <class... T>
void letGoInWorkerAfterQueued(T... held) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return letGoInWorker(std::move(held)...);
  auto kept = std::make_shared<std::tuple<T...>>(std::move(held)...);
  QMetaObject::invokeMethod(
      app, [kept] { std::apply([](T&... v) { letGoInWorker(std::move(v)...); }, *kept); }, Qt::QueuedConnection);
}

}  // namespace oskelu::core
