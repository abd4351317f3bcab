// Films, series and the global search walked through the real program against an
// Xtream-Codes account on the loopback server, with a finite test stream per film.
#include "app/app_harness.h"
#include "app/frame_sampler.h"
#include "testing/stream_fixture.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

// Most tests begin with start(), which routes the account, writes the library, starts the program
// and keeps the home's state in home_. They then click through tabs, cards and dialogs, waiting
// for each page before touching it, and read results from the list models, the home's
// playingTitle, the player's position and the server's request log. The test of the resume
// question does this setup itself, because it needs its own streams, look and stored position in
// place before the program starts.
class VodEndToEnd : public test::AppHarness {
 protected:
  // One handler answers the account API by action; films and episodes have routes of their own. No
  // live stream is routed here, so a test that needs a channel's picture must add its path.
  void serveAccount() {
    server.route("/player_api.php", [](const ServerRequest& r) {
      const QByteArray q = r.query();
      // The action has to end at & or at the end of the query. Otherwise get_series, tested first,
      // would also catch action=get_series_info and return the series list in place of the
      // episodes.
      auto is = [&](const char* action) { return q.contains(QByteArray("action=") + action + "&") || q.endsWith(QByteArray("action=") + action); };
      if (is("get_live_categories")) return ServerResponse::json(R"([{"category_id":"1","category_name":"News"}])");
      // The names in this account use accents, Cyrillic, Japanese and Turkish letters, which the
      // search test relies on.
      if (is("get_live_streams"))
        return ServerResponse::json(R"([{"stream_id":7,"name":"Télé Matin","category_id":"1"},
                                        {"stream_id":8,"name":"Новости 24","category_id":"1"}])");
      if (is("get_vod_categories"))
        return ServerResponse::json(R"([{"category_id":"1","category_name":"Action"},{"category_id":"2","category_name":"Comedy"}])");
      if (is("get_vod_streams"))
        return ServerResponse::json(R"([{"stream_id":1,"name":"Le Fabuleux Destin","category_id":"2","rating":"8.3","container_extension":"ts"},
                                        {"stream_id":2,"name":"Speed Run","category_id":"1","rating":"6.1","container_extension":"ts"},
                                        {"stream_id":3,"name":"七人の侍","category_id":"1","container_extension":"ts"}])");
      // The same details answer for every film, whichever id is asked for. The year chip's 2001
      // comes from releasedate.
      if (is("get_vod_info"))
        return ServerResponse::json(R"({"info":{"plot":"A short loop of colour bars.","releasedate":"2001-04-25",
                                                "duration":"00:01:20","genre":"Comedy","director":"Test"}})");
      if (is("get_series_categories")) return ServerResponse::json(R"([{"category_id":"5","category_name":"Drama"}])");
      if (is("get_series"))
        return ServerResponse::json(R"([{"series_id":10,"name":"Çatı Katı","category_id":"5"}])");
      if (is("get_series_info"))
        return ServerResponse::json(R"({"episodes":{"1":[{"id":"101","title":"Pilot","episode_num":1,"container_extension":"ts"},
                                                         {"id":"102","title":"Second","episode_num":2,"container_extension":"ts"}]}})");
      return ServerResponse::json("[]");
    });
    const ServerResponse film = ServerResponse::text(testStreamBytes({.seconds = 20, .width = 160, .height = 120}),
                                                     "video/mp2t");
    // These four share the 20-second stream. Film 2 gets a longer one of its own below, served so
    // that the player can seek in it.
    for (const char* path : {"/movie/ann/pw/1.ts", "/movie/ann/pw/3.ts", "/series/ann/pw/101.ts", "/series/ann/pw/102.ts"})
      server.route(path, film);
    // Long enough to stop part way past the point worth resuming.
    server.route("/movie/ann/pw/2.ts",
                 test::seekableFile(testStreamBytes({.seconds = 150, .width = 160, .height = 120}), "video/mp2t"));
  }
  void start() {
    serveAccount();
    prepareLibrary(QString::fromLatin1(server.baseUrl()), core::IptvPlaylistType::xtream, "ann", "pw");
    startApp();
    // The account has a single live category, so the channel list starts as one row, the group
    // News.
    ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 1; }, 20000)) << titles().join(",").toStdString();
    home_ = homeState();  // found while the home is shown
    // The dialog may or may not come up. It gets one second to appear and is dismissed only if it
    // does, since it would otherwise lie over the page the test clicks on.
    if (waitVisible("parentalChoiceDialog", 1000)) {
      ASSERT_TRUE(click("dialogCancel"));
    }
  }
  // Empty once the home's object is gone, so a wait on the title runs to its timeout instead of
  // reading a dead object.
  QString playingTitle() { return home_ ? home_->property("playingTitle").toString() : QString(); }
  // Sends one key click per char, so it suits ASCII text only; other letters go through commit().
  void typeText(const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(window(), *c);
  }
  // Text the way an input method commits it (covers letters outside Latin-1).
  void commit(const QString& text) {
    QInputMethodEvent e;
    e.setCommitString(text);
    // The event goes to the window's focus object, so a text field must have been clicked first.
    QCoreApplication::sendEvent(window()->focusObject(), &e);
  }
  // The titles of all rows, including the rows without one; that is why the expected lists have an
  // empty string before and after the hit.
  QStringList hits() { return modelRows("globalSearchResults", "title"); }
  // Looks through every request the server has recorded so far, so a true answer tells that the
  // path was asked for at some time in this test, not just now.
  bool streamRequested(const QByteArray& path) {
    for (const auto& r : server.requests())
      if (r.path() == path) return true;
    return false;
  }
  // Becomes null by itself when the home's object is destroyed, which playingTitle() checks for.
  QPointer<QObject> home_;
};

