#pragma once
// Tests only: a real Secret Service (the keyring daemon, unlocked) on a private session
// bus, started on first use by this test process and stopped when it exits. The user's
// own bus and keyring are never touched: the daemon keeps its files in a temporary
// folder, and this process's session bus address is pointed at the private bus, so call
// PrivateKeyring::start() before anything in the process talks to the session bus.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace oskelu::core::keyring_test {

class PrivateKeyring {
 public:
  // Empty when the keyring is up; otherwise why it could not be started.
  static const QString& start() {
    static PrivateKeyring instance;
    return instance.error_;
  }

  // While one lives, the keyring daemon is stopped: every call to it waits, as with a
  // system keyring that hangs, and is answered once the daemon goes on.
  class Stalled {
   public:
    Stalled() { ::kill(pids().second, SIGSTOP); }
    ~Stalled() { ::kill(pids().second, SIGCONT); }
    Stalled(const Stalled&) = delete;
    Stalled& operator=(const Stalled&) = delete;
  };

  // 20 s under the CTest time-out of the test executable (cmake/oskelu.cmake).
  static int childTimeLimitMs() {
#if defined(__SANITIZE_ADDRESS__)
    return 580'000;
#else
    return 280'000;
#endif
  }

  // Runs the current test alone in a fresh child process (with its own keyring), for tests
  // that leave the keyring unusable. True in the child: the caller then runs the test body.
  // In the parent it returns false after checking the child's outcome into `failure`.
  static bool isolated(QString* failure) {
    if (qEnvironmentVariableIsSet("OSKELU_KEYRING_CHILD")) return true;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OSKELU_KEYRING_CHILD"), QStringLiteral("1"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child goes with this process, even when CTest's time-out kills it.
    child.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
    // A slow or busy machine may take long; give up only shortly before CTest would, so
    // that the child's output still tells where it was.
    if (!child.waitForFinished(childTimeLimitMs())) {
      child.kill();
      child.waitForFinished(5000);
      *failure = QStringLiteral("the isolated run did not finish:\n") + QString::fromUtf8(child.readAll());
      return false;
    }
    const QByteArray out = child.readAll();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !out.contains("[  PASSED  ] 1 test"))
      *failure = QString::fromUtf8(out);
    return false;
  }

 private:
  PrivateKeyring() {
    char pattern[] = "/tmp/oskelu-keyring-XXXXXX";
    if (!mkdtemp(pattern)) {
      error_ = QStringLiteral("no temporary folder");
      return;
    }
    root_ = pattern;
    const std::string config = root_ + "/bus.conf";
    {
      std::ofstream f(config);
      // No service folders: nothing is started on demand, not even a password prompt.
      f << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir="
        << root_
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
           "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    }
    int addressPipe[2];
    if (pipe(addressPipe) != 0) {
      error_ = QStringLiteral("pipe failed");
      return;
    }
    busPid_ = fork();
    if (busPid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(addressPipe[0]);
      const std::string printAddress = "--print-address=" + std::to_string(addressPipe[1]);
      const std::string configArg = "--config-file=" + config;
      execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), "--nofork", printAddress.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(addressPipe[1]);
    std::string address;
    pollfd p{addressPipe[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10'000) > 0 && read(addressPipe[0], &c, 1) == 1 && c != '\n') address += c;
    close(addressPipe[0]);
    if (address.empty()) {
      error_ = QStringLiteral("dbus-daemon did not start");
      return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // QtKeychain picks its back-end from the desktop's name; this one speaks Secret Service.
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    unsetenv("KDE_FULL_SESSION");

    const std::string home = root_ + "/home", run = root_ + "/run";
    std::filesystem::create_directories(home + "/.local/share");
    std::filesystem::create_directories(run);
    std::filesystem::permissions(run, std::filesystem::perms::owner_all);
    int input[2];
    if (pipe(input) != 0) {
      error_ = QStringLiteral("pipe failed");
      return;
    }
    keyringPid_ = fork();
    if (keyringPid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(input[0], 0);
      close(input[0]);
      close(input[1]);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground",
             (char*)nullptr);
      _exit(127);
    }
    close(input[0]);
    (void)!write(input[1], "test-password", 13);
    close(input[1]);
    // Filled before the handler is registered, so they outlive it.
    pids() = {busPid_, keyringPid_};
    roots() = root_;
    std::atexit([] { stopAll(); });

    // Up once the default collection (the unlocked login keyring) answers.
    auto bus = QDBusConnection::sessionBus();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      if (bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) {
        auto call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
        call << QStringLiteral("default");
        auto reply = bus.call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage &&
            reply.arguments().value(0).value<QDBusObjectPath>().path() != QLatin1String("/"))
          return;
      }
      QThread::msleep(20);
    }
    error_ = QStringLiteral("the keyring daemon did not come up on the private bus");
  }

  static std::pair<pid_t, pid_t>& pids() {
    static std::pair<pid_t, pid_t> p{0, 0};
    return p;
  }
  static std::string& roots() {
    static std::string r;
    return r;
  }
  static void stopAll() {
    for (pid_t pid : {pids().second, pids().first}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      kill(pid, SIGCONT);  // a stopped daemon ends only once it runs
      waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    if (!roots().empty()) std::filesystem::remove_all(roots(), ignored);
  }

  QString error_;
  std::string root_;
  pid_t busPid_ = 0;
  pid_t keyringPid_ = 0;
};

// Locks the default collection: reads of its entries then need an unlock prompt, which
// cannot be shown here.
inline bool lockDefaultCollection() {
  auto bus = QDBusConnection::sessionBus();
  auto alias = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                              QStringLiteral("/org/freedesktop/secrets"),
                                              QStringLiteral("org.freedesktop.Secret.Service"),
                                              QStringLiteral("ReadAlias"));
  alias << QStringLiteral("default");
  auto path = bus.call(alias).arguments().value(0).value<QDBusObjectPath>();
  auto lock = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                             QStringLiteral("/org/freedesktop/secrets"),
                                             QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
  lock << QVariant::fromValue(QList<QDBusObjectPath>{path});
  return bus.call(lock).type() == QDBusMessage::ReplyMessage;
}

}  // namespace oskelu::core::keyring_test
