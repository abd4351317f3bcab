#pragma once
// The cast sender as the screens reach it: discovery on the container's clock
// and the process-wide session manager.
#include <memory>

#include "cast/cast_discovery_service.h"
#include "cast/cast_session.h"
#include "core/state/container.h"

namespace oskelu::core {

// Searches through the DNS-SD plug-in of the running application.
extern const state::Provider<std::shared_ptr<cast::CastDiscoveryService>> castDiscoveryProvider;
// CastSessionManager::instance() unless a test overrides it.
extern const state::Provider<std::shared_ptr<cast::CastSessionManager>> castSessionManagerProvider;

}  // namespace oskelu::core
