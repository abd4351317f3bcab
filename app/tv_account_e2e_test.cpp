// The ten-foot forms through the real program in TV device mode, by remote keys alone:
// the introduction of a first start leading to the playlist manager, where bad input is
// refused and a playlist is typed in on the on-screen keyboard from a loopback server; a
// server that answers 404 or a web page; and the sign-in against the account emulator,
// with a wrong password first, then the cloud copy brought to a fresh installation.
#include <QProcess>

#include "app/app_harness.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

class TvAccountE2e : public test::AppHarness {
 protected:
  void TearDown() override {
    AppHarness::TearDown();
    cloud = {};
  }
  void startCloud() {
    const QString error = cloud.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  }
  QString fieldText(const QString& field) {
    QQuickItem* f = item(field);
    QQuickItem* text = f ? test::findItem(f, "tvEditFieldText") : nullptr;
    return text ? text->property("text").toString() : QString();
  }
  QStringList groups() { return tvHome() ? tvHome()->property("groupLabels").toStringList() : QStringList(); }
  QObject* settingsPanel() {
    QQuickItem* p = item("tvSettingsPanel");
    return p ? p->property("state").value<QObject*>() : nullptr;
  }
  // From the sidebar down to the settings section and into its panel.
  void openSettings() {
    ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
    key(Qt::Key_Down, 10);
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvSettingsPanel")) << focusPath().toStdString();
  }
  // Up or Down in the settings panel to the row titled `title`, then OK.
  void activateSettingsRow(const QString& title) {
    auto rowOf = [&] {
      QObject* p = settingsPanel();
      if (p)
        for (const QVariant& v : p->property("items").toList())
          if (const QVariantMap m = v.toMap(); m.value("kind") == "row" && m.value("title") == title)
            return m.value("row").toInt();
      return -1;
    };
    int target = -1;
    ASSERT_TRUE(testing_support::waitFor([&] { return (target = rowOf()) >= 0; }, 10000)) << title.toStdString();
    auto focused = [&] { return settingsPanel()->property("focusedRow").toInt(); };
    for (int i = 0; i < 30 && focused() != target; ++i) key(focused() < target ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(focused(), target) << title.toStdString();
    key(Qt::Key_Select);
  }
  // Left until the sidebar holds the focus; the home moves it on a later frame.
  void toSidebar() {
    for (int i = 0; i < 3 && !focusIn("tv-sidebar"); ++i) {
      key(Qt::Key_Left);
      waitFocusIn("tv-sidebar", 5000);
    }
    ASSERT_TRUE(focusIn("tv-sidebar")) << focusPath().toStdString();
  }
  // The playlists section's button to the playlist manager, its name field focused.
  void openPlaylistManager() {
    toSidebar();
    constexpr int kPlaylists = 5;
    auto highlighted = [&] { return tvHome()->property("highlightedSection").toInt(); };
    for (int i = 0; i < 10 && highlighted() != kPlaylists; ++i)
      key(highlighted() < kPlaylists ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(highlighted(), kPlaylists);
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvOpenManager")) << focusPath().toStdString();
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvNameField")) << focusPath().toStdString();
  }
  // Makes the named playlist active with the sidebar's playlist chip, by keys.
  void switchTo(const QString& name) {
    toSidebar();
    QObject* sidebar = tvHome()->property("sidebar").value<QObject*>();
    ASSERT_NE(sidebar, nullptr);
    for (int i = 0; i < 12 && !sidebar->property("chipFocused").toBool(); ++i) key(Qt::Key_Up);
    ASSERT_TRUE(sidebar->property("chipFocused").toBool());
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvPlaylistSwitchDialog")) << focusPath().toStdString();
    int row = -1;
    for (int i = 0; i < 8 && row < 0; ++i)
      if (QQuickItem* r = item("tvPlaylistSwitch_" + QString::number(i)); r && r->property("text").toString() == name)
        row = i;
    ASSERT_GE(row, 0);
    auto focusedRow = [&] {
      for (int i = 0; i < 8; ++i)
        if (QQuickItem* r = item("tvPlaylistSwitch_" + QString::number(i)); r && r->property("focused").toBool()) return i;
      return -1;
    };
    for (int i = 0; i < 8 && focusedRow() != row; ++i) key(focusedRow() < row ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(focusedRow(), row);
    key(Qt::Key_Select);
  }
  // OK on a field, then `text` typed on the keyboard and Done.
  void typeInto(const QString& field, const QString& text) {
    ASSERT_TRUE(keyUntil(Qt::Key_Down, field, 12) || keyUntil(Qt::Key_Up, field, 12)) << focusPath().toStdString();
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvKeyboard")) << focusPath().toStdString();
    ASSERT_TRUE(typeOnTvKeyboard(text));
    ASSERT_TRUE(waitFocusIn(field)) << focusPath().toStdString();
  }
  // Presses the keyboard's own Backspace `times` times, reached with the arrows.
  bool eraseOnTvKeyboard(int times) {
    QPoint target(-1, -1), at(-1, -1);
    auto scan = [&] {
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 12; ++c) {
          QQuickItem* k = item(QStringLiteral("tvKey_%1_%2").arg(r).arg(c));
          if (!k) break;
          if (k->property("modelData").toMap().value("kind") == "back") target = {c, r};
          if (k->property("focused").toBool()) at = {c, r};
        }
    };
    scan();
    for (int i = 0; i < 8 && at.y() != target.y(); ++i, scan()) key(Qt::Key_Up);
    for (int i = 0; i < 8 && at.x() < target.x(); ++i, scan()) key(Qt::Key_Right);
    for (int i = 0; i < 8 && at.x() > target.x(); ++i, scan()) key(Qt::Key_Left);
    if (at != target || target.x() < 0) return false;
    key(Qt::Key_Select, times);
    return true;
  }
  // Saves the form and answers the success dialog.
  void saveAndContinue(const QString& name) {
    ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvSaveButton", 12)) << focusPath().toStdString();
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvChoiceDialog")) << focusPath().toStdString();
    EXPECT_EQ(textOf("tvChoiceBody"), "\"" + name + "\" was added successfully.");
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvPlaylistScreen")) << focusPath().toStdString();
  }
  // The sign-in chooser, from the settings panel's account row.
  void openSignIn() {
    openSettings();
    activateSettingsRow("Sign in");
    ASSERT_TRUE(waitFocusIn("tvGoogleButton")) << focusPath().toStdString();
  }
  // On the e-mail page: the address and password typed, then Login (or Create account).
  void submitEmail(const QString& email, const QString& password, bool create) {
    typeInto("tvEmailField", email);
    typeInto("tvPasswordField", password);
    if (create) typeInto("tvConfirmField", password);
    ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvSubmitButton")) << focusPath().toStdString();
    key(Qt::Key_Select);
  }
  // Runs the DISABLED_ case `name` in a process of its own: another home folder and
  // keyring, as on another television, with this process's cloud.
  void inFreshHome(const char* name) {
    vc.reset();
    QProcess second;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("OSKELU_TV_FRESH_HOME", "1");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=TvAccountE2e.DISABLED_%1").arg(name), "--gtest_also_run_disabled_tests"});
    // The document stand-in answers from this process's event loop meanwhile.
    ASSERT_TRUE(testing_support::waitFor([&] { return second.state() == QProcess::NotRunning; }, 240000));
    const QByteArray out = second.readAll();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
  }

  test::CloudStandIns cloud;
};

TEST_F(TvAccountE2e, AFirstStartShowsTheIntroductionThenAPlaylistIsTypedIn) {
  RUN_ISOLATED();
  firstStart();
  startTvApp();
  ASSERT_TRUE(waitVisible("tvOnboardingScreen"));
  EXPECT_EQ(textOf("tvOnboardingTitle"), "Welcome to Oskelu");
  EXPECT_EQ(textOf("tvOnboardingKeyLabel"), "OK: Next");
  key(Qt::Key_Left);  // nothing before the first slide
  key(Qt::Key_Right, 3);
  ASSERT_TRUE(testing_support::waitFor([&] { return textOf("tvOnboardingKeyLabel") == "OK: Add playlist"; }, 5000));
  EXPECT_EQ(textOf("tvOnboardingTitle"), "All set!");
  key(Qt::Key_Left);
  ASSERT_TRUE(testing_support::waitFor([&] { return textOf("tvOnboardingKeyLabel") == "OK: Next"; }, 5000));
  key(Qt::Key_Right);
  key(Qt::Key_Select);
  // The last slide's OK opens the playlist manager, its name field focused.
  ASSERT_TRUE(waitVisible("tvPlaylistScreen"));
  EXPECT_FALSE(visible("tvOnboardingScreen"));
  ASSERT_TRUE(waitFocusIn("tvNameField")) << focusPath().toStdString();

  // Nothing typed: a message and nothing stored.
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvSaveButton", 12));
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor([&] { return textOf("tvPlaylistError") == "Fill in all fields."; }, 5000));

  // An address that is not one: refused, what was typed stays.
  typeInto("tvNameField", "Loop TV");
  typeInto("tvUrlField", "abc");
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvSaveButton", 12));
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor(
      [&] { return textOf("tvPlaylistError") == "Enter a valid address starting with http:// or https://"; }, 5000));
  EXPECT_EQ(fieldText("tvUrlField"), "abc");
  EXPECT_FALSE(visible("tvPlaylistRow_0")) << "nothing stored";

