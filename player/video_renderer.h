#pragma once
// Draws the engine's pictures on a thread of its own, as soon as the engine has one,
// rather than when the window draws its next frame: the engine holds each picture until
// it is drawn, and a busy window draws only some 25 times a second. The thread draws
// into textures shared with the window's OpenGL context; the item's node takes the newest
// finished one into each frame the window draws.
#include <QMutex>
#include <QOpenGLContext>
#include <QSize>
#include <QThread>
#include <QWaitCondition>

#include <memory>

#include "player/mpv_controller.h"

class QOffscreenSurface;
class QQuickItem;

namespace oskelu::player {

namespace detail {

struct UpdateTarget;

// Three textures: one the window shows, the newest finished one, and one being drawn, so
// that the drawing thread never waits for the window nor draws into what it shows.
inline constexpr int kPictureBuffers = 3;

struct PictureBuffer {
  unsigned texture = 0;
  unsigned framebuffer = 0;  // of the drawing thread's context (not shared)
  QSize size;
  // Which of the video's pictures it holds (UpdateTarget::frames when drawn): a redraw
  // keeps the number of the picture it draws again.
  int frame = 0;
  // Signalled once the picture is drawn: the window waits for it on its own context, so
  // the drawing thread need not.
  void* fence = nullptr;
};

// What the item (UI thread), its drawing thread and its scene graph node (the window's
// render thread) share. Guarded by `mutex`; taken before UpdateTarget::mutex.
struct PictureStore {
  QMutex mutex;
  QWaitCondition wake;
  std::shared_ptr<UpdateTarget> updates;
  // Asked of the drawing thread.
  std::shared_ptr<MpvController::RenderLink> wanted;
  QSize targetSize;
  bool drawWanted = false;
  bool quit = false;
  // The drawing thread has the engine's render context.
  bool engineBound = false;
  // Drawn.
  PictureBuffer buffers[kPictureBuffers];
  int latest = -1;  // the newest finished picture; -1: none (black)
  int shown = -1;   // the one the node shows
  // The drawing thread ended: whoever shows a texture deletes it.
  bool drawerGone = false;

  // From libmpv's threads and the UI thread: the drawing thread should look again.
  void requestDraw();
};

}  // namespace detail

class VideoRenderThread : public QThread {
 public:
  // Made on the UI thread with a context sharing textures with `share`.
  VideoRenderThread(std::shared_ptr<detail::PictureStore> store, QOpenGLContext* share);
  // Stops and joins the thread.
  ~VideoRenderThread() override;

  bool ok() const { return context_ != nullptr; }
  // Whether textures of this thread can be shown in `context`.
  bool sharesWith(QOpenGLContext* context) const;

 protected:
  void run() override;

 private:
  void draw(QSize size);
  void showBlack();
  void release();
  bool ensureBuffer(detail::PictureBuffer& b, QSize size);
  void dropFence(detail::PictureBuffer& b);

  std::shared_ptr<detail::PictureStore> store_;
  QOffscreenSurface* surface_ = nullptr;
  QOpenGLContext* context_ = nullptr;  // lives on this thread once started
  QOpenGLContextGroup* shareGroup_ = nullptr;
  std::shared_ptr<MpvController::RenderLink> link_;  // the one mpv_ belongs to
  mpv_render_context* mpv_ = nullptr;
};

}  // namespace oskelu::player
