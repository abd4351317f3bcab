// Items that are not live, left part way, offer their position when the user opens them
// again from the screen they came from: an episode from its series, a recording from the
// recordings page, a catch-up programme from the guide. On the display, so each decodes
// and its position moves as for a user.
#include <QFile>
#include <QPointer>

#include "app/app_harness.h"
#include "app/guide_grid_steps.h"
#include "core/providers/recorder.h"
#include "testing/stream_fixture.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

class ResumeE2e : public test::GuideGridSteps<test::AppHarness> {
 protected:
  // Long enough to leave part way past the point worth keeping.
  static QByteArray longItem() { return testStreamBytes({.seconds = 150, .width = 160, .height = 120}); }

  // An account with one archive channel whose guide holds a programme that ended, and a
  // series of one episode.
  void startAccount() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    server.route("/player_api.php", [](const ServerRequest& r) {
      const QByteArray q = r.query();
      if (q.contains("action=get_live_categories"))
        return ServerResponse::json(R"([{"category_id":"1","category_name":"News"}])");
      if (q.contains("action=get_live_streams"))
        return ServerResponse::json(R"([{"stream_id":7,"name":"Alpha","category_id":"1","epg_channel_id":"a.tv",
                                         "tv_archive":1,"tv_archive_duration":3}])");
      if (q.contains("action=get_series_categories"))
        return ServerResponse::json(R"([{"category_id":"5","category_name":"Drama"}])");
      if (q.contains("action=get_series_info"))
        return ServerResponse::json(
            R"({"episodes":{"1":[{"id":"101","title":"Launch","episode_num":1,"container_extension":"ts"}]}})");
      if (q.contains("action=get_series"))
        return ServerResponse::json(R"([{"series_id":10,"name":"Orbit","category_id":"5"}])");
      return ServerResponse::json("[]");
    });
    auto stamp = [](const QDateTime& t) { return t.toString("yyyyMMddHHmmss").toLatin1() + " +0000"; };
    server.route("/xmltv.php",
                 ServerResponse::text("<?xml version=\"1.0\"?>\n<tv><channel id=\"a.tv\"/><programme start=\"" +
                                          stamp(now.addSecs(-2 * 3600)) + "\" stop=\"" + stamp(now.addSecs(-600)) +
                                          "\" channel=\"a.tv\"><title>Morning Report</title></programme></tv>\n",
                                      "application/xml"));
    const QByteArray item = longItem();
    server.route("/series/ann/pw/101.ts", test::seekableFile(item, "video/mp2t"));
    server.route("/streaming/timeshift.php", test::seekableFile(item, "video/mp2t"));
    prepareLibrary(QString::fromLatin1(server.baseUrl()), core::IptvPlaylistType::xtream, "ann", "pw");
    startApp();
    ASSERT_TRUE(waitFor([&] { return titles().size() == 1; }, 20000)) << titles().join(",").toStdString();
    home_ = homeState();  // found while the home shows
    if (waitVisible("parentalChoiceDialog", 1000)) {
      ASSERT_TRUE(click("dialogCancel"));
    }
  }
  QString pageTitle() { return textOf("playerPageTitle"); }
  bool playing() { return home_ && home_->property("playing").toBool(); }
  QString playingTitle() { return home_ ? home_->property("playingTitle").toString() : QString(); }
  QPointer<QObject> home_;
  // The item plays on its own page, on along the seek bar past half way, and is left:
  // the position it was left at.
  double playPartWayAndLeave(const QString& title) {
    if (!waitVisible("playerPage", 10000)) return -1;
    EXPECT_TRUE(waitFor([&] { return pageTitle() == title; }, 10000)) << pageTitle().toStdString();
    EXPECT_FALSE(visible("confirmDialog")) << "nothing stored yet";
    if (!waitFor([&] { return playerPosition() >= 1 && playerDuration() > 140; }, 60000)) return -1;
    const double leftAt = seekAndPlayOn(0.6);
    if (leftAt < 80 || !click("playerPageClose")) return -1;
    if (!waitFor([&] { return !visible("playerPage"); }, 5000)) return -1;
    EXPECT_FALSE(playing()) << "leaving it stops it";
    return leftAt;
  }
  // Opened again: the page asks first, with the position it was left at, and plays on
  // from there.
  void offersAndResumes(double leftAt, const QString& title) {
    ASSERT_TRUE(waitVisible("playerPage", 10000));
    ASSERT_TRUE(waitVisible("confirmDialog", 10000)) << "no question: it plays from " << playerPosition();
    EXPECT_FALSE(playing()) << "nothing plays while the page asks";
    const int stored = offeredResume();
    ASSERT_GE(stored, 0) << textOf("confirmBody").toStdString();
    EXPECT_GE(stored, int(leftAt) - 1);
    EXPECT_LE(stored, leftAt + 5);
    ASSERT_TRUE(click("dialogConfirm"));
    ASSERT_TRUE(waitFor([&] { return playingTitle() == title; }, 10000)) << playingTitle().toStdString();
    ASSERT_TRUE(waitFor([&] { return playerPosition() >= stored; }, 60000)) << playerPosition();
    EXPECT_LT(playerPosition(), stored + 20) << "from where it was left, not from the start";
  }
};

