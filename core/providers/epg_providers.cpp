#include "core/providers/epg_providers.h"

#include "core/services/epg_service.h"
#include "core/services/secret_store.h"
#include "core/services/secure_store.h"
#include "core/state/clock.h"
#include "core/state/preferences.h"

namespace oskelu::core {

const state::Provider<std::shared_ptr<EpgService>> epgServiceProvider{
    [](state::Ref ref) {
      EpgServiceOptions options;
      options.clock = ref.read(state::clockProvider);
      return std::make_shared<EpgService>(std::move(options));
    },
    "epgService"};

const state::StateProvider<EpgData> epgDataProvider{[](state::Ref) { return EpgData(); }, "epgData"};

namespace {
bool typedFor(state::Ref ref, const QString& playlistId) {
  try {
    return ref.read(state::preferencesProvider)->getBool(QLatin1String(kTypedGuidePrefix) + playlistId).value_or(false);
  } catch (const state::PreferencesError&) {
    return false;
  }
}
}  // namespace

QCoro::Task<void> setTypedGuideAddress(state::Ref ref, QString playlistId, QString address) {
  co_await SecureStore::writeEpgUrl(ref.read(secretStoreProvider), playlistId, address);
  co_await ref.read(state::preferencesProvider)->setBool(QLatin1String(kTypedGuidePrefix) + playlistId, true);
}

QCoro::Task<std::optional<QString>> keepGuideAddress(state::Ref ref, QString playlistId,
                                                     std::optional<QString> fromSource, bool forgetWhenNone) {
  auto secrets = ref.read(secretStoreProvider);
  if (typedFor(ref, playlistId)) {
    const std::optional<QString> typed = co_await SecureStore::readEpgUrl(secrets, playlistId);
    if (typed && !typed->isEmpty()) co_return typed;
  }
  if (fromSource && !fromSource->isEmpty()) {
    co_await SecureStore::writeEpgUrl(secrets, playlistId, *fromSource);
    co_return fromSource;
  }
  if (forgetWhenNone) co_await SecureStore::deleteEpgUrl(secrets, playlistId);
  co_return std::nullopt;
}

}  // namespace oskelu::core
