#pragma once
// The user's custom order of favourite channels (channel ids). Ids of channels that are no
// longer favourites or no longer exist stay: only present channels' positions count.
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "core/state/container.h"

namespace oskelu::core {

inline constexpr char kFavoriteOrderPreference[] = "favorite_custom_order";

class FavoriteOrderNotifier : public state::Notifier<QStringList> {
 public:
  // Starts with the stored order; empty when none, or when it cannot be read.
  explicit FavoriteOrderNotifier(state::Ref ref);
  // Publishes, then stores the whole list; a failed write reaches the awaiting caller.
  QCoro::Task<void> setOrder(QStringList channelIds);
};

extern const state::NotifierProvider<FavoriteOrderNotifier> favoriteOrderProvider;

}  // namespace oskelu::core
