#include "app/quit_guard.h"

#include <QEvent>
#include <QTimer>
#include <QtDebug>

#include <exception>

#include "core/state/preferences.h"
#include "store/kest.h"

namespace oskelu::app {

bool writesPending(const state::Preferences* prefs, const store::KestImpl* kest) {
  return (prefs && prefs->writing()) || (kest && kest->busy());
}

QCoro::Task<void> writesDone(std::shared_ptr<state::Preferences> prefs, store::KestImpl* kest) {
  // A finished box write may ask for a preference and the other way round.
  while (writesPending(prefs.get(), kest)) {
    if (prefs && prefs->writing()) co_await prefs->flush();
    if (kest && kest->busy()) co_await kest->settled();
  }
}

QuitGuard::QuitGuard(QWindow* window, std::function<bool()> due, std::function<QCoro::Task<void>()> finish,
                     int budgetMs, QObject* parent)
    : QObject(parent), window_(window), due_(std::move(due)), finish_(std::move(finish)), budgetMs_(budgetMs) {
  if (window_) window_->installEventFilter(this);
}

bool QuitGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || event->type() != QEvent::Close || passing_) return QObject::eventFilter(watched, event);
  // A second close while the work runs waits for it as well.
  if (holding_) return true;
  if (!due_ || !due_()) return QObject::eventFilter(watched, event);
  holding_ = true;
  // Started before the window hides: hiding sends the player to the background.
  [](QPointer<QuitGuard> self, QCoro::Task<void> work) -> QCoro::Task<void> {
    try {
      co_await std::move(work);
    } catch (const std::exception& e) {
      qWarning("Not everything ended before quitting: %s", e.what());
    }
    // Queued: a close delivered inside this one would be dropped.
    if (self) QTimer::singleShot(0, self, &QuitGuard::closeNow);
  }(this, finish_());
  QTimer::singleShot(budgetMs_, this, &QuitGuard::closeNow);
  if (window_) window_->hide();
  return true;
}

void QuitGuard::closeNow() {
  if (!holding_ || !window_) return;
  holding_ = false;
  passing_ = true;
  window_->close();
  passing_ = false;
}

}  // namespace oskelu::app
