// The player page in the real program: a live channel zapped with a fling, its sheets,
// a recording, full screen and closing; a film that resumes where it stopped.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQmlProperty>
#include <QRegularExpression>

#include "app/app_harness.h"
#include "core/providers/recorder.h"
#include "core/services/m3u_parser.h"
#include "core/services/transport_stream.h"
#include "testing/stream_fixture.h"
#include "testing/wait.h"

namespace oskelu::app::test {
namespace {

using testing_support::ServerResponse;

class PlayerPage : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    QByteArray list = "#EXTM3U\n";
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
      list += QByteArray("#EXTINF:-1 group-title=\"News\",") + name + "\n" +
              server.url(QByteArray("/live/") + name + ".ts").toString().toUtf8() + "\n";
      server.route(QByteArray("/live/") + name + ".ts", testing_support::liveStreamResponse({.seconds = 4}));
    }
    server.route("/news.m3u", ServerResponse::text(list, "audio/x-mpegurl"));
  }
  void startOnNews() {
    prepareLibrary(server.url("/news.m3u").toString());
    startApp();
    ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 1; }, 20000));
    ASSERT_TRUE(click("group_News"));
    ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 4; }, 5000));
  }
  QString text(const char* name) {
    auto* i = item(name);
    return i ? i->property("text").toString() : QString();
  }
  // Opens the overflow menu and picks an entry.
  void menu(const char* entry) {
    ASSERT_TRUE(click("playerMore"));
    ASSERT_TRUE(waitVisible(entry, 5000));
    ASSERT_TRUE(click(entry));
  }
  void escape() { QTest::keyClick(window(), Qt::Key_Escape); }
  // A quick horizontal swipe over the middle of the page.
  void fling(int dx) {
    const QPoint from(640, 360);
    QTest::mousePress(window(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 5; ++i) {
      QTest::qWait(16);
      QTest::mouseMove(window(), from + QPoint(dx * i / 5, 0));
    }
    QTest::mouseRelease(window(), Qt::LeftButton, {}, from + QPoint(dx, 0));
  }
};

TEST_F(PlayerPage, ALiveChannelZapsWithAFlingOpensItsSheetsRecordsAndCloses) {
  RUN_ISOLATED();
  startOnNews();
  const QStringList keys = rows("key");
  ASSERT_TRUE(click("channel_" + keys[1]));
  ASSERT_TRUE(waitVisible("playerPage", 10000));
  EXPECT_EQ(text("playerPageTitle"), "Alpha");

  // A leftward fling plays the next channel of the group; a rightward one goes back.
  fling(-200);
  ASSERT_TRUE(testing_support::waitFor([&] { return text("playerPageTitle") == "Beta"; }, 5000));
  EXPECT_EQ(homeState()->property("playingTitle").toString(), "Beta");
  fling(200);
  ASSERT_TRUE(testing_support::waitFor([&] { return text("playerPageTitle") == "Alpha"; }, 5000));

  // The channel sheet lists the group, the current channel marked; a row zaps.
  menu("menuChannels");
  ASSERT_TRUE(waitVisible("channelSheet", 5000));
  EXPECT_EQ(modelRows("channelSheetList", "title"), QStringList({"Alpha", "Beta", "Gamma"}));
  ASSERT_TRUE(click("sheetChannel_2"));
  ASSERT_TRUE(testing_support::waitFor([&] { return text("playerPageTitle") == "Gamma" && !visible("channelSheet"); }, 5000));

  // The sleep sheet: 15 minutes shows the chip at once.
  menu("menuSleep");
  ASSERT_TRUE(waitVisible("sleepSheet", 5000));
  ASSERT_TRUE(click("sleep_15"));
  ASSERT_TRUE(testing_support::waitFor([&] { return visible("sleepChip") && text("sleepChipText") == "15m"; }, 5000));
  menu("menuSleep");
  ASSERT_TRUE(waitVisible("sleepSheet", 5000));
  ASSERT_TRUE(click("sleep_0"));
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("sleepChip"); }, 5000));

  // The cast sheet searches once; nothing answers here.
  ASSERT_TRUE(click("playerCast"));
  ASSERT_TRUE(waitVisible("castSheet", 5000));
  EXPECT_TRUE(visible("castProgress"));
  ASSERT_TRUE(waitVisible("castNoneFound", 15000));
  escape();
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("castSheet"); }, 5000));

  // A recording starts and stops from the menu, each with its message.
  watchSnacks();
  menu("menuRecord");
  ASSERT_TRUE(testing_support::waitFor([&] { return snackText().startsWith("Recording Gamma"); }, 10000)) << snackText().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return clipLongEnough(); }, 30000));
  ASSERT_TRUE(click("playerMore"));
  ASSERT_TRUE(testing_support::waitFor([&] { return text("menuRecord") == "Stop recording"; }, 5000));
  ASSERT_TRUE(click("menuRecord"));
  // Saved either way: by this stop, or earlier when the loopback stream broke off.
  QStringList snacks;
  ASSERT_TRUE(testing_support::waitFor([&] {
    snacks += takeSnacks();
    return snacks.join(u'\n').contains("saved");
  }, 20000)) << snacks.join(" | ").toStdString();

  // F enters full screen, Escape leaves it without closing the page.
  QTest::keyClick(window(), Qt::Key_F);
  ASSERT_TRUE(testing_support::waitFor([&] { return item("playerFullscreen")->property("iconName") == "fullscreen_exit"; }, 3000));
  escape();
  ASSERT_TRUE(testing_support::waitFor([&] { return item("playerFullscreen")->property("iconName") == "fullscreen"; }, 3000));
  EXPECT_TRUE(visible("playerPage"));

  // Closed, the live channel goes on in the mini player.
  ASSERT_TRUE(click("playerPageClose"));
  ASSERT_TRUE(waitVisible("miniPlayer", 5000));
  EXPECT_EQ(homeState()->property("playingTitle").toString(), "Gamma");
}

