// The films tab and a film's page over an Xtream-Codes account on a loopback server.
#include <gtest/gtest.h>

#include "core/providers/global_player.h"
#include "core/providers/playlist_notifier.h"
#include "core/services/watch_progress.h"
#include "core/providers/locale_notifier.h"
#include "features/films/catalog_screen_state.h"
#include "features/films/film_details_state.h"
#include "features/films/search_fold.h"
#include "features/films/vod_test_support.h"
#include "features/player/player_page_testing.h"
#include "player/mpv_controller.h"
#include "testing/stream_fixture.h"

namespace oskelu::features {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// Holds the two page states over the account and server of VodFixture. A test sets its replies and
// stores its account first, then calls openFilms(), which runs start().
class FilmsTest : public ::testing::Test, public test::VodFixture {
 protected:
  std::unique_ptr<FilmsScreenState> films;
  std::unique_ptr<FilmDetailsState> details;

  // Five films, each for a case: a full one, one with two blanks in its name and an empty rating,
  // one with an accent, one in Cyrillic with an unknown category, and a second film in category 1.
  // Ratings and covers are left out of the last three.
  FilmsTest() {
    replies["get_vod_streams"] =
        R"([{"stream_id":1,"name":"the matrix","category_id":"1","rating":"8.7","stream_icon":"http://127.0.0.1:9/m.jpg"},
            {"stream_id":2,"name":"Late  Show","category_id":"2","rating":""},
            {"stream_id":3,"name":"Amélie","category_id":"3"},
            {"stream_id":4,"name":"Лето","category_id":"99"},
            {"stream_id":5,"name":"Zorro","category_id":"1"}])";
  }
  ~FilmsTest() override {
    // The states use the fixture's services, so they go first.
    details.reset();
    films.reset();
  }
  void openFilms() {
    start();
    films = std::make_unique<FilmsScreenState>();
    films->setServices(services.get());
    // Waits for at least one film, so a test that expects an empty grid cannot open it this way.
    ASSERT_TRUE(waitUntil([&] { return !films->loading() && films->count() > 0; }));
  }
  void openDetails(const QString& id) {
    // A new object each time: a started one keeps its id and does not read the stored position
    // again. Calling this twice is how a test reopens the page.
    details = std::make_unique<FilmDetailsState>();
    details->setFilmId(id);
    details->setServices(services.get());
    ASSERT_TRUE(waitUntil([&] { return !details->loading(); }));
  }
  // Another account on the same server, added and chosen as the running program does.
  void addActive(const QString& id) {
    // The account has to be stored completely before its id is made the active one.
    runTask(ref().notifier(core::playlistsProvider)
                .add(std::make_shared<core::IptvPlaylist>(id, "X", core::IptvPlaylistType::xtream,
                                                          QString::fromUtf8(server.baseUrl()), QString("user"),
                                                          QString("pw"))));
    runTask(ref().notifier(core::activePlaylistIdProvider).set(id));
  }
  // The names in the grid's order, after both filters.
  QStringList names() const {
    QStringList out;
    for (int i = 0; i < films->items().rowCount(); ++i) out << films->items().at(i).name;
    return out;
  }
};

