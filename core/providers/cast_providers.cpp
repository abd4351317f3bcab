/*
 * Builds the two cast objects that the rest of the application reads through the container, one
 * made by its provider and one borrowed from the process.
 */
#include "core/providers/cast_providers.h"

#include "cast/channel_dnssd_browser.h"
#include "core/state/clock.h"

namespace oskelu::core {

const state::Provider<std::shared_ptr<cast::CastDiscoveryService>> castDiscoveryProvider{
    [](state::Ref ref) {
      // The service gets a factory, not a finished browser, and watching the clock rebuilds it
      // when that provider changes.
      return std::make_shared<cast::CastDiscoveryService>(
          [] { return std::make_unique<cast::ChannelDnsSdBrowser>(); }, ref.watch(state::clockProvider));
    },
    "castDiscovery"};

const state::Provider<std::shared_ptr<cast::CastSessionManager>> castSessionManagerProvider{
    [](state::Ref) {
      // Not owned: the manager lives as long as the process.
      return std::shared_ptr<cast::CastSessionManager>(std::shared_ptr<void>(),
                                                       &cast::CastSessionManager::instance());
    },
    "castSessionManager"};

}  // namespace oskelu::core
