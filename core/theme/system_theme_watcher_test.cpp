// The desktop's light/dark preference, read from a fake portal on a private
// session bus started by the test.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "core/theme/system_theme_watcher.h"

namespace oskelu::theme {
namespace {

// Owns one dbus-daemon child process and the connections made to it. An object with a watcher or
// portal on such a connection has to go first, since the destructor closes the connections and
// then ends the daemon.
class PrivateBus {
 public:
  PrivateBus() {
    // Without forking the daemon stays the child that _daemon controls, so kill() reaches it. Its
    // address comes back on standard output.
    _daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address"});
    // If either wait runs out after 5 seconds, _address stays empty and ok() is false.
    if (_daemon.waitForStarted(5000) && _daemon.waitForReadyRead(5000))
      _address = QString::fromUtf8(_daemon.readLine()).trimmed();
  }
  ~PrivateBus() {
    // QtDBus keeps connections in a process-wide table by name. A later test asking for "app"
    // would otherwise get the one tied to this dead daemon.
    for (const QString& name : _names) QDBusConnection::disconnectFromBus(name);
    _daemon.kill();
    _daemon.waitForFinished(5000);
  }
  bool ok() const { return !_address.isEmpty(); }
  QDBusConnection connect(const QString& name) {
    _names << name;
    return QDBusConnection::connectToBus(_address, name);
  }

 private:
  QProcess _daemon;
  QString _address;
  QStringList _names;
};

// Answers Settings.Read like the desktop portal and can announce changes.
class FakePortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  // The value Read returns. Writing it directly announces nothing; change() does both.
  uint scheme = 0;
  bool wrapTwice = true;     // what the real portal's Read sends
  bool refuse = false;       // answer with an error, as when the key is unknown

  // Set by Fixture::publish(), which must run before change() can send anything.
  QDBusConnection bus = QDBusConnection(QString());

  // The value is stored even when ns or key names another setting, so a later Read of the colour
  // scheme returns it too.
  void change(uint value, const QString& ns = "org.freedesktop.appearance",
              const QString& key = "color-scheme") {
    scheme = value;
    announce(bus, value, ns, key);
  }

  // Sends the portal's change signal from any connection.
  static void announce(QDBusConnection& from, uint value,
                       const QString& ns = "org.freedesktop.appearance",
                       const QString& key = "color-scheme") {
    QDBusMessage signal = QDBusMessage::createSignal(
        "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
    // The value travels inside a QDBusVariant because the watcher's slot takes that type as its
    // third argument.
    signal << ns << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
    from.send(signal);
  }

 public slots:
  QDBusVariant Read(const QString& ns, const QString& key) {
    if (refuse || ns != "org.freedesktop.appearance" || key != "color-scheme") {
      // This also marks the reply as delayed, so the empty value returned next is not sent as a
      // second answer.
      sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
      return {};
    }
    const QDBusVariant inner(QVariant::fromValue(scheme));
    // With wrapTwice the watcher has to open two variants to reach the number, otherwise one.
    return wrapTwice ? QDBusVariant(QVariant::fromValue(inner)) : inner;
  }
};

// Members are destroyed in reverse order, so the portal goes while the daemon in bus is still
// running.
struct Fixture {
  PrivateBus bus;
  FakePortal portal;
  QDBusConnection portalBus = QDBusConnection(QString());

