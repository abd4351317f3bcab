#include "features/tv/home/tv_focus.h"

#include <array>

namespace oskelu::features {

namespace {
constexpr std::array<const char*, 5> kNodeNames{"tv-sidebar", "tv-groups", "tv-content", "tv-preview", "tv-epg-grid"};
}  // namespace

QString TvFocus::nameOf(Node node) { return QString::fromLatin1(kNodeNames[size_t(node)]); }

std::optional<TvFocus::Node> TvFocus::nodeNamed(const QString& name) {
  for (size_t i = 0; i < kNodeNames.size(); ++i)
    if (name == QLatin1String(kNodeNames[i])) return Node(i);
  return std::nullopt;
}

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

}  // namespace oskelu::features

#include "moc_tv_focus.cpp"
