// Settings, sign-in, account and the introduction, walked through the real program: the
// account service emulator and a document stand-in on loopback hold the cloud account.
#include <QClipboard>
#include <QProcess>
#include <QGuiApplication>

#include <algorithm>

#include "app/app_harness.h"
#include "app/moved_home.h"
#include "core/services/content_cache.h"
#include "plugins/cloud_auth/auth_session.h"
#include "plugins/cloud_core/cloud_app.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

// Drives the real pages by object name: each case prepares what is stored, starts the app, clicks
// and types, and then checks the screen, the stored preferences or the loopback servers. The
// helpers build on one another, from waiting and scrolling to whole stories such as registering an
// account or living a month in one home. The two moved-home cases do the first half in this
// process and leave the second to a child run of the same test binary, which talks to this
// process's servers. A helper with an ASSERT inside returns early from itself alone, so a case
// that must stop with it wraps the call in ASSERT_NO_FATAL_FAILURE.
class SettingsE2e : public test::AppHarness {
 protected:
  void TearDown() override {
    AppHarness::TearDown();
    cloud = {};
  }
  // An empty string from start() means success; any other text is the reason, and it becomes the
  // failure message.
  void startCloud() {
    const QString error = cloud.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  }
  // Runs SecondHome in a process of its own: another home folder and keyring, as on
  // another computer, with this process's cloud. `mode` says what it brings back.
  void inFreshHome(const QString& mode, const QString& backup = {}) {
    vc.reset();
    // The backup travels as a file with its path in the environment, because the child's own home
    // folder shares nothing with this one. In cloud mode the text is empty and the child does not
    // read the file.
    QFile file(home.path() + "/backup-for-second-home.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(backup.toUtf8());
    file.close();
    QProcess second;
    auto env = QProcessEnvironment::systemEnvironment();
    // A non-empty mode is what lets SecondHome run; without it that case skips itself.
    env.insert("OSKELU_SECOND_HOME", mode);
    env.insert("OSKELU_SECOND_HOME_BACKUP", file.fileName());
    // A child inherits its parent's environment, and with this address it would reach the same
    // session bus and the services on it, the keyring among them.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    // The DISABLED_ prefix keeps the second half out of an ordinary run, so both arguments are
    // needed: the filter picks that one case, and the other flag permits a disabled case to run.
    second.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=SettingsE2e.DISABLED_SecondHome", "--gtest_also_run_disabled_tests"});
    // The document stand-in answers from this process's event loop meanwhile.
    ASSERT_TRUE(testing_support::waitFor([&] { return second.state() == QProcess::NotRunning; }, 240000));
    const QByteArray out = second.readAll();
    // The summary line is checked and not the exit code, because a skipped case ends with 0 as
    // well. A skip prints a passed count of 0 and so fails here.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
  }
  // Matches the start of the message, so texts with a changing tail, such as a path or an error,
  // can be awaited. It looks at the text as it stands: a message already showing with that start
  // counts at once.
  bool waitSnack(const QString& start, int ms = 20000) {
    return testing_support::waitFor([&] { return snackText().startsWith(start); }, ms);
  }
  // Scrolls the settings list to the row, then clicks it.
  bool clickRow(const QString& name) {
    // Grabbing the window renders a frame, which settles pending layout before the row's position
    // is measured.
    window()->grabWindow();
    // Rows that follow the account come once its state is known.
    if (!testing_support::waitFor([&] { return item(name) != nullptr; }, 10000)) return false;
    QQuickItem* target = item(name);
    QQuickItem* list = item("settingsList");
    if (!target || !list) return false;
    auto* content = list->property("contentItem").value<QQuickItem*>();
    // Mapped to the content item and not to the list, the position does not depend on how far the
    // list is scrolled now.
    const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
    // When the content is shorter than the list the difference is negative; the floor of 0 keeps
    // the upper bound of the clamp below from falling under its lower one.
    const qreal maxY = std::max(0.0, list->property("contentHeight").toReal() - list->height());
    // Leaves 120 units above the row where the list can scroll that far. With content 1000 high in
    // a list of 700, maxY is 300: a row at 350 gives 230, one at 600 would give 480 and stops at
    // 300, and one at 50 would give -70 and stays at 0.
    list->setProperty("contentY", std::clamp(y - 120, 0.0, maxY));
    return click(name);
  }
  void openSettings() {
    ASSERT_TRUE(click("settingsButton"));
    ASSERT_TRUE(waitVisible("settingsScreen", 5000));
  }
  // Takes the field's name without its "Input" ending, which is added here. The default Tab leaves
  // the field without sending the form; pass Return for the last field.
  void typeInto(const QString& field, const QString& text, Qt::Key then = Qt::Key_Tab) {
    ASSERT_TRUE(click(field + "Input"));
    type(text, then);
  }
  // On the sign-in page: registration or sign-in, sent with Enter; the page closes.
  void signIn(const QString& email, bool registration) {
    ASSERT_TRUE(waitVisible("signInScreen", 5000));
    if (registration) {
      ASSERT_TRUE(click("switchModeButton"));
    }
    typeInto("emailField", email);
    // When registering, Return here would send the form before the password is repeated, so Tab
    // follows and the Return comes after the confirm field.
    typeInto("passwordField", "secret-pass", registration ? Qt::Key_Tab : Qt::Key_Return);
    if (registration) {
      typeInto("confirmField", "secret-pass", Qt::Key_Return);
    }
    // The page closing is the sign of success. A refused sign-in leaves it open, and the message
    // on screen then explains the timeout.
    ASSERT_TRUE(testing_support::waitFor([&] { return !visible("signInScreen"); }, 20000)) << snackText().toStdString();
  }
  // The program on its library with a cloud: a new account registered from the settings.
  void registerFromSettings(const QString& email) {
    startCloud();
    prepareLibrary();
    startApp();
    ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000));
    openSettings();
    ASSERT_TRUE(clickRow("notLoggedInRow"));
    signIn(email, true);
  }
  // Stars the first channel of the "News" group.
  void starAlpha() {
    ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000)) << titles().join(",").toStdString();
    ASSERT_TRUE(click("group_News"));
    // With the groups closed the list has three rows, one for each group. Opening News puts its
    // channel under the header, so 3 rows become 4 and the channel's key is at index 1.
    ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 4; }, 5000));
    const QString alpha = rows("key")[1];
    ASSERT_TRUE(waitVisible("star_" + alpha, 5000));
    ASSERT_TRUE(click("star_" + alpha));
    ASSERT_TRUE(testing_support::waitFor([&] { return homeState()->property("favoritesCount").toInt() == 1; }, 5000));
  }
  // The server's log grows through the whole case, so a count means little alone: callers take it
  // before a step and compare it afterwards.
  int requestsFor(const QByteArray& path) {
    const auto all = server.requests();
    return int(std::count_if(all.begin(), all.end(), [&](const ServerRequest& r) { return r.path() == path; }));
  }
  // The household's month in the first home: Alpha and Beta starred and put in its own
  // order (Beta first, against the list's), and a guide address typed in the settings.
  void liveAMonth() {
    starAlpha();
    ASSERT_TRUE(click("group_Sport"));
    ASSERT_TRUE(testing_support::waitFor([&] { return rows("key").size() >= 4; }, 5000));
    // The "key" and "title" rows run in parallel, so the index of a title finds that channel's
    // key, from which the star's name is made.
    const QString beta = rows("key")[rows("title").indexOf("Beta Sport")];
    ASSERT_TRUE(click("star_" + beta));
    ASSERT_TRUE(testing_support::waitFor([&] { return homeState()->property("favoritesCount").toInt() == 2; }, 5000));
    ASSERT_TRUE(click("sortButton"));
    ASSERT_TRUE(waitVisible("sortSheet", 5000));
    ASSERT_TRUE(click("sortOption4"));
    ASSERT_TRUE(waitVisible("favoriteOrderScreen", 5000));
    ASSERT_TRUE(testing_support::waitFor([&] { return item("favorite_1") != nullptr; }, 5000));
    // The order starts as Alpha, Beta, so favorite_1 is Beta. The shortcut acts on the focused
    // row, and one step up gives Beta, Alpha, an order that a restored home could not show by
    // falling back on the list's own.
    item("favorite_1")->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(testing_support::waitFor(
        [&] { return modelRows("favoriteOrderList", "title") == QStringList({"Beta Sport", "Alpha News"}); }, 5000))
        << modelRows("favoriteOrderList", "title").join(",").toStdString();
    back();
    openSettings();
    ASSERT_TRUE(clickRow("epgUrlRow"));
    ASSERT_TRUE(waitVisible("epgUrlDialog", 5000));
    item("epgUrlFieldInput")->setProperty("text", server.url(test::MovedHome::kTypedGuide).toString());
    QTest::keyClick(window(), Qt::Key_Return);
    // The guide must have been loaded here before the case goes on: the moved-home cases later
    // count requests for this address, and a late one from this home would pass for the new
    // home's.
    ASSERT_TRUE(waitSnack("EPG loaded successfully!")) << snackText().toStdString();
    back();
    ASSERT_TRUE(waitVisible("homeScreen"));
  }
  // The top page's back arrow.
  void back() {
    QTest::qWait(300);  // a closing sheet or dialog lets go first
    ASSERT_TRUE(click("backButton"));
    window()->grabWindow();
  }

  // The emulator and the documents are there to be used once startCloud() has succeeded; cases
  // without an account leave it unstarted.
  test::CloudStandIns cloud;
};

