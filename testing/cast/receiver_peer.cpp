/*
 * Runs receiver.js under Node as a child process and exchanges JSON with it, one object per line.
 * The constructor returns early with a reason in unavailable_ when a step fails; otherwise it ends
 * once the script has reported its port. Output is gathered in lines_ by a signal handler, and the
 * query and wait methods only look there.
 */
#include "testing/cast/receiver_peer.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include "testing/run_task.h"
#include "testing/tls_identity.h"

namespace testing_support {

namespace {

// The result is both checked for castv2 and passed on as NODE_PATH, so that the script can load
// modules installed outside its own folder.
QString peerModules() {
  const QString dir = qEnvironmentVariable("OSKELU_CAST_PEER_DIR");
  if (!dir.isEmpty()) return dir + QStringLiteral("/node_modules");
  return qEnvironmentVariable("OSKELU_SOURCE_DIR") + QStringLiteral("/.cache/cast-peer/node_modules");
}

bool writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

}  // namespace

ReceiverPeer::ReceiverPeer(const QString& launchMode) {
  const QString modules = peerModules();
  if (!QDir(modules + QStringLiteral("/castv2")).exists()) {
    unavailable_ = QStringLiteral("castv2 is not installed in %1 (run scripts/setup.sh)").arg(modules);
    return;
  }
  const TlsIdentity id = TlsIdentity::create();
  const QString cert = dir_.filePath(QStringLiteral("cert.pem"));
  const QString key = dir_.filePath(QStringLiteral("key.pem"));
  if (!writeFile(cert, id.certificate.toPem()) || !writeFile(key, id.key.toPem())) {
    unavailable_ = QStringLiteral("cannot write the receiver's certificate");
    return;
  }
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("NODE_PATH"), modules);
  process_.setProcessEnvironment(env);
  // Only standard error goes through to the test's output; standard output stays piped, as it
  // carries the events.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Connected before the start, so that the "listening" line cannot arrive unheard.
  QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readLines(); });
  const QString script = qEnvironmentVariable("OSKELU_SOURCE_DIR") + QStringLiteral("/testing/cast/receiver.js");
  process_.start(QStringLiteral("node"), {script, cert, key, launchMode});
  if (!process_.waitForStarted(10'000)) {
    unavailable_ = QStringLiteral("node does not start: %1").arg(process_.errorString());
    return;
  }
  if (!waitForEvent("listening")) {
    unavailable_ = QStringLiteral("the receiver did not start listening");
    return;
  }
  for (const Json& l : lines_) {
    if (l.value("event", "") == "listening") port_ = l["port"].get<int>();
  }
}

// Closes the child's standard input and gives it 3 seconds to end by itself before killing it.
ReceiverPeer::~ReceiverPeer() {
  if (process_.state() != QProcess::NotRunning) {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }
}

// dump() without indentation escapes line breaks inside strings, so a command always takes exactly
// one line.
void ReceiverPeer::command(const Json& command) {
  process_.write(QByteArray::fromStdString(command.dump() + "\n"));
}

// Chunks may end mid-line, so the unfinished tail waits in partial_: after "{}" and a line break
// and "{", one object is stored and "{" is kept.
void ReceiverPeer::readLines() {
  partial_ += process_.readAllStandardOutput();
  qsizetype nl;
  while ((nl = partial_.indexOf('\n')) >= 0) {
    const QByteArray line = partial_.left(nl);
    partial_.remove(0, nl + 1);
    // With exceptions turned off, a line that is not JSON is skipped.
    Json j = Json::parse(line.toStdString(), nullptr, false);
    if (!j.is_discarded()) lines_.push_back(std::move(j));
  }
}

std::vector<ReceiverPeer::Json> ReceiverPeer::received() {
  std::vector<Json> out;
  for (const Json& l : lines_) {
    if (l.value("event", "") == "recv") out.push_back(l);
  }
  return out;
}

int ReceiverPeer::events(const std::string& event) {
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                        [&](const Json& l) { return l.value("event", "") == event; }));
}

// The count runs from the start of the process: after two messages, wait for 3 to see the next
// one.
bool ReceiverPeer::waitForReceived(std::size_t count, std::chrono::milliseconds limit) {
  return waitUntil([&] { return received().size() >= count; }, limit);
}

// An event that arrived earlier satisfies this at once, so it cannot wait for a second one of the
// same name.
bool ReceiverPeer::waitForEvent(const std::string& event, std::chrono::milliseconds limit) {
  return waitUntil([&] { return events(event) > 0; }, limit);
}

}  // namespace testing_support