// A recording scheduled earlier comes due while the page shows another channel: the page
// shows the recorded channel and says so, and zapping goes on from there.
TEST_F(PlayerPage, AScheduledRecordingThatStartsUnderTheOpenPageIsWhatThePageShows) {
  RUN_ISOLATED();
  const QDateTime now = QDateTime::currentDateTime();
  const QString beta = core::M3uParser::_stableId("pl-1", "Beta", server.url("/live/Beta.ts").toString());
  const core::ScheduledRecording due{beta, "Beta", "Evening News", now.addSecs(-60), now.addSecs(3600)};
  testing_support::runTask(state::Preferences::openIn(support())->setString(
      core::kScheduledPreference, QString::fromStdString(core::encodeScheduled({due}))));
  startOnNews();
  ASSERT_TRUE(click("channel_" + rows("key")[1]));
  ASSERT_TRUE(waitVisible("playerPage", 10000));
  ASSERT_TRUE(testing_support::waitFor([&] { return text("playerPageTitle") == "Alpha"; }, 5000));
  watchSnacks();

  // The recorder's next tick starts the schedule.
  QStringList snacks;
  ASSERT_TRUE(testing_support::waitFor([&] {
    snacks += takeSnacks();
    return text("playerPageTitle") == "Beta" && snacks.join(u'\n').contains("Recording Beta");
  }, 60000)) << text("playerPageTitle").toStdString() << " | " << snacks.join(" | ").toStdString();
  EXPECT_EQ(homeState()->property("playingTitle").toString(), "Beta");
  EXPECT_TRUE(visible("playerPage"));

  // The next channel is the one after Beta.
  fling(-200);
  ASSERT_TRUE(testing_support::waitFor([&] { return text("playerPageTitle") == "Gamma"; }, 5000))
      << text("playerPageTitle").toStdString();
  EXPECT_EQ(homeState()->property("playingTitle").toString(), "Gamma");
}

TEST_F(PlayerPage, TheChannelThatPlaysIsMarkedAndItsMiniPlayerStaysUnderTheAppBar) {
  RUN_ISOLATED();
  startOnNews();
  EXPECT_EQ(rows("playing"), QStringList({"false", "false", "false", "false"}));
  const QStringList keys = rows("key");
  ASSERT_TRUE(click("channel_" + keys[2]));
  ASSERT_TRUE(waitVisible("playerPage", 10000));
  ASSERT_TRUE(click("playerPageClose"));
  ASSERT_TRUE(waitVisible("miniPlayer", 5000));
  // The row that plays and its group say so.
  EXPECT_EQ(rows("playing"), QStringList({"true", "false", "true", "false"}));
  EXPECT_EQ(rows("groupIcon").first(), "play");

  // Dragged far up, the card stops below the tabs.
  window()->grabWindow();
  QQuickItem* card = item("miniPlayerCard");
  const QPoint from = card->mapToScene({card->width() / 2, card->height() / 2}).toPoint();
  QTest::mousePress(window(), Qt::LeftButton, {}, from);
  for (int i = 1; i <= 20; ++i) {
    QTest::qWait(16);
    QTest::mouseMove(window(), from - QPoint(0, i * 50));
  }
  QTest::mouseRelease(window(), Qt::LeftButton, {}, from - QPoint(0, 1000));
  window()->grabWindow();
  const qreal top = item("miniPlayer")->mapToScene({0, 0}).y();
  QQuickItem* tabs = item("homeTabs");
  const qreal tabsBottom = tabs->mapToScene({0, tabs->height()}).y();
  EXPECT_GE(top, tabsBottom + 8) << "the card went over the app bar";
  EXPECT_TRUE(homeState()->property("playing").toBool()) << "an upward drag does not stop";
}