TEST_F(SettingsE2e, AFirstStartShowsTheIntroductionWhichEndsInThePlaylistManager) {
  RUN_ISOLATED();
  firstStart();
  startApp();
  ASSERT_TRUE(waitVisible("onboardingScreen"));
  EXPECT_EQ(item("onboardingTitle_0")->property("text").toString(), "Welcome to Oskelu");
  // Three presses lead through the first three slides to the fourth, where the same button changes
  // its text and leaves the introduction. The pause after each press lets the slide change finish
  // before the button is read again.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(item("onboardingNext")->property("text").toString(), "Next");
    ASSERT_TRUE(click("onboardingNext"));
    QTest::qWait(350);
  }
  EXPECT_EQ(item("onboardingNext")->property("text").toString(), "Add playlist");
  EXPECT_FALSE(item("onboardingSkip")->isEnabled()) << "no skipping on the last slide";
  ASSERT_TRUE(click("onboardingNext"));
  ASSERT_TRUE(waitVisible("playlistManager", 5000));
  EXPECT_FALSE(visible("onboardingScreen"));
  back();
  ASSERT_TRUE(waitVisible("homeEmptyState", 5000));

  // Once is enough.
  vc.reset();
  // This start goes without firstStart(), on the same home folder, so what the first run stored
  // decides whether the introduction shows.
  startApp();
  ASSERT_TRUE(waitVisible("homeEmptyState"));
  QTest::qWait(300);
  EXPECT_FALSE(visible("onboardingScreen"));
}

