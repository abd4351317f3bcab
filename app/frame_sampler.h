#pragma once
// Test support: the colours of a few points of every frame a window draws, read back from
// the frame itself on the thread that draws it, with the time the frame took its content
// from the scene (its sync, while the UI thread waits). A test can then tell what any
// frame after a given moment showed, however few or many frames a loaded machine draws.
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointF>
#include <QQuickWindow>
#include <QRgb>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace oskelu::app::test {

inline qint64 steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class FrameSampler {
 public:
  struct Frame {
    qint64 syncedNs = 0;
    std::vector<QRgb> colours;  // one per point, in the order given
  };

  // `points`: shares of the window's width and height.
  FrameSampler(QQuickWindow* window, std::vector<QPointF> points)
      : shared_(std::make_shared<Shared>(window, std::move(points))) {
    // The drawing thread may be inside a call when the sampler goes: each call holds the
    // state it works on.
    conns_ = {QObject::connect(window, &QQuickWindow::beforeSynchronizing, window,
                               [s = shared_] { s->synced(); }, Qt::DirectConnection),
              QObject::connect(window, &QQuickWindow::afterRendering, window, [s = shared_] { s->rendered(); },
                               Qt::DirectConnection)};
  }
  ~FrameSampler() {
    for (const auto& c : conns_) QObject::disconnect(c);
  }
  FrameSampler(const FrameSampler&) = delete;
  FrameSampler& operator=(const FrameSampler&) = delete;

  std::vector<Frame> frames() {
    std::lock_guard lock(shared_->lock);
    return shared_->frames;
  }
  // Frames whose content was taken after `ns`.
  std::vector<Frame> framesAfter(qint64 ns) {
    std::vector<Frame> out;
    std::lock_guard lock(shared_->lock);
    for (const Frame& f : shared_->frames)
      if (f.syncedNs > ns) out.push_back(f);
    return out;
  }

 private:
  struct Shared {
    Shared(QQuickWindow* w, std::vector<QPointF> p) : window(w), points(std::move(p)) {}
    // The UI thread waits meanwhile: the window's size can be read.
    void synced() {
      std::lock_guard l(lock);
      syncedNs = steadyNowNs();
      size = window->size() * window->effectiveDevicePixelRatio();
    }
    void rendered() {
      QOpenGLContext* gl = QOpenGLContext::currentContext();
      if (!gl) return;
      Frame f;
      QSize at;
      {
        std::lock_guard l(lock);
        f.syncedNs = syncedNs;
        at = size;
      }
      // The scene's commands are carried out first; the frame's own buffer stays bound.
      window->beginExternalCommands();
      QOpenGLFunctions* fn = gl->functions();
      for (const QPointF& p : points) {
        const int x = qBound(0, int(p.x() * at.width()), at.width() - 1);
        const int y = qBound(0, int(p.y() * at.height()), at.height() - 1);
        uchar px[4] = {0, 0, 0, 0};
        fn->glReadPixels(x, at.height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        f.colours.push_back(qRgb(px[0], px[1], px[2]));
      }
      window->endExternalCommands();
      std::lock_guard l(lock);
      frames.push_back(std::move(f));
    }

    QQuickWindow* window;
    std::vector<QPointF> points;
    std::mutex lock;
    qint64 syncedNs = 0;
    QSize size;
    std::vector<Frame> frames;
  };

  std::shared_ptr<Shared> shared_;
  std::vector<QMetaObject::Connection> conns_;
};

}  // namespace oskelu::app::test
