// A recording the program could not end itself: the real program, on the case's own
// display, records a scheduled programme from a loopback channel, then its window is
// closed (as a window manager's close button does), it is told to stop (SIGTERM) or it
// is killed. At the next start the clip is listed with its length, and it plays. And a
// stop while the disk holds a write back ends the program all the same.
#include <QProcess>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "app/app_harness.h"
#include "core/services/m3u_parser.h"
#include "core/services/migrations.h"
#include "testing/held_open.h"
#include "testing/stream_fixture.h"
#include "testing/wait.h"

namespace oskelu::app::test {
namespace {

using testing_support::ServerResponse;
using testing_support::waitFor;

class RecordingQuitE2e : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    QByteArray list = "#EXTM3U\n";
    for (const char* name : {"Alpha", "Beta"}) {
      list += QByteArray("#EXTINF:-1 group-title=\"News\",") + name + "\n" + streamUrl(name).toUtf8() + "\n";
      // Longer than any clip here: its timestamps run on without a jump back.
      server.route(QByteArray("/live/") + name + ".ts", testing_support::liveStreamResponse({.seconds = 60}));
    }
    server.route("/news.m3u", ServerResponse::text(list, "audio/x-mpegurl"));
  }
  void TearDown() override {
    if (program && program->state() != QProcess::NotRunning) {
      program->kill();
      program->waitForFinished(10000);
    }
    AppHarness::TearDown();
  }
  QString streamUrl(const char* name) { return server.url(QByteArray("/live/") + name + ".ts").toString(); }

  // A programme of Alpha, scheduled earlier from the guide, that runs now.
  void scheduleEveningNews() {
    const QDateTime now = QDateTime::currentDateTime();
    const QString alpha = core::M3uParser::_stableId("pl-1", "Alpha", streamUrl("Alpha"));
    const core::ScheduledRecording due{alpha, "Alpha", "Evening News", now.addSecs(-60), now.addSecs(3600)};
    testing_support::runTask(state::Preferences::openIn(support())->setString(
        core::kScheduledPreference, QString::fromStdString(core::encodeScheduled({due}))));
  }
  // The program as a user starts it, on this case's display, with its library and the
  // schedule; the recorder's first tick, 30 s after the home, starts the recording. On a
  // TV device (`tv`) the device's player records it.
  void startProgramRecording(bool tv = false) {
    prepareLibrary(server.url("/news.m3u").toString());
    scheduleEveningNews();
    applyShotLook();
    program = std::make_unique<QProcess>();
    program->setProcessChannelMode(QProcess::MergedChannels);
    if (tv) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QString::fromLatin1(plugins::tv_device::kModeVariable), "1");
      program->setProcessEnvironment(env);
    }
    program->start(QStringLiteral(OSKELU_PROGRAM), {});
    ASSERT_TRUE(program->waitForStarted(20000));
    // This process serves the channel meanwhile.
    ASSERT_TRUE(waitFor([&] { return clipLongEnough() || program->state() == QProcess::NotRunning; }, 150000));
    ASSERT_EQ(program->state(), QProcess::Running) << program->readAll().toStdString();
  }
  bool programEnded(int ms) {
    return waitFor([&] { return program->state() == QProcess::NotRunning; }, ms);
  }
  // The recordings list as stored on disk.
  std::vector<core::Recording> stored() {
    std::vector<core::Recording> out;
    const auto text = state::Preferences::openIn(support())->getString(core::kRecordingsPreference);
    if (!text) return out;
    for (const auto& e : nlohmann::json::parse(text->toStdString())) out.push_back(core::Recording::fromJson(e.dump()));
    return out;
  }
  // The named pipes in the recordings folder.
  QStringList pipes() {
    QStringList out;
    const QDir dir(documents() + "/recordings");
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
      struct stat st {};
      if (::lstat(QFile::encodeName(dir.filePath(name)).constData(), &st) == 0 && S_ISFIFO(st.st_mode)) out << name;
    }
    return out;
  }
  // The recordings page of the program started again lists the clip; it plays.
  void listedAndPlays(const core::Recording& clip, const QString& shotName) {
    startApp();
    ASSERT_TRUE(waitFor([&] { return titles().size() == 1; }, 20000));
    ASSERT_TRUE(click("tab_recordings"));
    ASSERT_TRUE(waitVisible("recording_0"));
    EXPECT_EQ(modelRows("recordingsList", "title").last(), clip.title);
    EXPECT_TRUE(modelRows("recordingsList", "subtitle").last().startsWith("Alpha • "));
    shot(shotName);
    ASSERT_TRUE(click("recording_0"));
    ASSERT_TRUE(waitVisible("playerPage", 10000));
    EXPECT_TRUE(waitFor([&] { return playerPosition() >= 1; }, 60000))
        << playerPosition() << " of " << playerDuration() << ", " << QFileInfo(clip.filePath).size() << " bytes";
  }

  // The program ended in good order with the clip listed, and left no lock file behind.
  void quitAsAClose(const QString& shotName) {
    ASSERT_TRUE(programEnded(60000)) << "the quit ends the program";
    const QByteArray output = program->readAll();
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program->exitCode(), 0) << output.toStdString();
    EXPECT_EQ(QDir(documents()).entryList({"*.lock"}, QDir::Files), QStringList()) << "every box let go";
    EXPECT_FALSE(QDir(documents()).entryList({"*.kest"}, QDir::Files).isEmpty()) << "the boxes were open";

    const std::vector<core::Recording> list = stored();
    ASSERT_EQ(list.size(), 1u) << output.toStdString();
    EXPECT_EQ(list[0].title, "Evening News");
    EXPECT_EQ(list[0].channelName, "Alpha");
    ASSERT_TRUE(list[0].duration) << "ended as a stop ends it, before the program went";
    EXPECT_GE(*list[0].duration, core::RecorderNotifier::kMinKeptSeconds);
    EXPECT_TRUE(QFileInfo::exists(list[0].filePath));
    EXPECT_EQ(state::Preferences::openIn(support())->getString(core::kScheduledPreference), "[]");
    listedAndPlays(list[0], shotName);
  }

  std::unique_ptr<QProcess> program;
};

