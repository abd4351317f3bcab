/*
 * Checks the cast providers without overriding them: a search fails when the running application
 * has no discovery plug-in, and the session manager is the process's own instance.
 */
#include "core/providers/cast_providers.h"

#include <gtest/gtest.h>

#include "cast/cast_error.h"
#include "engine/engine.h"
#include "engine/messenger.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"

namespace oskelu::core {
namespace {

TEST(CastProviders, DiscoveryAsksTheApplicationsPluginAndTheManagerIsProcessWide) {
  engine::Engine app{engine::EngineProject{}};  // no DNS-SD plug-in registered
  // The application messenger is process-wide, so the previous one is put back at the end; left in
  // place, it would outlive the local engine it belongs to.
  engine::Messenger* before = engine::applicationMessenger();
  engine::setApplicationMessenger(&app.messenger());
  auto clock = std::make_shared<testing_support::FakeClock>();
  state::Container c({state::overrideWithValue(state::clockProvider, std::shared_ptr<state::Clock>(clock))});
  // Fails at once, without the search window passing on the clock.
  EXPECT_THROW(testing_support::runTask(c.read(castDiscoveryProvider)->search(), std::chrono::seconds(5)),
               cast::CastError);
  EXPECT_EQ(c.read(castSessionManagerProvider).get(), &cast::CastSessionManager::instance());
  engine::setApplicationMessenger(before);
}

}  // namespace
}  // namespace oskelu::core
