// The one-channel guide's state: cut-off, row actions, reminders, catch-up.
#include <gtest/gtest.h>

#include "core/providers/global_player.h"
#include "core/providers/reminders.h"
#include "features/guide/channel_guide_state.h"
#include "features/guide/guide_test_support.h"
#include "features/player/player_screen_state.h"

namespace oskelu::features {
namespace {

using namespace oskelu::core;
using namespace testing_support;
using test::at;
using test::guideChannel;
using test::programme;

class ChannelGuideTest : public ::testing::Test, public test::GuideFixture {
 protected:
  std::unique_ptr<ChannelGuideState> guide;
  // The state goes before the services and the container it was built on.
  ~ChannelGuideTest() override { guide.reset(); }

  // The clock is set before the state is built, because rows are judged by the time at their
  // rebuild and do not change as time passes.
  void open(const QString& channelId, const QDateTime& now = at(14, 0)) {
    clock->advanceTo(now);
    start();
    guide = std::make_unique<ChannelGuideState>(services.get(), channelId);
  }
  QStringList column(const char* role) {
    QStringList out;
    for (int i = 0; i < guide->rows().count(); ++i) out << guide->rows().row(i).value(role).toString();
    return out;
  }
};

// One channel has no guide key, the other a key without entries. The guide itself is filled for
// another channel, so the result does not come from an empty guide.
TEST_F(ChannelGuideTest, WithoutAGuideKeyOrItsEntriesThePageSaysThereIsNoData) {
  storePlaylist("p");
  storeChannel(guideChannel("none", "p", std::nullopt, std::nullopt));
  storeChannel(guideChannel("missing", "p", std::nullopt, QString("missing.tv")));
  for (const char* id : {"none", "missing"}) {
    SCOPED_TRACE(id);
    open(id);
    setGuide({{"other.tv", {programme("other.tv", "X", at(13, 0), at(15, 0))}}});
    EXPECT_TRUE(guide->noData());
    EXPECT_EQ(guide->rows().count(), 0);
    // Taken down from the state to the container, so that open() can start afresh for the second
    // channel.
    guide.reset();
    services.reset();
    container.reset();
  }
}

// At 14:00 the plain channel loses Ended, which ended at 13:59, and keeps Live, which runs until
// 15:00. With 3 archive days the limit is 14:00 three days back: AtCutOff ends exactly then and is
// dropped, while TwoDaysAgo stays.
TEST_F(ChannelGuideTest, TheCutOffIsNowOrTheArchiveDaysBackAndItsExactEndIsLeftOut) {
  storePlaylist("x", IptvPlaylistType::xtream, 0, "http://127.0.0.1:9", QString("user"));
  storeChannel(guideChannel("plain", "x", std::nullopt, QString("g")));
  storeChannel(guideChannel("archive", "x", std::nullopt, QString("g"), 3));
  // The entries are out of order on purpose, so the expected titles also prove the sorting by
  // start.
  const EpgData data{{"g",
                      {programme("g", "Next", at(15, 0), at(16, 0)), programme("g", "AtCutOff", at(13, 0, -3), at(14, 0, -3)),
                       programme("g", "TwoDaysAgo", at(10, 0, -2), at(11, 0, -2)),
                       programme("g", "Ended", at(13, 0), at(13, 59)), programme("g", "Live", at(13, 59), at(15, 0))}}};
  open("plain");
  setGuide(data);
  ASSERT_TRUE(waitUntil([&] { return guide->rows().count() > 0; }));
  EXPECT_FALSE(guide->noData());
  EXPECT_EQ(column("title"), (QStringList{"Live", "Next"}));
  // No wait is needed here: the guide data is already loaded, and the constructor builds the rows
  // from it.
  guide = std::make_unique<ChannelGuideState>(services.get(), "archive");
  EXPECT_EQ(column("title"), (QStringList{"TwoDaysAgo", "Ended", "Live", "Next"}));
  // Past rows replay, the live one has no button, the next one takes a reminder.
  EXPECT_EQ(column("button"), (QStringList{"catchup", "catchup", "", "remind"}));
  EXPECT_EQ(column("startText"), (QStringList{"10:00", "13:00", "13:59", "15:00"}));
  EXPECT_EQ(column("live"), (QStringList{"false", "false", "true", "false"}));
  EXPECT_EQ(guide->rows().row(3).value("timesText").toString(), QString("15:00 - 16:00 • 1h 0min"));
}

// The first toggle adds the reminder and the second, for the same channel and start, takes it
// away.
TEST_F(ChannelGuideTest, ASecondTapOnTheAlarmRemovesTheReminder) {
  storePlaylist("p");
  storeChannel(guideChannel("c", "p", std::nullopt, QString("g")));
  open("c");
  setGuide({{"g", {programme("g", "Live", at(13, 30), at(14, 30)), programme("g", "Next", at(15, 0), at(16, 0))}}});
  ASSERT_TRUE(waitUntil([&] { return guide->rows().count() == 2; }));

  // This programme started at 13:30, before the clock's 14:00, so the call returns without saving.
  // The list size of 1 below confirms it.
  guide->toggleReminder(0);  // live: no reminder
  guide->toggleReminder(1);
  ASSERT_TRUE(waitUntil([&] { return guide->rows().row(1).value("reminderSet").toBool(); }));
  const auto& list = ref().read(remindersProvider);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (ProgramReminder{"c", "Ch c", "Next", at(15, 0)}));

