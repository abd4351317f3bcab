// Screens of the ten-foot focus: the red bar of a list that failed to load, with its
// "Try again" holding the focus, over the home and over the playlist manager.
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
}

}  // namespace
}  // namespace oskelu::app::test
