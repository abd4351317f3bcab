#include "player/video_renderer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>

#include <mpv/render_gl.h>

#include "player/video_item.h"

namespace oskelu::player {

namespace {

void* procAddress(void*, const char* name) {
  QOpenGLContext* gl = QOpenGLContext::currentContext();
  return gl ? reinterpret_cast<void*>(gl->getProcAddress(name)) : nullptr;
}

void onUpdate(void* target) { static_cast<detail::UpdateTarget*>(target)->request(); }

}  // namespace

MpvRenderer::MpvRenderer(std::shared_ptr<detail::UpdateTarget> updates) : updates_(std::move(updates)) {}

MpvRenderer::~MpvRenderer() { release(); }

QOpenGLFramebufferObject* MpvRenderer::createFramebufferObject(const QSize& size) {
  return new QOpenGLFramebufferObject(size);
}

void MpvRenderer::synchronize(QQuickFramebufferObject* item) {
  // The UI thread waits meanwhile, so the item may be read here.
  MpvController* c = static_cast<MpvVideoItem*>(item)->controller();
  wanted_ = c ? c->renderLink() : nullptr;
}

void MpvRenderer::release() {
  if (!ctx_) return;
  mpv_render_context_set_update_callback(ctx_, nullptr, nullptr);
  link_->free(ctx_);
  ctx_ = nullptr;
  link_.reset();
}

void MpvRenderer::render() {
  if (link_ != wanted_) release();
  if (!ctx_ && wanted_) {
    mpv_opengl_init_params gl{&procAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    ctx_ = wanted_->create(params);
    if (ctx_) {
      link_ = wanted_;
      mpv_render_context_set_update_callback(ctx_, &onUpdate, updates_.get());
    }
  }
  QOpenGLFramebufferObject* fbo = framebufferObject();
  if (!ctx_) {
    // No player: black.
    fbo->bind();
    QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
    QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
    QQuickOpenGLUtils::resetOpenGLState();
    return;
  }
  mpv_opengl_fbo target{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
  int flipY = 0;
  // Never sleep here until the frame's display time: that would hold up the whole window's
  // frame. The controller has the engine hand frames over at their time instead.
  int block = 0;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_OPENGL_FBO, &target},
      {MPV_RENDER_PARAM_FLIP_Y, &flipY},
      {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  const bool newFrame = mpv_render_context_update(ctx_) & MPV_RENDER_UPDATE_FRAME;
  // Drawn every time: a resized item has a fresh, empty framebuffer.
  mpv_render_context_render(ctx_, params);
  if (newFrame) updates_->frames.fetch_add(1);
  QQuickOpenGLUtils::resetOpenGLState();
}

}  // namespace oskelu::player
