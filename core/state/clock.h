#pragma once
// The time source of the program: now() and timers behind one interface, so that rules of
// minutes or days run in microseconds under a test's fake clock.
//
//   auto clock = ref.watch(clockProvider);
//   qint64 t = clock->nowMs();
//   Timer tick = clock->periodic(30'000, [this] { check(); });  // stops when `tick` dies
//   co_await clock->sleep(1000);
#include <QDateTime>
#include <QtGlobal>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace oskelu::state {

template <class T> class Provider;

namespace detail {
// What a clock keeps for one timer; the Timer handle cancels through it.
class TimerControl {
 public:
  virtual ~TimerControl() = default;
  virtual void cancel() = 0;
  virtual bool isActive() const = 0;
};
}  // namespace detail

// A running timer. Move-only; destroying it cancels the timer, as does cancel().
class Timer {
 public:
  Timer() = default;
  explicit Timer(std::shared_ptr<detail::TimerControl> control) : control_(std::move(control)) {}
  Timer(Timer&&) noexcept = default;
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { cancel(); }

  void cancel();
  // False once cancelled, or once a single-shot timer has fired.
  bool isActive() const { return control_ && control_->isActive(); }

 private:
  std::shared_ptr<detail::TimerControl> control_;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch.
  virtual qint64 nowMs() const = 0;
  // Milliseconds on a clock that never jumps (for intervals: how long a key is held).
  // A fake clock's wall time never jumps, so it serves for both.
  virtual qint64 monotonicMs() const { return nowMs(); }
  QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

  // fire runs on the UI thread's event loop (or inside a fake clock's advance()).
  [[nodiscard]] virtual Timer singleShot(qint64 delayMs, std::function<void()> fire) = 0;
  [[nodiscard]] virtual Timer periodic(qint64 intervalMs, std::function<void()> fire) = 0;

  // Resumes the awaiting coroutine after delayMs. The coroutine must still check that
  // its owner lives afterwards.
  QCoro::Task<void> sleep(qint64 delayMs);
};

// The real clock: system time and QTimer.
class SystemClock final : public Clock {
 public:
  qint64 nowMs() const override;
  qint64 monotonicMs() const override;
  Timer singleShot(qint64 delayMs, std::function<void()> fire) override;
  Timer periodic(qint64 intervalMs, std::function<void()> fire) override;
};

std::shared_ptr<Clock> systemClock();

// The clock of a container; tests override it with a fake clock.
// Include core/state/container.h to use it.
extern const Provider<std::shared_ptr<Clock>> clockProvider;

}  // namespace oskelu::state
