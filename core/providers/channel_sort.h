#pragma once
// The five channel sort orders and the holder of the chosen one.
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "core/providers/group_keys.h"
#include "core/providers/stored_setting.h"
#include "core/state/container.h"

namespace oskelu::core {

// Stored by index: keep the order of the members.
enum class ChannelSortOrder { defaultOrder = 0, nameAz = 1, nameZa = 2, favoritesFirst = 3, custom = 4 };

// The order of a stored index, none outside 0 to 4.
std::optional<ChannelSortOrder> channelSortOrderFromIndex(qint64 index);

// A sorted copy; the input is left as it is. `favoriteOrder` (channel ids) is used by
// `custom` only: listed channels first, in its order; the rest, and every channel while
// the order is empty, in the default order.
ChannelList applySortOrder(const ChannelList& channels, ChannelSortOrder order, const QStringList& favoriteOrder);

inline constexpr char kChannelSortOrderPreference[] = "channel_sort_order";

// Starts with the stored order; `defaultOrder` when none, or when it cannot be read.
class ChannelSortNotifier : public StoredSettingNotifier<ChannelSortOrder> {
 public:
  explicit ChannelSortNotifier(state::Ref ref);
  // Publishes, then stores the index; a failed write reaches the awaiting caller.
  QCoro::Task<void> set(ChannelSortOrder order) { return store(order); }
};

extern const state::NotifierProvider<ChannelSortNotifier> channelSortProvider;

}  // namespace oskelu::core
