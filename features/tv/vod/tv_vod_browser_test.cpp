// The film and series lists of the ten-foot home and the episodes overlay, over an
// Xtream-Codes account on a loopback server: categories, keys at the ends, playing a
// film or an episode through the adult guard, the overlay's two columns.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/providers/content_lists.h"
#include "core/providers/tv_player.h"
#include "features/films/vod_test_support.h"
#include "features/tv/vod/tv_vod_browser_state.h"

namespace oskelu::tv {
namespace {

using namespace testing_support;
using namespace oskelu::core;

// Each test runs against canned server replies, keyed by the request they answer. A test may
// replace a reply, but has to do so before the list loads.
class TvVodTest : public ::testing::Test, public features::test::VodFixture {
 protected:
  std::unique_ptr<TvVodBrowserState> list;

  TvVodTest() {
    // Films 1 and 5 share a category, film 2 sits alone in another, and film 3 names a category
    // the server does not list. Only film 1 has a cover and a rating to show.
    replies["get_vod_streams"] =
        R"([{"stream_id":1,"name":"the matrix","category_id":"1","rating":"8.7","stream_icon":"http://127.0.0.1:9/m.jpg"},
            {"stream_id":2,"name":"Late Show","category_id":"2","rating":""},
            {"stream_id":3,"name":"Lonely","category_id":"99"},
            {"stream_id":5,"name":"Zorro","category_id":"1"}])";
    replies["get_series_categories"] = R"([{"category_id":"5","category_name":"Drama"},{"category_id":"6","category_name":"XXX"}])";
    // One series for each episode reply below: several seasons, a single season, an empty set, a
    // missing set and unreadable text. Series 12 has no category at all.
    replies["get_series"] = R"([{"series_id":10,"name":"Lost","category_id":"5","cover":"http://127.0.0.1:9/l.jpg"},
                               {"series_id":11,"name":"Night","category_id":"6"},
                               {"series_id":12,"name":"Empty"},
                               {"series_id":13,"name":"Broken","category_id":"5"},
                               {"series_id":14,"name":"Garbled","category_id":"5"}])";
    // Seasons 10, 2 and 1, listed out of order.
    replies["get_series_info_10"] = R"({"episodes":{
        "10":[{"id":"1001","title":"Ten one","episode_num":1}],
        "2":[{"id":"202","title":"Two two","episode_num":2},{"id":"201","title":"Two one","episode_num":1}],
        "1":[{"id":"105","title":"One five","episode_num":5},{"id":"101","title":"Pilot","episode_num":1}]}})";
    replies["get_series_info_11"] = R"({"episodes":{"2":[{"id":"1101","title":"Only","episode_num":1}]}})";
    replies["get_series_info_12"] = R"({"episodes":{}})";
    // A reply without its seasons.
    replies["get_series_info_13"] = R"({"info":{"name":"Broken"}})";
    // Not valid JSON, so loading these episodes fails instead of giving an empty result.
    replies["get_series_info_14"] = "not json";
  }
  ~TvVodTest() override { list.reset(); }

  // The kind is set before the services, so the first refresh already watches the right providers.
  // It waits for at least one row, so tests of an empty or failed list build their own.
  void open(bool series) {
    storeAccount();
    start();
    services->setPinDialog("TvPinDialog");  // as the ten-foot home sets it
    list = std::make_unique<TvVodBrowserState>();
    list->setSeries(series);
    list->setServices(services.get());
    list->setFocused(true);
    ASSERT_TRUE(waitUntil([&] { return !list->loading() && list->rows().count() > 0; }));
  }
  QStringList names() const {
    QStringList out;
    for (int i = 0; i < list->rows().count(); ++i) out << list->rows().at(i).name;
    return out;
  }
  // Looks the key up in the same list the state indexes. A key that is not there gives -1, which
  // the state would show as every item.
  int categoryOf(const QString& key) {
    const QStringList& keys = ref().read(list->series() ? seriesCategoriesProvider : vodCategoriesProvider);
    return int(keys.indexOf(key));
  }
  bool press(Qt::Key key, KeyKind kind = KeyKind::down) {
    return list->key(classify(key, kind != KeyKind::up, kind == KeyKind::repeat));
  }
  // Needs an open overlay, since it goes through the pointer unchecked.
  bool pressOverlay(Qt::Key key, KeyKind kind = KeyKind::down) {
    return list->episodes()->key(classify(key, kind != KeyKind::up, kind == KeyKind::repeat));
  }
  const TvPlayerState& player() { return ref().read(tvPlayerProvider); }
  // Goes back to category 0 first, so that each series has a row whatever was chosen before. Any
  // overlay must be closed by then, as activate does nothing while one is open.
  void openSeries(const QString& name) {
    list->setCategoryIndex(0);
    const int row = int(names().indexOf(name));
    ASSERT_GE(row, 0);
    list->activate(row);
    ASSERT_NE(list->episodes(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !list->episodes()->loading(); }));
  }
  QStringList seasonEpisodes() {
    QStringList out;
    for (const auto* e : list->episodes()->seasonEpisodes()) out << e->title;
    return out;
  }
};

