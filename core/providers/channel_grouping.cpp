/*
 * Turns a channel list into ordered group keys and filtered sublists. The playlist and live lists
 * share one scan, which gathers the distinct keys with their smallest sort index, and an ordering
 * step that puts indexed keys first; they differ in what they do without indexes and with adult
 * names. The favourites functions work on an already filtered list, and the index given to the
 * last one refers to the key list built by the one before it. Nothing is kept between calls.
 */
#include "core/providers/channel_grouping.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <limits>

namespace oskelu::core {

namespace {

// Tested in this order; several overlap ("adult" covers "adulto"), kept as the list is known.
constexpr std::array<QStringView, 15> kAdultMarkers = {
    u"+18",  u"18+",   u"adult",   u"adulto", u"adultos", u"xxx",  u"erotic", u"erótico",
    u"porno", u"pornô", u"x-rated", u"xrated", u"nude",    u"nudity", u"desnud",
};

QStringList distinctGroupKeys(const ChannelList& channels) {
  QStringList keys;
  QSet<QString> seen;
  for (const auto& c : channels) {
    QString key = groupKeyOf(*c);
    if (!seen.contains(key)) {
      seen.insert(key);
      keys.append(std::move(key));
    }
  }
  return keys;
}

// One pass over the channels (each a separate object, so passes are what costs): the
// distinct keys in first-seen order with the smallest sortIndex of each.
struct GroupScan {
  // keys and smallest grow together, so one position serves both; an empty entry in smallest means
  // that no channel of the group seen so far has an index.
  QStringList keys;
  std::vector<std::optional<qint64>> smallest;  // by position in keys
  bool anyIndexed = false;
};

template <class Accept>
GroupScan scanGroups(const ChannelList& channels, Accept accept) {
  GroupScan scan;
  // Two records can hold the same text, for instance "News" in two playlists. This map joins them
  // by text, and it also keeps a key from being added twice when a record is no longer remembered
  // and its lookup runs again.
  QHash<QString, qsizetype> slot;
  const QString noCategory = kNoCategoryGroupKey.toString();
  // A key is looked up by name once per group record, which a playlist's channels of one
  // group share: ids that are hashes give no runs of one group.
  GroupRecordSlots<qsizetype> records;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    // The records lie scattered in memory: fetch ahead.
    if (i + 16 < channels.size()) __builtin_prefetch(&channels[i + 16]->group());
    const Channel& c = *channels[i];
    if (!accept(c)) continue;
    const qsizetype at = records.find(&c.group(), [&] {
      const QString& key = c.group() ? *c.group() : noCategory;
      if (auto it = slot.constFind(key); it != slot.cend()) return *it;
      const qsizetype added = scan.keys.size();
      slot.insert(key, added);
      scan.keys.append(key);
      scan.smallest.emplace_back();
      return added;
    });
    if (c.sortIndex()) {
      scan.anyIndexed = true;
      auto& s = scan.smallest[std::size_t(at)];
      if (!s || *c.sortIndex() < *s) s = c.sortIndex();
    }
  }
  return scan;
}

// The scanned keys by their smallest index; unindexed keys after, in first-seen order.
QStringList orderScanned(const GroupScan& scan) {
  if (!scan.anyIndexed) return scan.keys;
  std::vector<qsizetype> order(std::size_t(scan.keys.size()));
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = qsizetype(i);
  // Keys with smallest indexes B 5, A 2 and C none come out as A, B, C. Two keys without an index
  // compare as equal, so the stable sort leaves them in first-seen order.
  std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
    const auto& sa = scan.smallest[std::size_t(a)];
    const auto& sb = scan.smallest[std::size_t(b)];
    if (sa.has_value() != sb.has_value()) return sa.has_value();
    return sa && *sa < *sb;
  });
  QStringList out;
  out.reserve(scan.keys.size());
  for (qsizetype i : order) out.append(scan.keys[i]);
  return out;
}

ChannelList withGroupKey(const ChannelList& channels, const QString& groupKey) {
  ChannelList out;
  for (const auto& c : channels) {
    // A channel without a group matches the no-category key, the same key the scan files it under,
    // so each scanned key finds its channels again.
    const bool match = c->group() ? *c->group() == groupKey : groupKey == kNoCategoryGroupKey;
    if (match) out.push_back(c);
  }
  return out;
}

}  // namespace