TEST_F(SettingsE2e, TheCloudCopyBringsPlaylistsAndFavouritesToAFreshHome) {
  RUN_ISOLATED();
  startCloud();
  test::MovedHome::serve(server);
  prepareLibrary();
  startApp();
  ASSERT_NO_FATAL_FAILURE(liveAMonth());
  // Signed out, the account button opens the sign-in page.
  ASSERT_TRUE(click("accountButton"));
  signIn("kim@example.com", true);
  ASSERT_TRUE(waitVisible("homeScreen"));
  // Signed in, it opens the account.
  ASSERT_TRUE(click("accountButton"));
  ASSERT_TRUE(waitVisible("accountScreen", 5000));
  EXPECT_EQ(item("accountEmailRow")->property("title").toString(), "kim@example.com");
  back();

  openSettings();
  ASSERT_TRUE(clickRow("uploadRow"));
  ASSERT_TRUE(waitSnack("Configuration uploaded to the cloud")) << snackText().toStdString();
  EXPECT_EQ(cloud.documents->documents.size(), 1);
  ASSERT_TRUE(clickRow("logoutRow"));
  ASSERT_TRUE(waitVisible("notLoggedInRow", 10000));

  // Both counts are taken before the child starts, because it asks this same server. If they stand
  // at 1 and 0 here, the typed guide must reach at least 2 and the list's own must still be 0
  // afterwards.
  const int typed = requestsFor(test::MovedHome::kTypedGuide), own = requestsFor(test::MovedHome::kOwnGuide);
  inFreshHome("cloud");
  EXPECT_GT(requestsFor(test::MovedHome::kTypedGuide), typed) << "the new home loads the guide the household typed";
  EXPECT_EQ(requestsFor(test::MovedHome::kOwnGuide), own) << "not the one the list names";
}