  // Corrected on the keyboard, saved: the playlist is listed and its groups load.
  ASSERT_TRUE(keyUntil(Qt::Key_Up, "tvUrlField", 12));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvKeyboard")) << focusPath().toStdString();
  ASSERT_TRUE(eraseOnTvKeyboard(3));
  ASSERT_TRUE(typeOnTvKeyboard(server.url("/list.m3u").toString()));
  ASSERT_TRUE(waitFocusIn("tvUrlField")) << focusPath().toStdString();
  saveAndContinue("Loop TV");
  ASSERT_TRUE(waitVisible("tvPlaylistRow_0"));
  EXPECT_FALSE(visible("tvPlaylistError"));
  key(Qt::Key_Back);
  ASSERT_TRUE(waitVisible("tvHomeScreen"));
  ASSERT_TRUE(testing_support::waitFor([&] { return groups().contains("Sport"); }, 20000)) << groups().join(",").toStdString();
}

// A server that answers 404 or a web page: the list is kept to be corrected and the channels
// already there stay. A 404 is said without naming the address; a page parses as a list
// without a header, which holds no channels.
TEST_F(TvAccountE2e, AServerThatAnswers404OrAWebPageLosesNothing) {
  RUN_ISOLATED();
  server.route("/page.html",
               ServerResponse::text("<!DOCTYPE html><html><body>Sign in</body></html>", "text/html"));
  prepareLibrary();
  startTvApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return groups().contains("Sport"); }, 20000)) << groups().join(",").toStdString();
  const QStringList before = groups();
  watchSnacks();
  for (const char* path : {"/gone.m3u", "/page.html"}) {
    static_cast<void>(takeSnacks());
    openPlaylistManager();
    typeInto("tvNameField", "Broken");
    const QString address = server.url(path).toString();
    typeInto("tvUrlField", address);
    if (qstrcmp(path, "/gone.m3u") == 0) {
      ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvSaveButton", 12)) << focusPath().toStdString();
      key(Qt::Key_Select);
      // Stored but not loaded: no word of success; the red bar's retry takes the focus,
      // and Back hands it back to the page.
      ASSERT_TRUE(waitFocusIn("snackBarActionButton")) << focusPath().toStdString();
      EXPECT_FALSE(visible("tvChoiceDialog")) << textOf("tvChoiceTitle").toStdString();
      key(Qt::Key_Back);
      ASSERT_TRUE(waitFocusIn("tvPlaylistScreen")) << focusPath().toStdString();
    } else {
      saveAndContinue("Broken");
    }
    key(Qt::Key_Back);
    ASSERT_TRUE(waitVisible("tvHomeScreen"));
    // The bar may have come and gone while the steps above ran on a slow machine.
    QStringList shown;
    if (qstrcmp(path, "/gone.m3u") == 0) {
      ASSERT_TRUE(testing_support::waitFor([&] {
        shown << takeSnacks();
        return shown.contains("Failed to load the list. Check the connection and the server.");
      }, 20000)) << shown.join(" | ").toStdString();
    }
    shown << takeSnacks();
    for (const QString& text : shown) EXPECT_FALSE(text.contains(address)) << text.toStdString();
    // Back to the first list: its channels were not touched.
    switchTo("Loopback");
    ASSERT_TRUE(testing_support::waitFor([&] { return groups() == before; }, 20000)) << groups().join(",").toStdString();
  }
}

