// Discovery: the naming and window rules on a scripted browser, the DNS-SD
// plug-in without a daemon, and a real Avahi daemon in a network namespace.
#include "cast/cast_discovery_service.h"

#include <QProcess>
#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include "cast/cast_control.h"
#include "cast/cast_error.h"
#include "cast/cast_session.h"
#include "cast/channel_dnssd_browser.h"
#include "core/state/clock.h"
#include "engine/engine.h"
#include "plugins/dnssd/dnssd_plugin.h"
#include "testing/cast/receiver_peer.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"

namespace oskelu::cast {
namespace {

using testing_support::runTask;

// Answers every resolve with what the test scripted for that name.
class ScriptedBrowser : public DnsSdBrowser {
 public:
  // Held through a shared pointer because the search owns and destroys its browser, while the
  // tests still read the type and the stopped flag afterwards and fire events through the stored
  // handlers.
  struct Script {
    std::vector<DnsSdResolved> resolutions;  // in the order they answer
    QString openError;
    std::vector<QString> resolveRequests;
    QString type;
    bool stopped = false;
    Events events;
  };
  explicit ScriptedBrowser(std::shared_ptr<Script> s) : s_(std::move(s)) {}
  QCoro::Task<void> open(QString serviceType) override {
    s_->type = serviceType;
    // Thrown from the awaited open(), before any handler is set, so the search ends without
    // entering its window.
    if (!s_->openError.isEmpty()) throw CastError(s_->openError);
    co_return;
  }
  void setEvents(Events events) override { s_->events = std::move(events); }
  // Reports from inside the call, and each found event makes the search call resolve() at once.
  // The whole script has therefore played out before the search starts to sleep.
  void startBrowse() override {
    for (const auto& r : s_->resolutions) s_->events.found(DnsSdService{r.name, s_->type, "local", 1, 0});
    s_->events.error("a browse hiccup");  // written to the console, otherwise ignored
  }
  void resolve(const DnsSdService& service) override {
    s_->resolveRequests.push_back(service.name);
    // Answers with every entry of that name. With "A" scripted twice, two found events give four
    // answers for "A", and the search must keep only the first.
    for (const auto& r : s_->resolutions) {
      if (r.name == service.name) s_->events.resolved(r);
    }
  }
  void stopBrowse() override { s_->stopped = true; }

