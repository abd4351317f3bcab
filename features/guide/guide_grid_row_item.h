#pragma once
// One channel's row of the programme grid as a single item. Its programmes' boxes and
// titles are painted once, when the row gets its channel or the guide changes, into the
// row's own picture; scrolling moves the picture and lays out nothing, so a frame costs
// the same however many programmes are in view. A click finds the programme under it
// through the state, the same rule the boxes are drawn by.
#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>

#include <vector>

#include "features/guide/guide_grid_state.h"

namespace oskelu::features {

class GuideGridRowItem : public QQuickPaintedItem {
  Q_OBJECT
  // The grid's state (a GuideGridState).
  Q_PROPERTY(QObject* guide READ guide WRITE setGuide NOTIFY guideChanged)
  Q_PROPERTY(int row READ row WRITE setRow NOTIFY rowChanged)
  Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY lookChanged)
  Q_PROPERTY(QColor foreground READ foreground WRITE setForeground NOTIFY lookChanged)
  Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY lookChanged)
  // What lies under the row. When opaque, the row paints it in and is drawn without
  // blending, and what lies under it is not drawn at all.
  Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY lookChanged)
  // The part of the row in view, in the row's coordinates; a negative width means all of
  // it. Only that part and a margin either side are painted, the rest as it comes near.
  Q_PROPERTY(qreal viewX READ viewX WRITE setViewX NOTIFY viewChanged)
  Q_PROPERTY(qreal viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewChanged)
  // The programmes drawn (the row's cells in the window).
  Q_PROPERTY(int cellCount READ cellCount NOTIFY cellsChanged)

 public:
  static constexpr qreal kInset = 3;  // from the row's top and bottom
  static constexpr qreal kRadius = 4;
  static constexpr qreal kPadding = 6;
  static constexpr qreal kMinTextWidth = 20;  // narrower boxes show no title
  static constexpr int kTitlePixels = 11;
  static constexpr int kTile = 240;  // painted a tile at a time as the view comes near
  static constexpr qreal kViewMargin = 120;
  static constexpr int kTilePhases = 8;
  // Where row `row`'s tiles start, within the first tile.
  static constexpr int tilePhase(int row) { return row < 0 ? 0 : (row % kTilePhases) * (kTile / kTilePhases); }

  explicit GuideGridRowItem(QQuickItem* parent = nullptr);

  QObject* guide() const { return guide_; }
  void setGuide(QObject* guide);
  int row() const { return row_; }
  void setRow(int row);
  QColor accent() const { return accent_; }
  void setAccent(const QColor& c);
  QColor foreground() const { return foreground_; }
  void setForeground(const QColor& c);
  QString fontFamily() const { return fontFamily_; }
  void setFontFamily(const QString& family);
  QColor background() const { return background_; }
  void setBackground(const QColor& c);
  int cellCount() const { return int(cells_.size()); }
  qreal viewX() const { return viewX_; }
  void setViewX(qreal x);
  qreal viewWidth() const { return viewWidth_; }
  void setViewWidth(qreal w);

  // The box of the row's programme `index` (of the state's programmes), in this item's
  // coordinates; empty when it is not drawn.
  Q_INVOKABLE QRectF programmeRect(int index) const;

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void guideChanged();
  void rowChanged();
  void lookChanged();
  void cellsChanged();
  void viewChanged();
  // A click on the row's programme `index`.
  void activated(int index);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseUngrabEvent() override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void reload();
  // Everything painted so far is stale.
  void repaint();
  // Asks for the tiles near the view that are not painted yet.
  void paintNearView();
  void paintTitle(QPainter* painter, const GuideGridState::Cell& cell, const QRectF& box) const;

  QPointer<GuideGridState> guide_;
  QMetaObject::Connection changed_;
  int row_ = -1;
  QColor accent_ = Qt::blue;
  QColor foreground_ = Qt::black;
  QString fontFamily_;
  QColor background_ = Qt::transparent;
  std::vector<GuideGridState::Cell> cells_;
  bool pressed_ = false;
  qreal viewX_ = 0;
  qreal viewWidth_ = -1;
  // The span painted with the present contents: the view moves by steps, so one span.
  int paintedFrom_ = 0, paintedTo_ = 0;
};

// Makes GuideGridRowItem known to QML (module Oskelu.Guide); once per process.
void registerGuideQmlTypes();

}  // namespace oskelu::features
