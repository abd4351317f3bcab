/*
 * Keeps one register for the whole process of the items that carry a focus declaration. Each
 * attached object enters its item when made and removes it when destroyed, and changes to declared
 * nodes go out through one shared signal without details, so listeners look things up again.
 * Lookups either climb from an item through its parents or search the register for a node in a
 * given window.
 */
#include "features/tv/home/tv_focus.h"

#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>

#include <utility>

namespace oskelu::features {

namespace {

// The declared node items of the process, and the one signal that says they changed.
class NodeItems : public QObject {
  Q_OBJECT

 public:
  static NodeItems& instance() {
    static NodeItems* items = new NodeItems;  // outlives every item
    return *items;
  }
  QHash<const QQuickItem*, TvFocusAttached*> byItem;

 Q_SIGNALS:
  void nodesChanged();
};

}  // namespace

// The preview and the grid count as content. The return after the switch serves a value cast from
// outside the enum.
TvFocus::Area TvFocus::areaOf(Node node) {
  switch (node) {
    case Node::SidebarNode: return Area::SidebarArea;
    case Node::GroupsNode: return Area::GroupsArea;
    case Node::ContentNode:
    case Node::PreviewNode:
    case Node::GridNode: return Area::ContentArea;
  }
  return Area::ContentArea;
}

// The new object is a child of the one it is attached to and is deleted with it.
TvFocusAttached* TvFocus::qmlAttachedProperties(QObject* object) { return new TvFocusAttached(object); }

// On an object that is not a visual item nothing is registered, so the lookups never find it.
TvFocusAttached::TvFocusAttached(QObject* item) : QObject(item), item_(qobject_cast<QQuickItem*>(item)) {
  if (!item_) return;
  NodeItems::instance().byItem.insert(item_, this);
  connect(item_, &QQuickItem::windowChanged, this, &TvFocusAttached::told);
  connect(item_, &QQuickItem::visibleChanged, this, &TvFocusAttached::told);
}

TvFocusAttached::~TvFocusAttached() {
  if (!item_) return;
  // Removed before the signal, so a listener that searches at once no longer finds this item.
  NodeItems::instance().byItem.remove(item_);
  if (node_) Q_EMIT NodeItems::instance().nodesChanged();
}

// A number outside the enum, such as -1, clears the node; the range is checked before the cast.
void TvFocusAttached::setNode(int node) {
  const std::optional<TvFocus::Node> next =
      node >= 0 && node <= int(TvFocus::Node::GridNode) ? std::optional(TvFocus::Node(node)) : std::nullopt;
  if (next == node_) return;
  node_ = next;
  Q_EMIT nodeChanged();
  Q_EMIT NodeItems::instance().nodesChanged();
}

QQuickItem* TvFocusAttached::target() const { return target_; }

void TvFocusAttached::setTarget(QQuickItem* target) {
  // Noted even when the target is null. A target declared as null means there is nothing to focus
  // for now, whereas one never declared means the item itself takes the focus.
  targetDeclared_ = true;
  if (target == target_) return;
  target_ = target;
  Q_EMIT targetChanged();
  told();
}

// An item without a node cannot change the result of a search by node, so it stays silent.
void TvFocusAttached::told() {
  if (node_) Q_EMIT NodeItems::instance().nodesChanged();
}

// The search starts at the item itself and the nearest declaration wins; registered items without
// a node are passed over.
std::optional<TvFocus::Node> TvFocusAttached::nodeHolding(const QQuickItem* item) {
  const auto& byItem = NodeItems::instance().byItem;
  for (const QQuickItem* i = item; i; i = i->parentItem())
    if (const TvFocusAttached* a = byItem.value(i); a && a->node_) return a->node_;
  return std::nullopt;
}

// Unlike nodeHolding, this takes a flag anywhere up the chain, whether or not that item has a
// node.
bool TvFocusAttached::overPage(const QQuickItem* item) {
  const auto& byItem = NodeItems::instance().byItem;
  for (const QQuickItem* i = item; i; i = i->parentItem())
    if (const TvFocusAttached* a = byItem.value(i); a && a->overPage_) return true;
  return false;
}

// The first visible match in the window decides: if its declared target is not usable, the search
// ends with null and tries no other item. The hash has no fixed order, so a node should be visible
// only once per window.
QQuickItem* TvFocusAttached::focusTargetIn(const QQuickWindow* window, TvFocus::Node node) {
  if (!window) return nullptr;
  for (const TvFocusAttached* a : std::as_const(NodeItems::instance().byItem)) {
    if (a->node_ != node || a->item_->window() != window || !a->item_->isVisible()) continue;
    if (!a->targetDeclared_) return a->item_;
    // A view being replaced: the node is there again with the next one.
    QQuickItem* t = a->target_;
    return t && t->window() == window && t->isVisible() ? t : nullptr;
  }
  return nullptr;
}

// The connection ends with the context object, or earlier through the handle returned.
QMetaObject::Connection TvFocusAttached::onNodesChanged(QObject* context, std::function<void()> changed) {
  return connect(&NodeItems::instance(), &NodeItems::nodesChanged, context, std::move(changed));
}

}  // namespace oskelu::features

#include "moc_tv_focus.cpp"
#include "tv_focus.moc"