TEST_F(SettingsE2e, ABackupExportedToTheClipboardIsImportedIntoAFreshHome) {
  RUN_ISOLATED();
  test::MovedHome::serve(server);
  prepareLibrary();
  startApp();
  ASSERT_NO_FATAL_FAILURE(liveAMonth());
  openSettings();
  ASSERT_TRUE(clickRow("exportRow"));
  ASSERT_TRUE(waitSnack("Backup copied to clipboard\n"));
  // The message has two lines, the text and then the path of the written file; section 1 onwards
  // is what follows the first line break.
  const QString path = snackText().section('\n', 1);
  EXPECT_TRUE(path.startsWith(documents() + "/oskelu_backup_")) << path.toStdString();
  EXPECT_TRUE(QFileInfo::exists(path));
  const QString backup = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(backup.contains("Loopback"));

  const int typed = requestsFor(test::MovedHome::kTypedGuide), own = requestsFor(test::MovedHome::kOwnGuide);
  inFreshHome("backup", backup);
  EXPECT_GT(requestsFor(test::MovedHome::kTypedGuide), typed) << "the new home loads the guide the household typed";
  EXPECT_EQ(requestsFor(test::MovedHome::kOwnGuide), own) << "not the one the list names";
}

// The second half of the two cases above, on a fresh home: sign in and download, or
// import the backup from the clipboard; the playlist, its favourites in their order and
// the typed guide come back with the playlist's load.
TEST_F(SettingsE2e, DISABLED_SecondHome) {
  // The parent passes the mode through the environment. "cloud" signs in and downloads; any other
  // non-empty value takes the clipboard path.
  const QString mode = qEnvironmentVariable("OSKELU_SECOND_HOME");
  if (mode.isEmpty()) GTEST_SKIP() << "run by the cases above";
  startApp();
  ASSERT_TRUE(waitVisible("homeEmptyState"));
  openSettings();
  if (mode == "cloud") {
    ASSERT_TRUE(waitVisible("notLoggedInRow", 10000));
    ASSERT_TRUE(clickRow("notLoggedInRow"));
    signIn("kim@example.com", false);
    ASSERT_TRUE(waitVisible("accountEmailRow", 10000));
    ASSERT_TRUE(clickRow("downloadRow"));
    ASSERT_TRUE(waitVisible("confirmDialog", 5000));
    ASSERT_TRUE(click("dialogConfirm"));
    ASSERT_TRUE(waitSnack("Synced: ")) << snackText().toStdString();
  } else {
    QFile file(qEnvironmentVariable("OSKELU_SECOND_HOME_BACKUP"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The import reads the clipboard, so the backup has to be there before the row is clicked.
    QGuiApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
    ASSERT_TRUE(clickRow("importRow"));
    ASSERT_TRUE(waitVisible("confirmDialog", 5000));
    EXPECT_EQ(item("confirmBody")->property("text").toString(),
              "Playlists and preferences from the backup will be applied over the current ones.");
    ASSERT_TRUE(click("dialogConfirm"));
    ASSERT_TRUE(waitSnack("Backup imported: ")) << snackText().toStdString();
  }
  // The restored playlist's channels come from its source without a refresh.
  back();
  ASSERT_TRUE(waitVisible("homeScreen"));
  // Both favourites count once the restored playlist is back, and nothing here asks for a refresh,
  // so the wait covers the load that the restore itself sets off.
  ASSERT_TRUE(testing_support::waitFor([&] { return homeState()->property("favoritesCount").toInt() == 2; }, 20000))
      << titles().join(",").toStdString() << " " << snackText().toStdString();
  EXPECT_EQ(item("playlistPicker")->property("displayText").toString(), "Loopback");
  ASSERT_TRUE(click("tab_favorites"));
  ASSERT_TRUE(waitVisible("favoritesList", 5000));
  EXPECT_EQ(modelRows("favoritesList", "title"), QStringList({"Beta Sport", "Alpha News"})) << "their own order";
  // The programme titles follow the favourites' order, Beta before Alpha, so this checks at once
  // that the guide is the typed one and that each channel has its own programme.
  const QStringList typed{"From the typed guide b", "From the typed guide a"};
  ASSERT_TRUE(testing_support::waitFor([&] { return modelRows("favoritesList", "programTitle") == typed; }, 20000))
      << modelRows("favoritesList", "programTitle").join(",").toStdString();
  ASSERT_TRUE(click("tab_channels"));
  if (mode == "cloud") {
    // A refresh loads it again.
    openSettings();
    ASSERT_TRUE(clickRow("refreshPlaylistRow"));
    ASSERT_TRUE(waitSnack("Playlist \"Loopback\" updated")) << snackText().toStdString();
  }
}

TEST_F(SettingsE2e, TheLanguageSwitchesEveryTextToArabicAndBack) {
  RUN_ISOLATED();
  prepareLibrary();
  setLook("", "en");
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000));
  openSettings();
  // Looked up beneath the settings screen, so that a page title elsewhere in the window cannot
  // answer, and read afresh at each call, so the waits below see the text change.
  auto pageTitle = [&] { return item("settingsScreen")->findChild<QQuickItem*>("pageTitle")->property("text").toString(); };
  EXPECT_EQ(pageTitle(), "Settings");
  ASSERT_TRUE(clickRow("languageRow"));
  ASSERT_TRUE(waitVisible("languageSheet", 5000));
  QTest::qWait(400);  // the sheet slides in
  QQuickItem* languages = item("languageList");
  // Arabic is the last entry, so the list is put at its end, the content's height less the visible
  // height, to bring that row into view.
  languages->setProperty("contentY", languages->property("contentHeight").toReal() - languages->height());
  ASSERT_TRUE(waitVisible("language_ar", 5000));
  ASSERT_TRUE(click("language_ar"));
  ASSERT_TRUE(testing_support::waitFor([&] { return pageTitle() == QString::fromUtf8("الإعدادات"); }, 5000));
  EXPECT_EQ(item("languageRowSubtitle")->property("text").toString(), QString::fromUtf8("العربية"));
  back();
  ASSERT_TRUE(waitVisible("homeScreen", 5000));
  EXPECT_EQ(titles().last(), QString::fromUtf8("بدون فئة")) << titles().join(",").toStdString();

  openSettings();
  ASSERT_TRUE(clickRow("languageRow"));
  ASSERT_TRUE(waitVisible("languageSheet", 5000));
  QTest::qWait(400);
  // The sheet opens on the chosen language, the last; English is further up.
  languages = item("languageList");
  // The sheet scrolls to the chosen language by itself. Setting the position to 0 before it has
  // done so could be undone by that scroll, so a position above 0 is awaited first.
  ASSERT_TRUE(testing_support::waitFor([&] { return languages->property("contentY").toReal() > 0; }, 5000));
  languages->setProperty("contentY", 0);
  ASSERT_TRUE(waitVisible("language_en", 5000));
  ASSERT_TRUE(click("language_en"));
  ASSERT_TRUE(testing_support::waitFor([&] { return pageTitle() == "Settings"; }, 5000));
  EXPECT_EQ(item("languageRowSubtitle")->property("text").toString(), "English");
  back();
  EXPECT_EQ(titles().last(), "No category");
}

