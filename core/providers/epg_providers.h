#pragma once
// The guide service and the loaded guide, shared by the home screens and the library keeper.
#include <memory>

#include "core/services/epg_parser.h"
#include "core/state/container.h"

namespace oskelu::core {

class EpgService;
// The one guide service, made on first use with the container's clock.
extern const state::Provider<std::shared_ptr<EpgService>> epgServiceProvider;
// The loaded guide: guide channel key to its programmes sorted by start.
extern const state::StateProvider<EpgData> epgDataProvider;

}  // namespace oskelu::core
