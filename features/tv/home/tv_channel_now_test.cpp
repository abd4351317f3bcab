// The programme now and next of a channel, and what the preview bar and a tile read of a
// channel through TvChannelNow over real boxes and the fake clock.
#include <gtest/gtest.h>

#include "core/providers/channel_notifier.h"
#include "core/providers/epg_providers.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/tv_player.h"
#include "features/tv/home/tv_channel_now.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::features {
namespace {

using namespace oskelu::core;
using namespace testing_support;

// UTC keeps the hours, and the texts formatted from them, the same in whatever time zone the test
// runs.
QDateTime at(int h, int m) { return QDateTime(QDate(2024, 3, 1), QTime(h, m), Qt::UTC); }
EpgProgram prog(const QString& title, QDateTime s, QDateTime e) { return EpgProgram{"g", title, std::nullopt, s, e}; }

// Noon is the present in each case. Both bounds are strict, so a programme that starts or ends at
// 12:00 is not on air. The first case lists C ahead of B to show that the next one is the earliest
// to start, not the first in the list.
TEST(NowAndNext, StrictTimes) {
  const QDateTime noon = at(12, 0);
  struct Case {
    const char* name;
    std::vector<EpgProgram> list;
    QString now, next;
  } cases[] = {
      {"airing and next", {prog("A", at(11, 0), at(12, 30)), prog("C", at(14, 0), at(15, 0)), prog("B", at(12, 30), at(13, 0))}, "A", "B"},
      {"ends exactly now: not current", {prog("A", at(11, 0), at(12, 0)), prog("B", at(13, 0), at(14, 0))}, "", "B"},
      {"starts exactly now: neither", {prog("A", at(12, 0), at(13, 0))}, "", ""},
      {"overlapping: the first airing", {prog("A", at(11, 0), at(13, 0)), prog("B", at(11, 30), at(12, 30))}, "A", ""},
      {"nothing", {}, "", ""},
  };
  for (const auto& c : cases) {
    EpgData guide{{"g", c.list}};
    const NowNext nn = nowAndNext(guide, QString("g"), noon);
    // A missing programme is compared as an empty title, which is how the cases write "none".
    EXPECT_EQ(nn.now ? nn.now->title() : QString(), c.now) << c.name;
    EXPECT_EQ(nn.next ? nn.next->title() : QString(), c.next) << c.name;
  }
  EXPECT_FALSE(nowAndNext(EpgData{{"g", {prog("A", at(11, 0), at(13, 0))}}}, std::nullopt, noon).now) << "no guide id";
  EXPECT_FALSE(nowAndNext(EpgData{}, QString("g"), noon).now) << "no entry";
}

class TvChannelNowTest : public ::testing::Test, public ui::test::ScreenFixture {};

TEST_F(TvChannelNowTest, FollowsTheGuideThePlayerAndTheFavouriteFlag) {
  auto c = std::make_shared<Channel>("c1", "One", "http://127.0.0.1:9/1", "p", std::nullopt, QString("News"),
                                     QString("g"));
  storeChannel(c);
  storeChannel(ui::test::channel("c2", "Two", "p", QString("Sport")));
  start();
  ASSERT_TRUE(waitUntil([&] { return ref().read(channelsProvider).size() == 2; }));
  // The guide is the active playlist's: its channels read it.
  runTask(ref().notifier(activePlaylistIdProvider).set("p"));
  TvChannelNow now;
  now.setServices(services.get());
  now.setChannelId("c1");
  EXPECT_TRUE(now.known());
  EXPECT_EQ(now.title(), "One");
  // The channel is known from the store alone; its guide has not been set yet.
  EXPECT_FALSE(now.hasNow());
  EXPECT_EQ(now.group(), "News");
  EXPECT_EQ(now.clock(), "12:00");
  // No refresh is called here: the new guide must reach the object through its listener.
  ref().set(epgDataProvider, EpgData{{"g", {prog("Noon", at(11, 30), at(12, 30)), prog("Later", at(12, 30), at(13, 0))}}});
  EXPECT_EQ(now.nowTitle(), "Noon");
  // At 12:00 half of the hour from 11:30 to 12:30 has passed.
  EXPECT_DOUBLE_EQ(now.nowProgress(), 0.5);
  EXPECT_EQ(now.nextTitle(), "Later");
  EXPECT_EQ(now.nextStart(), "12:30");
  EXPECT_FALSE(now.favorite());
  ref().notifier(channelsProvider).toggleFavorite("c1");
  ASSERT_TRUE(waitUntil([&] { return now.favorite(); }));
  EXPECT_FALSE(now.playing());

  // The preview bar's copy follows the player, and the minute: its clock and the programme
  // on air never go stale.
  TvChannelNow preview;
  // Set before the services, while the tile above got its channel after them: both orders must
  // work.
  preview.setFollowPlayer(true);
  preview.setServices(services.get());
  // It follows the player, and nothing plays yet.
  EXPECT_FALSE(preview.known());
  runTask(ref().notifier(tvPlayerProvider).play(*c));
  EXPECT_TRUE(preview.known());
  EXPECT_TRUE(preview.playing());
  EXPECT_TRUE(now.playing());
  // One millisecond short of the minute, so the timer must not have fired; the next millisecond
  // brings the new clock text.
  clock->advance(59'999);
  EXPECT_EQ(preview.clock(), "12:00");
  clock->advance(1);
  EXPECT_EQ(preview.clock(), "12:01");
  EXPECT_EQ(preview.nowTitle(), "Noon");
  // From 12:01 to 12:31, past the change of programme at 12:30. It works only if each refresh sets
  // the timer for the following minute.
  clock->advance(30 * 60'000);
  EXPECT_EQ(preview.clock(), "12:31");
  EXPECT_EQ(preview.nowTitle(), "Later");
  EXPECT_EQ(now.nowTitle(), "Later") << "a tile's programme too";
  // No programme of the guide starts after 12:31.
  EXPECT_FALSE(preview.hasNext());
}

}  // namespace
}  // namespace oskelu::features
