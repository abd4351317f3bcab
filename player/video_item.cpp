#include "player/video_item.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QRunnable>
#include <QSGRectangleNode>
#include <QSGRendererInterface>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QThread>
#include <QtQuick/qsgtexture_platform.h>

#include <chrono>

#include "player/video_renderer.h"

namespace oskelu::player {

namespace {

qint64 steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Black, with the newest finished picture over it. Lives on the window's render thread.
// It takes the newest picture in a sync, in a repaint job (between frames: a layer the
// item is drawn into sees the change and draws again) and as each frame begins, so that
// a frame drawn without the UI thread (no sync, no updatePaintNode) shows it too.
class VideoNode : public QSGNode {
 public:
  VideoNode(QQuickWindow* window, std::shared_ptr<detail::UpdateTarget> updates)
      : window_(window), updates_(std::move(updates)), black_(window->createRectangleNode()) {
    black_->setColor(Qt::black);
    appendChildNode(black_);
    setFlag(UsePreprocess);
    QMutexLocker lock(&updates_->mutex);
    updates_->node = this;
    updates_->nodeWindow = window_;
  }
  ~VideoNode() override {
    letGo();
    QMutexLocker lock(&updates_->mutex);
    if (updates_->node == this) updates_->node = nullptr;
  }

  // In a sync, while the UI thread waits.
  void set(const std::shared_ptr<detail::PictureStore>& store, const QRectF& rect) {
    if (store != store_) {
      letGo();
      store_ = store;
    }
    rect_ = rect;
    black_->setRect(rect);
    if (picture_) picture_->setRect(rect);
    take();
  }

  void preprocess() override { take(); }

  // The newest finished picture, or black.
  void take() {
    int index = -1;
    detail::PictureBuffer buffer;
    if (store_) {
      QMutexLocker lock(&store_->mutex);
      index = store_->latest;
      store_->shown = index;
      if (index >= 0) buffer = store_->buffers[index];
    }
    if (index < 0 || !buffer.texture) {
      if (picture_) {
        removeChildNode(picture_);
        delete picture_;
        picture_ = nullptr;
      }
      return;
    }
    // The drawing thread's commands for it are done before the window's that sample it.
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    if (buffer.fence && gl) gl->extraFunctions()->glWaitSync(static_cast<GLsync>(buffer.fence), 0, GL_TIMEOUT_IGNORED);
    Wrapped& w = wrapped_[index];
    if (!w.texture || w.id != buffer.texture || w.size != buffer.size) {
      w.texture.reset(QNativeInterface::QSGOpenGLTexture::fromNative(buffer.texture, window_, buffer.size));
      w.id = buffer.texture;
      w.size = buffer.size;
    }
    if (!picture_) {
      picture_ = new QSGSimpleTextureNode;
      picture_->setOwnsTexture(false);
      picture_->setFiltering(QSGTexture::Linear);
      picture_->setRect(rect_);
      appendChildNode(picture_);
    }
    if (picture_->texture() != w.texture.get()) picture_->setTexture(w.texture.get());
    if (buffer.frame > presentedFrame_) {
      presentedFrame_ = buffer.frame;
      updates_->lastPresentedAtNs.store(steadyNs());
      updates_->presented.fetch_add(1);
    }
  }

 private:
  // The texture shown goes back to the drawing thread, or is deleted when that ended.
  void letGo() {
    if (picture_) {
      removeChildNode(picture_);
      delete picture_;
      picture_ = nullptr;
    }
    for (Wrapped& w : wrapped_) w = {};
    // Kept past the lock: this may be the last hold on the store and its mutex.
    const std::shared_ptr<detail::PictureStore> store = std::move(store_);
    if (!store) return;
    QMutexLocker lock(&store->mutex);
    const int shown = std::exchange(store->shown, -1);
    if (store->drawerGone && shown >= 0) {
      detail::PictureBuffer& b = store->buffers[shown];
      // The window's context shares the texture; without one current it is left to the
      // share group's end.
      if (QOpenGLContext* gl = QOpenGLContext::currentContext()) {
        if (b.fence) gl->extraFunctions()->glDeleteSync(static_cast<GLsync>(b.fence));
        if (b.texture) gl->functions()->glDeleteTextures(1, &b.texture);
      }
      b = {};
      if (store->latest == shown) store->latest = -1;
    }
  }

