/*
 * Loads, applies and changes the hidden groups and custom group order of each playlist. The stored
 * keys are read once, when the notifier is built, into a map by playlist id; after that the
 * published map is what apply() works from. A change copies the map, edits one playlist's entry,
 * publishes the copy and then writes only the list that changed. Reading and writing must use the
 * same key form, prefix plus playlist id, or a change would be lost at the next start.
 */
#include "core/providers/group_prefs.h"

#include <QHash>
#include <QtDebug>

#include <algorithm>

#include "core/providers/group_keys.h"
#include "core/state/preferences.h"

namespace oskelu::core {

QStringList applyGroupPrefs(const GroupPrefsMap& prefs, const QString& playlistId, const QStringList& groups,
                            bool includeHidden) {
  const auto found = prefs.find(playlistId);
  if (found == prefs.end()) return groups;
  const GroupPrefs& p = found->second;

  QStringList shown;
  shown.reserve(groups.size());
  for (const QString& key : groups) {
    // The favourites key is kept even if it is in the hidden set.
    if (!includeHidden && key != kFavoritesGroupKey && p.hidden.contains(key)) continue;
    shown.append(key);
  }
  // Without a custom order the incoming order stands, and the favourites key is not moved to the
  // front.
  if (p.order.isEmpty()) return shown;

  QHash<QString, int> position;
  for (qsizetype i = 0; i < p.order.size(); ++i) position.insert(p.order[i], int(i));  // later wins
  struct Entry {
    int rank;  // -1: "__favorites__"
    qsizetype at;
  };
  std::vector<Entry> entries;
  entries.reserve(shown.size());
  for (qsizetype i = 0; i < shown.size(); ++i)
    entries.push_back({shown[i] == kFavoritesGroupKey ? -1 : position.value(shown[i], kUnlistedPosition), i});
  // Stability keeps unlisted keys, which share one rank, in their incoming order. With order [b,
  // a], the groups c, a, d, b rank 1048576, 1, 1048576, 0 and come out as b, a, c, d.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.rank < b.rank; });
  QStringList out;
  out.reserve(shown.size());
  for (const Entry& e : entries) out.append(shown[e.at]);
  return out;
}

namespace {

GroupPrefsMap storedGroupPrefs(state::Ref ref) {
  GroupPrefsMap map;
  try {
    const auto prefs = ref.read(state::preferencesProvider);
    const QString hiddenPrefix = QString::fromLatin1(kHiddenGroupsPrefix);
    const QString orderPrefix = QString::fromLatin1(kGroupOrderPrefix);
    for (const QString& key : prefs->keys()) {
      if (key.startsWith(hiddenPrefix)) {
        // operator[] creates the entry on first use, so a playlist's two keys may come in either
        // order and fill the same entry.
        map[key.mid(hiddenPrefix.size())].hidden = prefs->getStringList(key).value_or(QStringList());
      } else if (key.startsWith(orderPrefix)) {
        map[key.mid(orderPrefix.size())].order = prefs->getStringList(key).value_or(QStringList());
      }
    }
  } catch (const std::exception& e) {
    // One unreadable entry fails the whole load: half a map would misplace groups.
    qWarning("group preferences not read: %s", e.what());
    return {};
  }
  return map;
}

GroupPrefs prefsOf(const GroupPrefsMap& map, const QString& playlistId) {
  const auto it = map.find(playlistId);
  return it == map.end() ? GroupPrefs{} : it->second;
}

}  // namespace

GroupPrefsNotifier::GroupPrefsNotifier(state::Ref ref) : Notifier(ref, storedGroupPrefs(ref)) {}

QCoro::Task<void> GroupPrefsNotifier::setOrder(QString playlistId, QStringList order) {
  state::Ref self = ref();
  GroupPrefsMap next = state();
  // nullopt keeps the playlist's hidden groups as they are.
  next[playlistId] = prefsOf(next, playlistId).copyWith(std::nullopt, order);
  publish(std::move(next));
  auto prefs = self.read(state::preferencesProvider);
  co_await prefs->setStringList(QString::fromLatin1(kGroupOrderPrefix) + playlistId, order);
}

QCoro::Task<void> GroupPrefsNotifier::toggleHidden(QString playlistId, QString groupKey) {
  state::Ref self = ref();
  GroupPrefsMap next = state();
  QStringList hidden = prefsOf(next, playlistId).hidden;
  // Removing nothing means the group was visible, so it is hidden now; otherwise the removal
  // itself has shown it again.
  if (hidden.removeAll(groupKey) == 0) hidden.append(groupKey);
  next[playlistId] = prefsOf(next, playlistId).copyWith(hidden);
  publish(std::move(next));
  auto prefs = self.read(state::preferencesProvider);
  co_await prefs->setStringList(QString::fromLatin1(kHiddenGroupsPrefix) + playlistId, hidden);
}

const state::NotifierProvider<GroupPrefsNotifier> groupPrefsProvider{
    [](state::Ref ref) { return std::make_unique<GroupPrefsNotifier>(ref); }, "groupPrefs"};

}  // namespace oskelu::core
