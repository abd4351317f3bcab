#pragma once
// Where the TV home's focus is, in one vocabulary for the state and its views (exported
// to QML as TvFocus): the active section, the area that holds the remote's focus, and the
// node a key was caught on, with the object name the view gives each node.
#include <QObject>
#include <QString>

#include <optional>

namespace oskelu::features {

class TvFocus {
  Q_GADGET

 public:
  // In the order of the home's sidebar rows; `Favorites` is wired but never offered.
  enum class Section { Live, Favorites, Vod, Series, Search, Playlists, Recordings, Settings };
  Q_ENUM(Section)
  enum class Area { SidebarArea, GroupsArea, ContentArea };
  Q_ENUM(Area)
  enum class Node { SidebarNode, GroupsNode, ContentNode, PreviewNode, GridNode };
  Q_ENUM(Node)

  // The object name of the node's item: "tv-sidebar", "tv-groups", "tv-content",
  // "tv-preview", "tv-epg-grid".
  static QString nameOf(Node node);
  // The node of that object name, when it is one of the page's.
  static std::optional<Node> nodeNamed(const QString& name);
  // The preview bar and the grid lie in the content area.
  static Area areaOf(Node node);
};

using TvSection = TvFocus::Section;
using TvFocusArea = TvFocus::Area;
using TvFocusNode = TvFocus::Node;

}  // namespace oskelu::features
