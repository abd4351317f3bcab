// What the ten-foot benchmarks share: the real program in TV device mode, remote keys held
// at 25 Hz, and the time from each key event to the next frame swapped after it.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QTimer>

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

  // Where a frame's time goes, each from the key event: the event handled (the state's
  // change, the models and bindings that follow it), the scene graph's sync begun (after
  // polish), its render begun and ended, and the frame swapped.
  struct Steps {
    std::vector<double> handled, syncing, rendering, rendered;
  };

  // Runs the event loop as the program's own does until the frame is swapped: asleep until
  // the next event, not polling with pauses (QTest::qWaitFor sleeps 10 ms between looks,
  // which would put its own ticks into the figures).
  bool waitSwap(const std::atomic<qint64>& swappedAt) {
    QEventLoop loop;
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
      timedOut = true;
      loop.quit();
    });
    const auto conn = QObject::connect(window(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit,
                                       Qt::QueuedConnection);
    limit.start(5000);
    while (swappedAt.load() < 0 && !timedOut) loop.exec();
    QObject::disconnect(conn);
    return swappedAt.load() >= 0;
  }

  // Holds each key of `keys` in turn for `each` key events until `frames` events were
  // sent; for each, the milliseconds from the event to the next swapped frame.
  std::vector<double> hold(const std::vector<Qt::Key>& keys, int each, int frames, Steps* steps = nullptr) {
    std::vector<double> out;
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> swappedAt{-1}, syncAt{-1}, renderAt{-1}, renderedAt{-1};
    // Straight from the render thread, so the figure holds no wait of the UI thread; each
    // keeps the first of its kind after the event.
    auto mark = [&](std::atomic<qint64>& at) {
      return [&] {
        qint64 none = -1;
        at.compare_exchange_strong(none, clock.nsecsElapsed());
      };
    };
    const QList<QMetaObject::Connection> conns = {
        QObject::connect(window(), &QQuickWindow::beforeSynchronizing, window(), mark(syncAt), Qt::DirectConnection),
        QObject::connect(window(), &QQuickWindow::beforeRendering, window(), mark(renderAt), Qt::DirectConnection),
        QObject::connect(window(), &QQuickWindow::afterRendering, window(), mark(renderedAt), Qt::DirectConnection),
        QObject::connect(window(), &QQuickWindow::frameSwapped, window(), mark(swappedAt), Qt::DirectConnection)};
    auto since = [](qint64 at, qint64 sent) { return at < 0 ? 0.0 : double(at - sent) / 1e6; };
    for (int i = 0; i < frames; ++i) {
      const Qt::Key k = keys[size_t(i / each) % keys.size()];
      const bool first = i % each == 0;
      const qint64 sent = clock.nsecsElapsed();
      for (auto* at : {&swappedAt, &syncAt, &renderAt, &renderedAt}) at->store(-1);
      QTest::simulateEvent(window(), true, k, {}, {}, !first);
      const qint64 handled = clock.nsecsElapsed();
      window()->update();
      if (!waitSwap(swappedAt)) break;
      out.push_back(since(swappedAt.load(), sent));
      if (steps) {
        steps->handled.push_back(since(handled, sent));
        steps->syncing.push_back(since(syncAt.load(), sent));
        steps->rendering.push_back(since(renderAt.load(), sent));
        steps->rendered.push_back(since(renderedAt.load(), sent));
      }
      const qint64 next = sent + qint64(kRepeatMs) * 1'000'000;
      while (clock.nsecsElapsed() < next) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      const bool last = (i + 1) % each == 0 || i + 1 == frames;
      QTest::simulateEvent(window(), false, k, {}, {}, !last);
    }
    for (const auto& c : conns) QObject::disconnect(c);
    return out;
  }
  std::vector<double> hold(Qt::Key k, int frames, Steps* steps = nullptr) { return hold({k}, frames, frames, steps); }

  static double median(std::vector<double> t) {
    if (t.empty()) return 0;
    std::nth_element(t.begin(), t.begin() + std::ptrdiff_t(t.size() / 2), t.end());
    return t[t.size() / 2];
  }
  static void reportSteps(const char* phase, const Steps& s) {
    std::printf("%-12s medians from the key: handled %5.2f  sync %5.2f  render %5.2f-%5.2f ms\n", phase,
                median(s.handled), median(s.syncing), median(s.rendering), median(s.rendered));
  }

  static void report(const char* phase, std::vector<double> t) {
    std::sort(t.begin(), t.end());
    auto at = [&](double q) { return t.empty() ? 0 : t[std::min(t.size() - 1, size_t(q * double(t.size())))]; };
    std::printf("%-12s frames %4zu  median %6.2f ms  p95 %6.2f ms  worst %6.2f ms\n", phase, t.size(), at(0.5),
                at(0.95), t.empty() ? 0 : t.back());
  }
};

}  // namespace oskelu::app
