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
  ASSERT_TRUE(click("playlistPicker"));
  QTest::qWait(300);
  shot("picker");
  QTest::keyClick(window(), Qt::Key_Escape);
  QTest::qWait(300);
  ASSERT_TRUE(click("sortButton"));
  ASSERT_TRUE(waitVisible("sortSheet", 5000));
  shot("sort");
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("sortSheet"); }, 5000));
  QString alpha;
  ASSERT_NO_FATAL_FAILURE(playFirstChannel(&alpha));
  QTest::qWait(2000);  // the first pictures arrive
  shot("player");
  ASSERT_TRUE(click("playerPageClose"));
  ASSERT_TRUE(waitVisible("miniPlayer", 5000));
  shot("mini");
  ASSERT_TRUE(click("star_" + alpha));
  ASSERT_TRUE(click("tab_favorites"));
  ASSERT_TRUE(waitVisible("favoritesList", 5000));
  shot("favorites");
}

// The parental PIN: the question after the first load, setting a PIN (with the mismatch
// message), then asking for it when the adult group opens (with the wrong-PIN message).
TEST_F(Screens, Parental) {
  RUN_ISOLATED();
  startOnPlaylist();
  ASSERT_TRUE(waitVisible("parentalChoiceDialog", 5000));
  ASSERT_TRUE(click("dialogConfirm"));
  ASSERT_TRUE(waitVisible("pinSetupDialog", 5000));
  shot("pin-set");
  QTest::qWait(100);
  type("1234");
  type("1243", Qt::Key_Return);
  ASSERT_TRUE(waitVisible("pinSetupError", 5000));
  shot("pin-set-error");
  ASSERT_TRUE(click("pinConfirmField"));
  for (int i = 0; i < 4; ++i) QTest::keyClick(window(), Qt::Key_Backspace);
  type("1234", Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("pinSetupDialog"); }, 5000));
  shot("pin-set-done");
  ASSERT_TRUE(click("group_XXX Night"));
  ASSERT_TRUE(waitVisible("pinDialog", 5000));
  shot("pin-enter");
  QTest::qWait(100);
  type("9999", Qt::Key_Return);
  QTest::qWait(300);
  shot("pin-enter-error");
}

TEST_F(Screens, Playlists) {
  RUN_ISOLATED();
  startOnPlaylist();
  if (waitVisible("parentalChoiceDialog", 5000)) {
    ASSERT_TRUE(click("dialogCancel"));
  }
  ASSERT_TRUE(click("settingsButton"));
  ASSERT_TRUE(waitVisible("managePlaylistsRow", 5000));
  ASSERT_TRUE(click("managePlaylistsRow"));
  ASSERT_TRUE(waitVisible("playlistManager", 5000));
  shot("playlists");
  ASSERT_TRUE(click("addPlaylistButton"));
  ASSERT_TRUE(waitVisible("playlistForm", 5000));
  shot("form");
  ASSERT_TRUE(click("saveButton"));
  shot("form-errors");
  ASSERT_TRUE(click("type_xtream"));
  ASSERT_TRUE(waitVisible("usernameField", 5000));
  shot("form-xtream");
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(waitVisible("deletePlaylist_0", 5000));
  ASSERT_TRUE(click("deletePlaylist_0"));
  QTest::qWait(300);
  shot("delete");
}

// The home while the first load runs (the skeleton), and after it failed (the red snack bar).
TEST_F(Screens, Loading) {
  RUN_ISOLATED();
  auto slow = testing_support::ServerResponse::text(kPlaylist, "audio/x-mpegurl");
  slow.delayBeforeHeaders = std::chrono::milliseconds(8000);
  server.route("/slow.m3u", slow);
  prepareLibrary(server.url("/slow.m3u").toString());
  applyShotLook();
  startApp();
  ASSERT_TRUE(waitVisible("homeScreen"));
  QTest::qWait(1000);
  shot("loading");
}

TEST_F(Screens, LoadError) {
  RUN_ISOLATED();
  server.route("/missing.m3u", testing_support::ServerResponse::error(404));
  prepareLibrary(server.url("/missing.m3u").toString());
  applyShotLook();
  startApp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !snackText().isEmpty(); }, 20000));
  shot("load-error");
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