 private:
  std::shared_ptr<Script> s_;
};

// Members are initialised in declaration order, so script and clock must stay above service, whose
// initialiser uses both. The factory keeps its own copy of the script pointer.
struct Search {
  std::shared_ptr<ScriptedBrowser::Script> script = std::make_shared<ScriptedBrowser::Script>();
  std::shared_ptr<testing_support::FakeClock> clock = std::make_shared<testing_support::FakeClock>();
  CastDiscoveryService service{[s = script] { return std::make_unique<ScriptedBrowser>(s); }, clock};
};

TEST(CastDiscovery, NamesDuplicatesAndAddresses) {
  Search s;
  // Six entries give four devices: the second "A" repeats a service name and "E" has neither
  // address nor host. "C" falls back to its host name, and "D" to its service name because its
  // only text key is "id".
  s.script->resolutions = {
      {"A", "a.local", "192.168.1.20", 8009, {{"md", "Chromecast"}, {"fn", "Living Room"}}},
      {"B", "b.local", "192.168.1.21", 8009, {{"fn", "Kitchen"}}},
      {"C", "c.local", "", 8010, {{"md", "Chromecast Ultra"}}},
      {"D", "d.local", "fe80::1", 8009, {{"id", "123"}}},
      {"A", "a2.local", "192.168.1.99", 9000, {{"fn", "Second answer"}}},
      {"E", "", "", 8009, {{"fn", "No address"}}},
  };
  auto search = s.service.search();
  // The task starts running when search() is called and this browser never suspends it, so it is
  // already asleep here and one advance by the full window ends it.
  s.clock->advance(kSearchWindowMs);
  const QList<CastDevice> devices = runTask(std::move(search));
  EXPECT_EQ(s.script->type, "_googlecast._tcp");
  EXPECT_TRUE(s.script->stopped);
  // Must stop the test on a mismatch, because the loop below indexes four devices.
  ASSERT_EQ(devices.size(), 4);
  const std::vector<std::tuple<QString, QString, QString, int>> expected = {
      {"A", "Chromecast - Living Room", "192.168.1.20", 8009},
      {"B", "Kitchen", "192.168.1.21", 8009},
      {"C", "Chromecast Ultra", "c.local", 8010},
      {"D", "D", "fe80::1", 8009},
  };
  for (int i = 0; i < 4; ++i) {
    const auto& [service, name, host, port] = expected[i];
    EXPECT_EQ(devices[i].serviceName, service);
    EXPECT_EQ(devices[i].name, name);
    EXPECT_EQ(devices[i].host, host);
    EXPECT_EQ(devices[i].port, port);
  }
}

TEST(CastDiscovery, OnlyWhatResolvedWithinTheWindowIsReturned) {
  Search s;
  auto search = s.service.search();
  // Fired directly through the handlers the search installed, without a found event or a resolve
  // request.
  s.script->events.resolved({"Early", "e.local", "10.0.0.1", 8009, {}});
  // One millisecond short of the window: at 5999 of 6000 ms an answer still counts and the task is
  // not ready. The last millisecond below finishes it.
  s.clock->advance(kSearchWindowMs - 1);
  s.script->events.resolved({"Late", "l.local", "10.0.0.2", 8009, {}});
  EXPECT_FALSE(search.isReady());
  s.clock->advance(1);
  const QList<CastDevice> devices = runTask(std::move(search));
  ASSERT_EQ(devices.size(), 2);
  EXPECT_EQ(devices[1].serviceName, "Late");
}

TEST(CastDiscovery, AFailingInterfaceReachesTheCaller) {
  Search s;
  s.script->openError = "no daemon";
  // No clock advance is needed, since the failure comes before the sleep.
  EXPECT_THROW(runTask(s.service.search()), CastError);
}

// The plug-in answers over its channel, with the Avahi client on this loop.
struct PluginHost {
  engine::Engine engine{engine::EngineProject{}};
  PluginHost() { plugins::dnssd::registerWithRegistrar(*engine.registrarForPlugin(plugins::dnssd::kPluginName)); }
  // The factory captures this and passes on a pointer to the engine's messenger, so the host must
  // outlive the service and its searches.
  CastDiscoveryService service(std::shared_ptr<state::Clock> clock) {
    return CastDiscoveryService([this] { return std::make_unique<ChannelDnsSdBrowser>(&engine.messenger()); },
                                std::move(clock));
  }
};

// libdbus reads the system bus address once per process: every test here uses
// the same address, where only the namespace test starts a bus.
QString testBusFolder() {
  // The initialiser runs once per process, on the first call. Later calls return the same path
  // without creating the folder again, even if a test has removed it.
  static const QString folder = [] {
    const QString f = QDir::temp().filePath(QStringLiteral("oskelu-cast-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(f);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QDir(f).filePath("bus").toUtf8());
    return f;
  }();
  return folder;
}

TEST(CastDiscoveryPlugin, WithoutADaemonTheSearchFailsAtOnce) {
  // Called for its effect on the environment: the bus address must be set before the plug-in first
  // connects.
  testBusFolder();
  PluginHost host;
  auto clock = std::make_shared<testing_support::FakeClock>();
  auto service = host.service(clock);
  // No clock advance: a failure must not wait for the window.
  try {
    runTask(service.search(), std::chrono::seconds(5));
    ADD_FAILURE() << "the search succeeded";
  } catch (const CastError& e) {
    EXPECT_FALSE(e.message().isEmpty());
  }
  // Removes the folder but not the remembered path; AvahiNamespace creates the folder again when
  // it needs it.
  QDir(testBusFolder()).removeRecursively();
}

TEST(CastDiscoveryPlugin, WithoutThePluginTheSearchFails) {
  // Nothing is registered on this engine, so the browser's channel has no plug-in behind it.
  engine::Engine bare{engine::EngineProject{}};
  CastDiscoveryService service([&] { return std::make_unique<ChannelDnsSdBrowser>(&bare.messenger()); },
                               std::make_shared<testing_support::FakeClock>());
  EXPECT_THROW(runTask(service.search(), std::chrono::seconds(5)), CastError);
}

// avahi-daemon on a private bus inside a network namespace, publishing the
// scripted receiver's port; the search and the start run as in the program.
class AvahiNamespace {
 public:
  AvahiNamespace(const QString& name, int port, const QStringList& txt) : dir_(testBusFolder()) {
    QDir().mkpath(dir_);
    const QString script = qEnvironmentVariable("OSKELU_SOURCE_DIR") + "/testing/cast/avahi_netns.sh";
    QProcess p;
    // The script takes the action, the folder, the service name and the port, then one argument
    // for each text entry.
    p.start("bash", QStringList{script, "start", dir_, name, QString::number(port)} + txt);
    p.waitForFinished(60'000);
    error_ = QString::fromUtf8(p.readAllStandardError()).trimmed();
    // A crash becomes -1, which is neither 0 for started nor 77 for an environment that cannot run
    // the test.
    exitCode_ = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  // Also runs when the start failed or the test was skipped, because both leave the test body by
  // an ordinary return.
  ~AvahiNamespace() {
    QProcess p;
    p.start("bash", {qEnvironmentVariable("OSKELU_SOURCE_DIR") + "/testing/cast/avahi_netns.sh", "stop", dir_});
    p.waitForFinished(30'000);
    QDir(dir_).removeRecursively();
  }
  bool cannotRun() const { return exitCode_ == 77; }
  bool started() const { return exitCode_ == 0; }
  const QString& error() const { return error_; }

 private:
  QString dir_;
  QString error_;
  int exitCode_ = -1;
};

TEST(CastDiscoveryAvahi, FindsAPublishedReceiverAndCastsToIt) {
  // Created first because its port is what the daemon publishes.
  testing_support::ReceiverPeer peer;
  ASSERT_TRUE(peer.unavailable().isEmpty()) << peer.unavailable().toStdString();
  AvahiNamespace ns("Oskelu Test Receiver", peer.port(), {"md=Chromecast", "fn=Living Room", "id=0001"});
  if (ns.cannotRun()) GTEST_SKIP() << "no network namespace for the Avahi test: " << ns.error().toStdString();
  ASSERT_TRUE(ns.started()) << ns.error().toStdString();
  // Comes after the namespace, so the bus is already up when the plug-in connects to it.
  PluginHost host;
  auto service = host.service(state::systemClock());
  // Runs on the system clock, so it takes the full six-second window; the 20-second limit leaves
  // room for that.
  const QList<CastDevice> devices = runTask(service.search(), std::chrono::seconds(20));
  ASSERT_EQ(devices.size(), 1);
  EXPECT_EQ(devices[0].serviceName, "Oskelu Test Receiver");
  EXPECT_EQ(devices[0].name, "Chromecast - Living Room");
  EXPECT_EQ(devices[0].host, "127.0.0.1");
  EXPECT_EQ(devices[0].port, peer.port());

  CastSessionManager manager;
  // The connection is real but the clock is a fake that nobody advances, so the launch timeout
  // cannot fire during this start.
  auto session = runTask(startCast(manager, devices[0], CastMedia{"http://h/live/1.ts", "One", std::nullopt},
                                   std::make_shared<testing_support::FakeClock>()));
  EXPECT_EQ(session->state(), CastSessionState::connected);
  // LOAD is expected as the fourth message, so index 3 is valid only after four have arrived.
  ASSERT_TRUE(peer.waitForReceived(4));
  EXPECT_EQ(peer.received()[3]["data"]["type"], "LOAD");
  runTask(manager.endSession(session->sessionId()));
}

}  // namespace
}  // namespace oskelu::cast
