#include "store/box_worker.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace oskelu::store {

namespace {
// The store's own threads: a long guide parse in the global pool never holds up a
// box write. Boxes are few, so a few threads suffice.
QThreadPool& workers() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;  // lives to the end of the process, like the boxes' tasks
    p->setMaxThreadCount(4);
    p->setExpiryTimeout(30000);
    return p;
  }();
  return *pool;
}
}  // namespace

void Gate::open() {
  if (open_) return;
  open_ = true;
  auto waiters = std::move(waiters_);
  for (auto h : waiters) h.resume();
}

bool waitFor(const std::shared_ptr<Gate>& gate) {
  while (!gate->isOpen()) {
    if (!QCoreApplication::instance()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void waitForWorkers() { workers().waitForDone(); }

void startOffThread(std::function<void()> work) { workers().start(std::move(work)); }

bool OffThread::await_ready() {
  if (!inline_) return false;
  try {
    work_();
  } catch (...) {
    error_ = std::current_exception();
  }
  return true;
}

void OffThread::await_suspend(std::coroutine_handle<> h) {
  workers().start([this, h] {
    try {
      work_();
    } catch (...) {
      error_ = std::current_exception();
    }
    // The awaiting operation holds its box, and with it the context, until it resumes.
    QMetaObject::invokeMethod(context_, [h] { h.resume(); }, Qt::QueuedConnection);
  });
}

}  // namespace oskelu::store
