#pragma once
// Where the TV device's native picture is shown. The element paints its area black;
// the native side, when there is one, provides a surface item (QML type
// "Media3Surface" of the module "Oskelu.TvDevice") that is laid over it and reports
// "surfaceAttached" on "oskelu/media3/events" once it is on screen. Elements built
// with the same key share one surface: it moves to the newest of them and back,
// never made anew. Where no native side exists it stays an empty black box.
#include <QPointer>
#include <QQuickItem>
#include <QString>

namespace oskelu::core {

// The key of the one surface the TV preview bar and the TV full player share.
inline constexpr char kSharedVideoKey[] = "oskelu-shared-media3";

class Media3Video : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
  Q_PROPERTY(bool hasSurface READ hasSurface NOTIFY hasSurfaceChanged)

 public:
  explicit Media3Video(QQuickItem* parent = nullptr);
  ~Media3Video() override;

  QString key() const { return key_; }
  void setKey(const QString& key);
  // A native surface is shown in this element now.
  bool hasSurface() const;

 signals:
  void keyChanged();
  void hasSurfaceChanged();

 protected:
  void componentComplete() override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& next, const QRectF& previous) override;
  // Leaving the window (a closed page, an unloaded Loader) gives the surface back.
  void itemChange(ItemChange change, const ItemChangeData& data) override;

 private:
  friend struct SurfaceSlots;
  void take(QQuickItem* surface);
  void fitSurface();
  void attach();
  void detach();

  QString key_;
  bool attached_ = false;
  QPointer<QQuickItem> surface_;  // the surface while this element holds it
};

// Registers Media3Video and the Media3 constants ("Media3.sharedVideoKey") under
// "Oskelu.Tv" 1.0.
void registerMedia3VideoTypes();

}  // namespace oskelu::core
