#pragma once
// Test helper: finds an item by objectName in the visual tree. Items that Repeaters and
// page factories make have no QObject parent, so findChild cannot see them.
#include <QQuickItem>

namespace oskelu::app::test {

// Hidden items and their children are skipped unless `hiddenToo`: a page under an opaque
// route is not found. A popup (dialog, sheet) is found by its own name through the item it
// shows.
inline QQuickItem* findItem(QQuickItem* root, const QString& name, bool hiddenToo = false) {
  if (!root || (!hiddenToo && !root->isVisible())) return nullptr;
  if (root->objectName() == name) return root;
  QObject* owner = root->parent();
  if (owner && !qobject_cast<QQuickItem*>(owner) && owner->objectName() == name &&
      owner->inherits("QQuickPopup"))
    return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = findItem(child, name, hiddenToo)) return found;
  return nullptr;
}

}  // namespace oskelu::app::test
