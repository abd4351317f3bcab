// The film, series and search panels of the ten-foot interface through the real program in
// TV device mode, by remote keys alone, against an Xtream-Codes account on the loopback
// server: films browsed by category and one played, a series opened and an episode
// played, channels found by part of their name and one played; in Arabic the film and
// series rows and the episodes run left to right with the arrows as they are.
#include "app/app_harness.h"
#include "app/tv_rows.h"
#include "testing/stream_fixture.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

// Each test calls start() first, which routes the account, writes the library and waits for the
// sidebar and the first groups. From there remote keys move the focus from sidebar to groups to
// list, and a wait on the focus or a model stands between the steps, because a key goes to
// whatever holds the focus at that moment. What is listed is read from the list models, and what
// plays from the home's playerTitle.
class TvVodE2e : public test::AppHarness {
 protected:
  // The home's sections, as TvHome numbers them.
  static constexpr int kVod = 2, kSeries = 3, kSearch = 4;

  // One handler answers the whole account API by the action in the query. The streams are routes
  // of their own, and only the four paths listed at the end have one, so a test that plays
  // something else needs its path added there.
  void serveAccount() {
    server.route("/player_api.php", [](const ServerRequest& r) {
      const QByteArray q = r.query();
      auto is = [&](const char* action) {
        // The action must be followed by & or end the query. Without that, action=get_series_info
        // would also match get_series, which is tested earlier, and the episodes request would get
        // the series list.
        return q.contains(QByteArray("action=") + action + "&") || q.endsWith(QByteArray("action=") + action);
      };
      if (is("get_live_categories"))
        return ServerResponse::json(R"([{"category_id":"1","category_name":"News"},{"category_id":"2","category_name":"Sport"}])");
      if (is("get_live_streams"))
        return ServerResponse::json(R"([{"stream_id":7,"name":"Alpha News","category_id":"1"},
                                        {"stream_id":8,"name":"Beta Sport","category_id":"2"},
                                        {"stream_id":9,"name":"Gamma News","category_id":"1"}])");
      if (is("get_vod_categories"))
        return ServerResponse::json(R"([{"category_id":"1","category_name":"Action"},{"category_id":"2","category_name":"Comedy"}])");
      // The Comedy film comes first, so choosing Action has to drop the first row and not just the
      // tail of the list.
      if (is("get_vod_streams"))
        return ServerResponse::json(R"([{"stream_id":1,"name":"Laugh Track","category_id":"2","rating":"7.1","container_extension":"ts"},
                                        {"stream_id":2,"name":"Speed Run","category_id":"1","rating":"6.1","container_extension":"ts"},
                                        {"stream_id":3,"name":"Fast Lane","category_id":"1","container_extension":"ts"}])");
      if (is("get_series_categories")) return ServerResponse::json(R"([{"category_id":"5","category_name":"Drama"}])");
      if (is("get_series"))
        return ServerResponse::json(R"([{"series_id":10,"name":"Harbour Lights","category_id":"5"}])");
      // Season 2 stands before season 1 here, so the ascending order the series test checks does
      // not simply echo the reply.
      if (is("get_series_info"))
        return ServerResponse::json(R"({"episodes":{"2":[{"id":"201","title":"Return","episode_num":1,"container_extension":"ts"}],
                                                    "1":[{"id":"101","title":"Pilot","episode_num":1,"container_extension":"ts"},
                                                         {"id":"102","title":"Second","episode_num":2,"container_extension":"ts"}]}})");
      // An action with no reply above gets an empty list.
      return ServerResponse::json("[]");
    });
    // One finite transport stream of 20 seconds serves films 2 and 3, episode 102 and channel 9
    // alike.
    const ServerResponse stream = ServerResponse::text(testStreamBytes({.seconds = 20, .width = 160, .height = 120}),
                                                       "video/mp2t");
    for (const char* path : {"/movie/ann/pw/2.ts", "/movie/ann/pw/3.ts", "/series/ann/pw/102.ts", "/live/ann/pw/9.ts"})
      server.route(path, stream);
  }
  // The routes are in place before the program starts, so its first requests are answered. The
  // group News exists only in the server's reply, so seeing it means the account has been loaded.
  void start() {
    serveAccount();
    prepareLibrary(QString::fromLatin1(server.baseUrl()), core::IptvPlaylistType::xtream, "ann", "pw");
    startTvApp();
    ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
    ASSERT_TRUE(testing_support::waitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); }, 20000));
  }
  QString playing() { return homeValue("playerTitle").toString(); }
  // Compares the title only; it says nothing about a picture having been drawn.
  bool waitPlaying(const QString& title) {
    return testing_support::waitFor([&] { return playing() == title; }, 20000);
  }
  // Waits for the sidebar rows numbered 2 and 3, the same numbers as kVod and kSeries. The tests
  // that enter those sections call it first; the search test enters neither and goes without.
  bool contentPrefsShown() {
    return testing_support::waitFor([&] { return item("tvSidebarRow_2") && item("tvSidebarRow_3"); }, 20000);
  }
};

