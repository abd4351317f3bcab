// The splash in both interfaces while the system's keyring keeps start-up waiting, and the
// ten-foot error view of a start-up that failed on a box another process holds.
#include <QProcess>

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

TEST_F(Screens, TvStartUpError) {
  RUN_ISOLATED();
  prepareLibrary(server.url("/shots.m3u").toString());
  applyShotLook();
  QProcess holder;
  holder.start("sh", {"-c", "exec 9<>\"$0\" && flock -x 9 && echo held && exec sleep 600",
                      documents() + "/channels.lock"});
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  startTvApp();
  window()->show();
  ASSERT_TRUE(waitVisible("bootError", 30000));
  ASSERT_TRUE(waitFocusIn("tryAgainButton"));
  QTest::qWait(400);
  shot("tv-boot-error");
  holder.kill();
  holder.waitForFinished();
}

}  // namespace
}  // namespace oskelu::app::test