TEST_F(SettingsE2e, TheCurrentPinChangesThePinAndSwitchesParentalControlOff) {
  RUN_ISOLATED();
  prepareLibrary();
  // A PIN set up earlier.
  runTask(core::SecureStore::writePin(std::make_shared<core::KeychainSecretStore>(), "1234"));
  // The PIN lies in the secret store and the mark that setup is done in the preferences; both are
  // written before the start, so the app comes up with parental control already on.
  runTask(state::Preferences::openIn(support())->setBool("parental_setup_done", true));
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000));
  openSettings();
  ASSERT_TRUE(waitVisible("changePinRow", 10000));
  auto enterPin = [&](const QString& pin) {
    ASSERT_TRUE(waitVisible("pinDialog", 5000));
    QTest::qWait(100);  // the field takes the focus as the dialog opens
    type(pin, Qt::Key_Return);
  };

  // A wrong one is refused; the right one leads to the new PIN.
  ASSERT_TRUE(clickRow("changePinRow"));
  enterPin("9999");
  ASSERT_TRUE(testing_support::waitFor([&] { return item("pinField") && item("pinField")->property("errorText") == "Wrong password"; }, 5000));
  EXPECT_TRUE(visible("pinDialog"));
  EXPECT_FALSE(visible("pinSetupDialog"));
  // After a refusal the same dialog stays open, so the PIN is typed straight into it. It is
  // accepted only if the refused digits no longer stand in front of it.
  type("1234", Qt::Key_Return);
  ASSERT_TRUE(waitVisible("pinSetupDialog", 5000)) << "the current PIN was refused";
  QTest::qWait(100);
  type("4321");
  type("4321", Qt::Key_Return);
  ASSERT_TRUE(waitSnack("PIN changed successfully")) << snackText().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("pinSetupDialog"); }, 5000));

  // Off, with the new one.
  ASSERT_TRUE(clickRow("disableParentalRow"));
  enterPin("4321");
  ASSERT_TRUE(waitSnack("Parental control disabled")) << snackText().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("changePinRow"); }, 5000));
  EXPECT_EQ(item("parentalRowSubtitle")->property("text").toString(), "Disabled");
  // Asks the secret store itself, since the row's "Disabled" would not show whether the PIN was
  // erased.
  EXPECT_FALSE(runTask(core::SecureStore::readPin(std::make_shared<core::KeychainSecretStore>())).has_value());
}

