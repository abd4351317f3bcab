#include "features/ui/rounded_texture.h"

#include <QQmlEngine>
#include <QSGGeometryNode>
#include <QSGTextureMaterial>
#include <QSGTextureProvider>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace oskelu::ui {

RoundedTexture::RoundedTexture(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void RoundedTexture::setSource(QQuickItem* source) {
  if (source_ == source) return;
  QObject::disconnect(textureChanged_);
  source_ = source;
  // The provider lives on the render thread's side; its signal only asks for a new frame.
  if (source_ && source_->isTextureProvider())
    textureChanged_ = connect(source_->textureProvider(), &QSGTextureProvider::textureChanged, this, &QQuickItem::update,
                              Qt::QueuedConnection);
  Q_EMIT sourceChanged();
  update();
}

void RoundedTexture::setRadius(qreal radius) {
  if (qFuzzyCompare(radius_, radius)) return;
  radius_ = radius;
  geometryDirty_ = true;
  Q_EMIT radiusChanged();
  update();
}

void RoundedTexture::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) {
    geometryDirty_ = true;
    update();
  }
}

QList<QPointF> RoundedTexture::outline(const QSizeF& size, qreal radius) {
  const qreal r = std::clamp(radius, 0.0, std::min(size.width(), size.height()) / 2);
  const qreal w = size.width(), h = size.height();
  // Corner centres clockwise from the top left, and the angle each arc starts at.
  const QPointF centres[] = {{r, r}, {w - r, r}, {w - r, h - r}, {r, h - r}};
  QList<QPointF> points;
  points.reserve(4 * (kCornerSteps + 1));
  for (int corner = 0; corner < 4; ++corner) {
    const qreal start = M_PI + corner * M_PI / 2;
    for (int i = 0; i <= kCornerSteps; ++i) {
      const qreal a = start + (M_PI / 2) * i / kCornerSteps;
      points << centres[corner] + QPointF(r * std::cos(a), r * std::sin(a));
    }
  }
  return points;
}

QSGNode* RoundedTexture::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  QSGTextureProvider* provider = source_ && source_->isTextureProvider() ? source_->textureProvider() : nullptr;
  QSGTexture* texture = provider ? provider->texture() : nullptr;
  if (!texture || width() <= 0 || height() <= 0) {
    delete old;
    geometryDirty_ = true;
    return nullptr;
  }
  auto* node = static_cast<QSGGeometryNode*>(old);
  if (!node) {
    node = new QSGGeometryNode;
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangleFan);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    auto* material = new QSGTextureMaterial;
    material->setFiltering(QSGTexture::Linear);
    node->setMaterial(material);
    node->setFlag(QSGNode::OwnsMaterial);
    geometryDirty_ = true;
  }
  auto* material = static_cast<QSGTextureMaterial*>(node->material());
  if (material->texture() != texture) material->setTexture(texture);
  node->markDirty(QSGNode::DirtyMaterial);
  if (geometryDirty_) {
    // A fan from the centre round the outline, closed on its first point.
    const QList<QPointF> ring = outline(size(), radius_);
    QSGGeometry* geometry = node->geometry();
    geometry->allocate(int(ring.size()) + 2);
    const QRectF sub = texture->normalizedTextureSubRect();
    auto* v = geometry->vertexDataAsTexturedPoint2D();
    auto put = [&](int i, const QPointF& p) {
      v[i].set(float(p.x()), float(p.y()), float(sub.x() + sub.width() * p.x() / width()),
               float(sub.y() + sub.height() * p.y() / height()));
    };
    put(0, QPointF(width() / 2, height() / 2));
    for (int i = 0; i < ring.size(); ++i) put(i + 1, ring[i]);
    put(int(ring.size()) + 1, ring.first());
    node->markDirty(QSGNode::DirtyGeometry);
    geometryDirty_ = false;
  }
  return node;
}

void registerRoundedTexture() {
  static std::once_flag once;
  std::call_once(once, [] { qmlRegisterType<RoundedTexture>("Oskelu.Ui", 1, 0, "RoundedTexture"); });
}

}  // namespace oskelu::ui