// Code-unit order puts capitals before small letters and accented ones last: "A" is 0x41, "N"
// 0x4E, "a" 0x61 and "É" 0xC9. So "No category" is sorted among the others and does not stand at
// an end.
TEST_F(FilmsTest, ChipsListEveryCategoryInCodeUnitOrderWithTheFilmsWithoutOne) {
  storeAccount();
  openFilms();
  // Category 99 is unknown to the server: those films have none.
  EXPECT_EQ(films->categories(), (QStringList{"Action", "No category", "adult", "Émotion"}));
  EXPECT_EQ(names().size(), 5);

  films->setCategory("No category");
  EXPECT_EQ(names(), QStringList{"Лето"});
  films->setCategory("Action");
  EXPECT_EQ(names(), (QStringList{"the matrix", "Zorro"}));
  // Both filters apply together: of the two films in "Action" only one contains the text.
  films->setSearchText("ZOR");
  EXPECT_EQ(names(), QStringList{"Zorro"});
  // Nothing in this category matches: the grid empties, the chips stay.
  films->setSearchText("amél");
  EXPECT_EQ(films->count(), 0);
  EXPECT_EQ(films->categories().size(), 4);
  // Choosing "All" leaves the search text alone, so "amél" still narrows the five films to one.
  films->setCategory("");
  EXPECT_EQ(names(), QStringList{"Amélie"});

  // Another language renames the chip at once, and a chosen one stays chosen.
  films->setSearchText("");
  films->setCategory("No category");
  ref().notifier(core::localeProvider).setLocale(l10n::LocaleId::fromLanguageCode("de"));
  const QString none = services->texts()->noCategory();
  // With the same text in both languages the checks below would pass without any renaming.
  ASSERT_NE(none, "No category");
  ASSERT_TRUE(waitUntil([&] { return films->categories().contains(none); })) << films->categories().join(",").toStdString();
  // The key itself changed with the language, and the grid still filters by it.
  EXPECT_EQ(films->category(), none);
  EXPECT_EQ(names(), QStringList{"Лето"});
}

TEST_F(FilmsTest, SearchIgnoresCaseAndAccentsKeepsBlanksAndFindsOtherScripts) {
  storeAccount();
  openFilms();
  // Two blanks are a real query and match only the doubled blank in "Late  Show". The blank at the
  // end of "the matrix " is kept too, so that query finds nothing.
  const struct {
    const char* text;
    QStringList found;
  } cases[] = {
      {"MATRIX", {"the matrix"}},
      {"amelie", {"Amélie"}},
      {"  ", {"Late  Show"}},
      {"ЛЕТ", {"Лето"}},
      {"the matrix ", {}},
      {"", {"the matrix", "Late  Show", "Amélie", "Лето", "Zorro"}},
  };
  // No category is chosen here, so each result depends on the text alone; the empty text at the
  // end brings all five back.
  for (const auto& c : cases) {
    films->setSearchText(QString::fromUtf8(c.text));
    EXPECT_EQ(names(), c.found) << c.text;
  }
  // Full-width letters fold to plain ones.
  EXPECT_EQ(foldForSearch(QString::fromUtf8("ＮＨＫ Café")), "nhk cafe");
  // The dotless "ı" and the dotted "İ" both become a plain "i".
  EXPECT_EQ(foldForSearch(QString::fromUtf8("Çatı Katı İstanbul")), "cati kati istanbul");
}

TEST_F(FilmsTest, RatingsAndCoversReachTheCards) {
  storeAccount();
  openFilms();
  const CatalogModel& m = films->items();
  EXPECT_EQ(m.data(m.index(0), CatalogModel::RatingRole).toString(), "8.7");
  EXPECT_EQ(m.data(m.index(0), CatalogModel::CoverRole).toString(), "http://127.0.0.1:9/m.jpg");
  // An empty rating from the server and a missing cover both reach the card as empty text.
  EXPECT_EQ(m.data(m.index(1), CatalogModel::RatingRole).toString(), "");
  EXPECT_EQ(m.data(m.index(2), CatalogModel::CoverRole).toString(), "");
}

TEST_F(FilmsTest, AnotherPlaylistsListReplacesTheShownOneAndAFailedLoadSaysWhy) {
  storeAccount("p");
  openFilms();
  // Changed before the second account is added, since its list comes from the same server and the
  // same reply.
  test::VodFixture::replies["get_vod_streams"] = R"([{"stream_id":9,"name":"Other","category_id":"1"}])";
  // A second account on the same server becomes active: the first one's films go.
  addActive("q");
  ASSERT_TRUE(waitUntil([&] { return names() == QStringList{"Other"}; })) << names().join(",").toStdString();
  EXPECT_EQ(films->category(), "");

  // Valid JSON of the wrong shape: an object where a list is expected, so the load fails although
  // the server answered.
  test::VodFixture::replies["get_vod_streams"] = R"({"not":"a list"})";
  addActive("r");
  ASSERT_TRUE(waitUntil([&] { return !films->errorText().isEmpty(); }));
  EXPECT_EQ(films->count(), 0);
  // The account's password must not show up in the message on the screen.
  EXPECT_FALSE(films->errorText().contains("pw")) << films->errorText().toStdString();
}