TEST_F(RecordingQuitE2e, AScheduledRecordingRunningWhenTheWindowClosesIsListedAfterTheRestartAndPlays) {
  RUN_ISOLATED_ON_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(startProgramRecording());
  ASSERT_TRUE(xCloseWindow("Oskelu"));
  ASSERT_NO_FATAL_FAILURE(quitAsAClose("recordings-after-quit"));
}

// A logout or `kill` (SIGTERM) takes the close's way out: the recording ends and is
// listed, and the boxes let go of their lock files, so the next open is a clean one.
TEST_F(RecordingQuitE2e, ARecordingRunningWhenTheProgramIsToldToStopIsListedAfterTheRestartAndPlays) {
  RUN_ISOLATED_ON_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(startProgramRecording());
  program->terminate();
  ASSERT_NO_FATAL_FAILURE(quitAsAClose("recordings-after-stop-signal"));
}

TEST_F(RecordingQuitE2e, AClipLeftByAKilledProgramIsListedWithItsLengthAtTheNextStart) {
  RUN_ISOLATED_ON_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(startProgramRecording());
  program->kill();  // SIGKILL: nothing runs on the way out
  ASSERT_TRUE(programEnded(20000));
  std::vector<core::Recording> list = stored();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0].duration) << "left running";

  listedAndPlays(list[0], "recordings-after-kill");
  ASSERT_TRUE(waitFor([&] {
    list = stored();
    return list.size() == 1 && list[0].duration;
  }, 20000));
  EXPECT_GE(*list[0].duration, core::RecorderNotifier::kMinKeptSeconds) << "its length read from the file";
  EXPECT_EQ(list[0].title, "Evening News");
}

// A disk that holds a write for good (a hung network share) does not keep a stopped
// program: the quit waits for the write for its budget, then the program ends, and the
// file the write would have replaced is whole. The write here is the start's own: the
// list of a clip an earlier run left, with its length found.
TEST_F(RecordingQuitE2e, AStopBySignalEndsTheProgramWhileTheDiskStillHoldsAWrite) {
  RUN_ISOLATED_ON_DISPLAY();
  prepareLibrary(server.url("/news.m3u").toString());
  const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
  const QString clip = documents() + "/recordings/" + core::recordingFileName(start.toMSecsSinceEpoch(), "Late News");
  ASSERT_TRUE(QDir().mkpath(documents() + "/recordings"));
  {
    QFile f(clip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testing_support::testStreamBytes({.seconds = 7, .width = 160, .height = 120}));
  }
  const core::Recording left{QString::number(start.toMSecsSinceEpoch()), "Alpha", "Late News", clip, start,
                             std::nullopt};
  const QString listed = QString::fromStdString(core::encodeRecordings({left}));
  auto prefs = state::Preferences::openIn(support());
  testing_support::runTask(prefs->setString(core::kRecordingsPreference, listed));
  // As an earlier run left them: the start's one-shot steps done, so the list is its first write.
  testing_support::runTask(prefs->setBool(core::kGroupSentinelsMigrated, true));
  testing_support::runTask(prefs->setBool(core::kContentReprobed, true));

  testing_support::HeldOpen hung(support() + "/preferences.json.tmp");
  ASSERT_TRUE(hung.valid());
  program = std::make_unique<QProcess>();
  program->setProcessChannelMode(QProcess::MergedChannels);
  program->start(QStringLiteral(OSKELU_PROGRAM), {});
  ASSERT_TRUE(program->waitForStarted(20000));
  ASSERT_TRUE(waitFor([&] { return hung.holding() || program->state() == QProcess::NotRunning; }, 60000))
      << program->readAll().toStdString();
  ASSERT_EQ(program->state(), QProcess::Running);

  program->terminate();
  // The budget and the way out, far within the time the kernel holds a write for.
  ASSERT_TRUE(programEnded(30000)) << "the stopped program waited for the disk";
  const QByteArray output = program->readAll();
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(program->exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(hung.holding()) << "the write went through after all";
  EXPECT_EQ(QDir(documents()).entryList({"*.lock"}, QDir::Files), QStringList()) << "every box let go";
  hung.release();
  EXPECT_EQ(state::Preferences::openIn(support())->getString(core::kRecordingsPreference), listed)
      << "the file as it was";
}

// On a TV device the device's player writes the clip through named pipes beside it; a
// kill leaves them, and one that a file manager or player opens would keep it waiting.
// The next start removes them and lists the clip.
TEST_F(RecordingQuitE2e, ATvRecordingKilledLeavesNoPipeAfterTheNextStart) {
  RUN_ISOLATED_ON_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(startProgramRecording(true));
  program->kill();
  ASSERT_TRUE(programEnded(20000));
  ASSERT_FALSE(pipes().isEmpty()) << "the device's pipes, as the kill left them: " << clipsShown().toStdString();

  startTvApp();
  std::vector<core::Recording> list;
  ASSERT_TRUE(waitFor([&] {
    list = stored();
    return list.size() == 1 && list[0].duration;
  }, 30000));
  EXPECT_EQ(pipes().join(", ").toStdString(), "");
  EXPECT_TRUE(QFileInfo::exists(list[0].filePath));
  EXPECT_EQ(list[0].title, "Evening News");
}

}  // namespace
}  // namespace oskelu::app::test
