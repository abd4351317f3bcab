// The global search over the active playlist's channels and an Xtream-Codes account's
// films and series on a loopback server.
#include <gtest/gtest.h>

#include "core/providers/channel_notifier.h"
#include "core/providers/global_player.h"
#include "features/films/vod_test_support.h"
#include "features/player/player_page_testing.h"
#include "features/search/search_index.h"
#include "features/search/search_state.h"

namespace oskelu::features {
namespace {

using namespace testing_support;
using ui::test::channel;

// Tests fill the stored channels and server replies first and then call open(), which returns once
// films and series have both been found.
class SearchTest : public ::testing::Test, public test::VodFixture {
 protected:
  std::unique_ptr<SearchState> search;

  SearchTest() {
    replies["get_vod_streams"] = R"([{"stream_id":1,"name":"Crème brûlée","category_id":"1"},
                                     {"stream_id":2,"name":"東京物語","category_id":"3"}])";
    replies["get_series"] = R"([{"series_id":10,"name":"Breaking Bad","category_id":"5"}])";
  }
  // The search watches through the fixture's services, so it is destroyed before them.
  ~SearchTest() override { search.reset(); }
  void open() {
    storeAccount();
    storeChannel(channel("c1", "BBC One", "p", QString("News")));
    storeChannel(channel("c2", "Brüssel TV", "p"));
    // Matches "bbc" as well, so it would show up if channels of other playlists were searched.
    storeChannel(channel("c3", "Other list BBC", "elsewhere"));
    start();
    search = std::make_unique<SearchState>();
    search->setServices(services.get());
    // Films and series arrive from the server.
    ASSERT_TRUE(waitUntil([&] {
      // Setting the same text again does nothing, so each round goes through another text to force
      // a new search.
      search->setText("xx");
      search->setText("br");
      return rows().contains("film:Crème brûlée") && rows().contains("series:Breaking Bad");
    })) << rows().join(",").toStdString();
  }
  // "kind:title" per row; headers as "kind:count".
  QStringList rows() const {
    QStringList out;
    const SearchResultsModel& m = search->results();
    for (int i = 0; i < m.rowCount(); ++i) {
      const QModelIndex at = m.index(i);
      const QString kind = m.data(at, SearchResultsModel::KindRole).toString();
      // The "end" row has an empty title and comes out as "end:".
      out << kind + ":" + (kind.endsWith("Header") ? m.data(at, SearchResultsModel::CountRole).toString()
                                                   : m.data(at, SearchResultsModel::TitleRole).toString());
    }
    return out;
  }
};

TEST_F(SearchTest, SectionsFollowTheQueryByPartOfNamesInAnyScript) {
  open();
  const struct {
    const char* text;
    const char* phase;
    QStringList rows;
  } cases[] = {
      {"b", "short", {}},
      {"  b  ", "short", {}},
      {"BR", "results",
       {"channelsHeader:1", "channel:Brüssel TV", "filmsHeader:1", "film:Crème brûlée", "seriesHeader:1",
        "series:Breaking Bad", "end:"}},
      {"bbc", "results", {"channelsHeader:1", "channel:BBC One", "end:"}},
      {"brul", "results", {"filmsHeader:1", "film:Crème brûlée", "end:"}},
      {"BRÜSSEL", "results", {"channelsHeader:1", "channel:Brüssel TV", "end:"}},
      {"物語", "results", {"filmsHeader:1", "film:東京物語", "end:"}},
      {"zz", "none", {}},
  };
  // One state runs through all cases. The short ones leave the index at the "br" from open(), so
  // "BR" narrows; no later query contains the one before it, so the others scan in full.
  for (const auto& c : cases) {
    search->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(search->phase(), c.phase) << c.text;
    EXPECT_EQ(rows(), c.rows) << c.text;
  }
}

