/*
 * Finds names by substring over folded copies and keeps the hits as positions in each section's
 * list. Narrowing walks the earlier hits in order, so it gives the same ascending result as a full
 * scan.
 */
#include "features/search/search_index.h"

#include "features/films/search_fold.h"

namespace oskelu::features {

void SearchIndex::setNames(Section section, const std::vector<QString>& names) {
  auto& folded = folded_[section];
  folded.clear();
  folded.reserve(names.size());
  for (const QString& n : names) folded.push_back(foldForSearch(n));
  hits_[section].clear();
  // Old hits point into the replaced names; an empty last query makes the next search scan
  // everything.
  hitsFor_[section].clear();
}

void SearchIndex::search(const QString& query) {
  const QString q = foldForSearch(query);
  for (int s = 0; s < kSections; ++s) {
    const auto& names = folded_[s];
    std::vector<int>& hits = hits_[s];
    // A name holding the longer query holds every part of it.
    if (!hitsFor_[s].isEmpty() && q.contains(hitsFor_[s])) {
      std::vector<int> narrowed;
      for (int i : hits)
        if (names[i].contains(q)) narrowed.push_back(i);
      hits.swap(narrowed);
    } else {
      hits.clear();
      for (int i = 0; i < int(names.size()); ++i)
        if (names[i].contains(q)) hits.push_back(i);
    }
    hitsFor_[s] = q;
  }
}

}  // namespace oskelu::features
