#pragma once
// A completion that any number of coroutines can await, before or after it happens. Copies
// share one completion, so the finishing side and the waiting sides each hold their own.
//
//   state::OneShot loaded;
//   co_await loaded.wait();       // elsewhere; rethrows what finish() was given
//   loaded.finish();              // resumes every waiter, in the order they came
#include <QCoroTask>

#include <exception>
#include <memory>

namespace oskelu::state {

class OneShot {
 public:
  OneShot();

  bool done() const;
  // Whether a coroutine is suspended on it now.
  bool awaited() const;
  // The first call counts; the waiters resume inside it, before it returns.
  void finish(std::exception_ptr error = nullptr) const;

  // Ends when finished; rethrows the error it finished with.
  QCoro::Task<void> wait() const;
  // Ends when finished, whatever the outcome.
  QCoro::Task<void> settle() const;

 private:
  struct State;
  static QCoro::Task<void> await(std::shared_ptr<State> state, bool rethrow);

  std::shared_ptr<State> s_;
};

}  // namespace oskelu::state
