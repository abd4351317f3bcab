/*
 * Presses and releases share one path: both event overrides hand the event to dispatch, which
 * classifies it and asks the handler, and the answer becomes the event's accepted flag.
 */
#include "features/tv/keys/key_catcher.h"

#include <QKeyEvent>

#include "features/tv/keys/tv_keys.h"

namespace oskelu::tv {

TvKeyCatcher::TvKeyCatcher(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemIsFocusScope, true);
}

void TvKeyCatcher::setHandler(QObject* handler) {
  if (handler_ == handler) return;
  handler_ = handler;
  Q_EMIT handlerChanged();
}

bool TvKeyCatcher::dispatch(QKeyEvent* event) {
  const TvKey k = classify(*event);
  if (k.kind == KeyKind::dropped) return true;  // swallowed: nobody reads it as a key-up
  if (!handler_) return false;
  bool taken = false;
  // The call is direct because its answer is needed before returning; if it fails, taken stays
  // false and the event goes on.
  QMetaObject::invokeMethod(handler_, "key", Qt::DirectConnection, Q_RETURN_ARG(bool, taken),
                            Q_ARG(int, int(k.kind)), Q_ARG(int, k.qtKey), Q_ARG(QString, event->text()));
  return taken;
}

void TvKeyCatcher::keyPressEvent(QKeyEvent* event) { event->setAccepted(dispatch(event)); }

void TvKeyCatcher::keyReleaseEvent(QKeyEvent* event) { event->setAccepted(dispatch(event)); }

}  // namespace oskelu::tv

#include "moc_key_catcher.cpp"