TEST_F(TvVodE2e, FilmsBrowsedByCategoryAndOnePlayed) {
  RUN_ISOLATED();
  start();
  ASSERT_TRUE(contentPrefsShown());
  ASSERT_TRUE(enterTvSection(kVod));
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  // "All" first: every film.
  ASSERT_TRUE(testing_support::waitFor([&] { return modelRows("vod-items", "name").size() == 3; }, 20000));
  ASSERT_TRUE(downToTvGroup("Action"));
  // Speed Run and Fast Lane carry category_id 1, which is Action. Laugh Track has 2 and drops out,
  // and the rest keep the reply's order.
  ASSERT_TRUE(testing_support::waitFor([&] { return modelRows("vod-items", "name") == QStringList({"Speed Run", "Fast Lane"}); },
                              5000))
      << modelRows("vod-items", "name").join(",").toStdString();
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("vod-items")) << focusPath().toStdString();
  // Down to the last film; a further Down stays there.
  key(Qt::Key_Down, 2);
  // Two films are listed, at 0 and 1: the first Down reaches 1 and the second has nowhere to go.
  // Select therefore plays row 1, Fast Lane.
  EXPECT_EQ(item("vod-items")->property("currentIndex").toInt(), 1);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitPlaying("Fast Lane")) << playing().toStdString();
  // A film plays full screen.
  EXPECT_TRUE(testing_support::waitFor([&] { return homeValue("fullPlayerShown").toBool(); }, 10000));
  EXPECT_TRUE(waitVisible("tvFullPlayer"));
}

TEST_F(TvVodE2e, ASeriesOpenedAndAnEpisodePlayed) {
  RUN_ISOLATED();
  start();
  ASSERT_TRUE(contentPrefsShown());
  ASSERT_TRUE(enterTvSection(kSeries));
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  // Right is pressed only once a group is selected and the groups have finished loading.
  ASSERT_TRUE(testing_support::waitFor([&] { return selectedGroup() != "" && !homeValue("groupsLoading").toBool(); }, 20000));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("series-items")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return modelRows("series-items", "name") == QStringList{"Harbour Lights"}; }, 20000));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvEpisodesOverlay")) << focusPath().toStdString();
  // The open overlay's state, as the list holds it.
  QObject* ep = item("tvSeriesBrowser")->property("episodes").value<QObject*>();
  // A plain pointer to state reached through the browser item. It is read only up to the Select
  // that plays the episode, since the browser is gone after that.
  ASSERT_NE(ep, nullptr);
  ASSERT_TRUE(testing_support::waitFor([&] { return !ep->property("loading").toBool(); }, 20000));
  // Seasons ascend: 1, then 2; season 1 shows first.
  const QVariantList seasons = ep->property("seasons").toList();
  ASSERT_EQ(seasons.size(), 2);
  EXPECT_EQ(seasons[0].toInt(), 1);
  EXPECT_EQ(seasons[1].toInt(), 2);
  // Season 1 has two episodes and season 2 has one, so the count tells which season is shown.
  EXPECT_EQ(ep->property("episodes").toList().size(), 2);
  // The keys go to this overlay's view.
  auto focusOnOpenOverlay = [&] {
    // Climbs from the focused item through its parents to the overlay and compares that overlay's
    // state with ep. The object name alone could not tell this overlay from another of the same
    // name. With nothing focused the answer is false.
    for (QQuickItem* i = focused(); i; i = i->parentItem())
      if (i->objectName() == "tvEpisodesOverlay") return i->property("episodes").value<QObject*>() == ep;
    return false;
  };
  ASSERT_TRUE(testing_support::waitFor(focusOnOpenOverlay, 5000)) << focusPath().toStdString();
  key(Qt::Key_Right);
  EXPECT_FALSE(ep->property("seasonsActive").toBool());
  key(Qt::Key_Down);
  // Down moves from episode 0 to 1, which is id 102 with episode_num 2; in season 1 that makes the
  // S1E2 expected in the title.
  EXPECT_EQ(ep->property("episodeIndex").toInt(), 1);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitPlaying("Harbour Lights S1E2")) << playing().toStdString();
  EXPECT_EQ(item("tvSeriesBrowser"), nullptr) << "the player is built in place of the columns";
}