// On the display, so the films decode and their positions move as for a user.
TEST_F(VodEndToEnd, AFilmStoppedHalfWayOffersToContinueAndResumesThere) {
  RUN_ISOLATED_ON_DISPLAY();
  start();
  ASSERT_TRUE(waitVisible("tab_movies"));
  ASSERT_TRUE(click("tab_movies"));
  ASSERT_TRUE(waitVisible("filmsChip_Action"));
  EXPECT_EQ(modelRows("filmsGrid", "name"), (QStringList{"Le Fabuleux Destin", "Speed Run", "七人の侍"}));
  ASSERT_TRUE(click("filmsChip_Comedy"));
  ASSERT_TRUE(testing_support::waitFor([&] { return modelRows("filmsGrid", "name") == QStringList{"Le Fabuleux Destin"}; }, 5000));
  // Another tab and back: the chosen chip stays.
  ASSERT_TRUE(click("tab_channels"));
  // Wait until the grid has really gone; otherwise the checks after the return could pass on the
  // grid that was there before.
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("filmsGrid"); }, 5000));
  ASSERT_TRUE(click("tab_movies"));
  ASSERT_TRUE(waitVisible("filmsCard_pl-1_vod_1"));
  EXPECT_EQ(modelRows("filmsGrid", "name"), QStringList{"Le Fabuleux Destin"});
  ASSERT_TRUE(click("filmsCard_pl-1_vod_1"));
  ASSERT_TRUE(waitVisible("filmDetails"));
  // The plot comes with a separate details request, so it can appear later than the page.
  ASSERT_TRUE(testing_support::waitFor([&] { return visible("filmPlot"); }, 10000));
  EXPECT_EQ(item("yearChip")->property("label").toString(), "2001");
  EXPECT_EQ(item("watchButton")->property("text").toString(), "Watch");
  // Nothing of this film has been watched yet, so there is no position to continue from and only
  // the plain button shows.
  EXPECT_FALSE(visible("watchFromStartButton"));
  ASSERT_TRUE(click("watchButton"));
  ASSERT_TRUE(waitVisible("playerPage"));
  EXPECT_TRUE(testing_support::waitFor([&] { return playingTitle() == "Le Fabuleux Destin"; }, 10000)) << playingTitle().toStdString();
  // A position of one second shows that the stream is really playing, not merely opened.
  ASSERT_TRUE(testing_support::waitFor([&] { return playerPosition() >= 1; }, 60000)) << playerPosition();
  EXPECT_TRUE(streamRequested("/movie/ann/pw/1.ts"));
  ASSERT_TRUE(click("playerPageClose"));
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("playerPage"); }, 5000));
  ASSERT_TRUE(waitVisible("filmDetails"));
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("filmDetails"); }, 5000));

  // The chip row keeps its choice; "All" shows every film again.
  ASSERT_TRUE(click("filmsChip_all"));
  // Speed Run is in Action, so its card could not be found while the Comedy chip was chosen.
  ASSERT_TRUE(waitVisible("filmsCard_pl-1_vod_2"));
  ASSERT_TRUE(click("filmsCard_pl-1_vod_2"));
  ASSERT_TRUE(waitVisible("filmDetails"));
  EXPECT_EQ(item("watchButton")->property("text").toString(), "Watch");
  ASSERT_TRUE(click("watchButton"));
  ASSERT_TRUE(waitVisible("playerPage"));
  EXPECT_TRUE(testing_support::waitFor([&] { return playingTitle() == "Speed Run"; }, 10000)) << playingTitle().toStdString();
  // Played a little, then on along the seek bar past half way, then stopped.
  ASSERT_TRUE(testing_support::waitFor([&] { return playerPosition() >= 1 && playerDuration() > 140; }, 60000))
      << playerPosition() << " of " << playerDuration();
  // 0.6 of 150 seconds is 90. The check below accepts 80 and up, which leaves room for a seek that
  // lands somewhat early.
  const double leftAt = seekAndPlayOn(0.6);
  ASSERT_GE(leftAt, 80) << playerPosition();
  ASSERT_TRUE(click("playerPageClose"));
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("playerPage"); }, 5000));
  ASSERT_TRUE(waitVisible("filmDetails"));
  EXPECT_FALSE(home_->property("playing").toBool()) << "leaving a film stops it";
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("filmDetails"); }, 5000));

  // Reopened, the film offers the position it stopped at and plays on from there.
  ASSERT_TRUE(click("filmsCard_pl-1_vod_2"));
  ASSERT_TRUE(waitVisible("watchFromStartButton"));
  // The button counts whole minutes: a stop at about 90 seconds reads as 1min, and so does any
  // from 60 up to 119.
  EXPECT_EQ(item("watchButton")->property("text").toString(), "Continue from 1min");
  ASSERT_TRUE(click("watchButton"));
  ASSERT_TRUE(waitVisible("playerPage"));
  // The player page offers the position itself.
  ASSERT_TRUE(waitVisible("confirmDialog", 10000));
  ASSERT_TRUE(click("dialogConfirm"));
  EXPECT_TRUE(testing_support::waitFor([&] { return playingTitle() == "Speed Run"; }, 10000)) << playingTitle().toStdString();
  // leftAt is at least 80 and the wait lasts 60 seconds, so a film playing from its beginning
  // could not get there in time. The upper bound below catches a start too far on.
  ASSERT_TRUE(testing_support::waitFor([&] { return playerPosition() >= leftAt; }, 60000)) << playerPosition();
  EXPECT_LT(playerPosition(), leftAt + 20);
}

