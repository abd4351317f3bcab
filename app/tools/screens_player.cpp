// Screens of the player page: its controls, the overflow menu and its sheets, the volume
// gesture, the cast device sheet, and a film with its seek bar.
#include <QProcess>

#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

TEST_F(Screens, Player) {
  RUN_ISOLATED();
  startOnPlaylist();
  if (waitVisible("parentalChoiceDialog", 5000)) {
    ASSERT_TRUE(click("dialogCancel"));
  }
  openGroup("News");
  QString alpha;
  ASSERT_NO_FATAL_FAILURE(playFirstChannel(&alpha));
  QTest::qWait(1500);  // the first pictures arrive
  shot("player-controls");

  ASSERT_TRUE(click("playerMore"));
  ASSERT_TRUE(waitVisible("menuSleep", 5000));
  shot("player-menu");
  ASSERT_TRUE(click("menuChannels"));
  ASSERT_TRUE(waitVisible("channelSheet", 5000));
  shot("player-channels");
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("channelSheet"); }, 5000));

  ASSERT_TRUE(click("playerMore"));
  ASSERT_TRUE(waitVisible("menuSleep", 5000));
  ASSERT_TRUE(click("menuSleep"));
  ASSERT_TRUE(waitVisible("sleepSheet", 5000));
  ASSERT_TRUE(click("sleep_30"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("sleepSheet"); }, 5000));
  ASSERT_TRUE(click("playerMore"));
  ASSERT_TRUE(waitVisible("menuSleep", 5000));
  ASSERT_TRUE(click("menuSleep"));
  ASSERT_TRUE(waitVisible("sleepSheet", 5000));
  shot("player-sleep");
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("sleepSheet"); }, 5000));

  // Volume: a drag upwards on the right half, pictured before the release.
  const QPoint from(1000, 500);
  QTest::mousePress(window(), Qt::LeftButton, {}, from);
  for (int i = 1; i <= 10; ++i) {
    QTest::qWait(16);
    QTest::mouseMove(window(), from - QPoint(0, 20 * i));
  }
  shot("player-volume");
  QTest::mouseRelease(window(), Qt::LeftButton, {}, from - QPoint(0, 200));

  ASSERT_TRUE(click("playerCast"));
  ASSERT_TRUE(waitVisible("castSheet", 5000));
  shot("cast-searching");
  ASSERT_TRUE(waitVisible("castNoneFound", 15000));
  shot("cast-none");
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("castSheet"); }, 5000));

  // A film: the seek bar and the play button in the middle.
  const QVariantMap film{{"channel", QVariantMap{{"id", "film-1"}, {"title", "Big Buck Test Film"},
                                                 {"streamUrl", testing_support::testStreamPath({.seconds = 75, .width = 640, .height = 360})},
                                                 {"playlistId", "pl-1"}}},
                         {"live", false}};
  QMetaObject::invokeMethod(homeState(), "openPlayer", Q_ARG(QVariantMap, film));
  ASSERT_TRUE(waitVisible("playerSeekBar", 10000));
  QTest::qWait(1000);  // the controls stay 4 s
  shot("player-film");

  // Two audio tracks and a subtitle track: the track buttons and their sheets.
  const QString base = testing_support::testStreamPath({.seconds = 20, .width = 640, .height = 360});
  const QString dir = home.path();
  QFile srt(dir + "/subs.srt");
  ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
  srt.write("1\n00:00:00,000 --> 00:00:20,000\nDie \xc3\x9c" "bertragung beginnt gleich\nzweite Zeile\n");
  srt.close();
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-i", base, "-f", "lavfi", "-i", "sine=frequency=440:duration=20",
                          "-i", dir + "/subs.srt", "-map", "0:v", "-map", "0:a", "-map", "1:a", "-map", "2", "-c:v",
                          "copy", "-c:a", "mp2", "-c:s", "srt", "-metadata:s:a:0", "language=eng",
                          "-metadata:s:a:1", "language=deu", "-metadata:s:s:0", "language=jpn", dir + "/tracks.mkv"});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
  const QVariantMap tracks{{"channel", QVariantMap{{"id", "film-2"}, {"title", "Tracks"},
                                                   {"streamUrl", dir + "/tracks.mkv"}, {"playlistId", "pl-1"}}},
                           {"live", false}};
  QMetaObject::invokeMethod(homeState(), "openPlayer", Q_ARG(QVariantMap, tracks));
  ASSERT_TRUE(waitVisible("playerAudio", 10000));
  ASSERT_TRUE(click("playerAudio"));
  ASSERT_TRUE(waitVisible("audioSheet", 5000));
  shot("player-audio");
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("audioSheet"); }, 5000));
  ASSERT_TRUE(click("playerSubtitles"));
  ASSERT_TRUE(waitVisible("subtitleSheet", 5000));
  shot("player-subtitles");
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("subtitleSheet"); }, 5000));

  // The subtitle itself in the page's style, once the controls have faded.
  const QVariantList subtitles = player()->property("subtitleTracks").toList();
  ASSERT_FALSE(subtitles.isEmpty());
  player()->setProperty("subtitleTrack", subtitles[0].toMap().value("id"));
  QTest::qWait(5000);
  shot("player-subtitle-text");
}

// A recording under way: the page's message, then its row on the recordings page, its
// title beside the stop button.
TEST_F(Screens, Recording) {
  RUN_ISOLATED();
  startOnPlaylist();
  if (waitVisible("parentalChoiceDialog", 5000)) {
    ASSERT_TRUE(click("dialogCancel"));
  }
  openGroup("News");
  QString alpha;
  ASSERT_NO_FATAL_FAILURE(playFirstChannel(&alpha));
  ASSERT_TRUE(click("playerMore"));
  ASSERT_TRUE(waitVisible("menuRecord", 5000));
  ASSERT_TRUE(click("menuRecord"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !snackText().isEmpty(); }, 20000));
  shot("player-recording");
  ASSERT_TRUE(click("playerPageClose"));
  ASSERT_TRUE(waitVisible("miniPlayer", 5000));
  ASSERT_TRUE(click("tab_recordings"));
  ASSERT_TRUE(waitVisible("stopRecording", 5000));
  shot("recordings-active");
}

}  // namespace
}  // namespace oskelu::app::test
