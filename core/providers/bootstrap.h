#pragma once
// What start-up does behind the splash: the cloud client beside the box store, the
// secure store and the two encrypted boxes, then the playlist and channel state.
#include <QCoroTask>

#include <functional>

#include "core/providers/kest_provider.h"
#include "core/state/container.h"

namespace oskelu::core {

struct BootstrapSteps {
  // Errors are swallowed by the step itself: the cloud is optional at start.
  std::function<QCoro::Task<void>(state::Ref)> initFirebase;
  std::function<QCoro::Task<void>(state::Ref)> initKestAndSecureStore;
};

// The two halves; the shell overrides the cloud half with the one it can reach.
extern const state::Provider<BootstrapSteps> bootstrapStepsProvider;
// Runs both halves side by side and fails, once both ended, with the first error.
// Invalidating it runs it again from the start.
extern const state::FutureProvider<void> bootstrapProvider;

// Box files in the user's Documents folder; adapters registered once per process;
// secrets moved out of the preferences; "playlists" then "channels" opened encrypted.
QCoro::Task<void> _initKestAndSecureStore(state::Ref ref);

}  // namespace oskelu::core
