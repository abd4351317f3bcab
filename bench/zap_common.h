// What the zap benchmarks share: the loopback channels of three kinds, served from a
// thread of their own, and the warm mpv process they compare with.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "testing/http_server.h"
#include "testing/stream_fixture.h"

namespace oskelu::bench {

inline bool runUntil(const std::function<bool()>& done, int limitMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Nanoseconds of the steady clock, which the player stamps its first picture with.
inline qint64 steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// How a channel's bytes come.
struct StreamKind {
  const char* name;
  qint64 rate;   // bytes a second; 0: unpaced
  qint64 burst;  // sent at once before the rate holds
};

// Loopback MPEG-TS channels (640x360, 25 fps, a keyframe every second), endless, every
// path the same stream. Each request joins it at the point `join` names, so that most
// joins land between keyframes. The server runs in a thread of its own, as from another
// machine: the events of the players in the main thread must not hold up what it sends.
class ZapChannels {
 public:
  static constexpr int kPacket = 188;  // joins land on packet boundaries
  static constexpr int kStreamSeconds = 20;

  ZapChannels()
      : stream_(testing_support::testStreamBytes({.seconds = kStreamSeconds, .width = 640, .height = 360, .fps = 25})),
        bytesPerSecond_(stream_.size() / kStreamSeconds),
        kinds_{{"paced", bytesPerSecond_, 0}, {"burst", bytesPerSecond_, bytesPerSecond_}, {"unpaced", 0, 0}} {
    home_ = new QObject;
    if (inMain()) {
      make();
    } else {
      home_->moveToThread(&thread_);
      thread_.start();
      QMetaObject::invokeMethod(home_, [this] { make(); }, Qt::BlockingQueuedConnection);
    }
  }
  ~ZapChannels() {
    auto end = [this] {
      delete server_;
      delete home_;
    };
    if (inMain()) {
      end();
      return;
    }
    QMetaObject::invokeMethod(home_, end, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }

  bool ok() const { return server_ && server_->port() != 0; }
  const std::vector<StreamKind>& kinds() const { return kinds_; }
  void setKind(const StreamKind& k) { kind_ = &k; }
  void setJoin(int join) { join_ = join; }
  // A new address each time, as each channel of a list has its own.
  QString nextUrl() { return server_->url("/live/" + QByteArray::number(++path_) + ".ts").toString(); }

 private:
  // ZAP_SERVER_MAIN=1 serves from the main thread, to see what that costs.
  static bool inMain() { return qEnvironmentVariableIsSet("ZAP_SERVER_MAIN"); }
  void make() {
    server_ = new testing_support::HttpServer();
    if (!server_->listen()) return;
    server_->setFallback([this](const testing_support::ServerRequest&) {
      const qsizetype step = bytesPerSecond_ * 37 / 100 / kPacket * kPacket;  // ~0.37 s
      const qsizetype at = (qsizetype(join_.load()) * step) % (stream_.size() / kPacket * kPacket);
      testing_support::ServerResponse r;
      r.headers = {{"Content-Type", "video/mp2t"}};
      r.body = stream_.mid(at) + stream_.left(at);
      r.endless = true;
      r.bytesPerSecond = kind_.load()->rate;
      r.burstBytes = kind_.load()->burst;
      return r;
    });
  }

  const QByteArray stream_;
  const qint64 bytesPerSecond_;
  const std::vector<StreamKind> kinds_;
  std::atomic<int> join_{0};
  std::atomic<const StreamKind*> kind_{&kinds_[0]};
  int path_ = 0;
  QThread thread_;
  QObject* home_ = nullptr;  // the server thread's own object, to send work to
  testing_support::HttpServer* server_ = nullptr;
};

// The mpv program, idle, driven over its JSON IPC socket.
class WarmMpv {
 public:
  bool start(const QString& program, const QString& socketPath, const QStringList& engineArgs) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(program, QStringList{"--no-config", "--idle=yes", "--vo=null", "--ao=null", "--ytdl=no",
                                        "--load-scripts=no", "--input-default-bindings=no", "--terminal=no",
                                        // as our player: a replaced stream is dropped at once
                                        "--demuxer-termination-timeout=0", "--input-ipc-server=" + socketPath} +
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
    if (process_.state() == QProcess::NotRunning) return;
    send({"quit"});
    socket_.waitForBytesWritten(1000);
    if (!process_.waitForFinished(3000)) process_.kill();
  }

  // Plays `url` and waits for its first frame: the milliseconds to the new item's start
  // and to its first frame.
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
  void send(const QJsonArray& command) {
    socket_.write(
        QJsonDocument(QJsonObject{{"command", command}, {"request_id", ++requestId_}}).toJson(QJsonDocument::Compact) +
        '\n');
    socket_.flush();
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

inline void printLoad() {
  QFile load(QStringLiteral("/proc/loadavg"));
  if (load.open(QIODevice::ReadOnly)) std::printf("\nload average: %s", load.readAll().constData());
}

}  // namespace oskelu::bench
