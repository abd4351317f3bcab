#pragma once
// The user's light or dark preference from the XDG desktop portal
// (org.freedesktop.appearance / color-scheme over D-Bus). Without a portal, or
// when it does not answer, nothing is reported and nothing changes.
#include <QDBusConnection>
#include <QObject>

#include <QDBusMessage>

namespace oskelu::host {

class DesktopColorScheme : public QObject {
  Q_OBJECT

 public:
  enum Scheme { NoPreference = 0, PreferDark = 1, PreferLight = 2 };

  explicit DesktopColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);

  // Reads the setting once and follows its changes.
  void start();
  bool settled() const { return settled_; }

 signals:
  // Each value the portal reports, first the current one, then every change.
  void schemeChanged(int scheme);
  // The first read has ended, answered or not.
  void firstReadDone();

 public slots:
  // The portal's change signal: namespace, key, value.
  void onSettingChanged(const QDBusMessage& message);

 private:
  void report(const QVariant& value);
  QDBusConnection bus_;
  bool settled_ = false;
};

}  // namespace oskelu::host
