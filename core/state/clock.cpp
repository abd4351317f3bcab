/*
 * Timers belong to the handle that starts them, so destroying or overwriting the handle stops the
 * timer. The system clock wraps a QTimer in a shared control for both kinds of timer, and sleep
 * works over any clock by resuming the coroutine from a single-shot callback. Wall time and
 * monotonic time come from separate sources, so intervals do not follow changes of the system
 * date.
 */
#include "core/state/clock.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <limits>

#include "core/state/container.h"

namespace oskelu::state {

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    cancel();
    control_ = std::move(other.control_);
  }
  return *this;
}

void Timer::cancel() {
  if (control_) control_->cancel();
  control_.reset();
}

namespace {

struct SleepAwaiter {
  Clock* clock;
  qint64 delayMs;
  // Lives in the coroutine frame with the awaiter, so destroying a suspended coroutine cancels the
  // timer and h is not resumed afterwards.
  std::shared_ptr<Timer> timer = std::make_shared<Timer>();
  // A negative delay does not suspend at all; 0 still waits for a timer.
  bool await_ready() const noexcept { return delayMs < 0; }
  void await_suspend(std::coroutine_handle<> h) {
    *timer = clock->singleShot(delayMs, [h] { h.resume(); });
  }
  void await_resume() const noexcept {}
};

class QtTimerControl final : public detail::TimerControl {
 public:
  QtTimerControl(qint64 ms, bool repeat, std::function<void()> fire) : fire_(std::move(fire)) {
    timer_ = new QTimer;
    timer_->setSingleShot(!repeat);
    timer_->setTimerType(ms < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
      auto fire = fire_;  // the callback may cancel (and free) this timer
      fire();
    });
    // QTimer takes an int, so -5 becomes 0 and anything above 2147483647 ms, about 24.8 days, is
    // held there instead of wrapping in the cast.
    timer_->start(static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
  }
  ~QtTimerControl() override { cancel(); }
  void cancel() override {
    if (!timer_) return;
    timer_->stop();
    timer_->deleteLater();  // may be inside its own timeout signal
    // Makes a second cancel, such as the destructor's, return at once.
    timer_ = nullptr;
  }
  bool isActive() const override { return timer_ && timer_->isActive(); }

 private:
  QTimer* timer_ = nullptr;
  std::function<void()> fire_;
};

}  // namespace

QCoro::Task<void> Clock::sleep(qint64 delayMs) {
  SleepAwaiter awaiter{this, delayMs};  // named: GCC 12 may destroy a temporary awaiter twice
  co_await awaiter;
}

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 SystemClock::monotonicMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Timer SystemClock::singleShot(qint64 delayMs, std::function<void()> fire) {
  return Timer(std::make_shared<QtTimerControl>(delayMs, false, std::move(fire)));
}

Timer SystemClock::periodic(qint64 intervalMs, std::function<void()> fire) {
  return Timer(std::make_shared<QtTimerControl>(intervalMs, true, std::move(fire)));
}

std::shared_ptr<Clock> systemClock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

const Provider<std::shared_ptr<Clock>> clockProvider{[](Ref) { return systemClock(); }, "clock"};

}  // namespace oskelu::state