TEST_F(TvVodTest, CategoryZeroListsEveryFilmAndAnotherOnlyItsOwn) {
  open(false);
  // The rows keep the order of the server's reply.
  EXPECT_EQ(names(), (QStringList{"the matrix", "Late Show", "Lonely", "Zorro"}));
  const int action = categoryOf("Action");
  // Must be above 0: index 0 stands for all films and -1 for a key not found, and both would show
  // the full list.
  ASSERT_GT(action, 0);
  list->setCategoryIndex(action);
  EXPECT_EQ(names(), (QStringList{"the matrix", "Zorro"}));
  // A film whose category the server does not know has none.
  list->setCategoryIndex(categoryOf("__no_category__"));
  EXPECT_EQ(names(), QStringList{"Lonely"});
  EXPECT_EQ(list->rows().at(0).cover, "");
  list->setCategoryIndex(0);
  EXPECT_EQ(list->rows().at(0).rating, "8.7");
  EXPECT_EQ(list->rows().at(0).cover, "http://127.0.0.1:9/m.jpg");
}

TEST_F(TvVodTest, UpAndDownStopAtTheEndsWithoutTakingTheKeyAndACategoryChangeReturnsToTheTop) {
  open(false);
  // From row 0 the next index would be -1, so the key is not taken and the home can use it.
  EXPECT_FALSE(press(Qt::Key_Up));
  EXPECT_TRUE(press(Qt::Key_Down));
  EXPECT_TRUE(press(Qt::Key_Down, KeyKind::repeat));
  EXPECT_TRUE(press(Qt::Key_Down));
  // Three steps, one of them a repeat, lead from row 0 to 3. A fourth would reach 4, the row
  // count, and is refused.
  EXPECT_EQ(list->focusedIndex(), 3);
  EXPECT_FALSE(press(Qt::Key_Down));
  EXPECT_FALSE(press(Qt::Key_Down, KeyKind::up));
  EXPECT_EQ(list->focusedIndex(), 3);
  list->setCategoryIndex(categoryOf("Action"));
  // Row 3 does not exist among the two films here, but even a valid row would be given up for the
  // first.
  EXPECT_EQ(list->focusedIndex(), 0);
  // Left and Back hand the focus to the categories.
  QSignalSpy back(list.get(), &TvVodBrowserState::backRequested);
  EXPECT_TRUE(press(Qt::Key_Left));
  EXPECT_TRUE(press(Qt::Key_Back));
  EXPECT_TRUE(press(Qt::Key_Escape));
  // Leaving needs a fresh press: a held Left is not taken, and the count stays at three.
  EXPECT_FALSE(press(Qt::Key_Left, KeyKind::repeat));
  EXPECT_EQ(back.count(), 3);
}

TEST_F(TvVodTest, OkAndRightPlayTheFocusedFilmAsNotLive) {
  open(false);
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  // Two steps down put the focus on row 2, the third film of the reply.
  ASSERT_TRUE(press(Qt::Key_Right));
  ASSERT_TRUE(waitUntil([&] { return player().channel.has_value(); }));
  EXPECT_EQ(player().channel->title(), "Lonely");
  EXPECT_FALSE(player().isLive);
  EXPECT_EQ(player().channel->playlistId(), "p");
  EXPECT_TRUE(player().channel->streamUrl().endsWith("/3.mp4") || player().channel->streamUrl().contains("/3"));
  list->setCategoryIndex(categoryOf("Action"));
  ASSERT_TRUE(press(Qt::Key_Return));
  // Waits for the title, since the film played before still fills the channel and has_value()
  // would hold at once.
  ASSERT_TRUE(waitUntil([&] { return player().channel && player().channel->title() == "the matrix"; }));
  EXPECT_EQ(player().channel->logo(), std::optional<QString>("http://127.0.0.1:9/m.jpg"));
  EXPECT_EQ(player().channel->group(), std::optional<QString>("Action"));
}

