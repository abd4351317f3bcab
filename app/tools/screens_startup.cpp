// The splash in both interfaces while the system's keyring keeps start-up waiting.
#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

TEST_F(Screens, SplashWaitingForSecrets) {
  RUN_ISOLATED();
  prepareLibrary(server.url("/shots.m3u").toString());
  applyShotLook();
  const core::keyring_test::PrivateKeyring::Stalled stalled;
  startApp();
  window()->show();
  ASSERT_TRUE(waitVisible("bootSecretsWait"));
  shot("splash-secrets");
}

TEST_F(Screens, TvSplashWaitingForSecrets) {
  RUN_ISOLATED();
  prepareLibrary(server.url("/shots.m3u").toString());
  applyShotLook();
  const core::keyring_test::PrivateKeyring::Stalled stalled;
  startTvApp();
  window()->show();
  ASSERT_TRUE(waitVisible("bootSecretsWait"));
  shot("tv-splash-secrets");
}

}  // namespace
}  // namespace oskelu::app::test
