#pragma once
// The longest time between two turns of this thread's event loop while the meter
// lives: how long a window would have stood still. The time the thread spent ready but
// waiting for a core (the kernel's run-queue wait) is left out: that is the machine's
// load, not the program holding its loop.
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>

namespace testing_support {

class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 waited = queueWaitNs();
      longest_ = std::max(longest_, since_.restart() - (waited - waited_) / 1'000'000);
      waited_ = waited;
    });
    waited_ = queueWaitNs();
    since_.start();
    timer_.start();
  }
  StallMeter(const StallMeter&) = delete;
  StallMeter& operator=(const StallMeter&) = delete;
  qint64 longestMs() const {
    return std::max(longest_, since_.elapsed() - (queueWaitNs() - waited_) / 1'000'000);
  }

 private:
  // Nanoseconds this thread has waited on a run queue; 0 where the kernel does not say.
  static qint64 queueWaitNs() {
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readLine().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
  }

  QTimer timer_;
  QElapsedTimer since_;
  qint64 longest_ = 0;
  qint64 waited_ = 0;
};

}  // namespace testing_support
