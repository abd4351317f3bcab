// The series tab and the episodes sheet over an Xtream-Codes account on a loopback server.
#include <gtest/gtest.h>

#include "core/providers/global_player.h"
#include "features/films/vod_test_support.h"
#include "features/player/player_page_testing.h"
#include "features/series/episodes_state.h"
#include "features/series/series_screen_state.h"

namespace oskelu::features {
namespace {

using namespace testing_support;

// Runs the series grid and the episodes sheet against canned replies, from the listing of series
// to the opening of the player. Each test stores an account and then opens the grid; that helper
// also calls start(), so it comes before any use of the services. Where a sheet is needed, it
// opens last and is handed the same services as the grid. Navigation and player state are
// therefore read from the objects that the sheet itself acts on. Loading and playback finish
// asynchronously, so the tests wait for a condition before they check results.
class EpisodesTest : public ::testing::Test, public test::VodFixture {
 protected:
  std::unique_ptr<SeriesScreenState> grid;
  std::unique_ptr<EpisodesState> sheet;

  EpisodesTest() {
    replies["get_series_categories"] = R"([{"category_id":"5","category_name":"Drama"},{"category_id":"6","category_name":"XXX"}])";
    // Series 12 has no category_id, which is what puts "No category" among the grid's categories.
    replies["get_series"] = R"([{"series_id":10,"name":"Lost","category_id":"5","cover":"http://127.0.0.1:9/l.jpg"},
                               {"series_id":11,"name":"Night","category_id":"6"},
                               {"series_id":12,"name":"Empty"}])";
    // Seasons 10, 2 and 1, each out of order inside.
    replies["get_series_info_10"] = R"({"episodes":{
        "10":[{"id":"1001","title":"Ten one","episode_num":1}],
        "2":[{"id":"202","title":"Two two","episode_num":2},{"id":"201","title":"Two one","episode_num":1}],
        "1":[{"id":"105","title":"One five","episode_num":5},{"id":"101","title":"Pilot","episode_num":1}]}})";
    replies["get_series_info_11"] = R"({"episodes":{"2":[{"id":"1101","title":"Only","episode_num":1}]}})";
    replies["get_series_info_12"] = R"({"episodes":{}})";
  }
  // Both states hold on to the base fixture's services, so they go before the base is torn down.
  ~EpisodesTest() override {
    sheet.reset();
    grid.reset();
  }
  void openSheet(const QString& seriesId) {
    sheet = std::make_unique<EpisodesState>();
    sheet->setSeriesId(seriesId);
    sheet->setServices(services.get());
    // loading() starts out true, so this wait cannot pass before the sheet has settled.
    ASSERT_TRUE(waitUntil([&] { return !sheet->loading(); }));
  }
  void openGrid() {
    start();
    grid = std::make_unique<SeriesScreenState>();
    grid->setServices(services.get());
    ASSERT_TRUE(waitUntil([&] { return grid->count() == 3; }));
  }
  // Season rows as "[S n]", episode rows as "<episode> <title>".
  QStringList rows() const {
    // A closed season still reports its count: "[S2 2]" with no episode rows after it is season 2,
    // closed, with two episodes.
    QStringList out;
    const EpisodesModel& m = sheet->rows();
    for (int i = 0; i < m.rowCount(); ++i) {
      const QModelIndex at = m.index(i);
      if (m.data(at, EpisodesModel::IsSeasonRole).toBool())
        out << QString("[S%1 %2]").arg(m.data(at, EpisodesModel::SeasonRole).toInt())
                   .arg(m.data(at, EpisodesModel::CountRole).toInt());
      else
        out << QString("%1 %2").arg(m.data(at, EpisodesModel::EpisodeRole).toInt())
                   .arg(m.data(at, EpisodesModel::TitleRole).toString());
    }
    return out;
  }
};

TEST_F(EpisodesTest, SeriesGridHasTheFilmsRules) {
  storeAccount();
  openGrid();
  EXPECT_EQ(grid->categories(), (QStringList{"Drama", "No category", "XXX"}));
  grid->setCategory("No category");
  ASSERT_EQ(grid->count(), 1);
  EXPECT_EQ(grid->items().at(0).name, "Empty");
  // Without clearing the category, the search would run on "Empty" alone and find nothing.
  grid->setCategory("");
  grid->setSearchText("LO");
  ASSERT_EQ(grid->count(), 1);
  EXPECT_EQ(grid->items().at(0).id, "10");
}