TEST_F(SearchTest, TypingFastEndsOnTheLastTextsResults) {
  open();
  // Each keystroke narrows or widens; what shows is always the last text's answer.
  for (const char* t : {"b", "br", "bre", "brea", "bre", "br", "bb", "bbc"}) search->setText(t);
  // "bre" and "brea" narrow, going back to "bre" and "br" scans in full, and so does "bb", which
  // "bbc" then narrows.
  EXPECT_EQ(rows(), (QStringList{"channelsHeader:1", "channel:BBC One", "end:"}));
  // The first "bbc" equals the current text and is skipped; "b" is too short to search, so "br" is
  // compared with "bb" and scans in full.
  for (const char* t : {"bbc", "bb", "b", "br", "bre", "brea"}) search->setText(t);
  EXPECT_EQ(rows(), (QStringList{"seriesHeader:1", "series:Breaking Bad", "end:"}));
}

TEST_F(SearchTest, HeadersCountEveryHitAndListFifty) {
  // Stored before open() so they load with the rest. The channel "BBC One" has the group "News"
  // but is not counted below: only titles are searched.
  for (int i = 0; i < 120; ++i) storeChannel(channel(QString("n%1").arg(i), QString("News %1").arg(i), "p"));
  open();
  search->setText("news");
  const QStringList r = rows();
  // The header, fifty channels and the "end" row.
  ASSERT_EQ(r.size(), 1 + 50 + 1);
  EXPECT_EQ(r.front(), "channelsHeader:120");
}

TEST_F(SearchTest, StarringAChannelChangesItsStarAtOnce) {
  open();
  search->setText("bbc");
  // Row 0 is the header, so the channel is at row 1.
  const QModelIndex row = search->results().index(1);
  EXPECT_FALSE(search->results().data(row, SearchResultsModel::FavoriteRole).toBool());
  search->toggleFavorite("c1");
  // Checked without waiting, since the row reads the star from the channel itself.
  EXPECT_TRUE(search->results().data(row, SearchResultsModel::FavoriteRole).toBool());
}

TEST_F(SearchTest, AChannelPlaysLiveOverTheSearchPage) {
  open();
  ui::Navigator& nav = services->navigator();
  // The search page has to lie on the stack for the check that the player opens over it and does
  // not replace it.
  nav.push("search");
  search->playChannel("c1");
  ASSERT_TRUE(waitUntil([&] { return nav.isOpen("player"); }));
  EXPECT_TRUE(nav.isOpen("search"));
  auto page = test::startTopPlayerPage(*services);
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntil([&] { return ref().read(core::globalPlayerProvider).channel.has_value(); }));
  const auto& playing = ref().read(core::globalPlayerProvider);
  EXPECT_EQ(playing.channel->id(), "c1");
  EXPECT_TRUE(playing.isLive);
}

TEST(SearchIndexTest, ANarrowedSearchFindsWhatAFullOneFinds) {
  SearchIndex index;
  index.setNames(SearchIndex::Channels, {"abc", "abd", "xab", "ab", "ba"});
  index.search("a");
  EXPECT_EQ(index.hits(SearchIndex::Channels), (std::vector<int>{0, 1, 2, 3, 4}));
  // Narrows the five hits of "a"; only "ba" drops out.
  index.search("ab");
  EXPECT_EQ(index.hits(SearchIndex::Channels), (std::vector<int>{0, 1, 2, 3}));
  index.search("abc");
  EXPECT_EQ(index.hits(SearchIndex::Channels), (std::vector<int>{0}));
  index.search("ba");  // not an extension: a full scan again
  EXPECT_EQ(index.hits(SearchIndex::Channels), (std::vector<int>{4}));
  // "bad" extends the last query "ba", whose hit was index 4. Had setNames() kept that hit, the
  // search would look for a fifth name in a list of one.
  index.setNames(SearchIndex::Channels, {"bad"});
  index.search("bad");
  EXPECT_EQ(index.hits(SearchIndex::Channels), (std::vector<int>{0}));
}

}  // namespace
}  // namespace oskelu::features
