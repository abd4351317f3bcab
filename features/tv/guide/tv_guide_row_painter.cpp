/*
 * Draws a guide row in two stages. Changes to the row, the fonts or the size mark the layout as
 * dirty and ask for a polish; the polish reads the programmes from the grid and fills cells_ with
 * boxes, shortened texts and their positions. Painting then goes through cells_ alone and never
 * asks the grid. The colours are applied only while painting, so a new colour needs a repaint but
 * no layout.
 */
#include "features/tv/guide/tv_guide_row_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "features/tv/guide/tv_guide_grid_state.h"

namespace oskelu::features {

namespace {

// The look of a cell, as the focused one drawn over it has it.
constexpr qreal kRadius = 4;
constexpr qreal kInsetY = 3;
constexpr qreal kPadX = 6;
constexpr qreal kPadTop = 5;
constexpr qreal kLineGap = 2;
// Compared with the programme's full width, not with the room left for text: a cell 40 wide has a
// box of 38 and, less the padding on both sides, 26 for the length.
constexpr qreal kDurationMinWidth = 40;
constexpr int kTitlePx = 11;
constexpr int kDurationPx = 9;

QColor alpha(QColor c, qreal a) {
  c.setAlphaF(float(a));
  return c;
}

// Plain text keeps a title with markup characters from being read as rich text. Preparing it here
// moves the glyph layout out of the paint, but only for this font: drawn with another one, the
// text is laid out again.
QStaticText staticText(const QString& text, const QFont& font) {
  QStaticText t(text);
  t.setTextFormat(Qt::PlainText);
  t.setPerformanceHint(QStaticText::AggressiveCaching);
  t.prepare(QTransform(), font);
  return t;
}

}  // namespace

TvGuideRowPainter::TvGuideRowPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  titleFont_.setPixelSize(kTitlePx);
  airingFont_ = titleFont_;
  airingFont_.setWeight(QFont::DemiBold);
  durationFont_.setPixelSize(kDurationPx);
}

// Several changes before the next polish cost one layout, because layOut clears the flag. The
// repaint is asked for separately, as a polish alone does not cause one.
void TvGuideRowPainter::changedInput() {
  dirty_ = true;
  polish();
  update();
}

QObject* TvGuideRowPainter::grid() const { return grid_; }

// An object of another type casts to null, which empties the row just as a null grid does.
void TvGuideRowPainter::setGrid(QObject* grid) {
  auto* g = qobject_cast<TvGuideGridState*>(grid);
  if (g == grid_) return;
  grid_ = g;
  changedInput();
  Q_EMIT inputsChanged();
}

void TvGuideRowPainter::setRow(int row) {
  if (row == row_) return;
  row_ = row;
  changedInput();
  Q_EMIT inputsChanged();
}

// The number itself plays no part in the layout; that it differs is enough to have the programmes
// read again.
void TvGuideRowPainter::setRevision(int revision) {
  if (revision == revision_) return;
  revision_ = revision;
  changedInput();
  Q_EMIT inputsChanged();
}

void TvGuideRowPainter::setInk(const QColor& c) {
  if (c == ink_) return;
  ink_ = c;
  update();
  Q_EMIT lookChanged();
}

void TvGuideRowPainter::setAccent(const QColor& c) {
  if (c == accent_) return;
  accent_ = c;
  update();
  Q_EMIT lookChanged();
}

void TvGuideRowPainter::setFontFamily(const QString& family) {
  if (family == fontFamily_) return;
  fontFamily_ = family;
  for (QFont* f : {&titleFont_, &airingFont_, &durationFont_}) f->setFamily(family);
  changedInput();
  Q_EMIT lookChanged();
}

// Moving the item keeps the layout. A new size does not, since the height of the boxes is taken
// from the item.
void TvGuideRowPainter::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) changedInput();
}

void TvGuideRowPainter::updatePolish() { layOut(); }