// A list built anew after the full player starts at the row that was played, and says
// which row OK played.
TEST_F(TvVodTest, AListBuiltAgainStartsAtTheRowPlayed) {
  open(false);
  QSignalSpy confirmed(list.get(), &TvVodBrowserState::rowConfirmed);
  // Repeats move the focus as presses do, here from 0 to 2.
  press(Qt::Key_Down, KeyKind::repeat);
  press(Qt::Key_Down, KeyKind::repeat);
  ASSERT_TRUE(press(Qt::Key_Return));
  ASSERT_EQ(confirmed.size(), 1);
  EXPECT_EQ(confirmed.first().first().toInt(), 2);

  list = std::make_unique<TvVodBrowserState>();
  list->setServices(services.get());
  // Given before the wait for the rows: the index is stored unclamped, so it holds even if the
  // items are not there yet.
  list->restoreRow(2);
  ASSERT_TRUE(waitUntil([&] { return !list->loading() && list->rows().count() > 0; }));
  EXPECT_EQ(list->focusedIndex(), 2);
  list->restoreRow(-1);  // none kept
  EXPECT_EQ(list->focusedIndex(), 2);
  list->restoreRow(40);  // past the end of a list that shrank: its last row
  // The stored 40 reads as 3 over these four films.
  EXPECT_EQ(list->focusedIndex(), list->rows().count() - 1);
}

