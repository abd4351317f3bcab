#include "features/guide/guide_grid_row_item.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QTextLayout>

#include <cmath>
#include <mutex>

namespace oskelu::features {

namespace {

QColor withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(float(c.alphaF() * alpha));
  return c;
}

// `c` at `alpha` over `under`, as one opaque colour.
QColor over(const QColor& under, const QColor& c, qreal alpha) {
  const qreal a = c.alphaF() * alpha;
  return QColor::fromRgbF(float(under.redF() * (1 - a) + c.redF() * a), float(under.greenF() * (1 - a) + c.greenF() * a),
                          float(under.blueF() * (1 - a) + c.blueF() * a));
}

}  // namespace

GuideGridRowItem::GuideGridRowItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setAntialiasing(true);
}

void GuideGridRowItem::setGuide(QObject* guide) {
  auto* grid = qobject_cast<GuideGridState*>(guide);
  if (grid == guide_) return;
  disconnect(changed_);
  guide_ = grid;
  // A rebuild moves the present and may change every row.
  if (grid) changed_ = connect(grid, &ui::WatchedScreenState::changed, this, &GuideGridRowItem::reload);
  reload();
  Q_EMIT guideChanged();
}

void GuideGridRowItem::setRow(int row) {
  if (row == row_) return;
  row_ = row;
  reload();
  Q_EMIT rowChanged();
}

void GuideGridRowItem::setAccent(const QColor& c) {
  if (c == accent_) return;
  accent_ = c;
  repaint();
  Q_EMIT lookChanged();
}

void GuideGridRowItem::setForeground(const QColor& c) {
  if (c == foreground_) return;
  foreground_ = c;
  repaint();
  Q_EMIT lookChanged();
}

void GuideGridRowItem::setFontFamily(const QString& family) {
  if (family == fontFamily_) return;
  fontFamily_ = family;
  repaint();
  Q_EMIT lookChanged();
}

void GuideGridRowItem::setBackground(const QColor& c) {
  if (c == background_) return;
  background_ = c;
  const bool opaque = c.alpha() == 255;
  setOpaquePainting(opaque);
  setFillColor(opaque ? c : QColor(Qt::transparent));
  repaint();
  Q_EMIT lookChanged();
}

void GuideGridRowItem::reload() {
  cells_ = guide_ ? guide_->rowCells(row_, 0, GuideGridState::kContentWidth) : std::vector<GuideGridState::Cell>{};
  pressed_ = false;
  repaint();
  Q_EMIT cellsChanged();
}

void GuideGridRowItem::setViewX(qreal x) {
  if (x == viewX_) return;
  viewX_ = x;
  paintNearView();
  Q_EMIT viewChanged();
}

void GuideGridRowItem::setViewWidth(qreal w) {
  if (w == viewWidth_) return;
  viewWidth_ = w;
  paintNearView();
  Q_EMIT viewChanged();
}

void GuideGridRowItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) repaint();
}

void GuideGridRowItem::repaint() {
  paintedFrom_ = paintedTo_ = 0;
  paintNearView();
}

void GuideGridRowItem::paintNearView() {
  const int rowWidth = int(std::ceil(width()));
  if (rowWidth <= 0 || height() <= 0) return;
  // Whole tiles, so that a slow scroll asks for a strip now and then, not every frame.
  const qreal from = viewWidth_ < 0 ? 0 : viewX_ - kViewMargin;
  const qreal to = viewWidth_ < 0 ? rowWidth : viewX_ + viewWidth_ + kViewMargin;
  // Each row's tiles are offset by its own phase: rows scrolled sideways together then
  // reach a new tile in different frames, not all in the same one.
  const int phase = tilePhase(row_);
  const int first = std::max(0, int(std::floor((from - phase) / kTile)) * kTile + phase);
  const int last = std::min(rowWidth, int(std::ceil((to - phase) / kTile)) * kTile + phase);
  if (first >= last) return;
  const int h = int(std::ceil(height()));
  if (paintedFrom_ >= paintedTo_ || last < paintedFrom_ || first > paintedTo_) {
    // Nothing painted yet, or a jump away from it: what lies between stays unpainted.
    update(QRect(first, 0, last - first, h));
    paintedFrom_ = first;
    paintedTo_ = last;
    return;
  }
  if (first < paintedFrom_) update(QRect(first, 0, paintedFrom_ - first, h));
  if (last > paintedTo_) update(QRect(paintedTo_, 0, last - paintedTo_, h));
  paintedFrom_ = std::min(paintedFrom_, first);
  paintedTo_ = std::max(paintedTo_, last);
}

