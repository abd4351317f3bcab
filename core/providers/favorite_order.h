#pragma once
// The user's custom order of favourite channels (channel ids). Ids of channels that are no
// longer favourites or no longer exist stay: only present channels' positions count.
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "core/providers/stored_setting.h"
#include "core/state/container.h"

namespace oskelu::core {

inline constexpr char kFavoriteOrderPreference[] = "favorite_custom_order";

// Starts with the stored order; empty when none, or when it cannot be read.
class FavoriteOrderNotifier : public StoredSettingNotifier<QStringList> {
 public:
  explicit FavoriteOrderNotifier(state::Ref ref);
  // Publishes, then stores the whole list; a failed write reaches the awaiting caller.
  QCoro::Task<void> setOrder(QStringList channelIds) { return store(std::move(channelIds)); }
};

extern const state::NotifierProvider<FavoriteOrderNotifier> favoriteOrderProvider;

}  // namespace oskelu::core
