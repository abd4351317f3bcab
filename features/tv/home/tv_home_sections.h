#pragma once
// The TV home's sections as data: the list that fills each one's middle panel, the saved
// row of it each keeps, when the panel shows, and whether entering a row asks the adult
// guard first.
#include <QStringList>

#include <algorithm>

#include "core/state/container.h"
#include "features/tv/home/tv_focus.h"

namespace oskelu::features {

enum class TvMiddlePanel {
  never,
  whileChannels,   // the active playlist has channels
  whileFavorites,  // some channel is a favourite
  always,          // a ring stands in while the list is still empty
};

struct TvSectionPlan {
  TvSection section;
  // The middle panel's rows; a section without a panel keeps the live groups.
  const state::Provider<QStringList>* groups;
  // The section whose saved row index this one reads and moves.
  TvSection savedIndex;
  TvMiddlePanel panel;
  // A row's name goes through the adult guard before the content takes the focus.
  bool guarded;
};

// The four browsing sections (live, favourites, films, series) keep a saved row each.
inline constexpr int kBrowsingSections = 4;
bool isBrowsing(TvSection section);
TvSectionPlan planOf(TvSection section);

inline int clampIndex(int index, qsizetype length) {
  return length <= 0 ? 0 : std::clamp(index, 0, int(length) - 1);
}

}  // namespace oskelu::features