TEST(FilmDetailsFormat, PositionsAndYears) {
  const struct {
    std::chrono::milliseconds at;
    // The seconds are dropped, not rounded: 61min 59s stays "1h01" and 59s is "0min". Minutes
    // after an hour have two digits, as in "2h00".
    const char* text;
  } positions[] = {{75min, "1h15"}, {42min, "42min"}, {2h, "2h00"}, {61min + 59s, "1h01"}, {59s, "0min"}};
  for (const auto& p : positions) EXPECT_EQ(FilmDetailsState::formatPosition(p.at), p.text) << p.text;
  // The date is cut, not parsed, so "14.05.19" gives its first four characters, "14.0".
  const char* years[][2] = {{"2019-05-14", "2019"}, {"2019", "2019"}, {"14.05.19", "14.0"}, {"99", "99"}, {"", ""}};
  for (const auto& y : years) EXPECT_EQ(FilmDetailsState::yearOf(y[0]), y[1]) << y[0];
}

TEST_F(FilmsTest, DetailsComeFromTheServerAndTheResumeChoiceFollowsTheStoredPosition) {
  replies["get_vod_info_1"] =
      R"({"info":{"plot":"A hacker learns.","cast":"Keanu","director":"The Wachowskis","genre":"Sci-Fi",
                  "releasedate":"1999-03-31","duration":"02:16:00","rating":"9","backdrop_path":["http://127.0.0.1:9/b.jpg"]}})";
  storeAccount();
  openFilms();
  auto prefs = ref().read(state::preferencesProvider);
  // Saved before the page opens, because the page reads the position only while it loads.
  runTask(core::WatchProgress::save(prefs, "p_vod_1", 75min, 136min));

  openDetails("p_vod_1");
  EXPECT_TRUE(details->found());
  EXPECT_TRUE(details->hasDetails());
  EXPECT_EQ(details->plot(), "A hacker learns.");
  EXPECT_EQ(details->year(), "1999");
  // The list says 8.7 and the details say 9.
  EXPECT_EQ(details->rating(), "8.7") << "the film's own rating wins";
  EXPECT_EQ(details->backdrop(), "http://127.0.0.1:9/b.jpg");
  ASSERT_TRUE(details->hasResume());
  EXPECT_EQ(details->resumeText(), "1h15");

  // Continue: the player page opens over the details and offers the stored position itself.
  details->play(false);
  ASSERT_TRUE(waitUntil([&] { return services->navigator().isOpen("player"); }));
  // So far only the page is on the stack; a channel is set once the page has started and its
  // question is answered.
  EXPECT_FALSE(ref().read(core::globalPlayerProvider).channel);
  auto page = test::startTopPlayerPage(*services);
  ASSERT_TRUE(page);
  ASSERT_TRUE(answer("ConfirmDialog", true));
  ASSERT_TRUE(waitUntil([&] { return ref().read(core::globalPlayerProvider).channel.has_value(); }));
  const auto& playing = ref().read(core::globalPlayerProvider);
  EXPECT_EQ(playing.channel->id(), "p_vod_1");
  EXPECT_EQ(playing.channel->title(), "the matrix");
  EXPECT_EQ(playing.channel->group(), QString("Action"));
  EXPECT_FALSE(playing.isLive);
  // Continuing must not use up the stored position.
  EXPECT_TRUE(core::WatchProgress::get(*prefs, "p_vod_1").has_value());
  // The page is told which film it shows, so that leaving it stops the film.
  const ui::Navigator& nav = services->navigator();
  // The top page is the navigator's last row, hence depth minus one.
  const QVariantMap props = nav.data(nav.index(nav.depth() - 1), ui::Navigator::PropsRole).toMap();
  EXPECT_EQ(props.value("channel").toMap().value("id").toString(), "p_vod_1");
  EXPECT_EQ(props.value("live"), QVariant(false));
}

