#pragma once
// How a box keeps its file work off the calling thread and in request order.
//
// Every operation takes a turn when it is requested; a turn starts once the one
// before it has ended, so the operations of a box reach its file one at a time in
// request order, whatever runs on which thread. Inside its turn an operation hands
// its file work to a store worker thread and resumes on the box's own thread when
// the work is done. The synchronous forms wait for the turns before theirs and then
// do the work on the calling thread.
#include <QObject>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace oskelu::store {

// Opens once; whoever waits on it then goes on.
class Gate {
 public:
  bool isOpen() const { return open_; }
  void open();
  void onOpen(std::coroutine_handle<> h) { waiters_.push_back(h); }

  // co_await gate
  struct Awaiter {
    std::shared_ptr<Gate> gate;
    bool await_ready() const { return gate->open_; }
    void await_suspend(std::coroutine_handle<> h) { gate->onOpen(h); }
    void await_resume() const {}
  };

 private:
  bool open_ = false;
  std::vector<std::coroutine_handle<>> waiters_;
};
inline Gate::Awaiter operator co_await(std::shared_ptr<Gate> gate) { return Gate::Awaiter{std::move(gate)}; }

// Runs the event loop of the calling thread until the gate is open; false at once
// when there is no application object (at exit), whose events could open it.
bool waitFor(const std::shared_ptr<Gate>& gate);
// Waits until no store worker runs file work.
void waitForWorkers();

// An operation's place in its box's order; its end lets the next one start.
class Turn {
 public:
  Turn() = default;
  explicit Turn(std::shared_ptr<Gate> end) : end_(std::move(end)) {}
  Turn(Turn&& o) noexcept = default;
  Turn& operator=(Turn&&) = delete;
  ~Turn() {
    if (end_) end_->open();
  }

 private:
  std::shared_ptr<Gate> end_;
};

class TurnQueue {
 public:
  TurnQueue() { last_->open(); }
  // Taken when the operation is requested; awaiting it waits for the turns before.
  struct Ticket {
    std::shared_ptr<Gate> before, mine;
    bool await_ready() const { return before->isOpen(); }
    void await_suspend(std::coroutine_handle<> h) { before->onOpen(h); }
    Turn await_resume() { return Turn(std::move(mine)); }
  };
  Ticket take() {
    auto mine = std::make_shared<Gate>();
    auto before = std::exchange(last_, mine);
    return Ticket{std::move(before), std::move(mine)};
  }
  // Open once every turn taken so far has ended.
  const std::shared_ptr<Gate>& last() const { return last_; }
  bool idle() const { return last_->isOpen(); }

 private:
  std::shared_ptr<Gate> last_ = std::make_shared<Gate>();
};

// Runs work on a store worker, awaited by nobody.
void startOffThread(std::function<void()> work);
// Lets go of `held` on a store worker.
template <class T>
void letGoOffThread(T held) {
  startOffThread([kept = std::make_shared<T>(std::move(held))]() mutable { kept.reset(); });
}

// co_await offThread(context, work): runs work on a store worker thread and resumes
// on the thread of `context`, rethrowing what the work threw. With `inlineWork` set
// (the synchronous forms) the work runs at once on the calling thread.
class OffThread {
 public:
  OffThread(QObject* context, std::function<void()> work, bool inlineWork)
      : context_(context), work_(std::move(work)), inline_(inlineWork) {}
  bool await_ready();
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  QObject* context_;
  std::function<void()> work_;
  bool inline_;
  std::exception_ptr error_;
};

}  // namespace oskelu::store
