#pragma once
// The longest time between two turns of this thread's event loop while the meter
// lives: how long a window would have stood still.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace testing_support {

class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, since_.restart()); });
    since_.start();
    timer_.start();
  }
  StallMeter(const StallMeter&) = delete;
  StallMeter& operator=(const StallMeter&) = delete;
  qint64 longestMs() const { return std::max(longest_, since_.elapsed()); }

 private:
  QTimer timer_;
  QElapsedTimer since_;
  qint64 longest_ = 0;
};

}  // namespace testing_support
