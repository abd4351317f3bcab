#pragma once
// Keeps the display awake through the session's screen-saver service over D-Bus
// (Inhibit/UnInhibit). Without a session bus, or without the service, it does nothing.
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

namespace oskelu::features {

class ScreenSaverInhibitor : public QObject {
  Q_OBJECT
 public:
  static constexpr char kService[] = "org.freedesktop.ScreenSaver";
  static constexpr char kPath[] = "/org/freedesktop/ScreenSaver";

  explicit ScreenSaverInhibitor(QObject* parent = nullptr);
  ~ScreenSaverInhibitor() override;
  // Another bus than the session's (tests run a private one).
  void setConnection(const QDBusConnection& connection) { connection_ = connection; }
  // Asks for the inhibit, or hands it back; repeated calls change nothing.
  void setInhibited(bool on);
  bool wanted() const { return wanted_; }
  // The service granted the inhibit and it is held now.
  bool active() const { return cookie_.has_value(); }

 Q_SIGNALS:
  void changed();

 private:
  void release();

  QDBusConnection connection_;
  bool wanted_ = false;
  bool asking_ = false;
  std::optional<uint> cookie_;
};

}  // namespace oskelu::features
