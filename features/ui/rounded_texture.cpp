/*
 * Paints another item's texture on a triangle mesh cut to a rounded rectangle. Setters and size
 * changes on the item mark what is stale and call update(); the scene graph then calls
 * updatePaintNode(), which builds or reuses the node, follows the source's texture provider and
 * rebuilds the mesh only when geometryDirty_ is set. Before rendering, the node's preprocess()
 * refreshes a dynamic texture.
 */
#include "features/ui/rounded_texture.h"

#include <QQmlEngine>
#include <QSGDynamicTexture>
#include <QSGGeometryNode>
#include <QSGTextureMaterial>
#include <QSGTextureProvider>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace oskelu::ui {

namespace {

// A layer's texture is drawn anew only when asked, before the frame uses it.
class RoundedTextureNode : public QSGGeometryNode {
 public:
  // Without this flag the renderer would not call preprocess().
  RoundedTextureNode() { setFlag(UsePreprocess, true); }
  void preprocess() override {
    if (provider)
      if (auto* dynamic = qobject_cast<QSGDynamicTexture*>(provider->texture())) dynamic->updateTexture();
  }
  // Becomes null if the provider is destroyed first, which preprocess() checks for.
  QPointer<QSGTextureProvider> provider;
};

}  // namespace

RoundedTexture::RoundedTexture(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void RoundedTexture::setSource(QQuickItem* source) {
  if (source_ == source) return;
  source_ = source;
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
  // A move alone needs no new mesh, as the vertices are in the item's own coordinates.
  if (now.size() != before.size()) {
    geometryDirty_ = true;
    update();
  }
}

QList<QPointF> RoundedTexture::outline(const QSizeF& size, qreal radius) {
  // A 100 by 40 item with radius 50 gets 20, so opposite arcs meet but never cross; a negative
  // radius becomes 0.
  const qreal r = std::clamp(radius, 0.0, std::min(size.width(), size.height()) / 2);
  const qreal w = size.width(), h = size.height();
  // Corner centres clockwise from the top left, and the angle each arc starts at.
  const QPointF centres[] = {{r, r}, {w - r, r}, {w - r, h - r}, {r, h - r}};
  QList<QPointF> points;
  points.reserve(4 * (kCornerSteps + 1));
  for (int corner = 0; corner < 4; ++corner) {
    // With y pointing down, growing angles turn clockwise. The first arc starts at pi, the point
    // (0, r), and ends at 3 pi / 2, the point (r, 0); the straight sides come from joining one
    // arc's end to the next one's start.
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
  // With nothing to draw the node is dropped, and the flag makes the next node start with a full
  // mesh.
  if (!texture || width() <= 0 || height() <= 0) {
    delete old;
    geometryDirty_ = true;
    return nullptr;
  }
  auto* node = static_cast<RoundedTextureNode*>(old);
  if (!node) {
    node = new RoundedTextureNode;
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);  // fans are not drawn everywhere
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    auto* material = new QSGTextureMaterial;
    material->setFiltering(QSGTexture::Linear);
    node->setMaterial(material);
    node->setFlag(QSGNode::OwnsMaterial);
    geometryDirty_ = true;
  }
  if (node->provider != provider) {
    // The provider belongs to the render thread (where this runs); its signal only asks
    // the item, on its own thread, for another frame.
    QObject::disconnect(textureChanged_);
    textureChanged_ = connect(provider, &QSGTextureProvider::textureChanged, this, &QQuickItem::update,
                              Qt::QueuedConnection);
    node->provider = provider;
  }
  auto* material = static_cast<QSGTextureMaterial*>(node->material());
  if (material->texture() != texture) material->setTexture(texture);
  // Marked even when the texture pointer is unchanged, since the same texture object can hold new
  // content.
  node->markDirty(QSGNode::DirtyMaterial);
  if (geometryDirty_) {
    // Triangles from the centre to each edge of the outline.
    const QList<QPointF> ring = outline(size(), radius_);
    QSGGeometry* geometry = node->geometry();
    geometry->allocate(int(ring.size()) * 3);
    // The texture may be only part of a larger one: with a sub-rectangle from x 0.5 and 0.25 wide,
    // x = 100 in a 200 wide item maps to 0.625.
    const QRectF sub = texture->normalizedTextureSubRect();
    auto* v = geometry->vertexDataAsTexturedPoint2D();
    auto put = [&](int i, const QPointF& p) {
      v[i].set(float(p.x()), float(p.y()), float(sub.x() + sub.width() * p.x() / width()),
               float(sub.y() + sub.height() * p.y() / height()));
    };
    const QPointF centre(width() / 2, height() / 2);
    for (int i = 0; i < ring.size(); ++i) {
      put(3 * i, centre);
      put(3 * i + 1, ring[i]);
      // The remainder closes the ring: the last triangle joins point 35 back to point 0.
      put(3 * i + 2, ring[(i + 1) % ring.size()]);
    }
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

#include "moc_rounded_texture.cpp"
