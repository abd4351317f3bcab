#include "player/video_item.h"

#include "player/video_renderer.h"

namespace oskelu::player {


MpvVideoItem::MpvVideoItem(QQuickItem* parent)
    : QQuickFramebufferObject(parent), updates_(std::make_shared<detail::UpdateTarget>()) {
  updates_->item = this;
}

MpvVideoItem::~MpvVideoItem() {
  if (controller_) controller_->setSurface(nullptr);
  QMutexLocker lock(&updates_->mutex);
  updates_->item = nullptr;
}

QQuickFramebufferObject::Renderer* MpvVideoItem::createRenderer() const { return new MpvRenderer(updates_); }

void MpvVideoItem::setController(MpvController* controller) {
  if (controller_ == controller) return;
  if (controller_) controller_->setSurface(nullptr);
  controller_ = controller;
  if (controller_) controller_->setSurface(this);
  emit controllerChanged();
  update();
}

}  // namespace oskelu::player

#include "moc_video_item.cpp"
