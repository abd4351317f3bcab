#pragma once
// Draws the texture of another item (a layer, a video) inside a rounded rectangle. Made to
// be an item's layer effect, which hands it the layer as `source`:
//
//   Item { layer.enabled: true; layer.effect: RoundedTexture { radius: 12 } }
//
// so that content such as video, which `clip` would cut square, gets round corners
// without shaders.
#include <QPointer>
#include <QQuickItem>

namespace oskelu::ui {

class RoundedTexture : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

 public:
  // Points on each rounded corner.
  static constexpr int kCornerSteps = 8;

  explicit RoundedTexture(QQuickItem* parent = nullptr);

  QQuickItem* source() const { return source_; }
  void setSource(QQuickItem* source);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);

  // The outline of a rounded rectangle of that size, clockwise from the top-left corner's
  // arc (the radius is held to half the shorter side).
  static QList<QPointF> outline(const QSizeF& size, qreal radius);

 Q_SIGNALS:
  void sourceChanged();
  void radiusChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  QPointer<QQuickItem> source_;
  QMetaObject::Connection textureChanged_;
  qreal radius_ = 0;
  bool geometryDirty_ = true;
};

void registerRoundedTexture();

}  // namespace oskelu::ui