  struct Wrapped {
    std::unique_ptr<QSGTexture> texture;
    unsigned id = 0;
    QSize size;
  };
  QQuickWindow* window_;
  std::shared_ptr<detail::UpdateTarget> updates_;
  QSGRectangleNode* black_;
  QSGSimpleTextureNode* picture_ = nullptr;
  QRectF rect_;
  std::shared_ptr<detail::PictureStore> store_;
  Wrapped wrapped_[detail::kPictureBuffers];
  int presentedFrame_ = 0;
};

// Run by the window's render thread between frames, and only while it draws the window
// (its graphics context current): the node takes the new picture, then a frame of the
// scene graph as it stands follows, without a sync.
class RepaintJob : public QRunnable {
 public:
  RepaintJob(QQuickWindow* window, std::shared_ptr<detail::UpdateTarget> updates)
      : window_(window), updates_(std::move(updates)) {}
  // Also when the window drops it unrun (not exposed, or no longer drawn).
  ~RepaintJob() override {
    if (!ran_) updates_->jobPending.store(false);
  }
  void run() override {
    // Before the take: a picture finished from here on asks for a job of its own.
    ran_ = true;
    updates_->jobPending.store(false);
    VideoNode* node = nullptr;
    {
      QMutexLocker lock(&updates_->mutex);
      // A node of this window: it goes on this thread only, so it outlives this call.
      if (updates_->nodeWindow == window_) node = static_cast<VideoNode*>(updates_->node);
    }
    if (node) node->take();
    window_->update();
  }