TEST_F(SettingsE2e, DeletingAPlaylistTakesItsSettingsAndCachedListsWithIt) {
  RUN_ISOLATED();
  prepareLibrary();
  auto prefs = state::Preferences::openIn(support());
  // The hidden group has a visible effect, two titles at the start in place of three, which proves
  // that the app uses the settings stored under this playlist's id before they are deleted.
  runTask(prefs->setStringList("hidden_groups_pl-1", {"Sport"}));
  runTask(prefs->setStringList("group_order_pl-1", {"News"}));
  runTask(prefs->setBool("content_vod_pl-1", true));
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return titles() == QStringList({"News", "No category"}); }, 20000))
      << titles().join(",").toStdString();
  // Its cached film and series lists, where the running program keeps them.
  QStringList caches;
  for (const char* key : {"vod_pl-1", "series_pl-1"}) {
    QFile f(core::ContentCache::_file(key));
    // Checked before the file is opened for writing, so the case cannot overwrite a cache outside
    // its own folder.
    ASSERT_TRUE(f.fileName().startsWith(support())) << f.fileName().toStdString();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.fileName().toStdString();
    f.write(R"({"ts":0,"items":[{"name":"x","stream_id":1}]})");
    caches << f.fileName();
  }
  openSettings();
  ASSERT_TRUE(clickRow("managePlaylistsRow"));
  ASSERT_TRUE(waitVisible("playlistManager", 5000));
  ASSERT_TRUE(click("deletePlaylist_0"));
  ASSERT_TRUE(waitVisible("confirmDialog", 5000));
  ASSERT_TRUE(click("dialogConfirm"));
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("playlist_0"); }, 10000));

  auto stored = [&] {
    // Opened anew at each call to see what has reached the disk, not what an earlier object
    // remembers. The playlist's id ends the key of each of its settings, so the ending finds them
    // all.
    auto now = state::Preferences::openIn(support());
    QStringList keys;
    for (const QString& k : now->keys())
      if (k.endsWith("pl-1")) keys << k;
    return keys;
  };
  ASSERT_TRUE(testing_support::waitFor([&] { return stored().isEmpty(); }, 10000)) << stored().join(",").toStdString();
  for (const QString& file : caches) EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
}

