// The TV settings panel and its dialogs, reached by remote keys: the panel at its top and
// bottom, the colour and language pickers, the group manager; the sort, favourite order
// and playlist switch dialogs, opened as the guide's chip and the sidebar's chip open them.
#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

TEST_F(Screens, TvSettings) {
  RUN_ISOLATED();
  auto settle = [] { QTest::qWait(400); };
  ASSERT_NO_FATAL_FAILURE(startTvHome());
  for (int i = 0; i < 10; ++i) key(Qt::Key_Down);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvSettingsPanel")) << focusPath().toStdString();
  key(Qt::Key_Down, 2);
  settle();
  shot("tv-settings");

  key(Qt::Key_Select);  // the colour picker
  ASSERT_TRUE(waitFocusIn("tvColorPickerDialog"));
  key(Qt::Key_Right);
  settle();
  shot("tv-settings-color");
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tvSettingsPanel"));
  key(Qt::Key_Down);
  key(Qt::Key_Select);  // the language picker
  ASSERT_TRUE(waitFocusIn("tvLanguageDialog"));
  key(Qt::Key_Down, 4);
  settle();
  shot("tv-settings-language");
  holdKey(Qt::Key_Down, 12);  // past the rows the dialog shows at once
  settle();
  shot("tv-settings-language-held");
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tvSettingsPanel"));

  key(Qt::Key_Down, 6);  // Manage groups
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvGroupManagerDialog"));
  settle();
  shot("tv-settings-groups-open");
  key(Qt::Key_Down);
  key(Qt::Key_Select);
  settle();
  shot("tv-settings-groups");
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tvSettingsPanel"));
  key(Qt::Key_Down, 5);
  settle();
  shot("tv-settings-bottom");

  // The dialogs other places open.
  QMetaObject::invokeMethod(tvHome(), "openSortDialog");
  ASSERT_TRUE(waitFocusIn("tvSortDialog"));
  key(Qt::Key_Down);
  settle();
  shot("tv-sort-dialog");
  key(Qt::Key_Down, 3);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvFavoriteOrderDialog"));
  settle();
  shot("tv-favorite-order-empty");
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tvSettingsPanel"));
  QMetaObject::invokeMethod(tvHome(), "openPlaylistSwitcher");
  ASSERT_TRUE(waitFocusIn("tvPlaylistSwitchDialog"));
  settle();
  shot("tv-playlist-switch");
  key(Qt::Key_Back);
}

}  // namespace
}  // namespace oskelu::app::test
