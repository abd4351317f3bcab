#pragma once
// Where the TV home's focus is, in one vocabulary for the state and its views (exported
// to QML as TvFocus): the active section, the area that holds the remote's focus, and the
// focus nodes. Each node's item declares itself (`TvFocus.node: TvFocus.GridNode`); the
// page asks for a node, never for an item's name.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQuickItem;
class QQuickWindow;

namespace oskelu::features {

class TvFocusAttached;

class TvFocus : public QObject {
  Q_OBJECT
  QML_ATTACHED(TvFocusAttached)

 public:
  // In the order of the home's sidebar rows; `Favorites` is wired but never offered.
  enum class Section { Live, Favorites, Vod, Series, Search, Playlists, Recordings, Settings };
  Q_ENUM(Section)
  enum class Area { SidebarArea, GroupsArea, ContentArea };
  Q_ENUM(Area)
  enum class Node { SidebarNode, GroupsNode, ContentNode, PreviewNode, GridNode };
  Q_ENUM(Node)

  // The preview bar and the grid lie in the content area.
  static Area areaOf(Node node);
  static TvFocusAttached* qmlAttachedProperties(QObject* object);
};

// What an item declares in QML: `TvFocus.node` makes it that node; `TvFocus.target` is
// the item inside it that takes the focus when the node is asked for (the item itself
// when unset); `TvFocus.overPage` marks an item over the page (a snack bar's action)
// that holds the keys for a while, during which the page leaves the focus alone.
class TvFocusAttached : public QObject {
  Q_OBJECT
  Q_PROPERTY(int node READ nodeInt WRITE setNode NOTIFY nodeChanged)
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
  Q_PROPERTY(bool overPage MEMBER overPage_ NOTIFY overPageChanged)

 public:
  explicit TvFocusAttached(QObject* item);
  ~TvFocusAttached() override;

  int nodeInt() const { return node_ ? int(*node_) : -1; }
  void setNode(int node);
  QQuickItem* target() const;
  void setTarget(QQuickItem* target);

  // The node holding `item`: its own, else its nearest declared ancestor's.
  static std::optional<TvFocus::Node> nodeHolding(const QQuickItem* item);
  // Whether `item` lies in an item declared over the page.
  static bool overPage(const QQuickItem* item);
  // What takes the focus for `node` in `window`: the shown item of that node, or its
  // shown target where it declares one; null while there is none.
  static QQuickItem* focusTargetIn(const QQuickWindow* window, TvFocus::Node node);
  // Calls `changed` (while `context` lives) whenever a node's item comes, goes, enters a
  // window, is shown or hidden, or changes its target.
  static QMetaObject::Connection onNodesChanged(QObject* context, std::function<void()> changed);

 Q_SIGNALS:
  void nodeChanged();
  void targetChanged();
  void overPageChanged();

 private:
  void told();

  QQuickItem* item_;
  std::optional<TvFocus::Node> node_;
  QPointer<QQuickItem> target_;
  bool targetDeclared_ = false;
  bool overPage_ = false;
};

using TvSection = TvFocus::Section;
using TvFocusArea = TvFocus::Area;
using TvFocusNode = TvFocus::Node;

}  // namespace oskelu::features
