#include "core/theme/system_theme_watcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace oskelu::theme {
namespace {

Q_LOGGING_CATEGORY(lcSystemTheme, "oskelu.theme.system")

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal's Read wraps the value in one variant too many; accept either.
QVariant unwrap(QVariant v) {
  for (int i = 0; i < 4 && v.canConvert<QDBusVariant>() &&
                  v.metaType() == QMetaType::fromType<QDBusVariant>();
       ++i)
    v = qvariant_cast<QDBusVariant>(v).variant();
  return v;
}

}  // namespace

SystemThemeWatcher::SystemThemeWatcher(QObject* parent)
    : SystemThemeWatcher(QDBusConnection::sessionBus(), parent) {}

SystemThemeWatcher::SystemThemeWatcher(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), _bus(bus) {
  if (!_bus.isConnected()) {
    _ready = true;
    return;
  }
  // QtDBus finds the slot's argument types by name, which works only for types
  // already registered; in a fresh process nothing has registered it yet.
  qRegisterMetaType<QDBusVariant>();
  // Only signals sent by the owner of the portal's name reach the slot.
  if (!_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QString, QString, QDBusVariant))))
    qCWarning(lcSystemTheme) << "cannot follow colour scheme changes:" << _bus.lastError().message();
  refresh();
}

Brightness SystemThemeWatcher::fromColorScheme(const QVariant& value) {
  bool ok = false;
  const uint scheme = unwrap(value).toUInt(&ok);
  return ok && scheme == 1 ? Brightness::dark : Brightness::light;
}

void SystemThemeWatcher::refresh() {
  if (!_bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  call << kNamespace << kKey;
  // A missing portal can take long to answer; the window shows light meanwhile.
  auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *w;
    if (reply.isError()) {
      qCInfo(lcSystemTheme) << "no colour scheme from the desktop portal:" << reply.error().name();
      set(Brightness::light);
    } else {
      set(fromColorScheme(QVariant::fromValue(reply.value())));
    }
    if (!_ready) {
      _ready = true;
      emit ready();
    }
  });
}

void SystemThemeWatcher::onSettingChanged(const QString& ns, const QString& key,
                                          const QDBusVariant& value) {
  if (ns != kNamespace || key != kKey) return;
  set(fromColorScheme(QVariant::fromValue(value)));
}

void SystemThemeWatcher::set(Brightness b) {
  if (b == _brightness) return;
  _brightness = b;
  emit brightnessChanged();
}

}  // namespace oskelu::theme

#include "moc_system_theme_watcher.cpp"
