#pragma once
// How a ten-foot row is drawn, for the layout cases in every language: its texts drawn
// inside it and set from its left, and its focused look whole inside every clip above it.
// Each check answers what is wrong, "" when nothing is (as text a failure prints).
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <string>

#include "features/tv/ui/tv_look.h"
#include "testing/wait.h"

namespace oskelu::app::test {

inline QRectF sceneRect(const QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }

// The texts shown under `root`, in the order of the item tree.
inline QList<QQuickItem*> shownTexts(QQuickItem* root) {
  QList<QQuickItem*> out;
  if (!root || !root->isVisible() || root->opacity() <= 0) return out;
  if (root->inherits("QQuickText") && !root->property("text").toString().isEmpty()) out << root;
  for (QQuickItem* child : root->childItems()) out << shownTexts(child);
  return out;
}

// The focus frame (TvFocusFrame) under `root` that is drawn focused, or none.
inline QQuickItem* focusedFrame(QQuickItem* root) {
  if (!root || !root->isVisible()) return nullptr;
  if (QByteArray(root->metaObject()->className()).startsWith("TvFocusFrame") && root->property("focused").toBool())
    return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* f = focusedFrame(child)) return f;
  return nullptr;
}

// Every text of the row (icons too) drawn (wider than nothing), inside the row and set
// from its left; the first one, its title, starts in the row's left half.
inline std::string rowTextFaults(QQuickItem* row) {
  if (!row || !row->isVisible()) return "not shown";
  // A focused row is drawn enlarged: its frame is its outline then.
  const QQuickItem* frame = focusedFrame(row);
  const QRectF box = (frame ? sceneRect(row).united(sceneRect(frame)) : sceneRect(row)).adjusted(-1, -1, 1, 1);
  const QList<QQuickItem*> texts = shownTexts(row);
  if (texts.isEmpty()) return "no text";
  QStringList faults;
  for (QQuickItem* t : texts) {
    const QRectF r = sceneRect(t);
    const QString name = '"' + t->property("text").toString().left(30) + '"';
    if (r.width() <= 0 || t->property("contentWidth").toReal() <= 0)
      faults << name + " not drawn";
    else if (!box.contains(r))
      faults << QStringLiteral("%1 outside its row (%2..%3 of %4..%5)")
                    .arg(name).arg(r.left()).arg(r.right()).arg(box.left()).arg(box.right());
    if (t->property("effectiveHorizontalAlignment").toInt() == Qt::AlignRight) faults << name + " set from the right";
  }
  if (sceneRect(texts.first()).left() >= box.center().x()) faults << QStringLiteral("the title starts on the right");
  return faults.join(QStringLiteral("; ")).toStdString();
}

// How much a frame is enlarged on the screen.
inline qreal shownScale(const QQuickItem* frame) {
  return frame->width() > 0 ? sceneRect(frame).width() / frame->width() : 0;
}

// The frame and its glow (`reach` beyond it) whole inside every clipping item above it.
inline std::string cutFaults(QQuickItem* frame, qreal reach) {
  if (!frame) return "nothing drawn focused";
  QStringList faults;
  for (QQuickItem* clipper = frame->parentItem(); clipper; clipper = clipper->parentItem()) {
    if (!clipper->clip()) continue;
    const QRectF look = frame->mapRectToItem(
        clipper, QRectF(-reach, -reach, frame->width() + 2 * reach, frame->height() + 2 * reach));
    const QString who = clipper->objectName().isEmpty() ? QString::fromLatin1(clipper->metaObject()->className())
                                                        : clipper->objectName();
    if (look.left() < -0.5) faults << QStringLiteral("cut at the left by %1 (%2)").arg(who).arg(look.left());
    if (look.right() > clipper->width() + 0.5)
      faults << QStringLiteral("cut at the right by %1 (%2 > %3)").arg(who).arg(look.right()).arg(clipper->width());
    if (look.top() < -0.5) faults << QStringLiteral("cut at the top by %1 (%2)").arg(who).arg(look.top());
    if (look.bottom() > clipper->height() + 0.5)
      faults << QStringLiteral("cut at the bottom by %1 (%2 > %3)").arg(who).arg(look.bottom()).arg(clipper->height());
  }
  return faults.join(QStringLiteral("; ")).toStdString();
}

// The focused look of the row `rowNamed` finds, once grown to its full size (the window
// draws the frames that animate it): what is cut of it and of its glow.
inline std::string grownLookCut(QQuickWindow* window, const std::function<QQuickItem*()>& rowNamed) {
  QQuickItem* frame = nullptr;
  const bool grown = testing_support::waitFor([&] {
    window->grabWindow();
    frame = focusedFrame(rowNamed());
    return frame && shownScale(frame) >= tv::TvLookObject::focusScale - 0.001;
  }, 5000);
  if (!grown) return "not drawn focused and enlarged";
  return cutFaults(frame, tv::TvLookObject::glowBlur + tv::TvLookObject::glowSpread);
}

}  // namespace oskelu::app::test
