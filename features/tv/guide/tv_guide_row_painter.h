#pragma once
// A guide row's programmes drawn as one item: fills, borders, titles, lengths and the
// progress of what airs now, into one texture. The titles are laid out when the row's
// programmes change, not on every paint; the focus is drawn by the grid on top, so a key
// repaints no row.
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QStaticText>

#include <vector>

namespace oskelu::features {

class TvGuideGridState;

class TvGuideRowPainter : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QObject* grid READ grid WRITE setGrid NOTIFY inputsChanged)
  Q_PROPERTY(int row READ row WRITE setRow NOTIFY inputsChanged)
  // Bumped by the grid when the guide, the channels or the time change.
  Q_PROPERTY(int revision READ revision WRITE setRevision NOTIFY inputsChanged)
  Q_PROPERTY(QColor ink READ ink WRITE setInk NOTIFY lookChanged)
  Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY lookChanged)
  Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY lookChanged)
  // How many programmes the row has (0: "No schedule").
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  explicit TvGuideRowPainter(QQuickItem* parent = nullptr);

  QObject* grid() const;
  void setGrid(QObject* grid);
  int row() const { return row_; }
  void setRow(int row);
  int revision() const { return revision_; }
  void setRevision(int revision);
  QColor ink() const { return ink_; }
  void setInk(const QColor& c);
  QColor accent() const { return accent_; }
  void setAccent(const QColor& c);
  QString fontFamily() const { return fontFamily_; }
  void setFontFamily(const QString& family);
  int count() const { return int(cells_.size()); }

  // Reads the row's programmes and lays their texts out again when an input changed
  // since; the window's polish calls it.
  void layOut();
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void inputsChanged();
  void lookChanged();
  void countChanged();

 protected:
  void updatePolish() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  struct Cell {
    QRectF box;  // on the canvas
    QStaticText title, duration;
    QPointF titleAt, durationAt;
    bool airing = false, showDuration = false;
    double progress = 0;
  };
  void changedInput();

  QPointer<TvGuideGridState> grid_;
  int row_ = -1;
  int revision_ = -1;
  QColor ink_ = Qt::white, accent_ = Qt::blue;
  QString fontFamily_;
  bool dirty_ = true;
  QFont titleFont_, airingFont_, durationFont_;
  std::vector<Cell> cells_;
};

}  // namespace oskelu::features
