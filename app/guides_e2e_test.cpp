// The guides, the recordings page and the group manager in the real program, against a
// loopback playlist and guide with programmes around the present.
#include <QColor>
#include <QFile>
#include <QPointer>

#include <algorithm>

#include "app/app_harness.h"
#include "app/guide_grid_steps.h"
#include "app/guide_library.h"
#include "core/providers/reminders.h"
#include "features/guide/guide_grid_state.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

class GuidesE2e : public test::GuideGridSteps<test::AppHarness> {
 protected:
  test::GuideLibrary library;

  void startWithGuide(int soonSecs) {
    library.serve(server, soonSecs);
    startWithServedGuide();
  }
  void startWithServedGuide() {
    prepareLibrary(server.url("/guide.m3u").toString());
    startApp();
    ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000)) << titles().join(",").toStdString();
  }
  // Picked when the reminder is about to be set: the first Soon Show of row 0 that begins
  // at least 30 s from now, however long the steps before took; -1 past the last. Row 0
  // holds the report, the running show, then one Soon Show a minute.
  int soonShowFromNow(QDateTime* start) {
    const qint64 first = library.firstMinuteShow->load();
    const qint64 earliest = QDateTime::currentMSecsSinceEpoch() + 30'000;
    const qint64 k = std::max<qint64>(0, (earliest - first + 59'999) / 60'000);
    if (first == 0 || k >= test::GuideLibrary::kMinuteShows) return -1;
    *start = QDateTime::fromMSecsSinceEpoch(first + k * 60'000);
    return 2 + int(k);
  }
  // A one-minute programme's box is wider than its minute, under the next one's: it is
  // clicked in the middle of its own minute.
  bool clickMinuteProgramme(int index) {
    if (!testing_support::waitFor([&] { return programmeShows(0, index, {0.1, 0.5}); }, 20000)) return false;
    return clickProgramme(0, index, {0.5 * features::GuideGridState::kPxPerMinute / programmeBox(0, index).width(), 0.5});
  }
  // Waits for the snack of a reminder of a programme starting at `start`, up to the check
  // after it and a margin; the moment it showed, or an invalid time.
  QDateTime reminderSnackAfter(const QDateTime& start) {
    const qint64 bound = QDateTime::currentDateTimeUtc().msecsTo(start) + core::RemindersNotifier::kCheckIntervalMs + 60'000;
    if (!testing_support::waitFor([&] { return snackText().contains("Soon Show"); }, int(std::max<qint64>(bound, 0))))
      return {};
    return QDateTime::currentDateTimeUtc();
  }
  // Waits for the programme dialog to be gone, its shade too, so the next click reaches
  // the grid.
  bool dialogGone() {
    return testing_support::waitFor([&] { return !visible("programDialog"); }, 5000) && (QTest::qWait(300), true);
  }
  // The second row of the News group (its first channel) plays, left for the mini player.
  void playFirstNewsChannelInTheMiniPlayer() {
    ASSERT_TRUE(click("group_News"));
    ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 4; }, 5000));
    ASSERT_TRUE(click("channel_" + rows("key")[1]));
    ASSERT_TRUE(waitVisible("playerPage", 10000));
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitVisible("miniPlayer", 5000));
  }
};