// A film opened over a live channel asks whether to go on from where it was left. Until
// the answer starts it, the page shows nothing of the channel: not its picture (white
// here), nor its position or length.
TEST_F(VodEndToEnd, TheResumeQuestionOverALiveChannelShowsNothingOfIt) {
  RUN_ISOLATED_ON_DISPLAY();
  // The setup of start() is spelled out here because the streams, the stored position and the look
  // have to be in place before startApp().
  serveAccount();
  // Both channels send the same white picture, so it does not matter which of them the test opens.
  const auto whiteLive = liveStreamResponse({.seconds = 4, .width = 160, .height = 120, .color = "white"});
  server.route("/live/ann/pw/7.ts", whiteLive);
  server.route("/live/ann/pw/8.ts", whiteLive);
  // A blue film can be told from the white channel in any sampled frame.
  server.route("/movie/ann/pw/2.ts",
               test::seekableFile(testStreamBytes({.seconds = 150, .width = 160, .height = 120, .color = "0x0000ff"}),
                                  "video/mp2t"));
  // The position is kept in milliseconds under the playlist and film id: 90'000 is the 90 seconds
  // that offeredResume() must give below.
  testing_support::runTask(state::Preferences::openIn(support())->setInt("watch_pos_pl-1_vod_2", 90'000));
  // Dark, so that nothing but the live picture is white.
  setLook("dark", "");
  applyShotLook();
  prepareLibrary(QString::fromLatin1(server.baseUrl()), core::IptvPlaylistType::xtream, "ann", "pw");
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 1; }, 20000)) << titles().join(",").toStdString();
  home_ = homeState();
  if (waitVisible("parentalChoiceDialog", 1000)) {
    ASSERT_TRUE(click("dialogCancel"));
  }
  // Left and right of the question, inside the 4:3 picture.
  test::FrameSampler frames(window(), {{0.2, 0.5}, {0.8, 0.5}});
  // Through the question's shade, white is still light grey.
  auto white = [](QRgb c) { return qRed(c) > 100 && qGreen(c) > 100 && qBlue(c) > 100; };
  // The two tests cannot both hold for one colour: white needs red and green above 100, blue needs
  // both below 60.
  auto blue = [](QRgb c) { return qBlue(c) > 100 && qRed(c) < 60 && qGreen(c) < 60; };
  // When the first frame after `from` showed it (ns), or -1.
  auto firstSeen = [&](qint64 from, const std::function<bool(QRgb)>& what) -> qint64 {
    // One of the two points is enough, and the frames are gone through in order, so the time
    // returned is that of the first match.
    for (const auto& f : frames.framesAfter(from))
      if (what(f.colours[0]) || what(f.colours[1])) return f.syncedNs;
    return -1;
  };
  auto seen = [&](qint64 from, const std::function<bool(QRgb)>& what) { return firstSeen(from, what) >= 0; };

  // The live channel plays on its page, then on in the mini player.
  ASSERT_TRUE(click("group_News"));
  // Opening the group adds its two channels below its own row, which makes three; index 1 is then
  // the first channel.
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 5000));
  // Taken before the click, so that only frames drawn from here on count as the channel's picture.
  const qint64 liveAt = test::steadyNowNs();
  ASSERT_TRUE(click("channel_" + rows("key")[1]));
  ASSERT_TRUE(waitVisible("playerPage"));
  // This also proves that the sampler can see the channel's white at these points. Without it,
  // finding no white later on would mean nothing.
  ASSERT_TRUE(testing_support::waitFor([&] { return seen(liveAt, white); }, 30000)) << "the live picture never showed";
  ASSERT_TRUE(testing_support::waitFor([&] { return playerDuration() > 0; }, 30000)) << "the live stream has a length";
  ASSERT_TRUE(click("playerPageClose"));
  ASSERT_TRUE(waitVisible("miniPlayer", 5000));

  ASSERT_TRUE(click("tab_movies"));
  ASSERT_TRUE(click("filmsCard_pl-1_vod_2"));
  ASSERT_TRUE(waitVisible("watchFromStartButton"));
  ASSERT_TRUE(click("watchButton"));
  ASSERT_TRUE(waitVisible("playerPage"));
  // Taken once the film's page is up, so that frames of the earlier pages do not count against it.
  const qint64 openedAt = test::steadyNowNs();
  ASSERT_TRUE(waitVisible("confirmDialog", 10000));
  EXPECT_EQ(offeredResume(), 90);
  QTest::qWait(500);  // frames drawn while the question waits
  // The film has not started yet, so a length above zero can only be the channel's, which is still
  // loaded.
  EXPECT_TRUE(playerDuration() > 0) << "the live channel waits behind the question";
  EXPECT_FALSE(visible("playerSeekBar")) << "the live stream's position shows as the film's";
  EXPECT_FALSE(seen(openedAt, white)) << "the live picture shows behind the question";
  shot("resume-over-live");

  const qint64 answeredAt = test::steadyNowNs();
  ASSERT_TRUE(click("dialogConfirm"));
  ASSERT_TRUE(testing_support::waitFor([&] { return playingTitle() == "Speed Run"; }, 10000)) << playingTitle().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return seen(answeredAt, blue); }, 60000))
      << "the film's picture never showed: " << QColor(frames.frames().back().colours[0]).name().toStdString();
  // Searched only after blue has been seen, so the span covers both the wait behind the question
  // and the change from channel to film after the answer.
  const qint64 whiteAt = firstSeen(openedAt, white);
  // The times are in nanoseconds, so dividing by 1'000'000 gives milliseconds; a negative figure
  // for white means that it showed before the answer.
  EXPECT_EQ(whiteAt, -1) << "the live picture showed " << (whiteAt - answeredAt) / 1'000'000
                         << " ms after the answer, the film's " << (firstSeen(answeredAt, blue) - answeredAt) / 1'000'000;
  ASSERT_TRUE(waitVisible("playerSeekBar", 30000));
  // 150 seconds is 02:30, so the length shown is the film's and not the channel's.
  EXPECT_EQ(textOf("playerDuration"), "02:30");
  ASSERT_TRUE(testing_support::waitFor([&] { return playerPosition() >= 90; }, 60000)) << playerPosition();
}