void TvGuideRowPainter::layOut() {
  if (!dirty_) return;
  dirty_ = false;
  // Taken before the cells are cleared, so that the signal at the end goes out only when the
  // number really differs.
  const int before = count();
  cells_.clear();
  // Without a grid or with a negative row the cells stay empty and the count is 0.
  if (grid_ && row_ >= 0) {
    const qreal h = height() - 2 * kInsetY;
    const QFontMetricsF titleMetrics(titleFont_), airingMetrics(airingFont_), durationMetrics(durationFont_);
    const std::vector<TvGuideCell> cells = grid_->cellList(row_);
    cells_.reserve(cells.size());
    for (const TvGuideCell& c : cells) {
      Cell cell;
      // One pixel is left free on each side, so touching programmes show a gap of 2. A programme
      // at x 100 with width 60 gets a box from 101, 58 wide, and 46 of room for text.
      cell.box = QRectF(c.x + 1, kInsetY, std::max<qreal>(0, c.w - 2), h);
      cell.airing = c.airing;
      cell.progress = std::clamp(c.progress, 0.0, 1.0);
      cell.showDuration = c.w >= kDurationMinWidth;
      const qreal room = std::max<qreal>(0, cell.box.width() - 2 * kPadX);
      // Measured in the font it is drawn with: the heavier one of an airing programme takes more
      // width, and the wrong metrics would cut the title at the wrong place.
      const QFontMetricsF& tm = c.airing ? airingMetrics : titleMetrics;
      cell.title = staticText(tm.elidedText(c.title, Qt::ElideRight, room), c.airing ? airingFont_ : titleFont_);
      cell.titleAt = {cell.box.left() + kPadX, cell.box.top() + kPadTop};
      if (cell.showDuration) {
        cell.duration = staticText(durationMetrics.elidedText(c.duration, Qt::ElideRight, room), durationFont_);
        cell.durationAt = {cell.box.left() + kPadX,
                           cell.titleAt.y() + tm.height() + kLineGap};
      }
      cells_.push_back(std::move(cell));
    }
  }
  if (count() != before) Q_EMIT countChanged();
}

void TvGuideRowPainter::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  // A polish asked for before the item had a window is asked for again.
  if (change == ItemSceneChange && value.window && dirty_) polish();
}

// Called while the window's thread waits: the cells were laid out at the polish.
void TvGuideRowPainter::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  const QColor fill = alpha(ink_, 0.07), border = alpha(ink_, 0.08);
  const QColor airingFill = alpha(accent_, 0.22), airingBorder = alpha(accent_, 0.45);
  const QColor titleInk = alpha(ink_, 0.85), durationInk = alpha(ink_, 0.55);
  for (size_t i = 0; i < cells_.size(); ++i) {
    const Cell& c = cells_[i];
    // Programmes less than 3 wide end up here. They are not drawn but still belong to the count.
    if (c.box.width() < 1) continue;
    painter->setPen(Qt::NoPen);
    painter->setBrush(c.airing ? airingFill : fill);
    // The radius shrinks by as much as the rectangle, which keeps the corners of fill and border
    // concentric.
    painter->drawRoundedRect(c.box.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(c.airing ? airingBorder : border, 1));
    // Half a pixel inwards puts the whole one-pixel line inside the box instead of astride its
    // edge.
    painter->drawRoundedRect(c.box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    // The texts were elided to the cell's room when laid out.
    painter->setPen(titleInk);
    painter->setFont(c.airing ? airingFont_ : titleFont_);
    painter->drawStaticText(c.titleAt, c.title);
    if (c.showDuration) {
      painter->setPen(durationInk);
      painter->setFont(durationFont_);
      painter->drawStaticText(c.durationAt, c.duration);
    }
    if (c.airing) {
      // A box 112 wide has a track of 100 between the paddings, so a progress of 0.5 gives a bar
      // of 50.
      const qreal w = (c.box.width() - 2 * kPadX) * c.progress;
      painter->fillRect(QRectF(c.box.left() + kPadX, c.box.bottom() - 4 - 2, w, 2), accent_);
    }
  }
}

}  // namespace oskelu::features

#include "moc_tv_guide_row_painter.cpp"
