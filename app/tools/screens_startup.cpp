// The splash in both interfaces while the system's keyring keeps start-up waiting.
#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

TEST_F(Screens, SplashWaitingForSecrets) {
  RUN_ISOLATED();
  shotStalledSplash(false, "splash-secrets");
}

TEST_F(Screens, TvSplashWaitingForSecrets) {
  RUN_ISOLATED();
  shotStalledSplash(true, "tv-splash-secrets");
}

}  // namespace
}  // namespace oskelu::app::test
