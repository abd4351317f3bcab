/*
 * Binds the favourite order to its preference key through StoredSettingNotifier and exposes the
 * notifier as a provider.
 */
#include "core/providers/favorite_order.h"

namespace oskelu::core {

FavoriteOrderNotifier::FavoriteOrderNotifier(state::Ref ref)
    : StoredSettingNotifier(ref, {kFavoriteOrderPreference, "favourite order", {}}) {}

const state::NotifierProvider<FavoriteOrderNotifier> favoriteOrderProvider{
    [](state::Ref ref) { return std::make_unique<FavoriteOrderNotifier>(ref); }, "favoriteOrder"};

}  // namespace oskelu::core
