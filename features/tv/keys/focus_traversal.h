#pragma once
// Moving focus with the arrows where no control takes them: Qt Quick has no directional
// traversal, so this finds the focusable item nearest in the arrow's direction on the
// screen. Focusable means shown, enabled and `activeFocusOnTab`, as for Tab.
#include <QRectF>

#include <optional>

class QQuickItem;

namespace oskelu::tv {

enum class Direction { up, down, left, right };

std::optional<Direction> directionOf(int qtKey);

// The candidate rectangle nearest to `from` in direction `d`, or -1. Items straight
// across (overlapping on the other axis) come before ones off to the side; among those,
// the distance along the direction weighs 13 times the offset across it.
int nearestInDirection(const QRectF& from, const QList<QRectF>& candidates, Direction d);

// Among the focusable items under `scope`, the one nearest to `from` in that direction;
// null when there is none.
QQuickItem* nextFocus(QQuickItem* scope, QQuickItem* from, Direction d);

// Moves the window's active focus within `scope`; false when nothing lies that way (or
// the focus is outside `scope`).
bool moveFocus(QQuickItem* scope, Direction d);

}  // namespace oskelu::tv
