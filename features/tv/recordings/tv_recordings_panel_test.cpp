// The TV recordings panel over a recorder that reads its lists from real preferences and
// real files: the lines and rows, the keys, playing a file as an on-demand item, and
// deleting after the confirmation with the highlight kept inside the list.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "core/providers/global_player.h"
#include "core/providers/recorder.h"
#include "core/providers/tv_player.h"
#include "features/tv/recordings/tv_recordings_panel_state.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::tv {
namespace {

using namespace oskelu::core;
using namespace testing_support;

// Builds the panel over a recorder fed from a temporary folder. Each test calls open first, which
// writes the files and preferences, starts the fixture and only then creates the panel.
class TvRecordingsPanelTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  std::unique_ptr<TvRecordingsPanelState> panel;

  ~TvRecordingsPanelTest() override {
    // The panel goes first, as its watcher depends on the container that the base fixture still
    // holds; then pending preference writes are flushed.
    panel.reset();
    if (container) runTask(container->read(state::preferencesProvider)->flush());
  }
  QString folder() const { return dir.path() + "/Documents/recordings"; }
  // Finished recordings, newest first, each with a file on disk.
  void open(const std::vector<std::pair<QString, std::optional<qint64>>>& recordings,
            std::vector<ScheduledRecording> scheduled = {}) {
    QDir().mkpath(folder());
    std::vector<Recording> list;
    // The first recording starts an hour before the fixture's clock and each next one a minute
    // earlier, which gives newest-first order and a different id for each.
    qint64 startMs = clock->nowMs() - 3'600'000;
    for (const auto& [title, seconds] : recordings) {
      const QString path = folder() + "/" + QString::number(startMs) + " " + title + ".ts";
      // Opening for writing creates the file, but nothing is written, so every file is empty.
      QFile f(path);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      list.push_back(Recording{QString::number(startMs), "Channel " + title, title, path,
                               QDateTime::fromMSecsSinceEpoch(startMs), seconds});
      startMs -= 60'000;
    }
    // The lists are stored before start(), so that the recorder finds them when it first reads its
    // preferences.
    auto prefs = state::Preferences::openIn(dir.path());
    runTask(prefs->setString(kRecordingsPreference, QString::fromStdString(encodeRecordings(list))));
    runTask(prefs->setString(kScheduledPreference, QString::fromStdString(encodeScheduled(scheduled))));
    // Points the recorder at the test's own documents folder, so that no real recordings are read
    // or deleted.
    overrides = {state::overrideWithValue(documentsFolderProvider, dir.path() + "/Documents")};
    start();
    panel = std::make_unique<TvRecordingsPanelState>(services.get());
  }
  bool press(Qt::Key key) { return panel->key(key, true, false); }
  QStringList titles() {
    QStringList out;
    for (const auto& r : panel->rows()) out << r.toMap().value("title").toString();
    return out;
  }
};

TEST_F(TvRecordingsPanelTest, RowsShowChannelStartAndWholeMinutesOrTheSecondsOfAShortClip) {
  // "Cut" was left without a length by a killed run and its file holds nothing: the start
  // removes it, as a stop would have.
  open({{"Match", 3599}, {"Cut", std::nullopt}, {"Clip", 47}, {"Minute", 60}});
  // Waits because "Cut" is removed some time after the start. All four files are empty, so the
  // missing length is what sets "Cut" apart from the three that stay.
  ASSERT_TRUE(waitUntil([&] { return titles() == QStringList({"Match", "Clip", "Minute"}); }))
      << titles().join(", ").toStdString();
  const QString subtitle = panel->rows().value(0).toMap().value("subtitle").toString();
  EXPECT_TRUE(subtitle.startsWith("Channel Match • ")) << subtitle.toStdString();
  auto ending = [&](int row) {
    return panel->rows().value(row).toMap().value("subtitle").toString().section(QStringLiteral(" • "), -1);
  };
  // Minutes are rounded down: 3599 seconds are 59 whole minutes and 59 seconds. The 47 and 60
  // second clips check both sides of the change from seconds to minutes.
  EXPECT_EQ(ending(0), "59min");
  EXPECT_EQ(ending(1), "47s");
  EXPECT_EQ(ending(2), "1min");
  EXPECT_TRUE(panel->activeLine().isEmpty());
  EXPECT_TRUE(panel->scheduledLine().isEmpty());
}

