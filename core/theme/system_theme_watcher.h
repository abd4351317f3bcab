#pragma once
// Follows the desktop's light/dark preference through the XDG desktop portal
// (org.freedesktop.appearance color-scheme: 1 prefers dark). Without a portal,
// or when it has no preference, the answer is light.

#include <QDBusConnection>
#include <QObject>

#include "core/theme/theme_data.h"

class QDBusVariant;

namespace oskelu::theme {

class SystemThemeWatcher : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool dark READ isDark NOTIFY brightnessChanged)

 public:
  // Reads the current value at once, without blocking, and follows changes.
  explicit SystemThemeWatcher(QObject* parent = nullptr);
  explicit SystemThemeWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

  Brightness brightness() const { return _brightness; }
  bool isDark() const { return _brightness == Brightness::dark; }
  // True once the first read has been answered (or failed).
  bool isReady() const { return _ready; }

  // Reads the value again.
  void refresh();

  static Brightness fromColorScheme(const QVariant& value);

 signals:
  void brightnessChanged();
  void ready();

 private slots:
  void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

 private:
  void set(Brightness b);

  QDBusConnection _bus;
  Brightness _brightness = Brightness::light;
  bool _ready = false;
};

}  // namespace oskelu::theme
