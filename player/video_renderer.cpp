#include "player/video_renderer.h"

#include <QMutexLocker>
#include <QOffscreenSurface>
#include <QOpenGLExtraFunctions>

#include <chrono>

#include <mpv/render_gl.h>

#include "player/video_item.h"

namespace oskelu::player {

namespace detail {

void PictureStore::requestDraw() {
  QMutexLocker lock(&mutex);
  drawWanted = true;
  wake.wakeOne();
}

}  // namespace detail

namespace {

void* procAddress(void*, const char* name) {
  QOpenGLContext* gl = QOpenGLContext::currentContext();
  return gl ? reinterpret_cast<void*>(gl->getProcAddress(name)) : nullptr;
}

void onUpdate(void* store) { static_cast<detail::PictureStore*>(store)->requestDraw(); }

}  // namespace

VideoRenderThread::VideoRenderThread(std::shared_ptr<detail::PictureStore> store, QOpenGLContext* share)
    : store_(std::move(store)) {
  auto* context = new QOpenGLContext;
  context->setFormat(share->format());
  context->setShareContext(share);
  if (!context->create() || !QOpenGLContext::areSharing(context, share)) {
    delete context;
    return;
  }
  // Made here: an offscreen surface must be made on the UI thread.
  surface_ = new QOffscreenSurface;
  surface_->setFormat(context->format());
  surface_->create();
  if (!surface_->isValid()) {
    delete context;
    return;
  }
  shareGroup_ = context->shareGroup();
  context->moveToThread(this);
  context_ = context;
}

VideoRenderThread::~VideoRenderThread() {
  {
    QMutexLocker lock(&store_->mutex);
    store_->quit = true;
    store_->wake.wakeOne();
  }
  wait();
  // Never started: the context is still ours to delete here.
  delete context_;
  delete surface_;
}

bool VideoRenderThread::sharesWith(QOpenGLContext* context) const {
  return context && context->shareGroup() == shareGroup_;
}

void VideoRenderThread::run() {
  if (!context_->makeCurrent(surface_)) {
    QMutexLocker lock(&store_->mutex);
    store_->drawerGone = true;
    return;
  }
  QSize drawnSize;
  std::shared_ptr<MpvController::RenderLink> drawnFor;
  for (;;) {
    std::shared_ptr<MpvController::RenderLink> wanted;
    QSize size;
    {
      QMutexLocker lock(&store_->mutex);
      while (!store_->quit && !store_->drawWanted && store_->wanted == drawnFor && store_->targetSize == drawnSize)
        store_->wake.wait(&store_->mutex);
      if (store_->quit) break;
      store_->drawWanted = false;
      wanted = store_->wanted;
      size = store_->targetSize;
    }
    if (link_ != wanted || (link_ && link_->disposed())) {
      // The old player's picture goes at once; freeing its context can take a while.
      showBlack();
      release();
    }
    if (!mpv_ && wanted && !wanted->disposed()) {
      mpv_opengl_init_params gl{&procAddress, nullptr};
      mpv_render_param params[] = {
          {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
          {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
          {MPV_RENDER_PARAM_INVALID, nullptr},
      };
      mpv_ = wanted->create(params);
      if (mpv_) {
        link_ = wanted;
        mpv_render_context_set_update_callback(mpv_, &onUpdate, store_.get());
      }
      QMutexLocker lock(&store_->mutex);
      store_->engineBound = mpv_ != nullptr;
    }
    drawnFor = wanted;
    drawnSize = size;
    draw(size);
  }
  release();
  // What the node shows stays until the node goes; the rest goes now.
  QOpenGLExtraFunctions* f = context_->extraFunctions();
  {
    QMutexLocker lock(&store_->mutex);
    for (int i = 0; i < detail::kPictureBuffers; ++i) {
      detail::PictureBuffer& b = store_->buffers[i];
      if (b.framebuffer) f->glDeleteFramebuffers(1, &b.framebuffer);
      b.framebuffer = 0;
      if (i != store_->shown) {
        dropFence(b);
        if (b.texture) f->glDeleteTextures(1, &b.texture);
        b = {};
      }
    }
    store_->latest = store_->shown;
    store_->drawerGone = true;
  }
  f->glFlush();
  context_->doneCurrent();
  delete context_;
  context_ = nullptr;
}

void VideoRenderThread::release() {
  if (!mpv_) return;
  mpv_render_context_set_update_callback(mpv_, nullptr, nullptr);
  link_->free(mpv_);
  mpv_ = nullptr;
  link_.reset();
  QMutexLocker lock(&store_->mutex);
  store_->engineBound = false;
}

void VideoRenderThread::dropFence(detail::PictureBuffer& b) {
  if (b.fence) context_->extraFunctions()->glDeleteSync(static_cast<GLsync>(b.fence));
  b.fence = nullptr;
}

bool VideoRenderThread::ensureBuffer(detail::PictureBuffer& b, QSize size) {
  QOpenGLExtraFunctions* f = context_->extraFunctions();
  if (b.texture && b.size == size) return true;
  if (b.framebuffer) f->glDeleteFramebuffers(1, &b.framebuffer);
  if (b.texture) f->glDeleteTextures(1, &b.texture);
  b = {};
  f->glGenTextures(1, &b.texture);
  f->glBindTexture(GL_TEXTURE_2D, b.texture);
  f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  f->glBindTexture(GL_TEXTURE_2D, 0);
  f->glGenFramebuffers(1, &b.framebuffer);
  f->glBindFramebuffer(GL_FRAMEBUFFER, b.framebuffer);
  f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, b.texture, 0);
  const bool complete = f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
  b.size = size;
  return complete;
}

void VideoRenderThread::showBlack() {
  QMutexLocker lock(&store_->mutex);
  if (store_->latest < 0) return;
  store_->latest = -1;
  store_->updates->request();
}

void VideoRenderThread::draw(QSize size) {
  // Served at every wake-up: the engine also sends work to this thread that way.
  const bool newFrame = mpv_ && (mpv_render_context_update(mpv_) & MPV_RENDER_UPDATE_FRAME);
  if (!mpv_ || size.isEmpty()) {
    if (!mpv_) showBlack();  // no player
    return;
  }
  // A redraw shows the picture the engine already had, which after a switch of items with
  // the same picture format can still be the item before's: only a frame of the video
  // counts as a new picture.
  mpv_render_frame_info next{};
  mpv_render_param info[] = {{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &next}, {MPV_RENDER_PARAM_INVALID, nullptr}};
  const bool newPicture = newFrame && mpv_render_context_get_info(mpv_, info[0]) >= 0 &&
                          (next.flags & MPV_RENDER_FRAME_INFO_PRESENT) &&
                          !(next.flags & (MPV_RENDER_FRAME_INFO_REDRAW | MPV_RENDER_FRAME_INFO_REPEAT));
  // Stamped before the engine picks the picture: whatever it picks came at this time or later.
  const qint64 startedAtNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  int target = -1;
  {
    QMutexLocker lock(&store_->mutex);
    for (int i = 0; i < detail::kPictureBuffers && target < 0; ++i)
      if (i != store_->shown && i != store_->latest) target = i;
  }
  detail::PictureBuffer& b = store_->buffers[target];  // only this thread changes a buffer it draws
  dropFence(b);
  if (!ensureBuffer(b, size)) return;
  mpv_opengl_fbo fbo{static_cast<int>(b.framebuffer), size.width(), size.height(), 0};
  int flipY = 0;
  // The engine hands a frame over ahead of its time and this waits for that time, as the
  // engine's own outputs do: only this thread waits, never the window.
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
      {MPV_RENDER_PARAM_FLIP_Y, &flipY},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  mpv_render_context_render(mpv_, params);
  QOpenGLExtraFunctions* f = context_->extraFunctions();
  b.fence = f->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // Sent on its way, so that the window's wait for the fence ends.
  f->glFlush();
  QMutexLocker lock(&store_->mutex);
  if (newPicture) {
    store_->updates->lastPictureAtNs.store(startedAtNs);
    store_->updates->frames.fetch_add(1);
  }
  b.frame = store_->updates->frames.load();
  store_->latest = target;
  store_->updates->request(newPicture);
}

}  // namespace oskelu::player
