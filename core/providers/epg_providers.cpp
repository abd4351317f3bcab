#include "core/providers/epg_providers.h"

#include "core/services/epg_service.h"
#include "core/state/clock.h"

namespace oskelu::core {

const state::Provider<std::shared_ptr<EpgService>> epgServiceProvider{
    [](state::Ref ref) {
      EpgServiceOptions options;
      options.clock = ref.read(state::clockProvider);
      return std::make_shared<EpgService>(std::move(options));
    },
    "epgService"};

const state::StateProvider<EpgData> epgDataProvider{[](state::Ref) { return EpgData(); }, "epgData"};

}  // namespace oskelu::core
