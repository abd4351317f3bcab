#include "features/guide/guide_grid_row_item.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QTextLayout>

#include <mutex>

namespace oskelu::features {

namespace {

QColor withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(float(c.alphaF() * alpha));
  return c;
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
  update();
  Q_EMIT lookChanged();
}

void GuideGridRowItem::setForeground(const QColor& c) {
  if (c == foreground_) return;
  foreground_ = c;
  update();
  Q_EMIT lookChanged();
}

void GuideGridRowItem::setFontFamily(const QString& family) {
  if (family == fontFamily_) return;
  fontFamily_ = family;
  update();
  Q_EMIT lookChanged();
}

void GuideGridRowItem::reload() {
  cells_ = guide_ ? guide_->rowCells(row_, 0, GuideGridState::kContentWidth) : std::vector<GuideGridState::Cell>{};
  pressed_ = false;
  update();
  Q_EMIT cellsChanged();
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
  for (const auto& c : cells_) {
    const QRectF box(c.x, kInset, c.w, boxHeight);
    // The border lies inside the box, the fill inside the border: the box filled in the
    // border's colour, then its inside replaced by the fill (two fills cost far less than
    // a stroke, which counts when hundreds of short programmes share a row).
    const qreal border = c.live ? 1.5 : 1;
    painter->setPen(Qt::NoPen);
    painter->setBrush(c.live ? accent_ : withAlpha(foreground_, 0.18));
    painter->drawRoundedRect(box, kRadius, kRadius);
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->setBrush(c.live ? withAlpha(accent_, 0.25) : withAlpha(foreground_, 0.06));
    painter->drawRoundedRect(box.adjusted(border, border, -border, -border), kRadius - border, kRadius - border);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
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