TEST_F(GuidesE2e, AReminderFromTheGridFiresOnTimeAndARecordingScheduledThereIsListed) {
  RUN_ISOLATED();
  library.serveMinuteShows(server);
  ASSERT_NO_FATAL_FAILURE(startWithServedGuide());
  openGrid();
  EXPECT_TRUE(visible("nowLine"));
  const QString channel = modelRows("gridRows", "title").first();
  QDateTime soon;
  const int soonIndex = soonShowFromNow(&soon);
  ASSERT_GE(soonIndex, 0);
  // It is drawn right of the now line, the running show from left of it.
  ASSERT_TRUE(testing_support::waitFor([&] { return programmeShows(0, soonIndex, {0.1, 0.5}); }, 5000));
  window()->grabWindow();
  const qreal line = item("nowLine")->mapToScene({0, 0}).x();
  EXPECT_GT(programmeBox(0, soonIndex).left(), line);
  EXPECT_LT(programmeBox(0, 1).left(), line);
  ASSERT_TRUE(clickMinuteProgramme(soonIndex));
  ASSERT_TRUE(waitVisible("programDialog", 5000));
  EXPECT_TRUE(visible("programAction_record"));
  EXPECT_FALSE(visible("programAction_watch"));
  // Close first, then Record and Remind me, on one row; only the record mark is red.
  window()->grabWindow();
  auto at = [&](const char* name) { return item(name)->mapToScene({0, 0}); };
  EXPECT_LT(at("programClose").x(), at("programAction_record").x());
  EXPECT_LT(at("programAction_record").x(), at("programAction_remind").x());
  EXPECT_EQ(at("programClose").y(), at("programAction_remind").y());
  EXPECT_EQ(item("programAction_record")->property("iconColor").value<QColor>(), QColor("#e53935"));
  EXPECT_NE(item("programAction_record")->property("foreground").value<QColor>(), QColor("#e53935"));
  ASSERT_TRUE(click("programAction_remind"));
  ASSERT_TRUE(dialogGone());

  // Asked again, the dialog offers to remove it.
  ASSERT_TRUE(clickMinuteProgramme(soonIndex));
  ASSERT_TRUE(waitVisible("programDialog", 5000));
  EXPECT_EQ(item("programAction_remind")->property("text").toString(), "Remove reminder");
  ASSERT_TRUE(click("programClose"));
  ASSERT_TRUE(dialogGone());

  ASSERT_TRUE(clickProgramme(0, 2 + test::GuideLibrary::kMinuteShows));  // Late Film
  ASSERT_TRUE(waitVisible("programDialog", 5000));
  ASSERT_TRUE(click("programAction_record"));
  ASSERT_TRUE(dialogGone());

  // A programme on air offers Watch, and no recording: the second channel's, on for an hour.
  ASSERT_TRUE(clickProgramme(1, 1));
  ASSERT_TRUE(waitVisible("programDialog", 5000));
  EXPECT_TRUE(visible("programAction_watch"));
  EXPECT_FALSE(visible("programAction_record"));
  ASSERT_TRUE(click("programClose"));
  ASSERT_TRUE(dialogGone());

  // The reminder fires once the programme has started (checked every 30 s), not before.
  const QDateTime firedAt = reminderSnackAfter(soon);
  ASSERT_TRUE(firedAt.isValid()) << snackText().toStdString();
  EXPECT_GE(firedAt, soon);
  EXPECT_LE(firedAt, soon.addMSecs(core::RemindersNotifier::kCheckIntervalMs + 5000));
  EXPECT_EQ(snackText(), "Starting now: Soon Show — " + channel);

  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(waitVisible("tab_recordings", 5000));
  ASSERT_TRUE(click("tab_recordings"));
  ASSERT_TRUE(waitVisible("recordingsView", 5000));
  EXPECT_EQ(modelRows("recordingsList", "title"),
            (QStringList{"Scheduled", "Late Film", "Completed",
                         "No recordings yet.\nUse the ⏺ button in the player or schedule from the program guide."}));
  // Its close button cancels it at once.
  ASSERT_TRUE(click("cancelSchedule_0"));
  ASSERT_TRUE(testing_support::waitFor([&] { return modelRows("recordingsList", "kind").size() == 2; }, 5000));
}

TEST_F(GuidesE2e, AReminderWatchedFromTheSettingsOpensThePlayerPageOverThem) {
  RUN_ISOLATED();
  library.serveMinuteShows(server);
  ASSERT_NO_FATAL_FAILURE(startWithServedGuide());
  QPointer<QObject> home = homeState();  // found while the home is shown
  openGrid();
  const QString channel = modelRows("gridRows", "title").first();
  QDateTime soon;
  const int soonIndex = soonShowFromNow(&soon);
  ASSERT_GE(soonIndex, 0);
  ASSERT_TRUE(clickMinuteProgramme(soonIndex));
  ASSERT_TRUE(waitVisible("programDialog", 5000));
  ASSERT_TRUE(click("programAction_remind"));
  ASSERT_TRUE(dialogGone());
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(waitVisible("homeScreen", 5000));
  ASSERT_TRUE(click("settingsButton"));
  ASSERT_TRUE(waitVisible("settingsScreen", 5000));

  // The reminder fires while the settings cover the home; its Watch plays the channel.
  const QDateTime firedAt = reminderSnackAfter(soon);
  ASSERT_TRUE(firedAt.isValid()) << snackText().toStdString();
  EXPECT_GE(firedAt, soon);
  EXPECT_EQ(snackText(), "Starting now: Soon Show — " + channel);
  ASSERT_TRUE(click("snackBarAction"));
  ASSERT_TRUE(waitVisible("playerPage", 10000)) << "the page shows whatever was on top";
  ASSERT_TRUE(testing_support::waitFor([&] { return item("playerPageTitle")->property("text") == channel; }, 5000));
  EXPECT_TRUE(home->property("fullPlayerOpen").toBool());

  // Leaving it goes back to the settings; at home the mini player and the app bar show.
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("playerPage") && visible("settingsScreen"); }, 5000));
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(waitVisible("homeScreen", 5000));
  EXPECT_TRUE(waitVisible("miniPlayer", 5000));
  EXPECT_TRUE(visible("homeAppBar"));
}

