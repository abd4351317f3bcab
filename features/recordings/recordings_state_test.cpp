// The recordings page's state: its rows from the recorder, the figures of a finished
// recording, cancelling a schedule, deleting after the question.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <QUrl>

#include "core/providers/locale_notifier.h"
#include "core/state/preferences.h"
#include "features/guide/guide_test_support.h"
#include "features/player/player_screen_state.h"
#include "features/recordings/recordings_state.h"

namespace oskelu::features {
namespace {

using namespace oskelu::core;
using namespace testing_support;
using test::at;

// Each test writes its lists with storeLists() first and then calls open(), because the recorder
// takes them from the stored preferences when it starts.
class RecordingsTest : public ::testing::Test, public test::GuideFixture {
 protected:
  std::unique_ptr<RecordingsState> page;
  // The page was built on the fixture's services, so it goes before they do.
  ~RecordingsTest() override { page.reset(); }

  // Makes a file of exactly `bytes` bytes by setting its length, without writing content, and
  // returns its full path for use in a Recording.
  QString file(const QString& name, qint64 bytes) {
    const QString folder = dir.path() + "/Documents/recordings";
    QDir().mkpath(folder);
    QFile f(folder + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.resize(bytes);
    return f.fileName();
  }
  // Stored as an earlier run of the recorder left them.
  void storeLists(const std::vector<Recording>& done, const std::vector<ScheduledRecording>& planned) {
    // The same folder the fixture runs on, so the lists go through the real encoding and are found
    // at start.
    auto prefs = state::Preferences::openIn(dir.path());
    runTask(prefs->setString(kRecordingsPreference, QString::fromStdString(encodeRecordings(done))));
    runTask(prefs->setString(kScheduledPreference, QString::fromStdString(encodeScheduled(planned))));
  }
  void open() {
    // The clock is set to 14:00 before anything starts, so schedules from 15:00 on still lie ahead
    // and recordings from the morning are past.
    clock->advanceTo(at(14, 0));
    start();
    page = std::make_unique<RecordingsState>(services.get());
  }
  QStringList rows() {
    // One string per row, "kind:title|subtitle"; the bar is left out when the subtitle is empty,
    // as on headers.
    QStringList out;
    for (int i = 0; i < page->rows().count(); ++i) {
      const QVariantMap& r = page->rows().row(i);
      out << r.value("kind").toString() + ":" + r.value("title").toString() +
                 (r.value("subtitle").toString().isEmpty() ? "" : "|" + r.value("subtitle").toString());
    }
    return out;
  }
};

TEST_F(RecordingsTest, NothingRecordedShowsOnlyTheCompletedHeaderAndTheHint) {
  open();
  EXPECT_EQ(rows(), (QStringList{"header:Completed",
                                 "hint:No recordings yet.\nUse the ⏺ button in the player or schedule from the "
                                 "program guide."}));
}

TEST_F(RecordingsTest, FinishedRecordingsShowTheirLengthAndWholeMebibytesOfTheFileOnDisk) {
  // One byte short of a MiB must show as 0MB, and 3 MiB plus 5 bytes as 3MB: sizes are cut down,
  // not rounded.
  const QString small = file("1_small.ts", 1048575);
  const QString big = file("2_big.ts", 3 * 1048576 + 5);
  // Lengths are in seconds: 3659 gives 60min with the odd 59 seconds dropped, while 59 and 30 stay
  // below a minute and show as seconds.
  storeLists({Recording{"2", "One", "Big", big, at(9, 5), 3600 + 59},
              Recording{"1", "Two", "Small", small, at(8, 0), 59},
              Recording{"0", "Two", "Gone", file("0_gone.ts", 5 << 20), at(7, 0), 30}},
             {ScheduledRecording{"c", "Three", "Later", at(15, 0), at(16, 0)}});
  open();
  // Scheduled rows come before finished ones, and each list keeps its stored order.
  EXPECT_EQ(rows(), (QStringList{"header:Scheduled", "scheduled:Later|Three • 05/03 15:00", "header:Completed",
                                 "recording:Big|One • 05/03 09:05 • 60min • 3MB",
                                 "recording:Small|Two • 05/03 08:00 • 59s • 0MB",
                                 "recording:Gone|Two • 05/03 07:00 • 30s • 5MB"}));
  // A file removed behind the recorder's back shows 0 MB at the next rebuild.
  ASSERT_TRUE(QFile::remove(dir.path() + "/Documents/recordings/0_gone.ts"));
  // Cancelling the only schedule is just a way to force a rebuild. It takes away the scheduled
  // header and row, leaving the completed header and three recordings, so the removed file is at
  // row 3.
  page->cancelSchedule(0);
  ASSERT_TRUE(waitUntil([&] { return page->rows().row(0).value("kind") == "header" && page->rows().count() == 4; }));
  EXPECT_EQ(page->rows().row(3).value("subtitle").toString(), "Two • 05/03 07:00 • 30s • 0MB");
}

TEST_F(RecordingsTest, AClipWithoutAChannelNameStartsItsLineWithTheDay) {
  // With no channel name the separator before the day has to go too; 120 seconds give 2min and an
  // empty file 0MB.
  storeLists({Recording{"1", "", "Late Film", file("1_Late_Film.ts", 0), at(8, 0), 120}}, {});
  open();
  EXPECT_EQ(rows().last(), "recording:Late Film|05/03 08:00 • 2min • 0MB");
}

TEST_F(RecordingsTest, TheHeadersFollowALanguageChangeAtOnce) {
  open();
  ASSERT_EQ(page->rows().row(0).value("title").toString(), "Completed");
  ref().notifier(localeProvider).setLocale(l10n::LocaleId::fromLanguageCode("de"));
  // The new title arrives through a change notice, so the test waits for it to differ before
  // comparing it with the translated text.
  ASSERT_TRUE(waitUntil([&] { return page->rows().row(0).value("title").toString() != "Completed"; }));
  EXPECT_EQ(page->rows().row(0).value("title").toString(), services->texts()->recordingsCompleted());
}

TEST_F(RecordingsTest, AFinishedRecordingPlaysOnAPlayerPageOfItsOwnThatIsNotLive) {
  // A space, a percent sign and a hash all have a meaning in URLs; the path must survive the way
  // into the stream URL and back.
  const QString path = file("1 100% #1.ts", 200000);
  storeLists({Recording{"1", "Two", "Small", path, at(8, 0), 600}}, {});
  open();
  // Calls the coroutine itself, not play(), so that runTask can wait until it has finished.
  runTask(page->_play(0));
  ui::Navigator& nav = services->navigator();
  ASSERT_EQ(nav.top(), "player");
  const QVariantMap props = nav.data(nav.index(nav.depth() - 1), ui::Navigator::PropsRole).toMap();
  EXPECT_FALSE(props.value("live").toBool());
  const Channel item = PlayerScreenState::channelFromProps(props);
  // The channel made for the player takes its id from the recording's, "1" becoming "rec_1".
  EXPECT_EQ(item.id(), "rec_1");
  EXPECT_EQ(item.title(), "Small");
  EXPECT_EQ(QUrl(item.streamUrl()).toLocalFile(), path) << item.streamUrl().toStdString();
}

TEST_F(RecordingsTest, TheCloseButtonCancelsAScheduleAtOnce) {
  storeLists({}, {ScheduledRecording{"c", "Three", "Later", at(15, 0), at(16, 0)},
                  ScheduledRecording{"d", "Four", "Much later", at(17, 0), at(18, 0)}});
  open();
  // The index counts schedules only, so 0 is "Later" although row 0 of the page is a header.
  page->cancelSchedule(0);
  ASSERT_TRUE(waitUntil([&] { return ref().read(recorderProvider).scheduled.size() == 1; }));
  EXPECT_EQ(ref().read(recorderProvider).scheduled[0].title, "Much later");
  EXPECT_EQ(services->dialogs().openCount(), 0);
}

TEST_F(RecordingsTest, DeletingAsksFirstAndOnlyYesRemovesTheFileAndTheEntry) {
  const QString path = file("1_small.ts", 200000);
  storeLists({Recording{"1", "Two", "Small", path, at(8, 0), 600}}, {});
  open();
  for (const QVariant& no : {QVariant(false), QVariant()}) {  // Cancel, or closed without answer
    page->confirmDelete(0);
    ASSERT_TRUE(answer("ConfirmDialog", no));
    // Gives a wrongly started deletion the chance to run before the entry is counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(ref().read(recorderProvider).recordings.size(), 1u);
  }
  page->confirmDelete(0);
  // The dialog is checked while still open, before the answer closes it.
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; }));
  EXPECT_EQ(services->dialogs().lastProps().value("title").toString(), "Delete recording?");
  EXPECT_EQ(services->dialogs().lastProps().value("body").toString(), "Small");
  ASSERT_TRUE(answer("ConfirmDialog", true));
  ASSERT_TRUE(waitUntil([&] { return ref().read(recorderProvider).recordings.empty(); }));
  EXPECT_FALSE(QFile::exists(path));
  // The page follows the recorder by a notice, so its hint may appear later than the emptied list.
  EXPECT_TRUE(waitUntil([&] { return page->rows().row(page->rows().count() - 1).value("kind") == "hint"; }));
}

}  // namespace
}  // namespace oskelu::features
