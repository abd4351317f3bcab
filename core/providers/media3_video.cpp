#include "core/providers/media3_video.h"

#include <QHash>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSGSimpleRectNode>
#include <QtDebug>

#include <vector>

namespace oskelu::core {

// Surfaces by key, and the elements that asked for each, oldest first; the newest
// live one holds it. Elements without a key each get one of their own.
struct SurfaceSlots {
  struct Slot {
    QPointer<QQuickItem> surface;
    std::vector<QPointer<Media3Video>> holders;
  };
  static QHash<QString, Slot>& byKey() {
    static QHash<QString, Slot> table;
    return table;
  }

  static QQuickItem* make(Media3Video* owner) {
    QQmlEngine* engine = qmlEngine(owner);
    if (!engine) return nullptr;
    QQmlComponent component(engine);
    component.setData("import Oskelu.TvDevice\nMedia3Surface {}\n", QUrl());
    if (component.isError()) return nullptr;  // no native player here
    QObject* made = component.create();
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
      delete made;
      return nullptr;
    }
    // Lives as long as the engine, whichever element holds it.
    item->setParent(engine);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
  }

  // Hands the key's surface to its newest live holder, or parks it.
  static void settle(const QString& key) {
    Slot& slot = byKey()[key];
    std::erase_if(slot.holders, [](const QPointer<Media3Video>& h) { return h.isNull() || !h->attached_; });
    if (!slot.surface) return;
    if (slot.holders.empty()) {
      slot.surface->setParentItem(nullptr);
      slot.surface->setVisible(false);
      return;
    }
    // Straight from the old holder to the new: a move within one window keeps the
    // picture's drawing resources, where a stop outside it would drop them.
    Media3Video* newest = slot.holders.back();
    newest->take(slot.surface);
    for (auto& h : slot.holders)
      if (h != newest) h->take(nullptr);
  }
};

Media3Video::Media3Video(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

Media3Video::~Media3Video() { detach(); }

void Media3Video::setKey(const QString& key) {
  if (key == key_) return;
  const bool wasAttached = attached_;
  detach();
  key_ = key;
  emit keyChanged();
  if (wasAttached) attach();
}

bool Media3Video::hasSurface() const { return !surface_.isNull(); }

void Media3Video::componentComplete() {
  QQuickItem::componentComplete();
  attach();
}

void Media3Video::attach() {
  if (attached_) return;
  attached_ = true;
  if (key_.isEmpty()) {
    take(SurfaceSlots::make(this));
    return;
  }
  auto& slot = SurfaceSlots::byKey()[key_];
  if (!slot.surface) slot.surface = SurfaceSlots::make(this);
  slot.holders.emplace_back(this);
  SurfaceSlots::settle(key_);
}

void Media3Video::detach() {
  if (!attached_) return;
  attached_ = false;
  if (key_.isEmpty()) {
    delete surface_.data();
    surface_.clear();
    return;
  }
  // Left where it is until the next holder takes it (or it is parked).
  surface_.clear();
  SurfaceSlots::settle(key_);
}

void Media3Video::take(QQuickItem* surface) {
  if (surface_ == surface) return;
  if (surface_ && surface_->parentItem() == this) surface_->setParentItem(nullptr);
  surface_ = surface;
  if (surface_) {
    surface_->setParentItem(this);
    surface_->setVisible(true);
    fitSurface();
  }
  emit hasSurfaceChanged();
}

void Media3Video::fitSurface() {
  if (!surface_) return;
  surface_->setPosition({0, 0});
  surface_->setSize(size());
}

void Media3Video::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change != ItemSceneChange || !isComponentComplete()) return;
  if (data.window)
    attach();
  else
    detach();
}

void Media3Video::geometryChange(const QRectF& next, const QRectF& previous) {
  QQuickItem::geometryChange(next, previous);
  fitSurface();
}

QSGNode* Media3Video::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGSimpleRectNode*>(old);
  if (!node) node = new QSGSimpleRectNode(boundingRect(), Qt::black);
  node->setRect(boundingRect());
  return node;
}

void registerMedia3VideoTypes() {
  qmlRegisterType<Media3Video>("Oskelu.Tv", 1, 0, "Media3Video");
  qmlRegisterSingletonType("Oskelu.Tv", 1, 0, "Media3", [](QQmlEngine*, QJSEngine* js) {
    QJSValue constants = js->newObject();
    constants.setProperty(QStringLiteral("sharedVideoKey"), QString::fromLatin1(kSharedVideoKey));
    return constants;
  });
}

}  // namespace oskelu::core

#include "moc_media3_video.cpp"
