/*
 * Gives, for a section, the plan that the home's page follows. Plans are built on each call and
 * only point at the providers, so no state is held here.
 */
#include "features/tv/home/tv_home_sections.h"

#include "core/providers/content_lists.h"
#include "core/providers/group_views.h"

namespace oskelu::features {

using namespace oskelu::core;

// The browsing sections come first, in the order of their saved indices.
static_assert(int(TvSection::Live) == 0 && int(TvSection::Favorites) == 1 && int(TvSection::Vod) == 2 &&
              int(TvSection::Series) == kBrowsingSections - 1);

bool isBrowsing(TvSection section) { return int(section) < kBrowsingSections; }

TvSectionPlan planOf(TvSection section) {
  switch (section) {
    case TvSection::Live:
      return {section, &liveGroupsProvider, section, TvMiddlePanel::whileChannels, true};
    case TvSection::Favorites:
      return {section, &favGroupsProvider, section, TvMiddlePanel::whileFavorites, false};
    case TvSection::Vod: return {section, &vodCategoriesProvider, section, TvMiddlePanel::always, true};
    case TvSection::Series: return {section, &seriesCategoriesProvider, section, TvMiddlePanel::always, true};
    // Sections that browse nothing, such as Search, borrow the live groups and the live row, so
    // savedIndex stays below kBrowsingSections for them too.
    default: return {section, &liveGroupsProvider, TvSection::Live, TvMiddlePanel::never, false};
  }
}

}  // namespace oskelu::features
