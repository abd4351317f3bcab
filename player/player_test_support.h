#pragma once
// Waiting on real libmpv in tests: its events arrive in real time, so waits are
// bounded generously and never measured.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

#include "testing/patience.h"

namespace oskelu::player::test {

// Runs the event loop until `done` holds or `limitMs` (grown by patience()) passed;
// returns `done()`.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > testing_support::patient(limitMs)) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

inline void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

}  // namespace oskelu::player::test
