/*
 * Keeps the screen saver off on request through asynchronous session bus calls. setInhibited()
 * records the wish in wanted_, and the reply handler checks it again once the cookie arrives,
 * since it may have changed meanwhile. release() hands that cookie back to end the inhibition.
 */
#include "features/player/screen_saver_inhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace oskelu::features {

namespace {
QDBusMessage call(const char* method) {
  return QDBusMessage::createMethodCall(QString::fromLatin1(ScreenSaverInhibitor::kService),
                                        QString::fromLatin1(ScreenSaverInhibitor::kPath),
                                        QString::fromLatin1(ScreenSaverInhibitor::kService),
                                        QString::fromLatin1(method));
}
}  // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent)
    : QObject(parent), connection_(QDBusConnection::sessionBus()) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() { release(); }

void ScreenSaverInhibitor::setInhibited(bool on) {
  if (on == wanted_) return;
  wanted_ = on;
  if (!on) {
    // Sends nothing while the request is unanswered, as there is no cookie yet; the reply handler
    // releases it then.
    release();
    return;
  }
  // On, off, on during one pending request sends a single Inhibit: its reply finds wanted_ true
  // and keeps the cookie.
  if (asking_ || cookie_ || !connection_.isConnected()) return;
  QDBusMessage message = call("Inhibit");
  message << QStringLiteral("Oskelu") << QStringLiteral("Playing video");
  asking_ = true;
  auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    asking_ = false;
    QDBusPendingReply<uint> reply = *w;
    if (reply.isError()) return;  // no screen saver here: nothing to keep awake
    cookie_ = reply.value();
    if (!wanted_) {
      release();  // the video stopped while the answer was on its way
      return;
    }
    Q_EMIT changed();
  });
}

void ScreenSaverInhibitor::release() {
  if (!cookie_) return;
  QDBusMessage message = call("UnInhibit");
  message << *cookie_;
  // Cleared before changed() is emitted, so directly connected slots already see no cookie held.
  cookie_.reset();
  connection_.asyncCall(message);
  Q_EMIT changed();
}

}  // namespace oskelu::features

#include "moc_screen_saver_inhibitor.cpp"
