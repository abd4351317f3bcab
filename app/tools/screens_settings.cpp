// Screens of the settings, the sign-in page, the account, the introduction and the
// data-loss warning.
#include "app/moved_home.h"
#include "app/tools/screens.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace oskelu::app::test {
namespace {

// Every guide address below goes straight into the secret store under pl-1 before its row is
// clicked, so the dialog opens on that address without anything being typed. Closing a sheet or
// dialog with Escape is followed by a fixed pause, so that the next click does not land while it
// is still going away.
TEST_F(Screens, Settings) {
  RUN_ISOLATED();
  startOnPlaylist();
  // Scrolls to a fraction of the distance the list can travel, not of its full height: with 2000
  // of content in a list 800 high, 0.5 gives 600 and 1 gives 1200, the very end. Content shorter
  // than the list makes that distance negative, which the lower bound turns into 0.
  auto scrollSettings = [&](qreal fraction) {
    QQuickItem* list = item("settingsList");
    const qreal max = list->property("contentHeight").toReal() - list->height();
    list->setProperty("contentY", std::max(0.0, max * fraction));
  };
  // The question may not come up, so the result of the wait is a condition and not an assertion;
  // without the dialog this costs the full 5 s.
  if (waitVisible("parentalChoiceDialog", 5000)) click("dialogCancel");
  QTest::qWait(300);
  ASSERT_TRUE(click("settingsButton"));
  ASSERT_TRUE(waitVisible("settingsScreen", 5000));
  shot("settings-1");
  scrollSettings(0.5);
  shot("settings-2");
  scrollSettings(1);
  shot("settings-3");
  scrollSettings(0.3);
  ASSERT_TRUE(click("themeColorRow"));
  ASSERT_TRUE(waitVisible("colorSheet", 5000));
  shot("settings-colors");
  QTest::keyClick(window(), Qt::Key_Escape);
  QTest::qWait(400);
  ASSERT_TRUE(click("languageRow"));
  ASSERT_TRUE(waitVisible("languageSheet", 5000));
  shot("settings-languages");
  QTest::keyClick(window(), Qt::Key_Escape);
  QTest::qWait(400);
  scrollSettings(0);
  // A guide address with an account: shown masked, and refused when pointed elsewhere.
  const QString guide = server.url("/xmltv.php").toString() + "?username=ann&password=s3cret";
  testing_support::runTask(
      core::SecureStore::writeEpgUrl(std::make_shared<core::KeychainSecretStore>(), "pl-1", guide));
  ASSERT_TRUE(click("epgUrlRow"));
  ASSERT_TRUE(waitVisible("epgUrlDialog", 5000));
  shot("settings-epg");
  QQuickItem* field = item("epgUrlFieldInput");
  ASSERT_NE(field, nullptr);
  // Only the host changes. The port, path and query stay as the field shows them, so what Return
  // submits is the displayed text with another host.
  field->setProperty("text", field->property("text").toString().replace("127.0.0.1", "epg.example"));
  QTest::keyClick(window(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !snackText().isEmpty(); }, 5000));
  shot("settings-epg-refused");
  // An address of no known shape: every segment of its path may be the account.
  testing_support::runTask(core::SecureStore::writeEpgUrl(
      std::make_shared<core::KeychainSecretStore>(), "pl-1",
      server.url("/epgpath/desk%20user/p%2Fss%231/guide.xml?pass=secret1&token=tok123&day=1").toString()));
  // The escapes in the stored path matter: p%2Fss%231 is a single segment that decodes to p/ss#1.
  // Decoding before splitting would turn it into two segments and a fragment.
  ASSERT_TRUE(click("epgUrlRow"));
  ASSERT_TRUE(waitVisible("epgUrlDialog", 5000));
  shot("settings-epg-unknown-path");
  QTest::keyClick(window(), Qt::Key_Escape);
  QTest::qWait(400);
  // Parameters parted by ";" and a token in the fragment are masked like the query's.
  testing_support::runTask(core::SecureStore::writeEpgUrl(
      std::make_shared<core::KeychainSecretStore>(), "pl-1",
      server.url("/xmltv.php?a=1;password=semisecret&day=1#token=fragsecret").toString()));
  ASSERT_TRUE(click("epgUrlRow"));
  ASSERT_TRUE(waitVisible("epgUrlDialog", 5000));
  const QString shown = item("epgUrlFieldInput")->property("text").toString();
  // EXPECT rather than ASSERT: a leak fails the test but lets it go on, so the picture of the
  // field is still taken.
  EXPECT_FALSE(shown.contains("semisecret") || shown.contains("fragsecret")) << shown.toStdString();
  shot("settings-epg-semicolon-fragment");
}

