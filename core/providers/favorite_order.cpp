#include "core/providers/favorite_order.h"

#include <QtDebug>

#include "core/state/preferences.h"

namespace oskelu::core {

namespace {
QStringList storedFavoriteOrder(state::Ref ref) {
  try {
    return ref.read(state::preferencesProvider)->getStringList(kFavoriteOrderPreference).value_or(QStringList());
  } catch (const std::exception& e) {
    qWarning("favourite order not read: %s", e.what());
    return {};
  }
}
}  // namespace

FavoriteOrderNotifier::FavoriteOrderNotifier(state::Ref ref) : Notifier(ref, storedFavoriteOrder(ref)) {}

QCoro::Task<void> FavoriteOrderNotifier::setOrder(QStringList channelIds) {
  state::Ref self = ref();
  publish(channelIds);
  auto prefs = self.read(state::preferencesProvider);
  co_await prefs->setStringList(kFavoriteOrderPreference, channelIds);
}

const state::NotifierProvider<FavoriteOrderNotifier> favoriteOrderProvider{
    [](state::Ref ref) { return std::make_unique<FavoriteOrderNotifier>(ref); }, "favoriteOrder"};

}  // namespace oskelu::core
