// Screens of the home: the parental question after the first load, the lists, the sort
// sheet, the player page over the home and the mini player; the playlist manager and form.
#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

TEST_F(Screens, Home) {
  RUN_ISOLATED();
  startOnPlaylist();
  // The playlist has an adult group, so the first load asks about a PIN.
  if (waitVisible("parentalChoiceDialog", 5000)) {
    shot("parental");
    ASSERT_TRUE(click("dialogCancel"));
  }
  openGroup("News");
  shot("home");
  ASSERT_TRUE(click("sortButton"));
  ASSERT_TRUE(waitVisible("sortSheet", 5000));
  shot("sort");
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("sortSheet"); }, 5000));
  const QString alpha = rows("key")[1];
  ASSERT_TRUE(waitVisible("channel_" + alpha, 5000));
  ASSERT_TRUE(click("channel_" + alpha));
  ASSERT_TRUE(waitVisible("playerPage", 10000));
  QTest::qWait(2000);  // the first pictures arrive
  shot("player");
  ASSERT_TRUE(click("playerPageClose"));
  ASSERT_TRUE(waitVisible("miniPlayer", 5000));
  shot("mini");
}

TEST_F(Screens, Playlists) {
  RUN_ISOLATED();
  startOnPlaylist();
  if (waitVisible("parentalChoiceDialog", 5000)) {
    ASSERT_TRUE(click("dialogCancel"));
  }
  ASSERT_TRUE(click("settingsButton"));
  ASSERT_TRUE(waitVisible("playlistManager", 5000));
  shot("playlists");
  ASSERT_TRUE(click("addPlaylistButton"));
  ASSERT_TRUE(waitVisible("playlistForm", 5000));
  shot("form");
  ASSERT_TRUE(click("saveButton"));
  shot("form-errors");
}

TEST_F(Screens, Empty) {
  RUN_ISOLATED();
  applyShotLook();
  startApp();
  ASSERT_TRUE(waitVisible("homeEmptyState"));
  shot("empty");
}

}  // namespace
}  // namespace oskelu::app::test
