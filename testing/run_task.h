#pragma once
// Runs a QCoro task to its end inside a nested event loop and hands back its value
// or rethrows its exception. Unlike QCoro::waitFor it neither hangs on a task that
// throws nor waits forever: after `limit` (grown by patience()) it throws TaskTimeout.
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "testing/patience.h"

namespace testing_support {

struct TaskTimeout : std::runtime_error {
  TaskTimeout() : std::runtime_error("task did not finish in time") {}
};

namespace detail {

template <typename T>
struct TaskOutcome {
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;
  bool done = false;
  QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      out->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
  if (out->loop) out->loop->quit();
}

}  // namespace detail

template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto out = std::make_shared<detail::TaskOutcome<T>>();
  detail::drive<T>(std::move(task), out);
  if (!out->done) {
    QEventLoop loop;
    out->loop = &loop;
    QTimer::singleShot(patient(limit), &loop, &QEventLoop::quit);
    loop.exec();
    out->loop = nullptr;
  }
  if (!out->done) throw TaskTimeout();
  if (out->error) std::rethrow_exception(out->error);
  if constexpr (!std::is_void_v<T>) return std::move(*out->value);
}

// Runs the event loop for a while (lets servers and sockets make progress).
inline void spinFor(std::chrono::milliseconds d) {
  QEventLoop loop;
  QTimer::singleShot(d, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until `done()` holds or `limit` (grown by patience()) passes;
// returns done().
template <typename Pred>
bool waitUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + patient(limit);
  while (!done() && std::chrono::steady_clock::now() < end) spinFor(std::chrono::milliseconds(10));
  return done();
}

}  // namespace testing_support