QRectF GuideGridRowItem::programmeRect(int index) const {
  for (const auto& c : cells_)
    if (c.index == index) return {c.x, kInset, c.w, std::max<qreal>(0, height() - 2 * kInset)};
  return {};
}

void GuideGridRowItem::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  const qreal boxHeight = height() - 2 * kInset;
  if (boxHeight <= 0) return;
  const bool opaque = opaquePainting();
  // Only what was asked for is painted: the cells reaching into it.
  const QRectF clip = painter->hasClipping() ? painter->clipBoundingRect() : boundingRect();
  for (const auto& c : cells_) {
    if (c.x >= clip.right() || c.x + c.w <= clip.left()) continue;
    const QRectF box(c.x, kInset, c.w, boxHeight);
    // The border lies inside the box, the fill inside the border: the box filled in the
    // border's colour, then its inside replaced by the fill (two fills cost far less than
    // a stroke, which counts when hundreds of short programmes share a row).
    // On an opaque row the translucent colours are mixed with the background beforehand.
    const qreal border = c.live ? 1.5 : 1;
    painter->setPen(Qt::NoPen);
    painter->setBrush(c.live ? accent_ : opaque ? over(background_, foreground_, 0.18) : withAlpha(foreground_, 0.18));
    painter->drawRoundedRect(box, kRadius, kRadius);
    if (!opaque) painter->setCompositionMode(QPainter::CompositionMode_Source);
    const QColor fill = c.live ? withAlpha(accent_, 0.25) : withAlpha(foreground_, 0.06);
    painter->setBrush(opaque ? over(background_, fill, 1) : fill);
    painter->drawRoundedRect(box.adjusted(border, border, -border, -border), kRadius - border, kRadius - border);
    if (!opaque) painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (c.w > kMinTextWidth) paintTitle(painter, c, box);
  }
}

// At most two lines, broken at words (or anywhere when a word is too long), the second
// cut with an ellipsis when the title goes on; aligned to the title's own leading edge
// and centred in the box.
void GuideGridRowItem::paintTitle(QPainter* painter, const GuideGridState::Cell& cell, const QRectF& box) const {
  const QRectF area = box.adjusted(kPadding, 0, -kPadding, 0);
  if (area.width() <= 0 || cell.title.isEmpty()) return;
  QFont font(fontFamily_);
  font.setPixelSize(kTitlePixels);
  font.setWeight(cell.live ? QFont::DemiBold : QFont::Normal);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(cell.title.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  option.setAlignment(Qt::AlignLeft);

  QTextLayout layout(cell.title, font);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine first = layout.createLine();
  first.setLineWidth(area.width());
  first.setPosition({0, 0});
  QTextLine second = layout.createLine();
  if (second.isValid()) {
    second.setLineWidth(area.width());
    second.setPosition({0, first.height()});
  }
  const bool more = second.isValid() && layout.createLine().isValid();
  layout.endLayout();

  // The second line again, on its own, cut to the width when more follows it.
  QTextLayout tail;
  if (more) {
    const QFontMetricsF metrics(font);
    tail.setText(metrics.elidedText(cell.title.mid(second.textStart()), Qt::ElideRight, area.width()));
    tail.setFont(font);
    option.setWrapMode(QTextOption::NoWrap);
    tail.setTextOption(option);
    tail.beginLayout();
    QTextLine line = tail.createLine();
    line.setLineWidth(area.width());
    line.setPosition({0, first.height()});
    tail.endLayout();
  }
  const qreal lineHeight = first.height();
  const int lines = second.isValid() ? 2 : 1;
  const QPointF origin(area.left(), area.top() + (area.height() - lines * lineHeight) / 2);
  painter->setPen(withAlpha(foreground_, cell.ended ? 0.4 : 1));
  first.draw(painter, origin);
  if (more)
    tail.lineAt(0).draw(painter, origin);
  else if (second.isValid())
    second.draw(painter, origin);
}

void GuideGridRowItem::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->setAccepted(pressed_);
}

void GuideGridRowItem::mouseReleaseEvent(QMouseEvent* event) {
  const bool wasPressed = std::exchange(pressed_, false);
  const QPointF at = event->position();
  if (!wasPressed || event->button() != Qt::LeftButton || !contains(at) || !guide_) return;
  const int index = guide_->cellAt(row_, at.x());
  if (index >= 0) Q_EMIT activated(index);
}

void GuideGridRowItem::mouseUngrabEvent() { pressed_ = false; }

void registerGuideQmlTypes() {
  static std::once_flag once;
  std::call_once(once, [] { qmlRegisterType<GuideGridRowItem>("Oskelu.Guide", 1, 0, "GuideGridRowItem"); });
}

}  // namespace oskelu::features

#include "moc_guide_grid_row_item.cpp"
