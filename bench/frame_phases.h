// Where each frame's time goes, for the frame benchmarks: the scene graph's steps as the
// render thread reaches them (sync, render, swap), and for the GUI and render threads how
// long each ran on a core and how long it sat ready waiting for one (the kernel's
// schedstat). A frame that is slow while neither thread ran for long was waiting for the
// machine, not for our work; one whose thread ran long was ours.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickWindow>
#include <QThread>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <vector>

namespace oskelu::bench {

class FramePhases {
 public:
  struct Frame {
    // Milliseconds from the previous swap.
    double sync = 0, render = 0, rendered = 0, swapped = 0;
    // Milliseconds in the frame each thread ran, and sat ready without a core.
    double guiRan = 0, guiWaited = 0, renderRan = 0, renderWaited = 0;
    // The same for the process's other threads (the GL driver's rasterisers), and for the
    // X server, which takes the swapped frame (none on the offscreen platform).
    double othersRan = 0, othersWaited = 0, serverRan = 0, serverWaited = 0;
    // All the time our threads ran in the frame: the work the frame cost, whatever the
    // machine's load.
    double work = 0;
    // When the frame was swapped, in seconds of the monotonic clock (as perf stamps it).
    double at = 0;
  };

  // Starts recording `window`'s frames; call from the GUI thread.
  explicit FramePhases(QQuickWindow* window)
      : window_(window), guiTid_(tid()), server_(serverStat()), threads_(threads()) {
    clock_.start();
    auto mark = [this](double Frame::*field) {
      return [this, field] {
        std::lock_guard lock(lock_);
        if (current_.*field == 0) current_.*field = sinceSwap();
      };
    };
    conns_ = {QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, mark(&Frame::sync),
                               Qt::DirectConnection),
              QObject::connect(window, &QQuickWindow::beforeRendering, window, mark(&Frame::render),
                               Qt::DirectConnection),
              QObject::connect(window, &QQuickWindow::afterRendering, window, mark(&Frame::rendered),
                               Qt::DirectConnection),
              QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { swapped(); },
                               Qt::DirectConnection)};
  }
  ~FramePhases() {
    for (const auto& c : conns_) QObject::disconnect(c);
  }
  FramePhases(const FramePhases&) = delete;
  FramePhases& operator=(const FramePhases&) = delete;

  // The frames so far; the first one (from the start, not from a swap) is left out.
  std::vector<Frame> frames() {
    std::lock_guard lock(lock_);
    return frames_.size() > 1 ? std::vector<Frame>(frames_.begin() + 1, frames_.end()) : std::vector<Frame>{};
  }

  // The `count` slowest frames, with their phases, and the medians to compare them with.
  static void printWorst(const char* phase, const std::vector<Frame>& frames, size_t count = 5) {
    if (frames.empty()) return;
    std::vector<size_t> order(frames.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return frames[a].swapped > frames[b].swapped; });
    auto line = [](const char* what, const Frame& f) {
      std::printf("  %-10s %6.2f ms: sync at %5.2f, render %5.2f-%5.2f; ran/waited: GUI %5.2f/%5.2f, render "
                  "%5.2f/%5.2f, others %5.2f/%5.2f, X server %5.2f/%5.2f",
                  what, f.swapped, f.sync, f.render, f.rendered, f.guiRan, f.guiWaited, f.renderRan, f.renderWaited,
                  f.othersRan, f.othersWaited, f.serverRan, f.serverWaited);
      if (f.at > 0) std::printf("; swapped at %.6f", f.at);
      std::printf("\n");
    };
    auto medianOf = [&](double Frame::*field) {
      std::vector<double> v;
      for (const auto& f : frames) v.push_back(f.*field);
      std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
      return v[v.size() / 2];
    };
    Frame median;
    for (auto field : {&Frame::sync, &Frame::render, &Frame::rendered, &Frame::swapped, &Frame::guiRan,
                       &Frame::guiWaited, &Frame::renderRan, &Frame::renderWaited, &Frame::othersRan,
                       &Frame::othersWaited, &Frame::serverRan, &Frame::serverWaited})
      median.*field = medianOf(field);
    std::vector<double> work;
    for (const auto& f : frames) work.push_back(f.work);
    std::sort(work.begin(), work.end());
    std::printf("%s: where the frames' time goes; work (our threads on a core) median %.2f, p99 %.2f, max %.2f ms\n",
                phase, work[work.size() / 2], work[std::min(work.size() - 1, work.size() * 99 / 100)], work.back());
    line("median", median);
    for (size_t i = 0; i < std::min(count, order.size()); ++i) {
      char what[32];
      std::snprintf(what, sizeof what, "frame %zu", order[i] + 1);
      line(what, frames[order[i]]);
    }
  }

 private:
  struct Sched {
    double ran = 0, waited = 0;
  };
  static long tid() { return long(syscall(SYS_gettid)); }
  // The schedstat file of the X server of $DISPLAY (an Xvfb), if it can be found.
  static QString serverStat() {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) return {};
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
      QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
      if (!f.open(QIODevice::ReadOnly)) continue;
      const QList<QByteArray> args = f.readAll().split('\0');
      if (args.size() > 1 && args[0].endsWith("Xvfb") && args[1] == display)
        return QStringLiteral("/proc/%1/schedstat").arg(pid);
    }
    return {};
  }
  // The process's threads, listed once: listing them every frame would cost the frame more
  // than reading their times.
  static std::vector<long> threads() {
    std::vector<long> ids;
    for (const QString& t : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      ids.push_back(t.toLong());
    return ids;
  }
  // All threads of this process but `a` and `b`, summed.
  Sched others(long a, long b) const {
    Sched sum;
    for (const long id : threads_) {
      if (id == a || id == b) continue;
      const Sched s = sched(id);
      sum.ran += s.ran;
      sum.waited += s.waited;
    }
    return sum;
  }
  static Sched sched(long thread) { return sched(QStringLiteral("/proc/self/task/%1/schedstat").arg(thread)); }
  // A thread's time on a core and ready in the run queue so far, in ms.
  static Sched sched(const QString& path) {
    if (path.isEmpty()) return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> parts = f.readAll().simplified().split(' ');
    if (parts.size() < 2) return {};
    return {parts[0].toDouble() / 1e6, parts[1].toDouble() / 1e6};
  }
  double sinceSwap() const { return double(clock_.nsecsElapsed() - lastSwap_) / 1e6; }
  void swapped() {
    const long renderTid = tid();
    const Sched gui = sched(guiTid_), render = sched(renderTid), rest = others(guiTid_, renderTid),
                server = sched(server_);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::lock_guard lock(lock_);
    current_.swapped = sinceSwap();
    current_.guiRan = gui.ran - gui_.ran;
    current_.guiWaited = gui.waited - gui_.waited;
    current_.renderRan = render.ran - render_.ran;
    current_.renderWaited = render.waited - render_.waited;
    current_.othersRan = rest.ran - others_.ran;
    current_.othersWaited = rest.waited - others_.waited;
    current_.at = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    current_.work = current_.guiRan + current_.othersRan + (renderTid == guiTid_ ? 0 : current_.renderRan);
    current_.serverRan = server.ran - serverAt_.ran;
    current_.serverWaited = server.waited - serverAt_.waited;
    frames_.push_back(current_);
    current_ = {};
    gui_ = gui;
    render_ = render;
    serverAt_ = server;
    others_ = rest;
    lastSwap_ = clock_.nsecsElapsed();
  }

  QQuickWindow* window_;
  long guiTid_;
  QString server_;
  std::vector<long> threads_;
  QElapsedTimer clock_;
  std::mutex lock_;
  qint64 lastSwap_ = 0;
  Frame current_;
  Sched gui_, render_, others_, serverAt_;
  std::vector<Frame> frames_;
  QList<QMetaObject::Connection> conns_;
};

}  // namespace oskelu::bench