// A fresh home after its backup was imported from the clipboard and its playlist loaded:
// the favourites in the order the old home gave them (against the list's), each with its
// programme from the guide address typed there rather than the one the list names.
TEST_F(Screens, MovedHome) {
  RUN_ISOLATED();
  MovedHome::serve(server);
  const QString list = server.url(MovedHome::kList).toString();
  auto key = [](const char* title, const char* c) { return QStringLiteral("%1|http://127.0.0.1:9/%2").arg(title, c); };
  const QJsonArray order{key("Gamma Movies", "c"), key("Alpha News", "a"), key("Beta Sport", "b")};
  const QJsonObject playlist{{"id", "pl-old"}, {"name", "Home list"}, {"type", "m3u"}, {"url", list},
                             {"username", QJsonValue::Null}, {"password", QJsonValue::Null},
                             {"epgUrl", server.url(MovedHome::kTypedGuide).toString()}};
  // The id pl-old has to agree in three places: the playlist itself, the map of favourites and the
  // active playlist in the prefs. The same order is given twice, per playlist and as the overall
  // favourite order.
  const QJsonObject backup{{"app", "oskelu"},
                           {"version", 2},
                           {"exportedAt", "2026-01-02T03:04:05.006"},
                           {"playlists", QJsonArray{playlist}},
                           {"favorites", QJsonObject{{"pl-old", order}}},
                           {"favoriteOrder", order},
                           {"groupPrefs", QJsonObject{}},
                           {"prefs", QJsonObject{{"active_playlist_id", "pl-old"},
                                                 {"parental_setup_done", true},
                                                 {"channel_sort_order", 4}}},
                           {"parentalPin", QJsonValue::Null}};
  applyShotLook();
  startApp();
  window()->show();
  // No library is prepared here, so the app starts on its empty state and whatever the favourites
  // show later comes from the import.
  ASSERT_TRUE(waitVisible("homeEmptyState"));
  QGuiApplication::clipboard()->setText(QString::fromUtf8(QJsonDocument(backup).toJson()));
  ASSERT_TRUE(click("settingsButton"));
  ASSERT_TRUE(waitVisible("settingsScreen", 5000));
  QQuickItem* settings = item("settingsList");
  QQuickItem* row = item("importRow");
  ASSERT_TRUE(settings && row);
  // The row's position is taken within the list's content, so it does not depend on how far the
  // list is scrolled. A row at 900 gives 780, leaving 120 above it.
  settings->setProperty("contentY", row->mapToItem(settings->property("contentItem").value<QQuickItem*>(), {0, 0}).y() - 120);
  ASSERT_TRUE(click("importRow"));
  ASSERT_TRUE(waitVisible("confirmDialog", 5000));
  ASSERT_TRUE(click("dialogConfirm"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !snackText().isEmpty(); }, 20000));
  QTest::qWait(300);
  ASSERT_TRUE(click("backButton"));
  ASSERT_TRUE(waitVisible("homeScreen"));
  // The three keys of the order make three favourites. The message alone is not enough to go on,
  // as the count is polled separately with its own 20 s.
  ASSERT_TRUE(QTest::qWaitFor([&] { return homeState()->property("favoritesCount").toInt() == 3; }, 20000));
  ASSERT_TRUE(click("tab_favorites"));
  ASSERT_TRUE(waitVisible("favoritesList", 5000));
  // One comparison covers both promises: the endings c, a, b follow the backup's order, and the
  // wording comes from the typed guide. It is polled because the programmes may arrive after the
  // rows.
  const QStringList typed{"From the typed guide c", "From the typed guide a", "From the typed guide b"};
  ASSERT_TRUE(QTest::qWaitFor([&] { return modelRows("favoritesList", "programTitle") == typed; }, 20000))
      << modelRows("favoritesList", "programTitle").join(",").toStdString();
  shot("moved-home-favorites");
}

TEST_F(Screens, SignIn) {
  RUN_ISOLATED();
  startOnPlaylist();
  if (waitVisible("parentalChoiceDialog", 5000)) click("dialogCancel");
  ASSERT_TRUE(click("accountButton"));
  ASSERT_TRUE(waitVisible("signInScreen", 5000));
  shot("signin");
  ASSERT_TRUE(click("switchModeButton"));
  // Submitted straight after the switch to registering, with nothing typed, so that the form has
  // errors to show.
  ASSERT_TRUE(click("submitButton"));
  shot("register-errors");
}

