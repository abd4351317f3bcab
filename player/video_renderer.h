#pragma once
// Draws the engine's current frame into the item's framebuffer on the render thread.
#include <QQuickFramebufferObject>

#include <memory>

#include "player/mpv_controller.h"

namespace oskelu::player {

namespace detail {
struct UpdateTarget;
}

class MpvRenderer : public QQuickFramebufferObject::Renderer {
 public:
  explicit MpvRenderer(std::shared_ptr<detail::UpdateTarget> updates);
  ~MpvRenderer() override;

  QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override;
  void synchronize(QQuickFramebufferObject* item) override;
  void render() override;

 private:
  void release();

  std::shared_ptr<detail::UpdateTarget> updates_;
  std::shared_ptr<MpvController::RenderLink> wanted_;  // the item's controller, as of the last sync
  std::shared_ptr<MpvController::RenderLink> link_;    // the one our context belongs to
  mpv_render_context* ctx_ = nullptr;
};

}  // namespace oskelu::player