// A wrong password is said in the page's box; a new account then closes both pages. The
// copy uploaded from here comes back on another television once signed in there.
TEST_F(TvAccountE2e, SignInWithEmailThenTheCloudCopyReachesAFreshHome) {
  RUN_ISOLATED();
  startCloud();
  prepareLibrary();
  startTvApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return groups().contains("Sport"); }, 20000));
  openSignIn();
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvEmailButton"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvEmailField")) << focusPath().toStdString();
  EXPECT_EQ(textOf("tvFormTitle"), "Sign in with email");

  submitEmail("kim@example.com", "secret1", false);
  ASSERT_TRUE(testing_support::waitFor([&] { return textOf("tvEmailAuthError") == "Wrong email or password"; }, 20000))
      << textOf("tvEmailAuthError").toStdString() << "\n" << cloud.emulator->describe().toStdString();
  EXPECT_TRUE(visible("tvEmailAuthScreen"));
  EXPECT_EQ(fieldText("tvEmailField"), "kim@example.com") << "what was typed stays";

  // Create account: the confirmation field appears; the address and password stay.
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvSwitchModeButton"));
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor([&] { return visible("tvConfirmField"); }, 5000));
  EXPECT_TRUE(textOf("tvEmailAuthError").isEmpty());
  typeInto("tvConfirmField", "secret1");
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvSubmitButton"));
  key(Qt::Key_Select);
  // Both pages close; the home welcomes the new account.
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("tvEmailAuthScreen") && !visible("tvAuthScreen"); }, 30000))
      << textOf("tvEmailAuthError").toStdString();
  ASSERT_TRUE(waitFocusIn("tvChoice_0", 30000)) << focusPath().toStdString();
  EXPECT_TRUE(textOf("tvChoiceBody").contains("kim@example.com")) << textOf("tvChoiceBody").toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("tvChoiceDialog"); }, 10000));

  // The home looked for a cloud copy of the new account and found none; the settings
  // panel, where the sign-in began, uploads this television's.
  ASSERT_TRUE(waitFocusIn("tvSettingsPanel")) << focusPath().toStdString();
  activateSettingsRow("Upload to cloud");
  ASSERT_TRUE(testing_support::waitFor([&] { return snackText() == "Configuration uploaded to the cloud"; }, 30000))
      << snackText().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] {
    for (auto it = cloud.documents->documents.cbegin(); it != cloud.documents->documents.cend(); ++it)
      if (it.key().startsWith("users/") && it.key().endsWith("/config/backup") && it.value().contains("Loopback"))
        return true;
    return false;
  }, 20000));
  inFreshHome("FreshTelevision");
}

