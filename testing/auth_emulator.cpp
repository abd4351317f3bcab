#include "testing/auth_emulator.h"

#include "testing/patience.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

#include <csignal>

#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace testing_support {

namespace {

// One blocking exchange with the emulator's hooks; tests only.
QByteArray exchange(const QByteArray& method, const QString& url, const QByteArray& body = {},
                    const QByteArray& auth = {}) {
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(url)};
  req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  if (!auth.isEmpty()) req.setRawHeader("Authorization", auth);
  QNetworkReply* reply = nam.sendCustomRequest(req, method, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
  loop.exec();
  const QByteArray out = reply->readAll();
  reply->deleteLater();
  return out;
}

// The listening sockets by port ("socket:[inode]"), as the kernel lists them.
QHash<quint16, QSet<QByteArray>> listeningSockets() {
  QHash<quint16, QSet<QByteArray>> sockets;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile f(QString::fromLatin1(table));
    if (!f.open(QIODevice::ReadOnly)) continue;
    f.readLine();  // the header
    while (!f.atEnd()) {
      const QList<QByteArray> cols = f.readLine().simplified().split(' ');
      if (cols.size() <= 9 || cols[3] != "0A") continue;
      const quint16 port = cols[1].mid(cols[1].lastIndexOf(':') + 1).toUShort(nullptr, 16);
      sockets[port].insert("socket:[" + cols[9] + ']');
    }
  }
  return sockets;
}

// The sockets a process holds, named as above.
QSet<QByteArray> socketsOf(qint64 pid) {
  QSet<QByteArray> sockets;
  const QByteArray fdDir = "/proc/" + QByteArray::number(pid) + "/fd/";
  DIR* dir = ::opendir(fdDir.constData());
  if (!dir) return sockets;
  while (const dirent* entry = ::readdir(dir)) {
    char target[64];
    const ssize_t n = ::readlink((fdDir + entry->d_name).constData(), target, sizeof target);
    if (n > 0) sockets.insert(QByteArray(target, static_cast<int>(n)));
  }
  ::closedir(dir);
  return sockets;
}

}  // namespace

quint16 freeLoopbackPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

QString AuthEmulator::toolPath() {
  const QString explicitPath = qEnvironmentVariable("OSKELU_FIREBASE_BIN");
  if (!explicitPath.isEmpty()) return explicitPath;
  QString dir = qEnvironmentVariable("OSKELU_FIREBASE_TOOLS_DIR");
  if (dir.isEmpty()) dir = qEnvironmentVariable("OSKELU_SOURCE_DIR") + QStringLiteral("/.cache/firebase-tools");
  return dir + QStringLiteral("/node_modules/.bin/firebase");
}

AuthEmulator::~AuthEmulator() { stop(); }

QString AuthEmulator::start() {
  // Another test process may take one of the free ports first: try again with new ones.
  QString why;
  for (int attempt = 0; attempt < 3; ++attempt) {
    why = startOnce();
    if (why.isEmpty()) return why;
  }
  return why;
}

