/*
 * Keeps one current bar with a queue behind it: show() adds to the back, and next() moves the
 * front into place once the current bar is dismissed, by its timer or by a call.
 */
#include "features/ui/snack_bar_queue.h"

namespace oskelu::ui {

SnackBarQueue::SnackBarQueue(std::shared_ptr<state::Clock> clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)) {}

void SnackBarQueue::show(const QString& text, Kind kind, qint64 durationMs, const QString& actionLabel,
                         std::function<void()> action) {
  waiting_.push_back(std::make_unique<Entry>(Entry{text, kind, durationMs, actionLabel, std::move(action)}));
  if (!current_) next();
}

void SnackBarQueue::dismiss() {
  if (!current_) return;
  timer_ = {};
  current_.reset();
  next();
}

void SnackBarQueue::triggerAction() {
  if (!current_) return;
  // Taken out before dismiss() destroys the entry and run after it, so an action that calls show()
  // meets a queue that has already moved on.
  auto action = std::move(current_->action);
  dismiss();
  if (action) action();
}

void SnackBarQueue::next() {
  if (!waiting_.empty()) {
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    timer_ = clock_->singleShot(current_->durationMs, [this] { dismiss(); });
  }
  // Emitted also when nothing waits, so bindings see `showing` turn false.
  Q_EMIT currentChanged();
}

}  // namespace oskelu::ui

#include "moc_snack_bar_queue.cpp"
