#pragma once
// How long the picture of a playing channel stood still on screen. After every frame the
// window draws, its render thread reads back one line through the video at 81 % of its
// height, where the loopback test picture (ffmpeg's testsrc) changes with each of its
// pictures: a frame whose line differs from the last showed a new picture. Read there and
// not on the UI thread, a stalled UI thread can neither hide a freeze nor make one of its
// own; and it asks nothing of the video item, so the same figure comes from any build.
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <time.h>
#include <vector>

namespace oskelu::bench {

// The video item shown largest in the window, or null.
inline QQuickItem* shownVideo(QQuickWindow* window) {
  QQuickItem* best = nullptr;
  qreal bestArea = 0;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
    if (!i->isVisible()) return;
    if (qstrcmp(i->metaObject()->className(), "oskelu::player::MpvVideoItem") == 0 && i->width() * i->height() > bestArea) {
      best = i;
      bestArea = i->width() * i->height();
    }
    for (QQuickItem* child : i->childItems()) walk(child);
  };
  walk(window->contentItem());
  return best;
}

class PictureFreezeMeter {
 public:
  explicit PictureFreezeMeter(QQuickWindow* window) : line_(std::make_shared<Line>(window)) {
    line_->clock.start();
    line_->place();
    // The video moves between holders (page, mini player, full screen): looked for again.
    QObject::connect(&follow_, &QTimer::timeout, [line = line_] { line->place(); });
    follow_.start(100);
    // The state is the connection's own: a read under way when the meter goes ends safely.
    read_ = QObject::connect(
        window, &QQuickWindow::afterRendering, window, [line = line_] { line->read(); }, Qt::DirectConnection);
  }
  ~PictureFreezeMeter() { QObject::disconnect(read_); }
  PictureFreezeMeter(const PictureFreezeMeter&) = delete;
  PictureFreezeMeter& operator=(const PictureFreezeMeter&) = delete;

  // The longest time the picture stood still since the meter began, to now; -1 when no
  // video was on screen.
  double longestMs() const {
    if (!line_->found) return -1;
    const qint64 now = line_->clock.nsecsElapsed();
    return double(std::max(line_->longestNs.load(), now - line_->lastChangeNs.load())) / 1e6;
  }
  // New pictures seen.
  int pictures() const { return line_->changes.load(); }
  // Freezes over 150 ms, as (monotonic ms at their end, length in ms), to set beside the
  // program's own log.
  std::vector<std::pair<qint64, qint64>> longFreezes() const {
    std::lock_guard lock(line_->freezesLock);
    return line_->freezes;
  }

 private:
  struct Line {
    explicit Line(QQuickWindow* w) : window(w) {}
    // On the UI thread: the line in the window's pixels, from its bottom as OpenGL counts.
    void place() {
      QQuickItem* video = shownVideo(window);
      if (!video) {
        width = 0;
        return;
      }
      found = true;
      const qreal dpr = window->effectiveDevicePixelRatio();
      const QRectF line = video->mapRectToScene(QRectF(0, video->height() * 0.81, video->width(), 1));
      const QRectF inside = line.intersected(QRectF(QPointF(0, 0), window->size()));
      x = int(inside.x() * dpr);
      y = int((window->height() - inside.y()) * dpr) - 1;
      width = int(inside.width() * dpr);
    }
    // On the render thread, after the frame's scene is recorded and before it is shown.
    void read() {
      const int w = width.load();
      QOpenGLContext* gl = QOpenGLContext::currentContext();
      if (w <= 0 || !gl) return;
      pixels.resize(size_t(w) * 4);
      window->beginExternalCommands();
      QOpenGLFunctions* f = gl->functions();
      f->glBindFramebuffer(GL_FRAMEBUFFER, gl->defaultFramebufferObject());
      f->glReadPixels(x.load(), y.load(), w, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      window->endExternalCommands();
      const size_t hash = qHashBits(pixels.data(), pixels.size());
      if (hash == lastHash) return;
      lastHash = hash;
      const qint64 now = clock.nsecsElapsed();
      const qint64 last = lastChangeNs.exchange(now);
      longestNs.store(std::max(longestNs.load(), now - last));
      ++changes;
      if (now - last > 150'000'000) {
        timespec at;
        clock_gettime(CLOCK_MONOTONIC, &at);
        std::lock_guard lock(freezesLock);
        freezes.emplace_back(qint64(at.tv_sec) * 1000 + at.tv_nsec / 1000000, (now - last) / 1000000);
      }
    }

    QQuickWindow* window;
    QElapsedTimer clock;
    std::atomic<bool> found = false;
    std::atomic<int> x = 0, y = 0, width = 0;
    std::vector<unsigned char> pixels;  // render thread only
    size_t lastHash = 0;                // render thread only
    std::atomic<qint64> lastChangeNs = 0;
    std::atomic<qint64> longestNs = 0;
    std::atomic<int> changes = 0;
    mutable std::mutex freezesLock;
    std::vector<std::pair<qint64, qint64>> freezes;
  };

  std::shared_ptr<Line> line_;
  QTimer follow_;
  QMetaObject::Connection read_;
};

}  // namespace oskelu::bench
