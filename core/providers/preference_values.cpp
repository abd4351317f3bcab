/*
 * Gives the shared values their starting state: the search text, sleep timer and guide data begin
 * empty and are replaced by their writers, while the version and the guide service are produced by
 * their providers when read.
 */
#include "core/providers/preference_values.h"

#include <QCoreApplication>

#include "core/services/epg_service.h"
#include "core/state/clock.h"

namespace oskelu::core {

const state::StateProvider<QString> searchQueryProvider{[](state::Ref) { return QString(); }, "searchQuery"};

const state::StateProvider<std::optional<QDateTime>> sleepTimerEndsProvider{
    [](state::Ref) { return std::optional<QDateTime>(); }, "sleepTimerEnds"};

// The host sets the version from the build before the application starts.
const state::FutureProvider<QString> appVersionProvider{
    [](state::Ref) -> QCoro::Task<QString> { co_return QCoreApplication::applicationVersion(); }, "appVersion"};

const state::Provider<std::shared_ptr<EpgService>> epgServiceProvider{
    [](state::Ref ref) {
      EpgServiceOptions options;
      // Taking the clock from the container means that overriding clockProvider, as the tests do,
      // also sets the time source of the guide service.
      options.clock = ref.read(state::clockProvider);
      return std::make_shared<EpgService>(std::move(options));
    },
    "epgService"};

const state::StateProvider<EpgData> epgDataProvider{[](state::Ref) { return EpgData(); }, "epgData"};

}  // namespace oskelu::core
