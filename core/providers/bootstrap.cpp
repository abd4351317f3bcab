/*
 * Runs start-up as two coroutines taken from a replaceable struct of steps, waits for both, and
 * reads the playlist and channel providers last, once the boxes are open. Without an override the
 * cloud step returns at once, so the box half alone decides the outcome.
 */
#include "core/providers/bootstrap.h"

#include "core/models/record_adapters.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/secure_store.h"
#include "core/state/preferences.h"
#include "store/kest.h"

namespace oskelu::core {

QCoro::Task<void> _initKestAndSecureStore(state::Ref ref) {
  // All that is needed from ref is read before the first wait, so the steps below don't depend on
  // ref staying mounted.
  store::KestImpl* kest = ref.read(kestProvider);
  auto secrets = ref.read(secretStoreProvider);
  auto prefs = ref.read(state::preferencesProvider);
  co_await store::initForApp(*kest);
  registerRecordAdapters(*kest);
  co_await SecureStore::migrateFromPrefs(secrets, prefs);
  co_await SecureStore::openEncryptedBoxes(*kest, secrets, prefs);
}

const state::Provider<BootstrapSteps> bootstrapStepsProvider{
    [](state::Ref) {
      return BootstrapSteps{[](state::Ref) -> QCoro::Task<void> { co_return; }, &_initKestAndSecureStore};
    },
    "bootstrapSteps"};

namespace {
QCoro::Task<void> runBootstrap(state::Ref ref) {
  const BootstrapSteps steps = ref.read(bootstrapStepsProvider);
  // Both start now; each runs to its first wait before the other begins.
  QCoro::Task<void> cloud = steps.initFirebase(ref);
  QCoro::Task<void> boxes = steps.initKestAndSecureStore(ref);
  // A failure is held back so that the other half is still awaited; when both fail, the cloud's is
  // rethrown, whichever came first in time.
  std::exception_ptr failure;
  try {
    co_await cloud;
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    co_await boxes;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  if (!ref.mounted()) co_return;
  ref.read(playlistsProvider);
  ref.read(channelsProvider);
}
}  // namespace

const state::FutureProvider<void> bootstrapProvider{[](state::Ref ref) { return runBootstrap(ref); }, "bootstrap"};

}  // namespace oskelu::core
