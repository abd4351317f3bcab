#pragma once
// The video surface: libmpv's render API drawing for a Qt Quick item (OpenGL scene
// graph), on a thread of the item's own (VideoRenderThread). There is one per player; the
// player page and the mini player take turns holding it (VideoSurfaceHost), so there is
// never a second decoder. With the threaded render loop a new picture goes to the screen
// from the window's render thread alone: the UI thread may be busy meanwhile.
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QQuickItem>

#include <atomic>
#include <memory>

#include "player/mpv_controller.h"

class QOpenGLContext;
class QQuickWindow;
class QSGNode;

namespace oskelu::player {

class VideoRenderThread;

namespace detail {
struct PictureStore;

// Where "a new picture is ready" goes; outlives the item while its drawing thread holds it.
struct UpdateTarget : std::enable_shared_from_this<UpdateTarget> {
  QMutex mutex;
  QQuickItem* item = nullptr;  // cleared when the item goes
  // The window whose own render thread draws the item's frames (the threaded render
  // loop): set there while it draws the window, cleared before it stops (the window
  // hidden, closed or destroyed) and when the item leaves the window. While set, a new
  // picture asks that thread for a frame without the UI thread.
  QQuickWindow* renderWindow = nullptr;
  // The item's scene graph node and its window; made and deleted on that window's render
  // thread.
  QSGNode* node = nullptr;
  QQuickWindow* nodeWindow = nullptr;
  // A repaint job is on its way to the render thread: at most one is, however many
  // pictures come while that thread cannot take it (the window not drawn, or busy).
  std::atomic<bool> jobPending{false};
  std::atomic<int> frames{0};  // pictures drawn so far
  // When the newest picture's drawing began, in nanoseconds of the steady clock.
  std::atomic<qint64> lastPictureAtNs{0};
  // New pictures taken into the window's frames so far, and when the newest was.
  std::atomic<int> presented{0};
  std::atomic<qint64> lastPresentedAtNs{0};

  // From the drawing thread: ask for a frame that shows the newest picture, and with a
  // new picture tell the item after that request (MpvVideoItem::pictureDrawn). A queued
  // call to an object deleted meanwhile is dropped by Qt.
  void request(bool newPicture = false);
};
}  // namespace detail

class MpvVideoItem : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(oskelu::player::MpvController* controller READ controller WRITE setController NOTIFY controllerChanged)

 public:
  explicit MpvVideoItem(QQuickItem* parent = nullptr);
  ~MpvVideoItem() override;

  MpvController* controller() const { return controller_; }
  void setController(MpvController* controller);
  // Pictures the engine has drawn for this item so far.
  Q_INVOKABLE int framesRendered() const { return updates_->frames.load(); }
  // When the drawing of the newest picture began (nanoseconds of the steady clock), 0
  // before the first.
  qint64 lastPictureAtNs() const { return updates_->lastPictureAtNs.load(); }
  // New pictures the window has put into its frames, and when the newest went in (the
  // steady clock's nanoseconds); readable from any thread.
  int picturesPresented() const { return updates_->presented.load(); }
  qint64 lastPresentedAtNs() const { return updates_->lastPresentedAtNs.load(); }

 signals:
  void controllerChanged();
  // A new picture was drawn; the window shows it from its next frame on, as the update
  // it asked for comes first.
  void pictureDrawn();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& next, const QRectF& previous) override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;

 private:
  // On the UI thread: a drawing thread whose textures the window's context `share` can show.
  void startDrawing(QOpenGLContext* share);
  void stopDrawing();
  void setWanted();
  // Follows the window the item is in: its render thread's stop ends the wake-ups.
  void watchWindow(QQuickWindow* window);

  QPointer<MpvController> controller_;
  QMetaObject::Connection controllerGone_;
  QList<QMetaObject::Connection> windowStops_;
  QQuickWindow* watched_ = nullptr;  // read in a sync, while the UI thread waits
  std::shared_ptr<detail::UpdateTarget> updates_;
  std::unique_ptr<VideoRenderThread> drawer_;
  // Read by the render thread while the UI thread waits (sync).
  std::shared_ptr<detail::PictureStore> store_;
  bool startQueued_ = false;
};

}  // namespace oskelu::player
