#pragma once
// The screenshot tool's cases: each starts the program on a loopback playlist (the test
// pattern as every channel's stream), in the look the tool asks for, walks to a screen
// with synthetic input and saves it with shot(). Each screen area adds its own
// screens_<area>.cpp beside this file. Run through app/tools/screens.sh.
#include <QFile>

#include "app/app_harness.h"
#include "testing/stream_fixture.h"

namespace oskelu::app::test {

class Screens : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    QFile list(qEnvironmentVariable("OSKELU_SOURCE_DIR") + "/app/tools/screenshot_playlist.m3u");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QByteArray text = list.readAll();
    // Every channel plays the test pattern: http://127.0.0.1:9/a becomes <server>/live/a.ts.
    text.replace("http://127.0.0.1:9/", server.url("/live/").toString().toUtf8());
    for (const char* c : {"a", "b", "c", "d", "e"}) text.replace(QByteArray("/live/") + c + "\n", QByteArray("/live/") + c + ".ts\n");
    server.route("/shots.m3u", testing_support::ServerResponse::text(text, "audio/x-mpegurl"));
    for (const char* c : {"a", "b", "c", "d", "e"})
      server.route(QByteArray("/live/") + c + ".ts",
                   testing_support::liveStreamResponse({.seconds = 4, .width = 640, .height = 360}));
  }
  // The stored playlist, the look, the program, and its home with the groups listed.
  void startOnPlaylist() {
    prepareLibrary(server.url("/shots.m3u").toString());
    applyShotLook();
    startApp();
    // Shown, as the program's host shows it: a window never shown draws only when grabbed,
    // so the video's render context would exist only during each grab.
    window()->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles().size() >= 4; }, 20000)) << titles().join(",").toStdString();
  }
  // ... with a new account signed in on `cloud`, which must outlive the program.
  void startSignedIn(CloudStandIns& cloud) {
    const QString error = cloud.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    startOnPlaylist();
    if (waitVisible("parentalChoiceDialog", 5000)) click("dialogCancel");
    ASSERT_TRUE(click("accountButton"));
    ASSERT_TRUE(waitVisible("signInScreen", 5000));
    ASSERT_TRUE(click("switchModeButton"));
    ASSERT_TRUE(click("emailFieldInput"));
    type("ana.beatriz.long.address@example.com");
    ASSERT_TRUE(click("passwordFieldInput"));
    type("secret-pass");
    ASSERT_TRUE(click("confirmFieldInput"));
    type("secret-pass", Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("signInScreen"); }, 20000));
  }
  // The same in TV device mode, up to the parental question a stored adult group asks.
  void startTvOnPlaylist() {
    prepareLibrary(server.url("/shots.m3u").toString());
    applyShotLook();
    startTvApp();
    window()->show();
    ASSERT_TRUE(waitFocusIn("tvParentalChoiceDialog"));
  }
  // ... and past it (Back leaves the playlist unprotected), the sidebar focused.
  void startTvHome() {
    ASSERT_NO_FATAL_FAILURE(startTvOnPlaylist());
    key(Qt::Key_Back);
    ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  }
  // The splash of either interface while the keyring does not answer, once it says so.
  void shotStalledSplash(bool tv, const QString& name) {
    prepareLibrary(server.url("/shots.m3u").toString());
    applyShotLook();
    const core::keyring_test::PrivateKeyring::Stalled stalled;
    tv ? startTvApp() : startApp();
    window()->show();
    ASSERT_TRUE(waitVisible("bootSecretsWait"));
    shot(name);
  }
  // Plays the first channel under the first group (which the case opened) and waits for
  // the player page; `key` gets the channel's key.
  void playFirstChannel(QString* key) {
    const QStringList keys = rows("key");
    ASSERT_GE(keys.size(), 2);
    *key = keys[1];
    ASSERT_TRUE(waitVisible("channel_" + *key, 5000));
    ASSERT_TRUE(click("channel_" + *key));
    ASSERT_TRUE(waitVisible("playerPage", 10000));
  }
  // The ten-foot full player's state, and a wait for one of its values.
  QObject* tvPlayer() {
    QQuickItem* p = item("tvFullPlayer");
    return p ? p->property("state").value<QObject*>() : nullptr;
  }
  bool tvPlayerIs(const char* name, const QVariant& value, int ms = 10000) {
    return QTest::qWaitFor([&] { return tvPlayer() && tvPlayer()->property(name) == value; }, ms);
  }
  // From the ten-foot sidebar: into the live groups, down to `label`, into its channels.
  void enterTvGroupGrid(const QString& label) {
    key(Qt::Key_Right);
    ASSERT_TRUE(waitFocusIn("tv-groups"));
    ASSERT_TRUE(downToTvGroup(label));
    key(Qt::Key_Right);
    ASSERT_TRUE(waitFocusIn("tv-epg-grid"));
  }
  // Opens a group of the home's list by its title.
  void openGroup(const QString& title) {
    ASSERT_TRUE(click("group_" + title));
    QTest::qWait(300);
  }
};

}  // namespace oskelu::app::test
