/*
 * Moves the focus between Qt Quick items by arrow direction, judging them by their rectangles in
 * scene coordinates. moveFocus() starts from the window's focus item, nextFocus() gathers the
 * controls under the scope, and nearestInDirection() picks one by beam and score. When nothing
 * lies that way, -1 becomes a null item and then false, and the focus stays where it was.
 */
#include "features/tv/keys/focus_traversal.h"

#include <QList>
#include <QQuickItem>
#include <QQuickWindow>

#include <limits>

namespace oskelu::tv {

std::optional<Direction> directionOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Up: return Direction::up;
    case Qt::Key_Down: return Direction::down;
    case Qt::Key_Left: return Direction::left;
    case Qt::Key_Right: return Direction::right;
    default: return std::nullopt;
  }
}

namespace {

// `to` lies in the direction: its far edge is beyond ours and its near edge is not behind ours.
bool isCandidate(const QRectF& from, const QRectF& to, Direction d) {
  // Overlapping rectangles are allowed. Going left from one spanning x 10 to 20, a target of 5 to
  // 15 passes, as 20 > 15 and 10 > 5; one of 10 to 15 does not, as its left edge is no further
  // left.
  switch (d) {
    case Direction::left:
      return (from.right() > to.right() || from.left() >= to.right()) && from.left() > to.left();
    case Direction::right:
      return (from.left() < to.left() || from.right() <= to.left()) && from.right() < to.right();
    case Direction::up:
      return (from.bottom() > to.bottom() || from.top() >= to.bottom()) && from.top() > to.top();
    case Direction::down:
      return (from.top() < to.top() || from.bottom() <= to.top()) && from.bottom() < to.bottom();
  }
  return false;
}

// Tells whether the two overlap on the axis across the movement. Rectangles that merely share an
// edge do not.
bool inBeam(const QRectF& from, const QRectF& to, Direction d) {
  if (d == Direction::left || d == Direction::right) return to.bottom() > from.top() && to.top() < from.bottom();
  return to.right() > from.left() && to.left() < from.right();
}

qreal majorDistance(const QRectF& from, const QRectF& to, Direction d) {
  qreal gap = 0;
  switch (d) {
    case Direction::left: gap = from.left() - to.right(); break;
    case Direction::right: gap = to.left() - from.right(); break;
    case Direction::up: gap = from.top() - to.bottom(); break;
    case Direction::down: gap = to.top() - from.bottom(); break;
  }
  // Overlapping rectangles give a negative gap; it counts as 0, since squaring it would make them
  // look far away.
  return std::max<qreal>(0, gap);
}

qreal minorDistance(const QRectF& from, const QRectF& to, Direction d) {
  if (d == Direction::left || d == Direction::right) return std::abs(from.center().y() - to.center().y());
  return std::abs(from.center().x() - to.center().x());
}

bool focusable(const QQuickItem* item) {
  // An item with no size or no opacity is no target itself, yet collect() still looks into its
  // children.
  return item->activeFocusOnTab() && item->isVisible() && item->isEnabled() && item->width() > 0 &&
         item->height() > 0 && item->opacity() > 0;
}

// Layouts place their items on the next frame; a key pressed before it must see where
// the items will be (a field just shown may still sit at its layout's origin).
void polish(QQuickItem* item) {
  if (!item->isVisible()) return;
  item->ensurePolished();
  for (QQuickItem* child : item->childItems()) polish(child);
}

void collect(QQuickItem* item, QQuickItem* skip, QList<QQuickItem*>& out) {
  // A hidden or disabled item takes its whole subtree out, and so does the skipped one, so the
  // inner items of the current control are not offered as its neighbours.
  if (!item->isVisible() || !item->isEnabled() || item == skip) return;
  if (focusable(item)) out << item;
  for (QQuickItem* child : item->childItems()) collect(child, skip, out);
}

QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

bool isAncestor(const QQuickItem* ancestor, const QQuickItem* item) {
  for (const QQuickItem* p = item; p; p = p->parentItem())
    if (p == ancestor) return true;
  return false;
}

}  // namespace

int nearestInDirection(const QRectF& from, const QList<QRectF>& candidates, Direction d) {
  int best = -1;
  bool bestInBeam = false;
  qreal bestScore = std::numeric_limits<qreal>::max();
  for (int i = 0; i < candidates.size(); ++i) {
    const QRectF& to = candidates[i];
    if (!isCandidate(from, to, d)) continue;
    const bool beam = inBeam(from, to, d);
    const qreal major = majorDistance(from, to, d);
    const qreal minor = minorDistance(from, to, d);
    // Distance along the movement weighs 13 times as much as the offset across it. A gap of 10
    // with an offset of 30 scores 1300 + 900 = 2200 and beats a gap of 20 with no offset, 5200.
    const qreal score = 13 * major * major + minor * minor;
    // A candidate in the beam beats one outside it whatever their scores. Scores decide between
    // two of the same kind, and a tie keeps the earlier one.
    if (best < 0 || (beam && !bestInBeam) || (beam == bestInBeam && score < bestScore)) {
      best = i;
      bestInBeam = beam;
      bestScore = score;
    }
  }
  return best;
}

QQuickItem* nextFocus(QQuickItem* scope, QQuickItem* from, Direction d) {
  if (!scope || !from) return nullptr;
  // The control that holds the focus: a field's inner item moves as the field.
  polish(scope);
  QQuickItem* current = from;
  // Climbs to the nearest tab stop below the scope; without one, the focused item itself is the
  // starting point.
  for (QQuickItem* p = from; p && p != scope; p = p->parentItem())
    if (p->activeFocusOnTab()) {
      current = p;
      break;
    }
  QList<QQuickItem*> items;
  if (current == scope) {
    // Nothing inside holds the focus yet: the arrow enters at the first control.
    for (QQuickItem* child : scope->childItems()) collect(child, nullptr, items);
    QQuickItem* first = nullptr;
    for (QQuickItem* item : items) {
      const QPointF at = sceneRect(item).topLeft(), best = first ? sceneRect(first).topLeft() : QPointF();
      // The topmost item wins, then the leftmost: of (50, 0) and (10, 0) the second is taken. The
      // direction plays no part here.
      if (!first || at.y() < best.y() || (at.y() == best.y() && at.x() < best.x())) first = item;
    }
    return first;
  }
  collect(scope, current, items);
  QList<QRectF> rects;
  QList<QQuickItem*> kept;
  for (QQuickItem* item : items) {
    // A focusable container around the current control is not its neighbour. Both lists grow
    // together past this point, so an index into rects also fits kept.
    if (isAncestor(item, current)) continue;
    kept << item;
    rects << sceneRect(item);
  }
  const int i = nearestInDirection(sceneRect(current), rects, d);
  return i < 0 ? nullptr : kept[i];
}

bool moveFocus(QQuickItem* scope, Direction d) {
  if (!scope || !scope->window()) return false;
  QQuickItem* focused = scope->window()->activeFocusItem();
  // Focus held outside the scope is left alone.
  if (!focused || !isAncestor(scope, focused)) return false;
  QQuickItem* next = nextFocus(scope, focused, d);
  if (!next) return false;
  // Qt Quick Controls treat a tab reason as keyboard focus and set visualFocus for it.
  next->forceActiveFocus(Qt::TabFocusReason);
  return true;
}

}  // namespace oskelu::tv