TEST_F(TvRecordingsPanelTest, ScheduledRecordingsMakeOneLine) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(clock->nowMs() + 3'600'000);
  open({}, {ScheduledRecording{"c1", "One", "Late film", at, at.addSecs(3600)}});
  // The expected time is formatted from the same QDateTime, so the check does not depend on the
  // machine's time zone.
  EXPECT_EQ(panel->scheduledLine(), "1 scheduled — Late film " + at.toString("dd/MM HH:mm"));
}

TEST_F(TvRecordingsPanelTest, KeysWalkWithoutWrapAndLeftOrBackLeave) {
  open({{"A", 60}, {"B", 60}});
  QSignalSpy exits(panel.get(), &TvRecordingsPanelState::exitRequested);
  // Up on the first row is still taken though nothing moves, so the key does not leave the panel.
  EXPECT_TRUE(press(Qt::Key_Up));
  EXPECT_EQ(panel->focusedRow(), 0);
  press(Qt::Key_Down);
  // The second Down comes on the last of two rows and must leave the highlight there.
  press(Qt::Key_Down);
  EXPECT_EQ(panel->focusedRow(), 1);
  EXPECT_TRUE(press(Qt::Key_F5)) << "every key-down is the panel's";
  EXPECT_FALSE(panel->key(Qt::Key_Down, false, false)) << "key-ups pass on";
  press(Qt::Key_Left);
  press(Qt::Key_Escape);
  EXPECT_EQ(exits.count(), 2);
}

TEST_F(TvRecordingsPanelTest, OkPlaysTheFileAsAnOnDemandItem) {
  open({{"Match #1", 60}});
  press(Qt::Key_Return);
  const auto& p = ref().read(tvPlayerProvider);
  ASSERT_TRUE(p.channel.has_value());
  EXPECT_FALSE(p.isLive);
  EXPECT_TRUE(p.isFullPlayerOpen);
  EXPECT_TRUE(p.channel->id().startsWith("rec_"));
  EXPECT_EQ(p.channel->playlistId(), "recordings");
  // Left unescaped, the "#" would begin a URL fragment and cut the path short, so the address is
  // turned back into a local path and compared with the file's own.
  EXPECT_EQ(QUrl(p.channel->streamUrl()).toLocalFile(), ref().read(recorderProvider).recordings[0].filePath)
      << "a name with a space and a # still opens";
}

TEST_F(TvRecordingsPanelTest, DeletingTheLastRowMovesTheHighlightUp) {
  open({{"A", 60}, {"B", 60}});
  // Read before the deletion, since the recorder no longer lists the recording afterwards.
  const QString path = ref().read(recorderProvider).recordings[1].filePath;
  press(Qt::Key_Down);
  press(Qt::Key_Right);
  ASSERT_TRUE(answer("TvChoiceDialog", QVariant()));  // dismissed: nothing goes
  // Lets the resumed coroutine run, so that a wrong deletion after the dismissal would show up in
  // the next check.
  QCoreApplication::processEvents();
  EXPECT_EQ(titles().size(), 2);
  press(Qt::Key_Right);
  // The dialog names "B" again, so the dismissal left the highlight on the second row.
  EXPECT_EQ(services->dialogs().lastProps().value("body"), "B");
  ASSERT_TRUE(answer("TvChoiceDialog", true));
  ASSERT_TRUE(waitUntil([&] { return titles() == QStringList{"A"}; }));
  // The highlight was on row 1 and one row is left, so the refresh clamps it to 0.
  EXPECT_EQ(panel->focusedRow(), 0);
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(TvRecordingsPanelTest, AnEmptyListTakesOkAndRightWithoutEffect) {
  open({});
  // Both keys are taken, yet neither a dialog nor playback may start, because there is no row to
  // act on.
  EXPECT_TRUE(press(Qt::Key_Return));
  EXPECT_TRUE(press(Qt::Key_Right));
  EXPECT_EQ(services->dialogs().openCount(), 0);
  EXPECT_FALSE(ref().read(tvPlayerProvider).channel.has_value());
}

}  // namespace
}  // namespace oskelu::tv