TEST_F(SettingsE2e, AClickOutsideTheImportQuestionIsCancel) {
  RUN_ISOLATED();
  startApp();
  ASSERT_TRUE(waitVisible("homeEmptyState"));
  // The clipboard holds a backup with a playlist in it, so an import that went ahead would fill
  // the empty home and fail the last check.
  QGuiApplication::clipboard()->setText(R"({"app": "oskelu", "version": 2, "playlists": [
      {"id": "x1", "name": "Outside", "type": "m3u", "url": "http://127.0.0.1:9/x.m3u"}]})");
  openSettings();
  ASSERT_TRUE(clickRow("importRow"));
  ASSERT_TRUE(waitVisible("confirmDialog", 5000));
  QTest::qWait(300);  // the dialog has opened
  QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(10, 700));
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("confirmDialog"); }, 5000)) << "a click outside closes it";
  // Nothing signals that an import did not happen, so a fixed pause gives a mistaken one time to
  // show its message.
  QTest::qWait(500);
  EXPECT_FALSE(snackText().startsWith("Backup imported")) << snackText().toStdString();
  back();
  ASSERT_TRUE(waitVisible("homeEmptyState", 5000)) << "nothing was imported";
}

TEST_F(SettingsE2e, ARegisteredAccountConfirmsItsAddressAndIsDeleted) {
  RUN_ISOLATED();
  registerFromSettings("lee@example.com");
  ASSERT_TRUE(waitVisible("confirmEmailRow", 10000));
  // Before the link was followed "I confirmed" says nothing.
  ASSERT_TRUE(clickRow("alreadyConfirmedButton"));
  QTest::qWait(1500);
  EXPECT_TRUE(visible("confirmEmailRow"));
  EXPECT_NE(snackText(), "Email confirmed! ✓");
  // Registering asked for one confirmation mail, so one code is waiting; click() stands for the
  // user following its link. The app learns of it when the button is pressed again.
  const auto codes = cloud.emulator->oobCodes();
  ASSERT_EQ(codes.size(), 1);
  cloud.emulator->click(codes[0]);
  ASSERT_TRUE(clickRow("alreadyConfirmedButton"));
  ASSERT_TRUE(waitSnack(QString::fromUtf8("Email confirmed! ✓")));
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("confirmEmailRow"); }, 5000));

  // The account id goes to the clipboard.
  ASSERT_TRUE(clickRow("accountIdRow"));
  ASSERT_TRUE(waitSnack("ID copied"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), item("accountIdRowSubtitle")->property("text").toString());
  // Two empty texts would also be equal, so the comparison above needs this check beside it.
  EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty());

  // Declined, or a click beside the question, then confirmed: the account goes.
  ASSERT_TRUE(clickRow("deleteAccountRow"));
  ASSERT_TRUE(waitVisible("confirmDialog", 5000));
  ASSERT_TRUE(click("dialogCancel"));
  QTest::qWait(300);
  EXPECT_TRUE(visible("accountEmailRow"));
  ASSERT_TRUE(clickRow("deleteAccountRow"));
  ASSERT_TRUE(waitVisible("confirmDialog", 5000));
  QTest::qWait(300);
  QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(10, 700));
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("confirmDialog"); }, 5000)) << "a click outside is Cancel";
  QTest::qWait(300);
  EXPECT_TRUE(visible("accountEmailRow"));
  ASSERT_TRUE(clickRow("deleteAccountRow"));
  ASSERT_TRUE(waitVisible("confirmDialog", 5000));
  ASSERT_TRUE(click("dialogConfirm"));
  ASSERT_TRUE(waitVisible("notLoggedInRow", 20000)) << snackText().toStdString();
  // Its address can no longer sign in.
  ASSERT_TRUE(clickRow("notLoggedInRow"));
  ASSERT_TRUE(waitVisible("signInScreen", 5000));
  typeInto("emailField", "lee@example.com");
  // The same password as at registration, so the refusal comes from the account being gone and not
  // from a wrong password.
  typeInto("passwordField", "secret-pass", Qt::Key_Return);
  ASSERT_TRUE(waitSnack("Login error: ")) << snackText().toStdString();
  EXPECT_TRUE(visible("signInScreen"));
}