TEST_F(GuidesE2e, TheGridsWatchOpensThePageOfTheChosenChannelNotOfTheOneThatPlayed) {
  RUN_ISOLATED();
  startWithGuide(600);
  // One channel plays first, in the mini player.
  ASSERT_NO_FATAL_FAILURE(playFirstNewsChannelInTheMiniPlayer());
  const QString first = homeState()->property("playingTitle").toString();

  openGrid();
  const QString chosen = modelRows("gridRows", "title")[1];
  ASSERT_NE(chosen, first);
  ASSERT_TRUE(clickProgramme(1, 1));  // its programme running now
  ASSERT_TRUE(waitVisible("programDialog", 5000));
  ASSERT_TRUE(click("programAction_watch"));
  ASSERT_TRUE(waitVisible("playerPage", 10000));
  ASSERT_TRUE(testing_support::waitFor([&] { return item("playerPageTitle")->property("text") == chosen; }, 5000))
      << item("playerPageTitle")->property("text").toString().toStdString();
  EXPECT_FALSE(item("playerPage")->property("vod").toBool());
  EXPECT_TRUE(visible("playerZap"));
}

// An account that keeps three days of archive: an ended programme replays from the
// channel's own guide, opened from the player page of that channel.
TEST_F(GuidesE2e, AReplayChosenInAChannelsGuideShowsItsOwnPageOverTheGuide) {
  RUN_ISOLATED();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  server.route("/player_api.php", [](const ServerRequest& r) {
    const QByteArray q = r.query();
    if (q.contains("action=get_live_categories"))
      return ServerResponse::json(R"([{"category_id":"1","category_name":"News"}])");
    if (q.contains("action=get_live_streams"))
      return ServerResponse::json(R"([{"stream_id":7,"name":"Alpha","category_id":"1","epg_channel_id":"a.tv",
                                       "tv_archive":1,"tv_archive_duration":3}])");
    return ServerResponse::json("[]");
  });
  auto stamp = [](const QDateTime& t) { return t.toString("yyyyMMddHHmmss").toLatin1() + " +0000"; };
  server.route("/xmltv.php",
               ServerResponse::text("<?xml version=\"1.0\"?>\n<tv><channel id=\"a.tv\"/>"
                                    "<programme start=\"" + stamp(now.addSecs(-2 * 3600)) + "\" stop=\"" +
                                        stamp(now.addSecs(-600)) +
                                        "\" channel=\"a.tv\"><title>Morning Report</title></programme>"
                                        "<programme start=\"" + stamp(now.addSecs(-600)) + "\" stop=\"" +
                                        stamp(now.addSecs(3600)) +
                                        "\" channel=\"a.tv\"><title>Running Show</title></programme></tv>\n",
                                    "application/xml"));
  prepareLibrary(QString::fromLatin1(server.baseUrl()), core::IptvPlaylistType::xtream, "ann", "pw");
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 1; }, 20000)) << titles().join(",").toStdString();
  QPointer<QObject> home = homeState();
  if (waitVisible("parentalChoiceDialog", 1000)) {
    ASSERT_TRUE(click("dialogCancel"));
  }
  auto top = [&] {
    QObject* services = home ? home->property("services").value<QObject*>() : nullptr;
    QObject* navigator = services ? services->property("navigator").value<QObject*>() : nullptr;
    return navigator ? navigator->property("top").toString() : QString();
  };
  auto pageTitle = [&] {
    auto* t = item("playerPageTitle");
    return t ? t->property("text").toString() : QString();
  };

  ASSERT_TRUE(click("group_News"));
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 2; }, 5000));
  ASSERT_TRUE(click("channel_" + rows("key")[1]));
  ASSERT_TRUE(waitVisible("playerPage", 10000));
  ASSERT_TRUE(click("playerMore"));
  ASSERT_TRUE(click("menuGuide"));
  ASSERT_TRUE(waitVisible("channelGuideScreen", 5000));
  ASSERT_EQ(top(), "channelGuide");

  // The ended programme replays on a page of its own, on top, that seeks.
  ASSERT_TRUE(click("guideAction_0"));
  ASSERT_TRUE(testing_support::waitFor([&] { return top() == "player"; }, 10000)) << "it plays unseen behind the guide";
  ASSERT_TRUE(testing_support::waitFor([&] { return pageTitle() == "Alpha • Morning Report"; }, 5000))
      << pageTitle().toStdString();
  EXPECT_TRUE(item("playerPage")->property("vod").toBool()) << "shown as live";
  EXPECT_FALSE(visible("playerZap"));

  // Leaving it stops the replay and shows the guide again.
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(testing_support::waitFor([&] { return top() == "channelGuide"; }, 5000)) << top().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return home && !home->property("playing").toBool(); }, 5000));

  // The same from the grid's Watch from start.
  ASSERT_TRUE(click("openGuideGrid"));
  ASSERT_TRUE(waitVisible("epgGridScreen", 5000));
  // The grid opens a little before now: the programme that ended shows its last minutes.
  ASSERT_TRUE(testing_support::waitFor([&] { return !programmeBox(0, 0).isEmpty(); }, 5000));
  ASSERT_TRUE(clickProgramme(0, 0, {1 - 20 / programmeBox(0, 0).width(), 0.5}));
  ASSERT_TRUE(waitVisible("programDialog", 5000));
  ASSERT_TRUE(click("programAction_watchFromStart"));
  ASSERT_TRUE(testing_support::waitFor([&] { return top() == "player"; }, 10000));
  ASSERT_TRUE(testing_support::waitFor([&] { return pageTitle() == "Alpha • Morning Report"; }, 5000))
      << pageTitle().toStdString();
  EXPECT_TRUE(item("playerPage")->property("vod").toBool());
}

