#include "core/state/state_watcher.h"

#include <QMetaObject>

namespace oskelu::state {

StateWatcher::StateWatcher(Ref ref, QObject* parent) : QObject(parent), ref_(std::move(ref)) {}

StateWatcher::~StateWatcher() { unwatchAll(); }

void StateWatcher::unwatchAll() {
  for (auto& [provider, sub] : subscriptions_) sub.close();
  subscriptions_.clear();
}

void StateWatcher::schedule() {
  if (pending_) return;
  pending_ = true;
  // Queued, so that a burst of publishes in one turn gives the screen one refresh.
  QMetaObject::invokeMethod(
      this,
      [this] {
        pending_ = false;
        Q_EMIT changed();
      },
      Qt::QueuedConnection);
}

}  // namespace oskelu::state

#include "moc_state_watcher.cpp"