// The second half of the case above: an empty television signs in with the same account,
// takes the cloud copy it is offered, and shows the playlist's groups.
TEST_F(TvAccountE2e, DISABLED_FreshTelevision) {
  if (qEnvironmentVariableIsEmpty("OSKELU_TV_FRESH_HOME")) GTEST_SKIP() << "run by the case above";
  startTvApp();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  openSignIn();
  ASSERT_TRUE(keyUntil(Qt::Key_Down, "tvEmailButton"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvEmailField")) << focusPath().toStdString();
  submitEmail("kim@example.com", "secret1", false);
  ASSERT_TRUE(testing_support::waitFor([&] { return textOf("tvChoiceBody").contains("kim@example.com"); }, 30000))
      << textOf("tvEmailAuthError").toStdString();
  ASSERT_TRUE(waitFocusIn("tvChoice_0", 30000)) << focusPath().toStdString();
  key(Qt::Key_Select);
  // The cloud copy is offered, Download focused.
  ASSERT_TRUE(testing_support::waitFor([&] { return textOf("tvChoiceTitle") == "Configuration found in the cloud"; }, 20000))
      << textOf("tvChoiceTitle").toStdString();
  ASSERT_TRUE(waitFocusIn("tvChoice_1", 30000)) << focusPath().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(testing_support::waitFor([&] { return groups().contains("Sport"); }, 30000))
      << groups().join(",").toStdString() << " " << snackText().toStdString();
}

}  // namespace
}  // namespace oskelu::app