TEST_F(ResumeE2e, AnEpisodeOpenedAgainFromItsSeriesOffersWhereItWasLeft) {
  RUN_ISOLATED_ON_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(startAccount());
  auto openEpisode = [&] {
    EXPECT_TRUE(click("tab_series"));
    EXPECT_TRUE(click("seriesCard_10"));
    EXPECT_TRUE(waitVisible("episodesSheet"));
    EXPECT_TRUE(click("episode_101"));
  };
  openEpisode();
  const double leftAt = playPartWayAndLeave("Orbit S1E1");
  ASSERT_GE(leftAt, 80);
  openEpisode();
  offersAndResumes(leftAt, "Orbit S1E1");
}

TEST_F(ResumeE2e, ACatchUpProgrammeOpenedAgainFromTheGuideOffersWhereItWasLeft) {
  RUN_ISOLATED_ON_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(startAccount());
  auto openReplay = [&] {
    ASSERT_NO_FATAL_FAILURE(openGrid(1));
    // The grid opens a little before now: the programme that ended shows its last minutes.
    ASSERT_TRUE(waitFor([&] { return !programmeBox(0, 0).isEmpty(); }, 5000));
    ASSERT_TRUE(clickProgramme(0, 0, {1 - 20 / programmeBox(0, 0).width(), 0.5}));
    ASSERT_TRUE(waitVisible("programDialog", 5000));
    ASSERT_TRUE(click("programAction_watchFromStart"));
  };
  ASSERT_NO_FATAL_FAILURE(openReplay());
  const double leftAt = playPartWayAndLeave("Alpha • Morning Report");
  ASSERT_GE(leftAt, 80);
  ASSERT_TRUE(waitVisible("epgGridScreen"));
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !visible("epgGridScreen"); }, 5000));
  ASSERT_NO_FATAL_FAILURE(openReplay());
  offersAndResumes(leftAt, "Alpha • Morning Report");
}

TEST_F(ResumeE2e, ARecordingOpenedAgainFromTheRecordingsPageOffersWhereItWasLeft) {
  RUN_ISOLATED_ON_DISPLAY();
  // A finished recording as the recorder leaves it: the file and its entry.
  const qint64 startMs = QDateTime::currentMSecsSinceEpoch() - 7200'000;
  QDir().mkpath(documents() + "/recordings");
  QFile file(documents() + "/recordings/" + core::recordingFileName(startMs, "Night Match"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(longItem());
  file.close();
  const core::Recording recording{QString::number(startMs), "Beta Sport", "Night Match", file.fileName(),
                                  QDateTime::fromMSecsSinceEpoch(startMs), 150};
  runTask(state::Preferences::openIn(support())->setString(
      core::kRecordingsPreference, QString::fromStdString(core::encodeRecordings({recording}))));
  prepareLibrary();
  startApp();
  ASSERT_TRUE(waitFor([&] { return titles().size() == 3; }, 20000));
  home_ = homeState();
  ASSERT_TRUE(click("tab_recordings"));
  ASSERT_TRUE(click("recording_0"));
  const double leftAt = playPartWayAndLeave("Night Match");
  ASSERT_GE(leftAt, 80);
  ASSERT_TRUE(click("recording_0"));
  offersAndResumes(leftAt, "Night Match");
}

}  // namespace
}  // namespace oskelu::app
