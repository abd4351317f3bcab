// Zap time: from the zap to the first decoded video frame of the new channel, for our
// player control (in process) and for a warm mpv process (one process kept running,
// `loadfile` over its IPC socket, the same engine options), on loopback MPEG-TS channels
// with a keyframe every second, sent three ways:
//   paced    at real time, as a live channel plays;
//   burst    one second at once, then real time, as real servers send;
//   unpaced  as fast as the player reads.
// Each zap joins the stream at another point, so most joins land between keyframes.
// The two contenders zap in turns, each from the channel it plays (paused while the other
// one zaps, playing again just before its own zap).
//
//   build/bin/zap_bench [zaps per kind]   (needs ffmpeg and mpv: bench/zap/setup.sh)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/providers/global_player.h"
#include "core/state/container.h"
#include "core/state/preferences.h"
#include "player/mpv_controller.h"
#include "testing/http_server.h"
#include "testing/stream_fixture.h"
#include "testing/temp_dir.h"

namespace {

using namespace oskelu;
using testing_support::HttpServer;
using testing_support::ServerResponse;

constexpr int kPacket = 188;  // MPEG-TS packet size: joins land on packet boundaries
constexpr int kStreamSeconds = 20;
constexpr int kLimitMs = 20000;

bool runUntil(const std::function<bool()>& done, int limitMs = kLimitMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One contender: zap to a channel and wait for its first decoded picture.
struct Contender {
  const char* name;
  std::function<bool(const QString& url)> zap;  // false: no picture
  std::function<void()> pause;
  std::vector<double> ms;       // to the first picture
  std::vector<double> startMs;  // to the new item's start (the old one torn down)
  double lastMs = 0;
  double lastStartMs = 0;
};

// The mpv program, idle, driven over its JSON IPC socket.
class WarmMpv {
 public:
  bool start(const QString& program, const QString& socketPath, const QStringList& engineArgs) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(program, QStringList{"--no-config", "--idle=yes", "--vo=null", "--ao=null", "--ytdl=no",
                                        "--load-scripts=no", "--input-default-bindings=no", "--terminal=no",
                                        "--input-ipc-server=" + socketPath} +
                                engineArgs);
    if (!process_.waitForStarted(10000)) return false;
    if (!runUntil([&] {
          if (socket_.state() == QLocalSocket::ConnectedState) return true;
          socket_.connectToServer(socketPath);
          socket_.waitForConnected(50);
          return socket_.state() == QLocalSocket::ConnectedState;
        }))
      return false;
    QObject::connect(&socket_, &QLocalSocket::readyRead, [this] { read(); });
    return true;
  }
  ~WarmMpv() {
    send({"quit"});
    socket_.waitForBytesWritten(1000);
    if (!process_.waitForFinished(3000)) process_.kill();
  }

  bool zap(const QString& url, double* startMs, double* shownMs) {
    send({"set_property", "pause", false});
    started_ = -1;
    shown_ = false;
    clock_.start();
    send({"loadfile", url, "replace"});
    if (!runUntil([&] { return shown_; })) return false;
    *shownMs = clock_.nsecsElapsed() / 1e6;
    *startMs = startMs_;
    return true;
  }
  void pause() { send({"set_property", "pause", true}); }

 private:
  int send(const QJsonArray& command) {
    const int id = ++requestId_;
    socket_.write(QJsonDocument(QJsonObject{{"command", command}, {"request_id", id}}).toJson(QJsonDocument::Compact) +
                  '\n');
    socket_.flush();
    return id;
  }
  void read() {
    buffer_ += socket_.readAll();
    qsizetype end;
    while ((end = buffer_.indexOf('\n')) >= 0) {
      const QJsonObject m = QJsonDocument::fromJson(buffer_.left(end)).object();
      buffer_.remove(0, end + 1);
      const QString event = m.value("event").toString();
      // The loadfile answer names the new entry; its first video set-up is its first frame.
      if (m.contains("request_id") && m.value("data").isObject())
        entry_ = m.value("data").toObject().value("playlist_entry_id").toInteger(-1);
      if (event == u"start-file" && m.value("playlist_entry_id").toInteger(-2) == entry_) {
        started_ = entry_;
        startMs_ = clock_.nsecsElapsed() / 1e6;
      }
      if (event == u"video-reconfig" && started_ >= 0 && started_ == entry_) shown_ = true;
    }
  }

  QProcess process_;
  QLocalSocket socket_;
  QByteArray buffer_;
  int requestId_ = 0;
  qint64 entry_ = -1;
  qint64 started_ = -1;
  bool shown_ = false;
  QElapsedTimer clock_;
  double startMs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int zaps = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
  const QString mpvProgram = QStandardPaths::findExecutable(QStringLiteral("mpv"));
  if (mpvProgram.isEmpty()) {
    std::fprintf(stderr, "zap_bench: the mpv program is missing (bench/zap/setup.sh)\n");
    return 2;
  }

  const QByteArray stream =
      testing_support::testStreamBytes({.seconds = kStreamSeconds, .width = 640, .height = 360, .fps = 25});
  const qint64 bytesPerSecond = stream.size() / kStreamSeconds;
  struct Kind {
    const char* name;
    qint64 rate;   // 0: unpaced
    qint64 burst;  // sent at once
  };
  const Kind kinds[] = {{"paced", bytesPerSecond, 0}, {"burst", bytesPerSecond, bytesPerSecond}, {"unpaced", 0, 0}};

  // The channels come from a thread of their own, as from another machine: the events of
  // the player in this thread must not hold up what the server sends.
  std::atomic<int> join{0};
  std::atomic<const Kind*> kind{&kinds[0]};
  QThread serverThread;
  auto* serverHome = new QObject;  // the server's thread's own object, to send work to
  if (!qEnvironmentVariableIsSet("ZAP_SERVER_MAIN")) serverHome->moveToThread(&serverThread);
  serverThread.start();
  HttpServer* server = nullptr;
  QMetaObject::invokeMethod(
      serverHome,
      [&] {
        server = new HttpServer();
        if (!server->listen()) return;
        server->setFallback([&](const testing_support::ServerRequest&) {
          const qsizetype step = bytesPerSecond * 37 / 100 / kPacket * kPacket;  // ~0.37 s
          const qsizetype at = (qsizetype(join.load()) * step) % (stream.size() / kPacket * kPacket);
          ServerResponse r;
          r.headers = {{"Content-Type", "video/mp2t"}};
          r.body = stream.mid(at) + stream.left(at);
          r.endless = true;
          r.bytesPerSecond = kind.load()->rate;
          r.burstBytes = kind.load()->burst;
          return r;
        });
      },
      qEnvironmentVariableIsSet("ZAP_SERVER_MAIN") ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
  if (!server || server->port() == 0) return 2;

  // Ours: the player control as the program uses it, its engine's picture made by libmpv.
  testing_support::TempDir dir;
  auto prefs = state::Preferences::openIn(dir.path());
  core::PlayerEnvironment env;
  player::MpvController* engine = nullptr;
  env.makePlayer = [&] {
    auto p = std::make_unique<player::MpvController>(player::MpvController::Options{"null", "null"});
    engine = p.get();
    return p;
  };
  state::Container container({state::overrideWithValue(state::preferencesProvider, prefs),
                              state::overrideWithValue(core::playerEnvironmentProvider, env)});
  auto& control = container.notifier(core::globalPlayerProvider);
  int channel = 0;
  Contender ours{"ours", {}, [&] { control.pause(); }};
  ours.zap = [&](const QString& url) {
    int frames = 0;
    QElapsedTimer t;
    auto started = QObject::connect(engine, &player::MpvController::loadStarted,
                                    [&] { ours.lastStartMs = t.nsecsElapsed() / 1e6; });
    auto seen = QObject::connect(engine, &player::MpvController::videoStarted, [&] { ++frames; });
    // A zap comes while a channel plays: what the other contender's turn paused plays on.
    control.resume();
    t.start();
    control.play(core::Channel(QString::number(++channel), QStringLiteral("bench"), url, "p"));
    const bool shown = runUntil([&] { return frames > 0; });
    ours.lastMs = t.nsecsElapsed() / 1e6;
    QObject::disconnect(started);
    QObject::disconnect(seen);
    return shown;
  };

  // Theirs: the same engine options on the command line.
  QStringList engineArgs;
  for (const core::EngineOption& o : core::engineOptions(false))
    engineArgs << QStringLiteral("--%1=%2").arg(QString::fromLatin1(o.name), QString::fromLatin1(o.value));
  WarmMpv mpv;
  if (!mpv.start(mpvProgram, dir.path() + "/mpv.sock", engineArgs)) {
    std::fprintf(stderr, "zap_bench: mpv did not start\n");
    return 2;
  }
  Contender theirs{"mpv", {}, [&] { mpv.pause(); }};
  theirs.zap = [&](const QString& url) { return mpv.zap(url, &theirs.lastStartMs, &theirs.lastMs); };

  int path = 0;
  auto url = [&] { return server->url("/live/" + QByteArray::number(++path) + ".ts").toString(); };
  std::printf("zap time, zap to the first decoded video frame, %d zaps per kind (640x360, keyframe every 1 s)\n\n",
              zaps);
  struct Medians {
    double ours, theirs, oursStart, theirsStart, pairedRatio;
  };
  std::vector<Medians> medians;
  for (const Kind& k : kinds) {
    kind = &k;
    for (Contender* c : {&ours, &theirs}) {
      c->ms.clear();
      c->startMs.clear();
    }
    // Warm-up: both play a channel of this kind; not counted.
    join = 0;
    theirs.pause();
    if (!ours.zap(url())) return 1;
    ours.pause();
    if (!theirs.zap(url())) return 1;
    for (int i = 0; i < zaps; ++i) {
      join = i + 1;
      // Alternated: who goes first changes every zap.
      Contender* order[2] = {&ours, &theirs};
      if (i % 2) std::swap(order[0], order[1]);
      for (Contender* c : order) {
        Contender* other = c == &ours ? &theirs : &ours;
        other->pause();
        QCoreApplication::processEvents();
        if (!c->zap(url())) {
          std::fprintf(stderr, "zap_bench: %s showed no picture (%s)\n", c->name, k.name);
          return 1;
        }
        c->ms.push_back(c->lastMs);
        c->startMs.push_back(c->lastStartMs);
      }
      std::printf("  %-7s zap %2d: ours %7.1f ms (start %5.1f)   mpv %7.1f ms (start %5.1f)\n", k.name, i + 1,
                  ours.ms.back(), ours.startMs.back(), theirs.ms.back(), theirs.startMs.back());
    }
    std::vector<double> ratios;
    for (size_t z = 0; z < ours.ms.size(); ++z) ratios.push_back(ours.ms[z] / theirs.ms[z]);
    medians.push_back({median(ours.ms), median(theirs.ms), median(ours.startMs), median(theirs.startMs), median(ratios)});
  }
  // The start is when the new item begins loading, the old one torn down; the rest is the
  // engine opening, probing and decoding up to the first picture.
  // The same join points for both, zap by zap: the ratio of each pair says the same with
  // less of the noise of a shared machine.
  std::printf("\nmedians        to the first picture        ratio    ratio of     to the new item's start\n");
  std::printf("                  ours        mpv    ours / mpv   each pair        ours        mpv\n");
  for (size_t i = 0; i < medians.size(); ++i)
    std::printf("  %-8s %8.1f ms %8.1f ms      %5.2f       %5.2f     %8.1f ms %8.1f ms\n", kinds[i].name,
                medians[i].ours, medians[i].theirs, medians[i].ours / medians[i].theirs, medians[i].pairedRatio,
                medians[i].oursStart, medians[i].theirsStart);
  std::printf("  (target: a ratio of at most 1.00 for each kind)\n");
  QFile load(QStringLiteral("/proc/loadavg"));
  if (load.open(QIODevice::ReadOnly)) std::printf("\nload average: %s", load.readAll().constData());
  control.dispose();
  QMetaObject::invokeMethod(
      serverHome,
      [&] {
        delete server;
        delete serverHome;
      },
      qEnvironmentVariableIsSet("ZAP_SERVER_MAIN") ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
  serverThread.quit();
  serverThread.wait();
  return 0;
}
