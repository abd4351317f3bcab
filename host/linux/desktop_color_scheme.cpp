/*
 * Follows one desktop setting over D-Bus by two routes that meet in report(): an asynchronous Read
 * for the present value and the SettingChanged signal for later ones. With or without a value, the
 * first read ends in firstReadDone(), so whoever waits for it is not held up by a missing portal.
 */
#include "host/linux/desktop_color_scheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace oskelu::host {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
constexpr int kReadTimeoutMs = 2000;
}  // namespace

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

void DesktopColorScheme::start() {
  if (!bus_.isConnected()) {
    // Set before the signal, so a slot that asks settled() gets true. This signal comes from
    // inside start(), so listeners must connect before calling it.
    settled_ = true;
    emit firstReadDone();
    return;
  }
  // Subscribed before the read is sent, so a change made while the read is under way is not
  // missed.
  bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
               SLOT(onSettingChanged(QDBusMessage)));
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  call << kNamespace << kKey;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kReadTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<QDBusVariant> reply = *w;
    // A value is reported before firstReadDone(), so listeners already have the scheme by then; an
    // error or a timeout skips only the report.
    if (!reply.isError()) report(reply.argumentAt(0));
    settled_ = true;
    emit firstReadDone();
  });
}

void DesktopColorScheme::onSettingChanged(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  // The portal sends this signal for other settings as well, so namespace and key must both match.
  if (args.size() == 3 && args[0].toString() == kNamespace && args[1].toString() == kKey) report(args[2]);
}

void DesktopColorScheme::report(const QVariant& value) {
  // Read answers a variant inside a variant; the signal carries one.
  QVariant v = value;
  // A Read answer of 1 wrapped twice is bare after two rounds, a signal's value after one; the
  // limit of four keeps the loop finite.
  for (int depth = 0; depth < 4 && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
    v = v.value<QDBusVariant>().variant();
  bool ok = false;
  const uint scheme = v.toUInt(&ok);
  // toUInt() would also convert a text such as "1", hence the check of the type itself.
  if (!ok || v.typeId() != QMetaType::UInt) return;  // anything else is not a scheme
  // 0, 1 and 2 pass unchanged; 3 or more becomes NoPreference.
  emit schemeChanged(scheme <= PreferLight ? int(scheme) : int(NoPreference));
}

}  // namespace oskelu::host

#include "moc_desktop_color_scheme.cpp"
