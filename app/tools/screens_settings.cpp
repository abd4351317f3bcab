// Screens of the settings, the sign-in page, the account, the introduction and the
// data-loss warning.
#include "app/tools/screens.h"

#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace oskelu::app::test {
namespace {

TEST_F(Screens, Settings) {
  RUN_ISOLATED();
  startOnPlaylist();
  auto scrollSettings = [&](qreal fraction) {
    QQuickItem* list = item("settingsList");
    const qreal max = list->property("contentHeight").toReal() - list->height();
    list->setProperty("contentY", std::max(0.0, max * fraction));
  };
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
  field->setProperty("text", field->property("text").toString().replace("127.0.0.1", "epg.example"));
  QTest::keyClick(window(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !snackText().isEmpty(); }, 5000));
  shot("settings-epg-refused");
  // An address of no known shape: every segment of its path may be the account.
  testing_support::runTask(core::SecureStore::writeEpgUrl(
      std::make_shared<core::KeychainSecretStore>(), "pl-1",
      server.url("/epgpath/desk%20user/p%2Fss%231/guide.xml?pass=secret1&token=tok123&day=1").toString()));
  ASSERT_TRUE(click("epgUrlRow"));
  ASSERT_TRUE(waitVisible("epgUrlDialog", 5000));
  shot("settings-epg-unknown-path");
}

TEST_F(Screens, SignIn) {
  RUN_ISOLATED();
  startOnPlaylist();
  if (waitVisible("parentalChoiceDialog", 5000)) click("dialogCancel");
  ASSERT_TRUE(click("accountButton"));
  ASSERT_TRUE(waitVisible("signInScreen", 5000));
  shot("signin");
  ASSERT_TRUE(click("switchModeButton"));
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
  const QString cut = QStringLiteral(
      "{\n  \"app\": \"oskelu\",\n  \"version\": 2,\n  \"playlists\": [\n    {\n      \"id\": \"x1\",\n"
      "      \"type\": \"xtream\",\n      \"url\": \"http://tv.example:8080\",\n      \"username\": \"ann\",\n"
      "      \"password\": \"XTREAMPASS");
  auto run = [&](const QString& row, const QString& name) {
    QQuickItem* list = item("settingsList");
    QQuickItem* target = item(row);
    ASSERT_TRUE(list && target);
    auto* content = list->property("contentItem").value<QQuickItem*>();
    const qreal max = std::max(0.0, list->property("contentHeight").toReal() - list->height());
    list->setProperty("contentY", std::clamp(target->mapToItem(content, QPointF(0, 0)).y() - 120, 0.0, max));
    QTest::qWait(300);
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
  const QString uid = item("accountIdRowSubtitle")->property("text").toString();
  cloud.documents->documents["users/" + uid + "/config/backup"] =
      QJsonDocument(QJsonObject{{"json", QJsonObject{{"stringValue", cut}}}}).toJson(QJsonDocument::Compact);
  run("downloadRow", "settings-download-error");
  testing_support::ServerResponse junk;
  junk.body = "<html><body>Gateway</body></html>";
  cloud.documents->answerNextWith = junk;
  run("downloadRow", "settings-download-junk");
  vc.reset();  // before the cloud goes
}

TEST_F(Screens, Onboarding) {
  RUN_ISOLATED();
  firstStart();
  applyShotLook();
  startApp();
  ASSERT_TRUE(waitVisible("onboardingScreen"));
  shot("onboarding-1");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(click("onboardingNext"));
    QTest::qWait(400);
  }
  shot("onboarding-4");
}

TEST_F(Screens, DataLoss) {
  RUN_ISOLATED();
  prepareLibrary(server.url("/shots.m3u").toString());
  testing_support::runTask(core::KeychainSecretStore().remove("kest_playlists_key"));
  applyShotLook();
  startApp();
  ASSERT_TRUE(waitVisible("dataLossWarning"));
  shot("dataloss");
}

}  // namespace
}  // namespace oskelu::app::test