TEST_F(FilmsTest, WatchFromStartForgetsThePositionFirst) {
  storeAccount();
  openFilms();
  auto prefs = ref().read(state::preferencesProvider);
  runTask(core::WatchProgress::save(prefs, "p_vod_5", 42min, 100min));
  openDetails("p_vod_5");
  EXPECT_EQ(details->resumeText(), "42min");
  // No reply was set for this film's details.
  EXPECT_FALSE(details->hasDetails()) << "an answer without details gives none";
  details->play(true);
  ASSERT_TRUE(waitUntil([&] { return services->navigator().isOpen("player"); }));
  // The position is cleared before the player opens, so it can be checked right after the wait.
  EXPECT_FALSE(core::WatchProgress::get(*prefs, "p_vod_5").has_value());
  // Only the store was cleared; the page keeps the value it loaded.
  EXPECT_TRUE(details->hasResume()) << "the page does not read the position again";
}

TEST_F(FilmsTest, AnAdultFilmAsksForThePinBeforeThePlayerOpens) {
  storePin("4321");
  storeAccount();
  openFilms();
  openDetails("p_vod_2");
  // The film's rating is present but empty, so hasRating() is true while rating() has no text.
  EXPECT_FALSE(details->hasRating() && !details->rating().isEmpty());
  EXPECT_TRUE(details->hasRating()) << "an empty rating still shows its chip";
  details->play(false);
  ASSERT_TRUE(answer("PinDialog", false));
  // That nothing opens cannot be waited for, so the event loop gets a moment in which a wrong page
  // could appear.
  spinFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(services->navigator().isOpen("player"));
  // A refused PIN does not block the film: the next try asks again.
  details->play(false);
  ASSERT_TRUE(answer("PinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return services->navigator().isOpen("player"); }));
}

TEST_F(FilmsTest, AFilmOfAnM3uPlaylistAsksNothingAndShowsNoDetails) {
  storePlaylist("m");
  start();
  details = std::make_unique<FilmDetailsState>();
  // This id is not in the list of films, so the page finds neither a film nor a playlist to ask,
  // and loading ends at once.
  details->setFilmId("m_vod_1");
  details->setServices(services.get());
  ASSERT_TRUE(waitUntil([&] { return !details->loading(); }));
  EXPECT_FALSE(details->found());
  EXPECT_FALSE(details->hasDetails());
  EXPECT_EQ(requests("get_vod_info"), 0);
}

// A file that answers ranges, so the engine can seek in it as in a film on a server.
ServerResponse rangedFile(const QByteArray& bytes, const ServerRequest& r) {
  const QByteArray range = r.header("range");
  // For "bytes=100-" the dash is at 9, so 9 - 6 = 3 characters are read, "100". Without the header
  // the file is sent from 0.
  const qint64 from = range.startsWith("bytes=") ? range.mid(6, range.indexOf('-') - 6).toLongLong() : 0;
  // A start at or behind the end has no bytes to send.
  if (from >= bytes.size()) return ServerResponse::error(416);
  ServerResponse response;
  response.body = bytes.mid(from);
  response.headers = {{"Content-Type", "video/mp2t"}, {"Accept-Ranges", "bytes"}};
  if (!range.isEmpty()) {
    response.status = 206;
    // The body runs to the end of the file whatever end was asked for, and the header says so:
    // from 100 in 1000 bytes it is "bytes 100-999/1000".
    response.headers.append({"Content-Range", "bytes " + QByteArray::number(from) + "-" +
                                                  QByteArray::number(bytes.size() - 1) + "/" +
                                                  QByteArray::number(bytes.size())});
  }
  return response;
}

// The real engine (without picture or sound) plays the film from the loopback server.
TEST_F(FilmsTest, AFilmStoppedHalfWayResumesFromItsPageAndStartsOverWhenAsked) {
  // The extension becomes part of the film's address, which the route below must match.
  replies["get_vod_streams"] = R"([{"stream_id":1,"name":"Bars","category_id":"1","container_extension":"ts"}])";
  const QByteArray film = testStreamBytes({.seconds = 80, .width = 160, .height = 120, .fps = 10});
  server.route("/movie/user/pw/1.ts", [film](const ServerRequest& r) { return rangedFile(film, r); });
  // Does not own the player, and is null until makePlayer has run; the first wait below therefore
  // tests it.
  player::MpvController* engine = nullptr;
  core::PlayerEnvironment env;
  env.makePlayer = [&engine] {
    auto p = std::make_unique<player::MpvController>(player::MpvController::Options{"null", "null"});
    engine = p.get();
    return p;
  };
  // Has to be in place before openFilms() runs start().
  overrides.push_back(state::overrideWithValue(core::playerEnvironmentProvider, env));
  storeAccount();
  openFilms();
  auto& playback = ref().notifier(core::globalPlayerProvider);
  // The film's page, once the details page pushed it.
  std::unique_ptr<PlayerScreenState> page;
  // Waits for a deeper stack and not for an open "player", since the page of an earlier round may
  // still be on it. A failed ASSERT leaves only this lambda, so the calls are wrapped in
  // ASSERT_NO_FATAL_FAILURE.
  auto play = [&](bool fromStart) {
    page.reset();
    const int depth = services->navigator().depth();
    details->play(fromStart);
    ASSERT_TRUE(waitUntil([&] { return services->navigator().depth() > depth; }));
    page = test::startTopPlayerPage(*services);
    ASSERT_TRUE(page);
  };

  openDetails("p_vod_1");
  EXPECT_FALSE(details->hasResume());
  ASSERT_NO_FATAL_FAILURE(play(false));
  // The stream lasts 80 s; a known duration above 60 s leaves room for the seek to 45 s.
  ASSERT_TRUE(waitUntil([&] { return engine && engine->duration() > 60s; }, 20s));
  engine->seek(45s);
  ASSERT_TRUE(waitUntil([&] { return engine->position() > 45s; }, 20s));
  playback.stop();
  auto prefs = ref().read(state::preferencesProvider);
  // The position may be stored only some time after the stop, so it is waited for.
  ASSERT_TRUE(waitUntil([&] { return core::WatchProgress::get(*prefs, "p_vod_1").has_value(); }));

  // Reopened, the page offers the position and continuing starts there.
  openDetails("p_vod_1");
  ASSERT_TRUE(details->hasResume());
  // Some 45 s are less than a whole minute, so the text says 0 although a position is stored.
  EXPECT_EQ(details->resumeText(), "0min");
  EXPECT_GE(*details->resumePosition(), 45s);
  ASSERT_NO_FATAL_FAILURE(play(false));
  ASSERT_TRUE(answer("ConfirmDialog", true));
  // Played from the beginning, the film would need 44 s to get here, more than the 20 s allowed,
  // so only a seek can pass. The bound leaves a second for a seek that lands early.
  ASSERT_TRUE(waitUntil([&] { return engine->position() > 44s; }, 20s)) << engine->position().count();
  playback.stop();

  openDetails("p_vod_1");
  ASSERT_NO_FATAL_FAILURE(play(true));
  // Above 1 s the film is really running, and below 30 s it cannot have begun at the old position.
  ASSERT_TRUE(waitUntil([&] { return engine->position() > 1s && engine->position() < 30s; }, 20s));
  // Leaves time for a late seek to show itself.
  spinFor(1500ms);
  EXPECT_LT(engine->position(), 30s) << "no seek to the forgotten position";
  EXPECT_FALSE(core::WatchProgress::get(*prefs, "p_vod_1").has_value());
  playback.stop();
}

}  // namespace
}  // namespace oskelu::features
