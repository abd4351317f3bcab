// Screens of the ten-foot focus: the red bar of a list that failed to load, with its
// "Try again" holding the focus, and the home offering the retry after the bar.
#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

TEST_F(Screens, TvRetryBar) {
  RUN_ISOLATED();
  server.route("/down.m3u", testing_support::ServerResponse::error(503));
  prepareLibrary(server.url("/down.m3u").toString());
  applyShotLook();
  startTvApp();
  window()->show();
  ASSERT_TRUE(waitFocusIn("snackBarActionButton")) << focusPath().toStdString();
  shot("tv-retry-bar");
  // Handed back by an arrow: the bar stays, its action no longer lit.
  key(Qt::Key_Up);
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  shot("tv-retry-bar-left");
  // The bar gone, the live section still offers the retry, reached by Right.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("snackBar"); }, 20000));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tvRetryLoad")) << focusPath().toStdString();
  shot("tv-load-failed");
}

}  // namespace
}  // namespace oskelu::app::test