TEST_F(GuidesE2e, AFinishedRecordingPlaysAndIsDeletedOnlyAfterYes) {
  RUN_ISOLATED();
  const QString file = test::GuideLibrary::storeRecording(documents(), support(), "Old Show", 200 * 1024);
  ASSERT_FALSE(file.isEmpty());
  prepareLibrary();
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000));
  ASSERT_TRUE(click("tab_recordings"));
  ASSERT_TRUE(waitVisible("recording_0", 5000));
  EXPECT_EQ(modelRows("recordingsList", "subtitle").last().section(" • ", 2), "30min • 0MB");

  // A live channel plays first, in the mini player.
  ASSERT_TRUE(click("tab_channels"));
  ASSERT_NO_FATAL_FAILURE(playFirstNewsChannelInTheMiniPlayer());
  ASSERT_TRUE(click("tab_recordings"));
  ASSERT_TRUE(waitVisible("recording_0", 5000));

  // The recording's own page: its title, the controls of what can be sought.
  ASSERT_TRUE(click("recording_0"));
  ASSERT_TRUE(waitVisible("playerPage", 10000));
  ASSERT_TRUE(testing_support::waitFor([&] { return item("playerPageTitle")->property("text") == "Old Show"; }, 5000))
      << item("playerPageTitle")->property("text").toString().toStdString();
  EXPECT_TRUE(item("playerPage")->property("vod").toBool()) << "shown as live";
  EXPECT_FALSE(visible("playerZap"));
  // Leaving stops it: no mini player is left behind.
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("playerPage"); }, 5000));
  ASSERT_TRUE(testing_support::waitFor([&] { return !homeState()->property("playing").toBool(); }, 5000));
  EXPECT_FALSE(visible("miniPlayer"));

  ASSERT_TRUE(click("deleteRecording_0"));
  ASSERT_TRUE(waitVisible("confirmDialog", 5000));
  ASSERT_TRUE(click("dialogCancel"));
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("confirmDialog"); }, 5000));
  EXPECT_TRUE(visible("recording_0"));
  EXPECT_TRUE(QFile::exists(file));

  ASSERT_TRUE(click("deleteRecording_0"));
  ASSERT_TRUE(waitVisible("confirmDialog", 5000));
  ASSERT_TRUE(click("dialogConfirm"));
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("recording_0"); }, 5000));
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(modelRows("recordingsList", "kind"), (QStringList{"header", "hint"}));
}

TEST_F(GuidesE2e, AGroupHiddenInTheManagerIsGoneFromTheHomeAfterARestart) {
  RUN_ISOLATED();
  prepareLibrary();
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000));
  // The settings page opens the manager; here the route is pushed as its button does.
  ASSERT_TRUE(test::GuideLibrary::push(homeState(), "groupManager"));
  ASSERT_TRUE(waitVisible("groupManagerScreen", 5000));
  EXPECT_EQ(modelRows("groupList", "label"), (QStringList{"News", "Sport", "No category"}));
  test::PrintedMessages printed;
  ASSERT_TRUE(click("groupSwitch_1"));
  ASSERT_TRUE(testing_support::waitFor([&] { return modelRows("groupList", "hidden")[1] == "true"; }, 5000));
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(testing_support::waitFor([&] { return titles() == QStringList({"News", "No category"}); }, 5000))
      << titles().join(",").toStdString();
  QTest::qWait(200);  // the page's teardown
  EXPECT_TRUE(printed.containing("TypeError").isEmpty()) << printed.containing("TypeError").join("\n").toStdString();

  vc.reset();
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 2; }, 20000)) << titles().join(",").toStdString();
  EXPECT_EQ(titles(), (QStringList{"News", "No category"}));
}

}  // namespace
}  // namespace oskelu::app
