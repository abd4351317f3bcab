// What the ten-foot benchmarks share: the real program in TV device mode, remote keys held
// at 25 Hz, and the time from each key event to the next frame swapped after it.
#pragma once

#include <QElapsedTimer>
#include <QQuickItem>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "app/app_harness.h"

namespace oskelu::app {

class TvBench : public test::AppHarness {
 protected:
  static constexpr int kRepeatMs = 40;  // 25 Hz, as a remote repeats a held key

  QObject* home() {
    QQuickItem* h = item("tvHomeScreen");
    return h ? h->property("state").value<QObject*>() : nullptr;
  }

  // Holds each key of `keys` in turn for `each` key events until `frames` events were
  // sent; for each, the milliseconds from the event to the next swapped frame.
  std::vector<double> hold(const std::vector<Qt::Key>& keys, int each, int frames) {
    std::vector<double> out;
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> swappedAt{-1};
    // Straight from the render thread, so the figure holds no wait of the UI thread.
    auto conn = QObject::connect(
        window(), &QQuickWindow::frameSwapped, window(), [&] { swappedAt.store(clock.nsecsElapsed()); },
        Qt::DirectConnection);
    for (int i = 0; i < frames; ++i) {
      const Qt::Key k = keys[size_t(i / each) % keys.size()];
      const bool first = i % each == 0;
      const qint64 sent = clock.nsecsElapsed();
      swappedAt.store(-1);
      QTest::simulateEvent(window(), true, k, {}, {}, !first);
      window()->update();
      if (!QTest::qWaitFor([&] { return swappedAt.load() >= 0; }, 5000)) break;
      out.push_back(double(swappedAt.load() - sent) / 1e6);
      const qint64 next = sent + qint64(kRepeatMs) * 1'000'000;
      while (clock.nsecsElapsed() < next) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      const bool last = (i + 1) % each == 0 || i + 1 == frames;
      QTest::simulateEvent(window(), false, k, {}, {}, !last);
    }
    QObject::disconnect(conn);
    return out;
  }
  std::vector<double> hold(Qt::Key k, int frames) { return hold({k}, frames, frames); }

  static void report(const char* phase, std::vector<double> t) {
    std::sort(t.begin(), t.end());
    auto at = [&](double q) { return t.empty() ? 0 : t[std::min(t.size() - 1, size_t(q * double(t.size())))]; };
    std::printf("%-12s frames %4zu  median %6.2f ms  p95 %6.2f ms  worst %6.2f ms\n", phase, t.size(), at(0.5),
                at(0.95), t.empty() ? 0 : t.back());
  }
};

}  // namespace oskelu::app
