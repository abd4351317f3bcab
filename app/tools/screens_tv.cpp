// Screens of the ten-foot interface in TV device mode, reached by remote keys alone: the
// home in each section, the full player, the playlist manager with its edit fields, the
// on-screen keyboard, the parental dialogs and the manager's questions.
#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

TEST_F(Screens, TvForms) {
  RUN_ISOLATED();
  applyShotLook();
  startTvApp();
  window()->show();
  ASSERT_TRUE(waitFocusIn("tv-sidebar"));
  ASSERT_TRUE(waitVisible("tvPlaylistsPanel"));
  shot("tv-home-empty");
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tvOpenManager"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvNameField"));
  shot("tv-playlists");

  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvKeyboard"));
  ASSERT_TRUE(typeOnTvKeyboard("My TV", false));
  shot("tv-keyboard");
  ASSERT_TRUE(typeOnTvKeyboard(""));
  ASSERT_TRUE(waitFocusIn("tvNameField"));
  shot("tv-edit-field");

  // Xtream Codes: its fields, the password obscured on the keyboard and in the field.
  ASSERT_TRUE(keyUntil(Qt::Key_Up, "tvTypeM3u"));
  // Beside it: on its right, or on its left where the page reads right to left.
  ASSERT_TRUE(keyUntil(Qt::Key_Right, "tvTypeXtream", 1) || keyUntil(Qt::Key_Left, "tvTypeXtream", 1));
  key(Qt::Key_Select);
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvPasswordField")) << focusPath().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvKeyboard"));
  ASSERT_TRUE(typeOnTvKeyboard("secret", false));
  shot("tv-keyboard-obscured");
  ASSERT_TRUE(typeOnTvKeyboard(""));
  ASSERT_TRUE(waitFocusIn("tvPasswordField"));
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvSaveButton"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvPlaylistError"));
  shot("tv-playlist-xtream");

  // Back to M3U with a loopback address: saved, then the manager's own dialogs.
  ASSERT_TRUE(keyUntil(Qt::Key_Up, "tvTypeM3u", 12));
  key(Qt::Key_Select);
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvUrlField"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvKeyboard"));
  ASSERT_TRUE(typeOnTvKeyboard(server.url("/list.m3u").toString()));
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvSaveButton"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvChoiceDialog"));
  shot("tv-playlist-added");
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvPlaylistRow_0"));
  ASSERT_TRUE(keyUntil(Qt::Key_Up, "tvPlaylistRow_0", 12));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvChoiceDialog"));
  shot("tv-playlist-menu");
  key(Qt::Key_Right);
  key(Qt::Key_Select);
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("tvChoiceTitle") &&
                                           item("tvChoiceTitle")->property("text") != "My TV"; }, 5000));
  shot("tv-playlist-remove");
  key(Qt::Key_Back);
}

TEST_F(Screens, TvParental) {
  RUN_ISOLATED();
  ASSERT_NO_FATAL_FAILURE(startTvOnPlaylist());
  shot("tv-parental-choice");
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvPinSetupDialog"));
  ASSERT_TRUE(typeOnPinPad("25"));
  shot("tv-pin-setup");
  ASSERT_TRUE(typeOnPinPad("80"));
  ASSERT_TRUE(typeOnPinPad("1111"));
  shot("tv-pin-mismatch");
  ASSERT_TRUE(typeOnPinPad("25802580"));
  ASSERT_TRUE(waitFocusIn("tv-sidebar"));

  // The adult group asks for the PIN on the way into its channels.
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups"));
  key(Qt::Key_Down, 5);
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tvPinDialog"));
  shot("tv-pin");
  ASSERT_TRUE(typeOnPinPad("1111"));
  // The cancel key, in its orange focus look.
  key(Qt::Key_Down, 3);
  key(Qt::Key_Right, 2);
  shot("tv-pin-wrong");
  key(Qt::Key_Back);
}

// The home of a stored playlist, section by section, and the full player.
TEST_F(Screens, TvHome) {
  RUN_ISOLATED();
  ASSERT_NO_FATAL_FAILURE(startTvHome());
  QTest::qWait(300);
  shot("tv-home-sidebar");
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups"));
  key(Qt::Key_Down, 2);
  QTest::qWait(300);
  shot("tv-home-groups");
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid"));
  QTest::qWait(300);
  shot("tv-home-channels");
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvFullPlayer"));
  QTest::qWait(1500);
  shot("tv-full-player");
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid"));
  // The first Up reaches the sort chip above the first row, the second the preview.
  key(Qt::Key_Up);
  key(Qt::Key_Up);
  ASSERT_TRUE(waitFocusIn("tv-preview"));
  QTest::qWait(1000);
  shot("tv-home-preview");

  // The other sections, one Down apart in the sidebar.
  key(Qt::Key_Left);
  ASSERT_TRUE(waitFocusIn("tv-groups"));
  key(Qt::Key_Left);
  ASSERT_TRUE(waitFocusIn("tv-sidebar"));
  for (const char* name : {"search", "playlists", "recordings", "settings"}) {
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    ASSERT_TRUE(waitFocusIn("tv-content"));
    QTest::qWait(300);
    shot(QString("tv-home-") + name);
    key(Qt::Key_Left);
    ASSERT_TRUE(waitFocusIn("tv-sidebar"));
  }
  key(Qt::Key_Up, 4);
  key(Qt::Key_Up);
  QTest::qWait(300);
  shot("tv-home-chip-one-playlist");
}

}  // namespace
}  // namespace oskelu::app::test
