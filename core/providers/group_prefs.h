#pragma once
// Per-playlist group preferences: hidden groups and a custom group order.
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <map>
#include <optional>

#include "core/state/container.h"

namespace oskelu::core {

struct GroupPrefs {
  QStringList hidden;  // a set, kept in the order the keys were hidden
  QStringList order;

  GroupPrefs copyWith(std::optional<QStringList> newHidden, std::optional<QStringList> newOrder = std::nullopt) const {
    return {newHidden ? std::move(*newHidden) : hidden, newOrder ? std::move(*newOrder) : order};
  }
  bool operator==(const GroupPrefs&) const = default;
};

// Playlist id to its preferences; playlists without an entry have none.
using GroupPrefsMap = std::map<QString, GroupPrefs>;

inline constexpr char kHiddenGroupsPrefix[] = "hidden_groups_";
inline constexpr char kGroupOrderPrefix[] = "group_order_";

// The groups to show, in order: hidden ones dropped unless `includeHidden`, then sorted by
// the custom order with unlisted keys last. "__favorites__" is never dropped and comes first.
// Unchanged when the playlist has no entry.
QStringList applyGroupPrefs(const GroupPrefsMap& prefs, const QString& playlistId, const QStringList& groups,
                            bool includeHidden = false);

class GroupPrefsNotifier : public state::Notifier<GroupPrefsMap> {
 public:
  // Starts with every stored playlist's preferences; empty when they cannot be read.
  explicit GroupPrefsNotifier(state::Ref ref);

  QStringList apply(const QString& playlistId, const QStringList& groups, bool includeHidden = false) const {
    return applyGroupPrefs(state(), playlistId, groups, includeHidden);
  }
  // Publish, then store; a failed write reaches the awaiting caller.
  QCoro::Task<void> setOrder(QString playlistId, QStringList order);
  QCoro::Task<void> toggleHidden(QString playlistId, QString groupKey);
};

extern const state::NotifierProvider<GroupPrefsNotifier> groupPrefsProvider;

}  // namespace oskelu::core
