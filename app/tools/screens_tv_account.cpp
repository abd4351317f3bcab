// The ten-foot introduction, sign-in pages and playlist manager with its messages, in TV
// device mode and reached by remote keys.
#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

TEST_F(Screens, TvOnboarding) {
  RUN_ISOLATED();
  firstStart();
  applyShotLook();
  startTvApp();
  window()->show();
  ASSERT_TRUE(waitVisible("tvOnboardingScreen"));
  shot("tv-onboarding-1");
  key(Qt::Key_Right, 3);
  shot("tv-onboarding-4");
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvNameField"));
  // An address that is not one: the form's message.
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvUrlField"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvKeyboard"));
  ASSERT_TRUE(typeOnTvKeyboard("abc"));
  ASSERT_TRUE(keyUntil(Qt::Key_Up, "tvNameField"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvKeyboard"));
  ASSERT_TRUE(typeOnTvKeyboard("My TV"));
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvSaveButton", 12));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvPlaylistError"));
  shot("tv-playlist-bad-url");
}

TEST_F(Screens, TvSignIn) {
  RUN_ISOLATED();
  applyShotLook();
  startTvApp();
  window()->show();
  // An empty installation: nothing loads, no question comes up over the pages.
  ASSERT_TRUE(waitFocusIn("tv-sidebar"));
  ASSERT_TRUE(waitVisible("tvPlaylistsPanel"));
  QObject* services = item("tvApp")->property("services").value<QObject*>();
  QObject* navigator = services ? services->property("navigator").value<QObject*>() : nullptr;
  ASSERT_NE(navigator, nullptr);
  int route = 0;
  ASSERT_TRUE(QMetaObject::invokeMethod(navigator, "push", Q_RETURN_ARG(int, route), Q_ARG(QString, "tvAuth")));
  ASSERT_TRUE(waitFocusIn("tvGoogleButton"));
  shot("tv-sign-in");
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvEmailButton"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvEmailField"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvKeyboard"));
  ASSERT_TRUE(typeOnTvKeyboard("kim.example.com"));
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvSubmitButton"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvEmailAuthError"));
  shot("tv-sign-in-email-error");
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvSwitchModeButton"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvConfirmField"));
  shot("tv-sign-in-create");
}

}  // namespace
}  // namespace oskelu::app::test