TEST_F(EpisodesTest, SeasonsAscendOnlyTheFirstOpensAndEpisodesKeepTheListOrder) {
  storeAccount();
  openGrid();
  openSheet("10");
  EXPECT_EQ(sheet->name(), "Lost");
  // Seasons sort as numbers; as text, 10 would come before 2. Episode 5 precedes episode 1 in the
  // reply, yet the rows show 1 first.
  EXPECT_EQ(rows(), (QStringList{"[S1 2]", "1 Pilot", "5 One five", "[S2 2]", "[S10 1]"}));
  sheet->toggleSeason(10);
  sheet->toggleSeason(1);
  EXPECT_EQ(rows(), (QStringList{"[S1 2]", "[S2 2]", "[S10 1]", "1 Ten one"}));
  sheet->toggleSeason(2);
  EXPECT_EQ(rows(), (QStringList{"[S1 2]", "[S2 2]", "1 Two one", "2 Two two", "[S10 1]", "1 Ten one"}));
}

TEST_F(EpisodesTest, OneSeasonTwoOpensAndNoEpisodesSaysSo) {
  storeAccount();
  openGrid();
  openSheet("11");
  // The first season in order opens, whatever its number; here that is 2.
  EXPECT_EQ(rows(), (QStringList{"[S2 1]", "1 Only"}));
  // Assigning in openSheet would build the new state before destroying the old one; the reset
  // keeps them from overlapping.
  sheet.reset();
  openSheet("12");
  EXPECT_TRUE(sheet->empty());
  EXPECT_TRUE(rows().isEmpty());
}

TEST_F(EpisodesTest, AnEpisodePlaysUnderTheSeriesNameAndCodeAndTheSheetCloses) {
  storeAccount();
  openGrid();
  ui::Navigator& nav = services->navigator();
  const int key = nav.push("seriesDetails", {}, false);
  openSheet("10");
  sheet->setRouteKey(key);
  sheet->play("105");
  ASSERT_TRUE(waitUntil([&] { return nav.isOpen("player"); }));
  EXPECT_FALSE(nav.isOpen("seriesDetails"));
  EXPECT_FALSE(ref().read(core::globalPlayerProvider).channel) << "the page starts the episode, after offering a stored position";
  auto page = test::startTopPlayerPage(*services);
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntil([&] { return ref().read(core::globalPlayerProvider).channel.has_value(); }));
  const auto& playing = ref().read(core::globalPlayerProvider);
  // Episode 105 is season 1, episode 5; its own title, "One five", is not used.
  EXPECT_EQ(playing.channel->title(), "Lost S1E5");
  EXPECT_EQ(playing.channel->id(), "105");
  EXPECT_EQ(playing.channel->logo(), QString("http://127.0.0.1:9/l.jpg"));
  EXPECT_EQ(playing.channel->playlistId(), "p");
  // The dot after 105 marks the end of the id and leaves the file extension open.
  EXPECT_TRUE(playing.channel->streamUrl().contains("/series/user/pw/105.")) << playing.channel->streamUrl().toStdString();
  EXPECT_FALSE(playing.isLive);
}

TEST_F(EpisodesTest, AnAdultSeriesKeepsTheSheetOpenOnAWrongPin) {
  storePin("4321");
  storeAccount();
  openGrid();
  ui::Navigator& nav = services->navigator();
  const int key = nav.push("seriesDetails", {}, false);
  openSheet("11");
  sheet->setRouteKey(key);
  sheet->play("1101");
  ASSERT_TRUE(answer("PinDialog", false));
  // A refusal gives no condition to wait for, so this leaves time for a wrong navigation to show
  // up.
  spinFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(nav.isOpen("seriesDetails"));
  EXPECT_FALSE(nav.isOpen("player"));
  // The refused PIN does not block another attempt: the same episode asks again.
  sheet->play("1101");
  ASSERT_TRUE(answer("PinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return nav.isOpen("player"); }));
  EXPECT_FALSE(nav.isOpen("seriesDetails"));
}

}  // namespace
}  // namespace oskelu::features
