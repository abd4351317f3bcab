#pragma once
// Where the ten-foot interface draws a focus look, as a person sees it: every focus frame
// drawn focused and every item drawn lit, shown in the window and not clipped away, named
// by what holds it (the home's focus node it lies in, else the item itself: a dialog's
// row, a snack bar's action). One name is one focus drawn.
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>

#include "app/tv_rows.h"

namespace oskelu::app::test {

// Shown whole enough to see: inside the window and inside every clipping item above it.
inline bool inView(const QQuickWindow* window, const QQuickItem* i) {
  if (!i || !i->isVisible() || i->width() <= 0 || i->height() <= 0) return false;
  const QPointF centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
  if (!QRectF(QPointF(0, 0), window->size()).contains(centre)) return false;
  for (const QQuickItem* p = i->parentItem(); p; p = p->parentItem())
    if (p->clip() && !sceneRect(p).contains(centre)) return false;
  return true;
}

// What holds the focus look or focus of `item`: the home's focus node it lies in (known
// by the node items' names: the program's own registry of nodes is not this process's),
// else its nearest named item (a snack bar's action, a dialog's row).
inline QString focusHolder(const QQuickItem* item) {
  static const QStringList nodes{"tv-sidebar", "tv-groups", "tv-content", "tv-preview", "tv-epg-grid"};
  QString named;
  for (const QQuickItem* i = item; i; i = i->parentItem()) {
    if (nodes.contains(i->objectName())) return i->objectName();
    if (named.isEmpty()) named = i->objectName();
  }
  return named;
}

inline bool drawsFocusLook(const QQuickItem* i) {
  const QByteArray type = i->metaObject()->className();
  if (type.startsWith("TvFocusFrame")) return i->property("focused").toBool();
  // The guide's cursor cell, shown only while it carries the focus.
  if (type.startsWith("TvGuideFocusCell")) return true;
  return i->property("lit").toBool();
}

// The holders of the focus looks drawn in the window (dialogs included), without repeats.
inline QStringList drawnFocusHolders(QQuickWindow* window) {
  QSet<QString> holders;
  std::function<void(QQuickItem*, qreal)> walk = [&](QQuickItem* i, qreal opacity) {
    opacity *= i->opacity();
    if (!i->isVisible() || opacity <= 0.01) return;
    if (drawsFocusLook(i) && inView(window, i)) holders.insert(focusHolder(i));
    for (QQuickItem* child : i->childItems()) walk(child, opacity);
  };
  walk(window->contentItem(), 1);
  QStringList out(holders.begin(), holders.end());
  out.sort();
  return out;
}

// Exactly one focus drawn, held by `holder`, which holds the focus too: "" when so, else
// what is drawn (as text a failure prints).
inline QString oneFocusFault(QQuickWindow* window, const QString& holder) {
  const QStringList drawn = drawnFocusHolders(window);
  const QString focus = focusHolder(window->activeFocusItem());
  if (drawn == QStringList{holder} && focus == holder) return {};
  return QStringLiteral("drawn focused: [%1], focus in %2").arg(drawn.join(QStringLiteral(", ")), focus);
}

}  // namespace oskelu::app::test