TEST_F(TvVodTest, AnAdultFilmAsksForThePinAndARefusedPinPlaysNothing) {
  storePin("1234");
  open(false);
  // The single film of this category is the one that the guard holds back until the PIN is given.
  list->setCategoryIndex(categoryOf("adult"));
  ASSERT_EQ(names(), QStringList{"Late Show"});
  ASSERT_TRUE(press(Qt::Key_Return));
  ASSERT_TRUE(answer("TvPinDialog", false));
  // Lets the event loop run, so that a film started in spite of the refusal would be seen.
  spinFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(player().channel.has_value());
  // The refusal is not remembered: the same key asks again, and this time the film plays.
  ASSERT_TRUE(press(Qt::Key_Return));
  ASSERT_TRUE(answer("TvPinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return player().channel.has_value(); }));
  EXPECT_EQ(player().channel->title(), "Late Show");
}

TEST_F(TvVodTest, AnEmptyOrLoadingListTakesNoKey) {
  replies["get_vod_streams"] = "[]";
  storeAccount();
  start();
  list = std::make_unique<TvVodBrowserState>();
  list->setServices(services.get());
  // The keys are tried twice, here right after the services are set and again once the empty reply
  // is in. Without rows there is nothing to move to or confirm either time.
  for (Qt::Key k : {Qt::Key_Return, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) EXPECT_FALSE(press(k)) << k;
  ASSERT_TRUE(waitUntil([&] { return !list->loading(); }));
  EXPECT_EQ(list->rows().count(), 0);
  for (Qt::Key k : {Qt::Key_Return, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) EXPECT_FALSE(press(k)) << k;
}

TEST_F(TvVodTest, AFailedLoadShowsItsErrorWithoutTheAccountsCredentials) {
  replies["get_vod_streams"] = "not json";
  storeAccount();
  start();
  list = std::make_unique<TvVodBrowserState>();
  list->setServices(services.get());
  // A failure ends the loading state too, otherwise this wait would run out.
  ASSERT_TRUE(waitUntil([&] { return !list->loading(); }));
  EXPECT_FALSE(list->errorText().isEmpty());
  EXPECT_FALSE(list->errorText().contains("pw"));
  EXPECT_EQ(list->rows().count(), 0);
}

TEST_F(TvVodTest, RightOpensTheSeriesOverlayWhichOwnsTheKeysUntilBackClosesIt) {
  open(true);
  EXPECT_EQ(names(), (QStringList{"Lost", "Night", "Empty", "Broken", "Garbled"}));
  // The series without a category in the reply is found under the same key as a film of an unknown
  // category.
  list->setCategoryIndex(categoryOf("__no_category__"));
  EXPECT_EQ(names(), QStringList{"Empty"});
  list->setCategoryIndex(0);
  ASSERT_TRUE(press(Qt::Key_Right));
  ASSERT_NE(list->episodes(), nullptr);
  EXPECT_EQ(list->episodes()->name(), "Lost");
  // The list takes nothing while the overlay is open; while the episodes load, the
  // overlay takes only Back.
  EXPECT_FALSE(press(Qt::Key_Down));
  // Makes sure that the two keys after it really meet an overlay that is still loading.
  ASSERT_TRUE(list->episodes()->loading());
  EXPECT_FALSE(pressOverlay(Qt::Key_Down));
  EXPECT_FALSE(pressOverlay(Qt::Key_Left));
  // Set up only now, so that the request sent when the list first got the focus is not counted.
  QSignalSpy focus(list.get(), &TvVodBrowserState::focusWanted);
  EXPECT_TRUE(pressOverlay(Qt::Key_Back));
  // The close is queued for the next turn of the event loop, so the overlay is still there right
  // after the key.
  ASSERT_TRUE(waitUntil([&] { return list->episodes() == nullptr; }));
  EXPECT_EQ(focus.count(), 1);
  // Closed while the home's focus is elsewhere: the list does not take it.
  list->activate(0);
  list->setFocused(false);
  ASSERT_TRUE(waitUntil([&] { return !list->episodes()->loading(); }));
  ASSERT_TRUE(pressOverlay(Qt::Key_Escape));
  ASSERT_TRUE(waitUntil([&] { return list->episodes() == nullptr; }));
  // Still one: the second close found the content panel without the focus and asked for nothing.
  EXPECT_EQ(focus.count(), 1);
}

TEST_F(TvVodTest, SeasonsAscendAndEachShowsItsOwnEpisodes) {
  open(true);
  openSeries("Lost");
  TvEpisodesState& o = *list->episodes();
  // Ordered as numbers; as text, 10 would come before 2.
  EXPECT_EQ(o.seasons(), (std::vector<qint64>{1, 2, 10}));
  // Sorted by episode number, as the reply names episode 5 before episode 1.
  EXPECT_EQ(seasonEpisodes(), (QStringList{"Pilot", "One five"}));
  EXPECT_TRUE(o.seasonsActive());
  // Up on the first season and Down on the last are taken and do nothing.
  EXPECT_TRUE(pressOverlay(Qt::Key_Up));
  EXPECT_EQ(o.seasonIndex(), 0);
  EXPECT_TRUE(pressOverlay(Qt::Key_Right));
  EXPECT_FALSE(o.seasonsActive());
  EXPECT_TRUE(pressOverlay(Qt::Key_Down));
  EXPECT_EQ(o.episodeIndex(), 1);
  EXPECT_TRUE(pressOverlay(Qt::Key_Down, KeyKind::repeat));
  // Down on the last episode is taken, but the index stays at 1.
  EXPECT_EQ(o.episodeIndex(), 1);
  EXPECT_TRUE(pressOverlay(Qt::Key_Right));
  EXPECT_FALSE(o.seasonsActive());
  // Back to the seasons keeps the season; a new season starts at its first episode.
  EXPECT_TRUE(pressOverlay(Qt::Key_Left));
  EXPECT_TRUE(o.seasonsActive());
  EXPECT_TRUE(pressOverlay(Qt::Key_Down));
  EXPECT_TRUE(pressOverlay(Qt::Key_Down));
  EXPECT_TRUE(pressOverlay(Qt::Key_Down));
  // The first two presses go from 0 to 2; the third meets the last season and stays.
  EXPECT_EQ(o.seasonIndex(), 2);
  EXPECT_EQ(seasonEpisodes(), QStringList{"Ten one"});
  // The episode index was 1 in the first season and starts over with the new one.
  EXPECT_EQ(o.episodeIndex(), 0);
  EXPECT_TRUE(pressOverlay(Qt::Key_Up));
  EXPECT_EQ(seasonEpisodes(), (QStringList{"Two one", "Two two"}));
  // Left on the seasons is taken; OK there is not.
  EXPECT_TRUE(pressOverlay(Qt::Key_Left));
  EXPECT_FALSE(pressOverlay(Qt::Key_Return));
}

TEST_F(TvVodTest, OkOnAnEpisodeClosesTheOverlayAndPlaysItTitledWithTheEpisodeCode) {
  open(true);
  openSeries("Lost");
  pressOverlay(Qt::Key_Down);  // season 2
  pressOverlay(Qt::Key_Right);
  pressOverlay(Qt::Key_Down);
  // Season index 1 is season 2, and episode index 1 its second episode, id 202. The code comes
  // from the same texts the app uses, so the test does not depend on its wording.
  const QString expected = "Lost " + services->texts()->episodeCode(2, 2);
  ASSERT_TRUE(pressOverlay(Qt::Key_Return));
  // Playing and closing are awaited together, so the test does not rely on which is done first.
  ASSERT_TRUE(waitUntil([&] { return player().channel.has_value() && list->episodes() == nullptr; }));
  EXPECT_EQ(player().channel->id(), "202");
  EXPECT_EQ(player().channel->title(), expected);
  EXPECT_FALSE(player().isLive);
  // The episode has no picture of its own in the reply; the channel carries the cover and category
  // of its series.
  EXPECT_EQ(player().channel->logo(), std::optional<QString>("http://127.0.0.1:9/l.jpg"));
  EXPECT_EQ(player().channel->group(), std::optional<QString>("Drama"));
}

TEST_F(TvVodTest, AnAdultSeriesEpisodeUnderARefusedPinLeavesTheOverlayOpen) {
  storePin("1234");
  open(true);
  openSeries("Night");
  pressOverlay(Qt::Key_Right);
  ASSERT_TRUE(pressOverlay(Qt::Key_Return));
  ASSERT_TRUE(answer("TvPinDialog", false));
  spinFor(std::chrono::milliseconds(20));
  // The overlay closes only when the episode really plays, so after a refusal the user is still at
  // the same place.
  EXPECT_NE(list->episodes(), nullptr);
  EXPECT_FALSE(player().channel.has_value());
}

// No episodes, or a reply without seasons: no season rows, Right stays, OK goes on.
TEST_F(TvVodTest, ASeriesWithoutEpisodesShowsNoSeasonsAndKeepsTheFocusOnThem) {
  open(true);
  for (const QString name : {"Empty", "Broken"}) {
    openSeries(name);
    TvEpisodesState& o = *list->episodes();
    // Missing seasons count as an empty series, not as a failed load.
    EXPECT_TRUE(o.errorText().isEmpty()) << name.toStdString();
    EXPECT_TRUE(o.seasons().empty());
    EXPECT_TRUE(o.seasonEpisodes().empty());
    // Right is taken, but the focus does not enter an episode column that has no rows.
    EXPECT_TRUE(pressOverlay(Qt::Key_Right));
    EXPECT_TRUE(o.seasonsActive());
    EXPECT_FALSE(pressOverlay(Qt::Key_Return));
    EXPECT_TRUE(pressOverlay(Qt::Key_Down));
    // Closes at once instead of through the queue, so the next series can be opened straight away.
    list->closeSeries();
  }
}

// A reply that cannot be read: its error in place of the columns; Back still closes.
TEST_F(TvVodTest, AFailedEpisodeLoadShowsItsErrorAndBackCloses) {
  open(true);
  openSeries("Garbled");
  TvEpisodesState& o = *list->episodes();
  EXPECT_FALSE(o.errorText().isEmpty());
  EXPECT_FALSE(o.errorText().contains("pw"));
  // With an error showing, Down is not taken, unlike in a series that merely has no episodes.
  EXPECT_FALSE(pressOverlay(Qt::Key_Down));
  EXPECT_FALSE(pressOverlay(Qt::Key_Return));
  EXPECT_TRUE(pressOverlay(Qt::Key_Back));
  ASSERT_TRUE(waitUntil([&] { return list->episodes() == nullptr; }));
}

}  // namespace
}  // namespace oskelu::tv
