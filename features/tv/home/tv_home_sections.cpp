#include "features/tv/home/tv_home_sections.h"

#include "core/providers/content_lists.h"
#include "core/providers/group_views.h"

namespace oskelu::features {

using namespace oskelu::core;

// The browsing sections come first, in the order of their saved indices.
static_assert(int(TvSection::live) == 0 && int(TvSection::favorites) == 1 && int(TvSection::vod) == 2 &&
              int(TvSection::series) == kBrowsingSections - 1);

bool isBrowsing(TvSection section) { return int(section) < kBrowsingSections; }

TvSectionPlan planOf(TvSection section) {
  switch (section) {
    case TvSection::live:
      return {section, &liveGroupsProvider, section, TvMiddlePanel::whileChannels, true};
    case TvSection::favorites:
      return {section, &favGroupsProvider, section, TvMiddlePanel::whileFavorites, false};
    case TvSection::vod: return {section, &vodCategoriesProvider, section, TvMiddlePanel::always, true};
    case TvSection::series: return {section, &seriesCategoriesProvider, section, TvMiddlePanel::always, true};
    default: return {section, &liveGroupsProvider, TvSection::live, TvMiddlePanel::never, false};
  }
}

}  // namespace oskelu::features