  // The row shows the reminder by now, so this call meets a saved one and removes it.
  guide->toggleReminder(1);
  ASSERT_TRUE(waitUntil([&] { return !guide->rows().row(1).value("reminderSet").toBool(); }));
  EXPECT_TRUE(ref().read(remindersProvider).empty());
}

// The archive days keep the ended programme in the list, but an M3U playlist yields no replay
// channel, so the row has no button and the tap must stop at the empty entry.
TEST_F(ChannelGuideTest, APastRowWithoutCatchUpDoesNothingWhenTapped) {
  storePlaylist("p");
  storeChannel(guideChannel("c", "p", std::nullopt, QString("g"), 3));  // archive, but an M3U list
  open("c");
  setGuide({{"g", {programme("g", "Ended", at(12, 0), at(13, 0))}}});
  ASSERT_TRUE(waitUntil([&] { return guide->rows().count() == 1; }));
  EXPECT_EQ(guide->rows().row(0).value("button").toString(), "");
  guide->activate(0);
  // Lets pending events run first; otherwise a page opened late would go unnoticed by the check
  // below.
  QCoreApplication::processEvents();
  EXPECT_FALSE(services->navigator().isOpen("player"));
}

// The stack is player, guide, and then a second player for the replay. Going back to the player
// page beneath would show the live channel instead.
TEST_F(ChannelGuideTest, AReplayOpensItsOwnPlayerPageOverTheGuideEvenWithOneBeneath) {
  storePlaylist("x", IptvPlaylistType::xtream, 0, "http://127.0.0.1:9", QString("user"));
  storeChannel(guideChannel("c", "x", std::nullopt, QString("g"), 3));
  open("c");
  setGuide({{"g", {programme("g", "Ended", at(12, 0), at(13, 0))}}});
  ASSERT_TRUE(waitUntil([&] { return guide->rows().count() == 1; }));
  // The guide was opened from the player page of the live channel.
  ui::Navigator& nav = services->navigator();
  nav.push("player", PlayerScreenState::routeProps(*guideChannel("c", "x", std::nullopt, QString("g")), true), false);
  nav.push("channelGuide", {{"channelId", "c"}});
  // Runs the coroutine to its end, so the page stack is settled when the next line reads it.
  runTask(guide->_activate(0));
  ASSERT_EQ(nav.top(), "player") << "the replay shows over the guide";
  // The top page is the last index, depth - 1; its properties tell the replay from the live page
  // at the bottom.
  const QVariantMap props = nav.data(nav.index(nav.depth() - 1), ui::Navigator::PropsRole).toMap();
  EXPECT_FALSE(props.value("live").toBool());
  const Channel item = PlayerScreenState::channelFromProps(props);
  // The replay gets an id of its own, built from the channel's id c, so it is not taken for the
  // live channel.
  EXPECT_TRUE(item.id().startsWith("c_catchup_")) << item.id().toStdString();
  EXPECT_FALSE(ref().read(globalPlayerProvider).channel) << "the page starts what it names";
}

// No channel is stored under this id: opening the grid needs neither a channel nor guide entries.
TEST_F(ChannelGuideTest, TheGridButtonOpensTheGrid) {
  open("c");
  guide->openGrid();
  EXPECT_TRUE(services->navigator().isOpen("epgGrid"));
}

}  // namespace
}  // namespace oskelu::features