// On the display: the picture is drawn through the scene graph as for a user.
TEST_F(PlayerPage, TheMiniPlayersPictureIsCutToRoundCorners) {
  RUN_ISOLATED_ON_DISPLAY();
  // A white picture the shape of the card, on the dark theme: a square corner would
  // show white.
  const QString white = home.path() + "/white.ts";
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=white:s=300x180:r=25",
                          "-t", "60", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", white});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
  QFile file(white);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  server.route("/white.ts", seekableFile(file.readAll(), "video/mp2t"));
  server.route("/white.m3u", ServerResponse::text("#EXTM3U\n#EXTINF:-1 group-title=\"News\",White\n" +
                                                      server.url("/white.ts").toString().toUtf8() + "\n",
                                                  "audio/x-mpegurl"));
  setLook("dark", "");
  prepareLibrary(server.url("/white.m3u").toString());
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 1; }, 20000));
  ASSERT_TRUE(click("group_News"));
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 2; }, 5000));
  ASSERT_TRUE(click("channel_" + rows("key")[1]));
  ASSERT_TRUE(waitVisible("playerPage", 10000));
  ASSERT_TRUE(testing_support::waitFor([&] { return playerPosition() >= 1; }, 30000));
  ASSERT_TRUE(click("playerPageClose"));
  ASSERT_TRUE(waitVisible("miniPlayer", 5000));
  QQuickItem* card = item("miniPlayer");
  QImage shot;
  auto lightness = [&](QPointF at) { return shot.pixelColor(card->mapToScene(at).toPoint()).lightness(); };
  ASSERT_TRUE(testing_support::waitFor([&] {
    shot = window()->grabWindow();
    return lightness({40, 40}) > 200;
  }, 20000)) << "the card shows no picture";
  EXPECT_LT(lightness({1, 1}), 100) << "the picture fills the card's square corner";
  EXPECT_GT(lightness({12, 12}), 200) << "the picture inside the rounding";
}

// On the display, so the film decodes and its position moves as for a user.
TEST_F(PlayerPage, AFilmStoppedPartWayAsksWhetherToContinueAndResumesThere) {
  RUN_ISOLATED_ON_DISPLAY();
  server.route("/film.ts",
               seekableFile(testing_support::testStreamBytes({.seconds = 150, .width = 160, .height = 120}), "video/mp2t"));
  startOnNews();
  const QVariantMap film{{"channel", QVariantMap{{"id", "film-7"}, {"title", "Test Film"},
                                                 {"streamUrl", server.url("/film.ts").toString()},
                                                 {"playlistId", "pl-1"}}},
                         {"live", false}};
  auto open = [&] { QMetaObject::invokeMethod(homeState(), "openPlayer", Q_ARG(QVariantMap, film)); };
  open();
  ASSERT_TRUE(waitVisible("playerPage", 10000));
  EXPECT_FALSE(visible("confirmDialog")) << "nothing stored yet";
  ASSERT_TRUE(testing_support::waitFor([&] { return playerPosition() >= 1 && playerDuration() > 140; }, 60000))
      << playerPosition() << " of " << playerDuration();
  EXPECT_FALSE(visible("playerZap")) << "films do not zap";
  // Three quarters along the seek bar, then a few seconds on from there.
  const double leftAt = seekAndPlayOn(0.75);
  ASSERT_GE(leftAt, 100) << playerPosition();
  // Leaving a film stops it; the position stays for the next time.
  ASSERT_TRUE(click("playerPageClose"));
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("playerPage"); }, 5000));
  EXPECT_FALSE(homeState()->property("playing").toBool());

  open();
  ASSERT_TRUE(waitVisible("confirmDialog", 10000));
  const int stored = offeredResume();
  ASSERT_GE(stored, 0) << text("confirmBody").toStdString();
  EXPECT_GE(stored, int(leftAt) - 1);
  EXPECT_LE(stored, leftAt + 5);
  ASSERT_TRUE(click("dialogConfirm"));
  ASSERT_TRUE(testing_support::waitFor([&] { return homeState()->property("playingTitle") == "Test Film"; }, 5000));
  // Playback goes on from there, not from the start.
  ASSERT_TRUE(testing_support::waitFor([&] { return playerPosition() >= stored; }, 60000)) << playerPosition();
  EXPECT_LT(playerPosition(), stored + 20);
  ASSERT_TRUE(click("playerPageClose"));
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("playerPage"); }, 5000));

  open();
  ASSERT_TRUE(waitVisible("confirmDialog", 10000));
  ASSERT_TRUE(click("dialogCancel"));  // start over: the position is forgotten
  // The last film's position may still show while the new start loads: wait for the new one.
  ASSERT_TRUE(testing_support::waitFor([&] { return playerPosition() >= 1 && playerPosition() < 30; }, 60000))
      << playerPosition();
  ASSERT_TRUE(click("playerPageClose"));
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("playerPage"); }, 5000));
  open();
  ASSERT_TRUE(testing_support::waitFor([&] { return homeState()->property("playingTitle") == "Test Film"; }, 5000));
  EXPECT_FALSE(visible("confirmDialog"));
}

}  // namespace
}  // namespace oskelu::app::test