TEST_F(SettingsE2e, AnOldSignInKeepsAccountAndCloudCopyUntilTheRightPasswordIsTyped) {
  RUN_ISOLATED();
  registerFromSettings("rey@example.com");
  ASSERT_TRUE(waitVisible("accountIdRow", 10000));
  const QString uid = item("accountIdRowSubtitle")->property("text").toString();
  ASSERT_FALSE(uid.isEmpty());
  const QString path = "users/" + uid + "/config/backup";
  // Put straight into the document store under the account's id, without an upload through the
  // app, so the case can watch for the moment it goes.
  cloud.documents->documents[path] = R"({"json":{"stringValue":"{}"}})";
  // Ten minutes on: the service would no longer delete the account without a new sign-in.
  plugins::cloud_auth::AuthSession::of(plugins::cloud_core::CloudApp::of(vc->engine()->messenger()))->setNow([] {
    return QDateTime::currentDateTimeUtc().addSecs(600);
  });
  // Goes from the settings row through the confirmation to the password dialog. Each attempt
  // starts here again, because cancelling or failing ends the one before.
  auto askForPassword = [&] {
    ASSERT_TRUE(clickRow("deleteAccountRow"));
    ASSERT_TRUE(waitVisible("confirmDialog", 5000));
    ASSERT_TRUE(click("dialogConfirm"));
    ASSERT_TRUE(waitVisible("deletePasswordDialog", 20000)) << snackText().toStdString();
    QTest::qWait(300);
  };

  askForPassword();
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("deletePasswordDialog"); }, 5000));
  QTest::qWait(500);
  EXPECT_TRUE(cloud.documents->documents.contains(path)) << "cancelled: the cloud copy stays";
  EXPECT_TRUE(visible("accountIdRow")) << "and so does the account";

  askForPassword();
  typeInto("deletePasswordField", "wrong-pass", Qt::Key_Return);
  ASSERT_TRUE(waitSnack("Delete error: ")) << snackText().toStdString();
  // This holds only if the password is verified before the cloud copy is removed; the other order
  // would lose the copy while the account stayed.
  EXPECT_TRUE(cloud.documents->documents.contains(path)) << "a wrong password: the cloud copy stays";
  EXPECT_TRUE(visible("accountIdRow"));

  askForPassword();
  typeInto("deletePasswordField", "secret-pass", Qt::Key_Return);
  ASSERT_TRUE(waitVisible("notLoggedInRow", 20000)) << snackText().toStdString();
  EXPECT_FALSE(cloud.documents->documents.contains(path));
}

}  // namespace
}  // namespace oskelu::app