TEST_F(TvVodE2e, ChannelsFoundByPartOfTheirNameAndOnePlayed) {
  RUN_ISOLATED();
  start();
  ASSERT_TRUE(enterTvSection(kSearch));
  ASSERT_TRUE(waitFocusIn("search-field")) << focusPath().toStdString();
  EXPECT_TRUE(visible("tvSearchMessage"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvKeyboard")) << focusPath().toStdString();
  ASSERT_TRUE(typeOnTvKeyboard("new"));
  ASSERT_TRUE(waitFocusIn("search-field")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] {
    // The typed "new" is lower case and matches the News in two names; Beta Sport has no such part
    // and stays out.
    return modelRows("search-results", "title") == QStringList({"Alpha News", "Gamma News"});
  }, 5000)) << modelRows("search-results", "title").join(",").toStdString();
  key(Qt::Key_Down);
  ASSERT_TRUE(waitFocusIn("search-results")) << focusPath().toStdString();
  // Up from the first result returns to the field.
  key(Qt::Key_Up);
  ASSERT_TRUE(waitFocusIn("search-field")) << focusPath().toStdString();
  key(Qt::Key_Down);
  ASSERT_TRUE(waitFocusIn("search-results")) << focusPath().toStdString();
  // From the first result one Down reaches the second, Gamma News, whose stream_id 9 is the one
  // live path served.
  key(Qt::Key_Down);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitPlaying("Gamma News")) << playing().toStdString();
}

TEST_F(TvVodE2e, InArabicFilmSeriesAndEpisodeRowsRunLeftToRight) {
  RUN_ISOLATED();
  // The language is set before start(), so the program comes up in Arabic.
  setLook("", "ar");
  start();
  ASSERT_TRUE(contentPrefsShown());
  // The row is handed over as a lookup, not as a pointer, so the helper can find the item afresh
  // while it works.
  auto cut = [&](const QString& row) { return test::grownLookCut(window(), [&] { return item(row); }); };
  auto faults = [&](const QString& row) {
    // Grabbing the window renders a frame first, so the texts are laid out before they are
    // examined.
    window()->grabWindow();
    return test::rowTextFaults(item(row));
  };

  ASSERT_TRUE(enterTvSection(kVod));
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return modelRows("vod-items", "name").size() == 3; }, 20000));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("vod-items")) << focusPath().toStdString();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(faults("tvVodTile_" + QString::number(i)), "") << i;
  EXPECT_EQ(cut("tvVodTile_0"), "");
  // Two steps down from tile 0 reach tile 2, the last of the three films, before it is measured.
  key(Qt::Key_Down, 2);
  EXPECT_EQ(cut("tvVodTile_2"), "");
  // The next section is entered from the sidebar, so the focus has to return there first.
  ASSERT_TRUE(backToTvSidebar()) << focusPath().toStdString();

  ASSERT_TRUE(enterTvSection(kSeries));
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("series-items")) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return modelRows("series-items", "name") == QStringList{"Harbour Lights"}; },
                                       20000));
  // Series tiles use the same object names as film tiles; by now tvVodTile_0 is the series Harbour
  // Lights.
  EXPECT_EQ(faults("tvVodTile_0"), "");
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvEpisodesOverlay")) << focusPath().toStdString();
  QObject* ep = item("tvSeriesBrowser")->property("episodes").value<QObject*>();
  ASSERT_NE(ep, nullptr);
  ASSERT_TRUE(testing_support::waitFor([&] { return !ep->property("loading").toBool(); }, 20000));
  // Row 1 is the second episode of season 1; once it shows, the rows measured below have been
  // built.
  ASSERT_TRUE(waitVisible("tvEpisodeRow_1"));
  EXPECT_EQ(faults("tvEpisodesTitle"), "");
  EXPECT_EQ(faults("tvSeasonRow_0"), "");
  EXPECT_EQ(faults("tvEpisodeRow_0"), "");
  EXPECT_EQ(cut("tvSeasonRow_0"), "");
  // The seasons on the left, the episodes on their right: Right goes there, Left back.
  EXPECT_LT(test::sceneRect(item("tvSeasonRow_0")).left(), test::sceneRect(item("tvEpisodeRow_0")).left());
  key(Qt::Key_Right);
  // Right leaves the seasons for the episodes, as it does in a left-to-right language; a mirrored
  // overlay would need Left here.
  EXPECT_FALSE(ep->property("seasonsActive").toBool());
  EXPECT_EQ(cut("tvEpisodeRow_0"), "");
  key(Qt::Key_Left);
  EXPECT_TRUE(ep->property("seasonsActive").toBool());
}

}  // namespace
}  // namespace oskelu::app