  // The object is registered before the service name, so whoever sees the name finds something
  // that answers.
  bool publish() {
    portalBus = bus.connect("portal");
    portal.bus = portalBus;
    return portalBus.isConnected() &&
           portalBus.registerObject("/org/freedesktop/portal/desktop", &portal,
                                    QDBusConnection::ExportAllSlots) &&
           portalBus.registerService("org.freedesktop.portal.Desktop");
  }
};

// ready() may never come if the watcher was ready from the start, so the flag is tested first. No
// events run between that test and the spy, so the signal cannot slip through.
bool waitReady(SystemThemeWatcher& w) {
  if (w.isReady()) return true;
  QSignalSpy ready(&w, &SystemThemeWatcher::ready);
  return ready.wait(5000);
}

// The bus works but the test publishes no portal on it; the watcher must still become ready.
TEST(SystemThemeWatcher, WithoutAPortalItIsLight) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  SystemThemeWatcher watcher(bus.connect("app"));
  ASSERT_TRUE(waitReady(watcher));
  EXPECT_EQ(watcher.brightness(), Brightness::light);
}

// With no connection the constructor sets the flag itself and emits nothing, so no waiting is
// needed here.
TEST(SystemThemeWatcher, WithoutABusItIsLight) {
  SystemThemeWatcher watcher(QDBusConnection(QStringLiteral("never-connected")));
  EXPECT_TRUE(watcher.isReady());
  EXPECT_EQ(watcher.brightness(), Brightness::light);
}

TEST(SystemThemeWatcher, ReadsTheStartingValue) {
  // Only 1 means dark, wrapped once or twice; 0, 2 and the unknown 7 give light. The last row
  // holds 1 but refuses, so its light comes from the error path.
  const struct {
    uint scheme;
    bool wrapTwice;
    bool refuse;
    Brightness want;
  } cases[] = {
      {1, true, false, Brightness::dark},   {1, false, false, Brightness::dark},
      {0, true, false, Brightness::light},  {2, true, false, Brightness::light},
      {7, true, false, Brightness::light},  {1, true, true, Brightness::light},
  };
  for (const auto& c : cases) {
    Fixture f;
    ASSERT_TRUE(f.bus.ok());
    f.portal.scheme = c.scheme;
    f.portal.wrapTwice = c.wrapTwice;
    f.portal.refuse = c.refuse;
    ASSERT_TRUE(f.publish());
    SystemThemeWatcher watcher(f.bus.connect("app"));
    ASSERT_TRUE(waitReady(watcher));
    EXPECT_EQ(watcher.brightness(), c.want)
        << "scheme " << c.scheme << " wrapped twice " << c.wrapTwice << " refused " << c.refuse;
  }
}

// Sees the portal's signals on the watcher's connection, after the watcher.
class Probe : public QObject {
  Q_OBJECT
 public:
  QStringList keys;
 public slots:
  void onSetting(const QString&, const QString& key, const QDBusVariant&) { keys << key; }
};

TEST(SystemThemeWatcher, FollowsChangesOfTheColourSchemeOnly) {
  Fixture f;
  ASSERT_TRUE(f.bus.ok());
  f.portal.scheme = 1;
  ASSERT_TRUE(f.publish());
  QDBusConnection app = f.bus.connect("app");
  SystemThemeWatcher watcher(app);
  ASSERT_TRUE(waitReady(watcher));
  ASSERT_TRUE(watcher.isDark());

  // Created after the first read, so the step from light to dark at the start is not counted.
  QSignalSpy changed(&watcher, &SystemThemeWatcher::brightnessChanged);
  f.portal.change(2);
  ASSERT_TRUE(changed.wait(5000));
  EXPECT_EQ(watcher.brightness(), Brightness::light);

  // Other settings, and any peer other than the portal, pass by. The probe
  // hears every sender's signals after the watcher, so once it has the last
  // one the watcher has had them all.
  Probe probe;
  ASSERT_TRUE(app.connect(QString(), "/org/freedesktop/portal/desktop",
                          "org.freedesktop.portal.Settings", "SettingChanged", &probe,
                          SLOT(onSetting(QString, QString, QDBusVariant))));
  QDBusConnection impostor = f.bus.connect("impostor");
  // Right in everything but its sender; if it were accepted, the watcher would turn dark.
  FakePortal::announce(impostor, 1);
  f.portal.change(1, "org.freedesktop.appearance", "accent-color");
  f.portal.change(1, "org.gnome.desktop.interface", "color-scheme");
  f.portal.change(2);  // light again: nothing to report
  f.portal.change(1, "org.freedesktop.appearance", "marker");
  // Three signals carry this key: the impostor's, the one from the other namespace and the
  // repeated 2.
  auto allSeen = [&] { return probe.keys.count("color-scheme") == 3 && probe.keys.contains("marker"); };
  // Waits up to 100 times 20 ms, about 2 seconds, while events are handled.
  for (int i = 0; i < 100 && !allSeen(); ++i) QTest::qWait(20);
  ASSERT_TRUE(allSeen()) << probe.keys.join(' ').toStdString();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(watcher.brightness(), Brightness::light);

  f.portal.change(1);
  ASSERT_TRUE(changed.wait(5000));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_TRUE(watcher.isDark());
  EXPECT_TRUE(watcher.property("dark").toBool());

  // Asking again gives what the portal holds now.
  f.portal.scheme = 0;
  // The field was set without a signal, so the change can only come from this read.
  watcher.refresh();
  ASSERT_TRUE(changed.wait(5000));
  EXPECT_EQ(watcher.brightness(), Brightness::light);
}

// The watcher subscribes before anyone owns the portal's name, and its first read has already
// ended in light.
TEST(SystemThemeWatcher, PortalArrivingLaterIsFollowed) {
  Fixture f;
  ASSERT_TRUE(f.bus.ok());
  SystemThemeWatcher watcher(f.bus.connect("app"));
  ASSERT_TRUE(waitReady(watcher));
  EXPECT_EQ(watcher.brightness(), Brightness::light);

  ASSERT_TRUE(f.publish());
  QSignalSpy changed(&watcher, &SystemThemeWatcher::brightnessChanged);
  f.portal.change(1);
  ASSERT_TRUE(changed.wait(5000));
  EXPECT_TRUE(watcher.isDark());
}

}  // namespace
}  // namespace oskelu::theme

#include "system_theme_watcher_test.moc"