// Markers match anywhere in the name, also inside a longer word: "Erotica" counts because it
// contains "erotic".
bool isAdultContent(const std::optional<QString>& name) {
  if (!name) return false;
  const QString lower = name->toLower();
  return std::any_of(kAdultMarkers.begin(), kAdultMarkers.end(),
                     [&](QStringView marker) { return lower.contains(marker); });
}

// The result holds exactly the given keys: a group found in the channels but absent from groupKeys
// is not added, and a key without channels stays, placed among the unindexed.
QStringList orderGroupsByPlaylist(const ChannelList& channels, const QStringList& groupKeys) {
  QHash<QString, qint64> smallest;
  for (const auto& c : channels) {
    if (!c->sortIndex()) continue;
    const QString key = groupKeyOf(*c);
    auto it = smallest.find(key);
    if (it == smallest.end())
      smallest.insert(key, *c->sortIndex());
    else if (*c->sortIndex() < *it)
      *it = *c->sortIndex();
  }
  if (smallest.isEmpty()) return groupKeys;

  struct Entry {
    bool listed;
    qint64 index;
    qsizetype position;
  };
  std::vector<Entry> entries;
  entries.reserve(groupKeys.size());
  for (qsizetype i = 0; i < groupKeys.size(); ++i) {
    auto it = smallest.constFind(groupKeys[i]);
    // The 0 for an unlisted key is a filler that the comparison below doesn't reach, since it
    // looks at listed first; a real index of 0 therefore still sorts ahead of it.
    entries.push_back({it != smallest.cend(), it != smallest.cend() ? *it : 0, i});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.listed != b.listed) return a.listed;
    return a.listed && a.index < b.index;
  });
  QStringList out;
  out.reserve(groupKeys.size());
  for (const Entry& e : entries) out.append(groupKeys[e.position]);
  return out;
}

QStringList groupsForPlaylist(const ChannelList& channels, const QString& playlistId) {
  GroupScan scan = scanGroups(channels, [&](const Channel& c) { return c.playlistId() == playlistId; });
  if (!scan.anyIndexed) {
    // Sorting keys alone breaks their pairing with smallest, so from here on only the keys may be
    // used.
    std::sort(scan.keys.begin(), scan.keys.end());  // QString's < compares code units
    return scan.keys;
  }
  return orderScanned(scan);
}

QStringList liveGroupKeys(const ChannelList& activeChannels) {
  const QStringList ordered = orderScanned(scanGroups(activeChannels, [](const Channel&) { return true; }));
  QStringList out{kFavoritesGroupKey.toString()};
  out.reserve(ordered.size() + 1);
  QStringList adult;
  // Both lists are filled in source order, so adult groups keep their order among themselves after
  // moving to the end.
  for (const QString& key : ordered) (isAdultContent(key) ? adult : out).append(key);
  out.append(adult);
  return out;
}

ChannelList channelsInGroup(const ChannelList& channels, const QString& groupKey) {
  if (groupKey == kFavoritesGroupKey) return favoriteChannels(channels);
  return withGroupKey(channels, groupKey);
}

ChannelList favoriteChannels(const ChannelList& channels) {
  ChannelList out;
  for (const auto& c : channels)
    if (c->isFavorite()) out.push_back(c);
  return out;
}

QStringList favoriteGroups(const ChannelList& favorites) {
  if (favorites.empty()) return {};
  QStringList out{kAllGroupsKey.toString()};
  out.append(distinctGroupKeys(favorites));
  return out;
}

ChannelList favoriteGroupChannels(const ChannelList& favorites, const QStringList& groups, int index) {
  if (favorites.empty() || groups.isEmpty()) return {};
  // With four groups, index 99 becomes 3 and -4 becomes 0. The empty case has to return earlier,
  // as the upper bound would otherwise be -1.
  const qsizetype i = std::clamp<qsizetype>(index, 0, groups.size() - 1);
  if (i == 0) return favorites;
  return withGroupKey(favorites, groups[i]);
}

}  // namespace oskelu::core