TEST_F(VodEndToEnd, InArabicOnlyTheFilmsTextTakesTheLanguagesDirection) {
  RUN_ISOLATED();
  setLook("", "ar");
  start();
  const qreal middle = window()->width() / 2.0;
  // The item's left edge in window coordinates. The item must exist, so each call comes after a
  // wait for its page.
  auto xOf = [&](const char* name) { return item(name)->mapToScene({0, 0}).x(); };
  ASSERT_TRUE(waitVisible("tab_movies"));
  ASSERT_TRUE(click("tab_movies"));
  ASSERT_TRUE(waitVisible("filmsCard_pl-1_vod_1"));
  ASSERT_TRUE(click("filmsCard_pl-1_vod_1"));
  ASSERT_TRUE(testing_support::waitFor([&] { return visible("filmPlot"); }, 10000));
  // The plot (Latin text) is set from the right, as the language reads; the page is not mirrored.
  EXPECT_EQ(item("filmPlot")->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
  EXPECT_LT(xOf("backButton"), middle);
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(testing_support::waitFor([&] { return !visible("filmDetails"); }, 5000));

  // Settings, sign-in and the introduction are laid out left to right like every other page.
  ASSERT_TRUE(click("settingsButton"));
  ASSERT_TRUE(waitVisible("settingsScreen", 5000));
  // Renders a frame, so that the positions read next are those of the finished layout.
  window()->grabWindow();
  EXPECT_LT(xOf("backButton"), middle) << "the settings are mirrored";
  QQuickItem* row = item("managePlaylistsRowSubtitle");
  ASSERT_NE(row, nullptr);
  EXPECT_LT(row->mapToScene({0, 0}).x(), middle);
  QTest::keyClick(window(), Qt::Key_Escape);
  // The account button is on the home, so the settings must be left before it can be clicked.
  ASSERT_TRUE(waitVisible("homeScreen", 5000));
  ASSERT_TRUE(click("accountButton"));
  ASSERT_TRUE(waitVisible("signInScreen", 5000));
  window()->grabWindow();
  EXPECT_LT(xOf("backButton"), middle) << "the sign-in page is mirrored";
  EXPECT_GT(xOf("obscureButton"), xOf("passwordFieldInput")) << "the eye sits at the field's end";
}

TEST_F(VodEndToEnd, AnEpisodeOfASeriesPlays) {
  RUN_ISOLATED();
  start();
  ASSERT_TRUE(waitVisible("tab_series"));
  ASSERT_TRUE(click("tab_series"));
  ASSERT_TRUE(waitVisible("seriesCard_10"));
  ASSERT_TRUE(click("seriesCard_10"));
  ASSERT_TRUE(waitVisible("episodesSheet"));
  // The episodes come with their own request, so the sheet can be open before its rows are there.
  ASSERT_TRUE(waitVisible("episode_102"));
  EXPECT_EQ(item("episodesTitle")->property("text").toString(), "Çatı Katı");
  ASSERT_TRUE(click("episode_102"));
  ASSERT_TRUE(waitVisible("playerPage"));
  EXPECT_FALSE(visible("episodesSheet"));
  // The title joins the series name, the season and the episode number: id 102 is episode_num 2 of
  // season 1, hence S1E2.
  EXPECT_TRUE(testing_support::waitFor([&] { return playingTitle() == "Çatı Katı S1E2"; }, 10000)) << playingTitle().toStdString();
  // The title can change before the stream is asked for, so the request gets a wait of its own.
  EXPECT_TRUE(testing_support::waitFor([&] { return streamRequested("/series/ann/pw/102.ts"); }, 10000));
}

TEST_F(VodEndToEnd, SearchFindsChannelsFilmsAndSeriesByPartOfTheirNames) {
  RUN_ISOLATED();
  start();
  // The films and series lists load with their tabs.
  ASSERT_TRUE(click("tab_movies"));
  // Each grid is waited for before moving on, because the search page is expected to find entries
  // from both lists.
  ASSERT_TRUE(waitVisible("filmsGrid"));
  ASSERT_TRUE(click("tab_series"));
  ASSERT_TRUE(waitVisible("seriesGrid"));
  ASSERT_TRUE(click("searchButton"));
  ASSERT_TRUE(waitVisible("globalSearch"));
  ASSERT_TRUE(waitVisible("globalSearchHint"));
  EXPECT_EQ(item("globalSearchHint")->property("text").toString(), "Type at least 2 letters");

  // Each case matches in a different way: "tele" without the accents, the Cyrillic one in
  // capitals, "人の" with just the two letters the hint asks for, and "atı ka" from inside one word
  // across the space into the next.
  const struct {
    QString typed;
    QStringList found;
  } cases[] = {
      {"tele", {"", "Télé Matin", ""}},
      {"НОВОСТ", {"", "Новости 24", ""}},
      {"fabul", {"", "Le Fabuleux Destin", ""}},
      {"人の", {"", "七人の侍", ""}},
      {"atı ka", {"", "Çatı Katı", ""}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(click("globalSearchField"));
    // The field still holds the previous case's text; it is selected and deleted so that the new
    // text does not add to it.
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Backspace);
    commit(c.typed);
    EXPECT_TRUE(testing_support::waitFor([&] { return hits() == c.found; }, 5000))
        << c.typed.toStdString() << ": " << hits().join("|").toStdString();
  }

  // A film hit opens its page; a series hit its episodes.
  ASSERT_TRUE(click("globalSearchField"));
  // Here the selection is left standing, and the first typed letter replaces it.
  QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
  typeText("speed");
  ASSERT_TRUE(testing_support::waitFor([&] { return hits() == QStringList({"", "Speed Run", ""}); }, 5000));
  ASSERT_TRUE(click("hit_film_pl-1_vod_2"));
  ASSERT_TRUE(waitVisible("filmDetails"));
  // Escape closes the film's page only; the search page is still beneath it, ready for the next
  // query.
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(waitVisible("globalSearch"));

  // A channel hit plays over the search page.
  ASSERT_TRUE(click("globalSearchField"));
  QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
  typeText("matin");
  ASSERT_TRUE(testing_support::waitFor([&] { return hits() == QStringList({"", "Télé Matin", ""}); }, 5000));
  ASSERT_TRUE(click("hit_channel_pl-1_7"));
  ASSERT_TRUE(waitVisible("playerPage"));
  // Only the title is checked, as serveAccount() routes no stream for this channel.
  EXPECT_TRUE(testing_support::waitFor([&] { return playingTitle() == "Télé Matin"; }, 10000)) << playingTitle().toStdString();
}

}  // namespace
}  // namespace oskelu::app
