#pragma once
// Names of channels, films and series folded once per load, searched by part of a name
// on every keystroke. A query that extends the last one only looks through the last
// one's hits, so typing on stays cheap however long the lists are.
#include <QString>

#include <array>
#include <vector>

namespace oskelu::features {

class SearchIndex {
 public:
  enum Section { Channels, Films, Series };
  static constexpr int kSections = 3;

  // Replaces one section's names (in the order hits refer to).
  void setNames(Section section, const std::vector<QString>& names);
  int size(Section section) const { return int(folded_[section].size()); }
  // Every section's hits for the query (trimmed and lower-cased by the caller or not:
  // it is folded here), in list order.
  void search(const QString& query);
  const std::vector<int>& hits(Section section) const { return hits_[section]; }

 private:
  std::array<std::vector<QString>, kSections> folded_;
  std::array<std::vector<int>, kSections> hits_;
  // The folded query the hits belong to, per section; empty when they belong to none.
  std::array<QString, kSections> hitsFor_;
};

}  // namespace oskelu::features
