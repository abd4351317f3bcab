#pragma once
// The video surface: libmpv's render API drawing into a Qt Quick item (OpenGL scene
// graph). There is one per player; the player page and the mini player take turns
// holding it (VideoSurfaceHost), so there is never a second decoder.
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QQuickFramebufferObject>

#include <atomic>
#include <memory>

#include "player/mpv_controller.h"

namespace oskelu::player {

namespace detail {
// Where the engine's "new frame" wake-ups go; outlives the item while a renderer holds it.
struct UpdateTarget {
  QMutex mutex;
  QQuickItem* item = nullptr;  // cleared when the item goes
  std::atomic<int> frames{0};  // pictures drawn so far

  // From libmpv's thread: ask the UI thread for a new frame. A queued call to an
  // object deleted meanwhile is dropped by Qt.
  void request() {
    QMutexLocker lock(&mutex);
    if (item) QMetaObject::invokeMethod(item, &QQuickItem::update, Qt::QueuedConnection);
  }
};
}  // namespace detail

class MpvVideoItem : public QQuickFramebufferObject {
  Q_OBJECT
  Q_PROPERTY(oskelu::player::MpvController* controller READ controller WRITE setController NOTIFY controllerChanged)

 public:
  explicit MpvVideoItem(QQuickItem* parent = nullptr);
  ~MpvVideoItem() override;

  Renderer* createRenderer() const override;

  MpvController* controller() const { return controller_; }
  void setController(MpvController* controller);
  // Pictures the engine has drawn into this item so far.
  Q_INVOKABLE int framesRendered() const { return updates_->frames.load(); }

 signals:
  void controllerChanged();

 private:
  QPointer<MpvController> controller_;
  std::shared_ptr<detail::UpdateTarget> updates_;
};

}  // namespace oskelu::player
