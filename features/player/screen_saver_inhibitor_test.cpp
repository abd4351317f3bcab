// Keeping the display awake over a private session bus with a screen-saver service.
#include "features/player/screen_saver_inhibitor.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>

#include "testing/run_task.h"

namespace oskelu::features {
namespace {

using testing_support::waitUntil;

// Plays the screen-saver service. The D-Bus Interface class info makes its slots answer under that
// interface name, and each call is logged in `calls` in the order it arrived, so a test can
// compare the whole exchange.
class ScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public:
  QStringList calls;
 public Q_SLOTS:
  uint Inhibit(const QString& application, const QString& reason) {
    calls << "Inhibit " + application + " " + reason;
    // The cookie that a release has to bring back: the tests look for "UnInhibit 41".
    return 41;
  }
  void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

// Gives each test its own bus daemon, so neither the desktop session nor another test can answer.
// Where the daemon cannot be started, the test is skipped rather than failed.
class PrivateBus : public ::testing::Test {
 protected:
  QProcess daemon;
  QString address;
  void SetUp() override {
    // --print-address=1 writes the address to standard output, where SetUp() reads it as one line;
    // --nofork keeps the daemon this process's child, so that kill() ends it.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted(5000)) GTEST_SKIP() << "no dbus-daemon here";
    ASSERT_TRUE(waitUntil([&] { return daemon.canReadLine(); }));
    address = QString::fromUtf8(daemon.readLine()).trimmed();
  }
  // Serves `saver` as the session's screen saver on the private bus.
  void serve(ScreenSaver& saver) {
    // The object is registered before the service name, so a client that sees the name finds the
    // object already there.
    QDBusConnection service = QDBusConnection::connectToBus(address, "service");
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerObject(ScreenSaverInhibitor::kPath, &saver, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(ScreenSaverInhibitor::kService));
  }
  void TearDown() override {
    // Qt keeps connections by name, and connectToBus() with a known name returns the old one.
    // Without this the next test would talk to a daemon that is gone.
    QDBusConnection::disconnectFromBus("service");
    QDBusConnection::disconnectFromBus("client");
    daemon.kill();
    daemon.waitForFinished();
  }
};

TEST_F(PrivateBus, VideoHoldsAnInhibitUntilItStops) {
  ScreenSaver saver;
  // An ASSERT inside serve() only returns from serve(); this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(serve(saver));

  ScreenSaverInhibitor inhibitor;
  inhibitor.setConnection(QDBusConnection::connectToBus(address, "client"));
  inhibitor.setInhibited(true);
  inhibitor.setInhibited(true);  // once is enough
  ASSERT_TRUE(waitUntil([&] { return inhibitor.active(); }));
  inhibitor.setInhibited(false);
  EXPECT_FALSE(inhibitor.active());
  // The release shows locally at once but reaches the service later, hence the wait. Exactly two
  // calls also prove that the second setInhibited(true) sent nothing.
  ASSERT_TRUE(waitUntil([&] { return saver.calls.size() == 2; }));
  EXPECT_EQ(saver.calls, QStringList({"Inhibit Oskelu Playing video", "UnInhibit 41"}));
}

TEST_F(PrivateBus, AStopBeforeTheAnswerHandsTheInhibitBack) {
  ScreenSaver saver;
  ASSERT_NO_FATAL_FAILURE(serve(saver));
  ScreenSaverInhibitor inhibitor;
  inhibitor.setConnection(QDBusConnection::connectToBus(address, "client"));
  inhibitor.setInhibited(true);
  inhibitor.setInhibited(false);  // the answer is still on its way
  ASSERT_TRUE(waitUntil([&] { return saver.calls.size() == 2; }));
  EXPECT_EQ(saver.calls.last(), "UnInhibit 41");
  EXPECT_FALSE(inhibitor.active());
}

TEST_F(PrivateBus, WithoutTheServiceOrWithoutABusNothingHappens) {
  ScreenSaverInhibitor inhibitor;
  inhibitor.setConnection(QDBusConnection::connectToBus(address, "client"));
  inhibitor.setInhibited(true);
  // Leaves time for a failed reply to come in before the state is checked.
  testing_support::spinFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(inhibitor.active());

  ScreenSaverInhibitor nowhere;
  // A connection made from a name nobody registered is not connected, so this covers the case of
  // no bus.
  nowhere.setConnection(QDBusConnection(QStringLiteral("no such bus")));
  nowhere.setInhibited(true);
  EXPECT_FALSE(nowhere.active());
  nowhere.setInhibited(false);
}

}  // namespace
}  // namespace oskelu::features

#include "screen_saver_inhibitor_test.moc"