 private:
  QQuickWindow* window_;
  std::shared_ptr<detail::UpdateTarget> updates_;
  bool ran_ = false;
};

}  // namespace

namespace detail {

void UpdateTarget::request(bool newPicture) {
  QMutexLocker lock(&mutex);
  // Under the lock: the render thread clears the window under it before it stops drawing
  // that window, and the window waits for that before it goes. One job at a time: the
  // job takes the newest picture, whichever it is.
  if (renderWindow && !jobPending.exchange(true))
    renderWindow->scheduleRenderJob(new RepaintJob(renderWindow, shared_from_this()), QQuickWindow::NoStage);
  if (!item) return;
  auto* target = static_cast<MpvVideoItem*>(item);
  if (renderWindow) {
    if (newPicture) QMetaObject::invokeMethod(target, &MpvVideoItem::pictureDrawn, Qt::QueuedConnection);
    return;
  }
  // One queued call: the update is asked for before anyone hears of the picture.
  QMetaObject::invokeMethod(
      target,
      [target, newPicture] {
        target->update();
        if (newPicture) emit target->pictureDrawn();
      },
      Qt::QueuedConnection);
}

}  // namespace detail

MpvVideoItem::MpvVideoItem(QQuickItem* parent)
    : QQuickItem(parent), updates_(std::make_shared<detail::UpdateTarget>()) {
  setFlag(ItemHasContents);
  updates_->item = this;
  // Made straight into a window: the base class saw that scene change, not this one.
  watchWindow(window());
}

MpvVideoItem::~MpvVideoItem() {
  if (controller_) controller_->setSurface(nullptr);
  watchWindow(nullptr);
  {
    QMutexLocker lock(&updates_->mutex);
    updates_->item = nullptr;
  }
  stopDrawing();
}

void MpvVideoItem::itemChange(ItemChange change, const ItemChangeData& data) {
  if (change == ItemSceneChange) watchWindow(data.window);
  QQuickItem::itemChange(change, data);
}

void MpvVideoItem::watchWindow(QQuickWindow* window) {
  for (const auto& c : std::as_const(windowStops_)) disconnect(c);
  windowStops_.clear();
  watched_ = window;
  {
    QMutexLocker lock(&updates_->mutex);
    updates_->renderWindow = nullptr;
    // A job still queued for the window left may never run (its render thread ended):
    // it must not hold back the new window's.
    updates_->jobPending.store(false);
  }
  if (!window) return;
  // On the render thread, while the UI thread waits for it: emitted before the thread
  // stops drawing the window (hidden, closed, destroyed), and when its graphics go.
  auto stop = [updates = updates_] {
    QMutexLocker lock(&updates->mutex);
    updates->renderWindow = nullptr;
  };
  // Without a context object: called directly, on the thread that emits.
  windowStops_ << connect(window, &QQuickWindow::sceneGraphAboutToStop, stop)
               << connect(window, &QQuickWindow::sceneGraphInvalidated, stop);
}

void MpvVideoItem::setController(MpvController* controller) {
  if (controller_ == controller) return;
  if (controller_) controller_->setSurface(nullptr);
  disconnect(controllerGone_);
  controller_ = controller;
  if (controller_) {
    controller_->setSurface(this);
    controllerGone_ = connect(controller_, &QObject::destroyed, this, [this] { setWanted(); });
  }
  setWanted();
  emit controllerChanged();
  update();
}

void MpvVideoItem::setWanted() {
  if (!store_) return;
  QMutexLocker lock(&store_->mutex);
  store_->wanted = controller_ ? controller_->renderLink() : nullptr;
  store_->wake.wakeOne();
}

void MpvVideoItem::geometryChange(const QRectF& next, const QRectF& previous) {
  QQuickItem::geometryChange(next, previous);
  if (next.size() != previous.size()) update();
}

void MpvVideoItem::startDrawing(QOpenGLContext* share) {
  stopDrawing();
  auto store = std::make_shared<detail::PictureStore>();
  store->updates = updates_;
  store->wanted = controller_ ? controller_->renderLink() : nullptr;
  auto drawer = std::make_unique<VideoRenderThread>(store, share);
  if (!drawer->ok()) return;
  store_ = std::move(store);
  drawer_ = std::move(drawer);
  drawer_->start();
  update();
}

void MpvVideoItem::stopDrawing() {
  drawer_.reset();
  store_.reset();
}

// On the window's render thread while the UI thread waits.
QSGNode* MpvVideoItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<VideoNode*>(old);
  if (!node) node = new VideoNode(window(), updates_);
  const QSGRendererInterface* ri = window()->rendererInterface();
  QOpenGLContext* gl = QOpenGLContext::currentContext();
  if (ri && ri->graphicsApi() == QSGRendererInterface::OpenGL && gl && (!drawer_ || !drawer_->sharesWith(gl)) &&
      !startQueued_) {
    // The thread and its offscreen surface are made on the UI thread.
    startQueued_ = true;
    QPointer<QOpenGLContext> share(gl);
    QQuickWindow* w = window();
    QMetaObject::invokeMethod(
        this,
        [this, share, w] {
          startQueued_ = false;
          if (share && window() == w) startDrawing(share);
        },
        Qt::QueuedConnection);
  }
  if (QThread::currentThread() != thread() && window() == watched_) {
    // The threaded render loop draws this window now, and keeps this thread until the
    // window's stop, which clears it again.
    QMutexLocker lock(&updates_->mutex);
    updates_->renderWindow = window();
  }
  if (store_) {
    const QSize pixels = (size() * window()->effectiveDevicePixelRatio()).toSize();
    QMutexLocker lock(&store_->mutex);
    // Also when the engine had no handle yet at the last try: it may have one now.
    if (store_->targetSize != pixels || (store_->wanted && !store_->engineBound)) {
      store_->targetSize = pixels;
      store_->drawWanted = true;
      store_->wake.wakeOne();
    }
  }
  node->set(store_, boundingRect());
  return node;
}

}  // namespace oskelu::player

#include "moc_video_item.cpp"