QString AuthEmulator::startOnce() {
  const QString tool = toolPath();
  if (!QFileInfo(tool).isExecutable())
    return QStringLiteral("%1 is missing: run scripts/setup.sh").arg(tool);
  const auto pick = pickPort_ ? pickPort_ : freeLoopbackPort;
  port_ = pick();
  const quint16 hub = pick();
  const quint16 logging = pick();
  QJsonObject emulators{
      {QStringLiteral("auth"), QJsonObject{{QStringLiteral("host"), QStringLiteral("127.0.0.1")}, {QStringLiteral("port"), port_}}},
      {QStringLiteral("hub"), QJsonObject{{QStringLiteral("host"), QStringLiteral("127.0.0.1")}, {QStringLiteral("port"), hub}}},
      {QStringLiteral("logging"), QJsonObject{{QStringLiteral("host"), QStringLiteral("127.0.0.1")}, {QStringLiteral("port"), logging}}},
      {QStringLiteral("ui"), QJsonObject{{QStringLiteral("enabled"), false}}},
  };
  QFile conf(dir_.file(QStringLiteral("firebase.json")));
  if (!conf.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write firebase.json");
  conf.write(QJsonDocument(QJsonObject{{QStringLiteral("emulators"), emulators}}).toJson());
  conf.close();

  process_ = std::make_unique<QProcess>();
  process_->setWorkingDirectory(dir_.path());
  auto env = QProcessEnvironment::systemEnvironment();
  // Its own home, so that nothing of a real login or cache is read or written.
  env.insert(QStringLiteral("HOME"), dir_.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path() + QStringLiteral("/.config"));
  env.insert(QStringLiteral("NO_UPDATE_NOTIFIER"), QStringLiteral("1"));
  // Its own temporary folder too: the tool keeps a file per project there, which emulators
  // of parallel tests would otherwise share and overwrite.
  env.insert(QStringLiteral("TMPDIR"), dir_.path());
  process_->setProcessEnvironment(env);
  process_->setProcessChannelMode(QProcess::MergedChannels);
  process_->setStandardOutputFile(dir_.file(QStringLiteral("emulator.log")));
  process_->setChildProcessModifier([] {
    ::setpgid(0, 0);                   // stopped as a group with its workers
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // and never outlives the tests
  });
  process_->start(tool, {QStringLiteral("emulators:start"), QStringLiteral("--only"), QStringLiteral("auth"),
                         QStringLiteral("--project"), QString::fromLatin1(kProjectId)});
  if (!process_->waitForStarted(10'000)) return QStringLiteral("the emulator did not start");
  // Ready only on our own emulator's word and with its own sockets: the tool says ready
  // before its servers have bound their ports, and when another program took one since
  // our pick (another test's emulator, say), it ends a moment later while that program
  // answers in its place until its test ends.
  QFile log(dir_.file(QStringLiteral("emulator.log")));
  QByteArray said;  // read as it grows
  const auto saysReady = [&log, &said] {
    if (!log.isOpen() && !log.open(QIODevice::ReadOnly)) return false;
    said += log.readAll();
    return said.contains("All emulators ready");
  };
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < testing_support::patient(90'000)) {
    if (process_->state() == QProcess::NotRunning) break;
    if (saysReady()) {
      const auto listening = listeningSockets();
      const QSet<QByteArray> ours = socketsOf(process_->processId());
      bool bound = true;
      for (const quint16 port : {port_, hub, logging}) {
        const QSet<QByteArray> held = listening.value(port);
        if (!held.isEmpty() && !held.intersects(ours)) {
          stop();
          return QStringLiteral("port %1 is held by another program").arg(port);
        }
        bound = bound && !held.isEmpty();
      }
      if (bound) {
        // The port opens a moment before the routes answer.
        const QByteArray config = exchange("GET", baseUrl() + QStringLiteral("/emulator/v1/projects/%1/config").arg(kProjectId));
        if (config.contains("signIn")) {
          // An emulator that ends before its test does leaves only "connection refused"
          // behind; say so where the test's output shows it.
          QObject::connect(process_.get(), &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
            qWarning("The account emulator on port %d ended early (%s %d): %s", port_,
                     status == QProcess::CrashExit ? "signal" : "exit code", code, qPrintable(describe()));
          });
          return {};
        }
      }
    }
    // Waits on the process rather than sleeping: without an event loop turning, this is
    // what notices that it ended (as it does at once when a port was taken).
    if (process_->waitForFinished(100)) break;
  }
  const QString why = describe();
  stop();
  return QStringLiteral("the emulator did not answer in time: ") + why;
}

QString AuthEmulator::describe() const {
  QFile log(dir_.file(QStringLiteral("emulator.log")));
  const QString tail = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(1500)) : QString();
  const bool running = process_ && process_->state() != QProcess::NotRunning;
  return QStringLiteral("emulator %1; its log ends:\n%2").arg(running ? QStringLiteral("running") : QStringLiteral("not running"), tail);
}

void AuthEmulator::stop() {
  if (!process_) return;
  const qint64 pid = process_->processId();
  process_->disconnect();
  if (pid > 0) {
    ::kill(-static_cast<pid_t>(pid), SIGTERM);
    if (!process_->waitForFinished(10'000)) {
      ::kill(-static_cast<pid_t>(pid), SIGKILL);
      process_->waitForFinished(5'000);
    }
  }
  process_.reset();
}

QString AuthEmulator::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
QString AuthEmulator::identityToolkitUrl() const { return baseUrl() + QStringLiteral("/identitytoolkit.googleapis.com"); }
QString AuthEmulator::secureTokenUrl() const { return baseUrl() + QStringLiteral("/securetoken.googleapis.com"); }

QList<EmulatorOobCode> AuthEmulator::oobCodes() const {
  const QByteArray body = exchange("GET", baseUrl() + QStringLiteral("/emulator/v1/projects/%1/oobCodes").arg(kProjectId));
  QList<EmulatorOobCode> out;
  for (const QJsonValue v : QJsonDocument::fromJson(body).object().value(QStringLiteral("oobCodes")).toArray()) {
    const QJsonObject o = v.toObject();
    out.append({o.value(QStringLiteral("email")).toString(), o.value(QStringLiteral("requestType")).toString(),
                o.value(QStringLiteral("oobCode")).toString(), o.value(QStringLiteral("oobLink")).toString()});
  }
  return out;
}

void AuthEmulator::click(const EmulatorOobCode& code) const { exchange("GET", code.oobLink); }

void AuthEmulator::deleteAllAccounts() const {
  exchange("DELETE", baseUrl() + QStringLiteral("/emulator/v1/projects/%1/accounts").arg(kProjectId));
}

void AuthEmulator::setDisabled(const QString& uid, bool disabled) const {
  const QJsonObject body{{QStringLiteral("localId"), uid}, {QStringLiteral("disableUser"), disabled}};
  // "owner" is how the emulator recognises the admin's credentials.
  exchange("POST",
           identityToolkitUrl() + QStringLiteral("/v1/projects/%1/accounts:update").arg(kProjectId),
           QJsonDocument(body).toJson(QJsonDocument::Compact), "Bearer owner");
}

}  // namespace testing_support