TEST_F(Screens, Account) {
  RUN_ISOLATED();
  CloudStandIns cloud;
  ASSERT_NO_FATAL_FAILURE(startSignedIn(cloud));
  ASSERT_TRUE(click("accountButton"));
  ASSERT_TRUE(waitVisible("accountScreen", 5000));
  shot("account");
  ASSERT_TRUE(click("deleteAccountRow"));
  ASSERT_TRUE(waitVisible("confirmDialog", 5000));
  shot("account-delete");
  ASSERT_TRUE(click("dialogCancel"));
  QTest::qWait(400);
  ASSERT_TRUE(click("backButton"));
  QTest::qWait(400);

  // A backup and a cloud copy cut off right after a password: the message says where the
  // text stops being JSON and quotes none of it.
  ASSERT_TRUE(click("settingsButton"));
  ASSERT_TRUE(waitVisible("settingsScreen", 5000));
  // Well-formed up to its tenth line, where it ends inside the unclosed password string. The parse
  // error therefore falls right beside the password, where quoting the surrounding text would
  // reveal it.
  const QString cut = QStringLiteral(
      "{\n  \"app\": \"oskelu\",\n  \"version\": 2,\n  \"playlists\": [\n    {\n      \"id\": \"x1\",\n"
      "      \"type\": \"xtream\",\n      \"url\": \"http://tv.example:8080\",\n      \"username\": \"ann\",\n"
      "      \"password\": \"XTREAMPASS");
  // Brings a settings row into view, clicks and confirms it, waits for its message, and checks
  // that the password is not in it. A failed ASSERT in here ends this call only, not the test.
  auto run = [&](const QString& row, const QString& name) {
    QQuickItem* list = item("settingsList");
    QQuickItem* target = item(row);
    ASSERT_TRUE(list && target);
    auto* content = list->property("contentItem").value<QQuickItem*>();
    // Raised to 0 at least, because std::clamp needs its upper bound not to be below the lower
    // one.
    const qreal max = std::max(0.0, list->property("contentHeight").toReal() - list->height());
    // With a furthest position of 1200, a row at 1500 would ask for 1380 and gets 1200, and a row
    // at 50 would ask for -70 and gets 0.
    list->setProperty("contentY", std::clamp(target->mapToItem(content, QPointF(0, 0)).y() - 120, 0.0, max));
    QTest::qWait(300);
    // The message of the previous call may still be on screen, so the wait below looks for a text
    // that is both non-empty and different from this one.
    const QString before = snackText();
    ASSERT_TRUE(click(row));
    ASSERT_TRUE(waitVisible("confirmDialog", 5000));
    ASSERT_TRUE(click("dialogConfirm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snackText().isEmpty() && snackText() != before; }, 20000));
    QTest::qWait(500);
    shot(name);
    ASSERT_FALSE(snackText().contains("XTREAMPASS")) << snackText().toStdString();
  };
  QGuiApplication::clipboard()->setText(cut);
  run("importRow", "settings-import-error");
  // The account's id is read from the page itself, since the path of the cloud copy is built from
  // it.
  const QString uid = item("accountIdRowSubtitle")->property("text").toString();
  // The cut text is escaped as a string inside a valid document, so the document itself parses and
  // only the backup within it does not.
  cloud.documents->documents["users/" + uid + "/config/backup"] =
      QJsonDocument(QJsonObject{{"json", QJsonObject{{"stringValue", cut}}}}).toJson(QJsonDocument::Compact);
  run("downloadRow", "settings-download-error");
  testing_support::ServerResponse junk;
  // This time the reply itself is not JSON, so the failure comes before any backup text is
  // reached.
  junk.body = "<html><body>Gateway</body></html>";
  cloud.documents->answerNextWith = junk;
  run("downloadRow", "settings-download-junk");

  // A download under way: its own row spins, the upload row keeps its icon.
  testing_support::ServerResponse slow = testing_support::ServerResponse::json(QByteArray(400, ' ') + "{}");
  // 400 spaces and "{}" are 402 bytes; at one byte every 25 ms the reply lasts about 10 s, long
  // enough to catch the spinner and well within the 30 s allowed below. Leading spaces are legal
  // in JSON, so the value is still an empty object.
  slow.chunkSize = 1;
  slow.trickleInterval = std::chrono::milliseconds(25);
  cloud.documents->answerNextWith = slow;
  ASSERT_TRUE(click("downloadRow"));
  ASSERT_TRUE(waitVisible("confirmDialog", 5000));
  ASSERT_TRUE(click("dialogConfirm"));
  ASSERT_TRUE(waitVisible("downloadRowSpinner", 5000));
  shot("settings-downloading");
  ASSERT_FALSE(visible("uploadRowSpinner"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("downloadRowSpinner"); }, 30000));
  // The cloud is local to this body and is destroyed at its end, whereas vc is declared outside
  // and would outlive it.
  vc.reset();  // before the cloud goes
}

TEST_F(Screens, Onboarding) {
  RUN_ISOLATED();
  firstStart();
  applyShotLook();
  startApp();
  ASSERT_TRUE(waitVisible("onboardingScreen"));
  shot("onboarding-1");
  // Three steps lead from the first page to the fourth; the pause closing each round also lets the
  // last page settle before its picture.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(click("onboardingNext"));
    QTest::qWait(400);
  }
  shot("onboarding-4");
}

TEST_F(Screens, DataLoss) {
  RUN_ISOLATED();
  prepareLibrary(server.url("/shots.m3u").toString());
  // Removed after the library is stored and before the app starts, so that start-up meets a stored
  // library without this entry, which brings up the warning.
  testing_support::runTask(core::KeychainSecretStore().remove("kest_playlists_key"));
  applyShotLook();
  startApp();
  ASSERT_TRUE(waitVisible("dataLossWarning"));
  shot("dataloss");
}

}  // namespace
}  // namespace oskelu::app::test
