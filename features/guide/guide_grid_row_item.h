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
  // The programmes drawn (the row's cells in the window).
  Q_PROPERTY(int cellCount READ cellCount NOTIFY cellsChanged)

 public:
  static constexpr qreal kInset = 3;  // from the row's top and bottom
  static constexpr qreal kRadius = 4;
  static constexpr qreal kPadding = 6;
  static constexpr qreal kMinTextWidth = 20;  // narrower boxes show no title
  static constexpr int kTitlePixels = 11;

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
  int cellCount() const { return int(cells_.size()); }

  // The box of the row's programme `index` (of the state's programmes), in this item's
  // coordinates; empty when it is not drawn.
  Q_INVOKABLE QRectF programmeRect(int index) const;

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void guideChanged();
  void rowChanged();
  void lookChanged();
  void cellsChanged();
  // A click on the row's programme `index`.
  void activated(int index);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseUngrabEvent() override;

 private:
  void reload();
  void paintTitle(QPainter* painter, const GuideGridState::Cell& cell, const QRectF& box) const;

  QPointer<GuideGridState> guide_;
  QMetaObject::Connection changed_;
  int row_ = -1;
  QColor accent_ = Qt::blue;
  QColor foreground_ = Qt::black;
  QString fontFamily_;
  std::vector<GuideGridState::Cell> cells_;
  bool pressed_ = false;
};

// Makes GuideGridRowItem known to QML (module Oskelu.Guide); once per process.
void registerGuideQmlTypes();

}  // namespace oskelu::features
