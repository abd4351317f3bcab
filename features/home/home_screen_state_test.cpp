// The desktop home's state over real boxes with a scripted playlist source.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include "core/providers/channel_sort.h"
#include "core/providers/content_prefs.h"
#include "core/providers/epg_providers.h"
#include "core/providers/global_player.h"
#include "core/providers/parental_pin.h"
#include "core/providers/reminders.h"
#include "features/home/home_screen_state.h"
#include "features/settings/settings_state.h"
#include "features/ui/screen_test_support.h"
#include "testing/http_server.h"

namespace oskelu::features {
namespace {

using namespace testing_support;
using namespace oskelu::core;
using ui::test::channel;

using core::test::kHour;

// Joins gtest to the shared screen fixture, which supplies the container, services, fake clock,
// secrets and dialogs. The home is made only by `open()`, so a test can first store playlists,
// channels or a PIN for it to find at its start.
class HomeTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  std::unique_ptr<HomeScreenState> home;

  // The default script gives every playlist the same four channels in three groups. The adult
  // group sits at index 1, between News and Sport, so a list that merely kept the source's order
  // would show it in the wrong place.
  HomeTest() {
    source = [](const IptvPlaylist& p) {
      PlaylistSource s;
      s.channels = {channel("n1", "News One", p.id, QString("News"), 0),
                    channel("x1", "Late", p.id, QString("XXX Night"), 1),
                    channel("s1", "Sport One", p.id, QString("Sport"), 2),
                    channel("n2", "News Two", p.id, QString("News"), 3)};
      return s;
    };
  }
  // The home goes before the rest of the fixture, because it holds a pointer to the fixture's
  // services and a ref into its container.
  ~HomeTest() override { home.reset(); }
  // The fixture's own `start()` must run before the home is made from its ref and services. The
  // home's start is not held here, so it follows on the next turn of the event loop and tests have
  // to wait for its results.
  void open() {
    start();
    home = std::make_unique<HomeScreenState>(ref(), services.get());
  }
  // Titles of the rows of a channel list, group rows in brackets.
  static QStringList rows(const ChannelListModel& m) {
    QStringList out;
    for (int i = 0; i < m.count(); ++i) {
      const QModelIndex at = m.index(i);
      const QString title = m.data(at, ChannelListModel::TitleRole).toString();
      // A group row titled News comes out as "[News]" and a channel row as "News One", so one
      // string list checks order, grouping and expansion together.
      out << (m.data(at, ChannelListModel::IsGroupRole).toBool() ? "[" + title + "]" : title);
    }
    return out;
  }
};

TEST_F(HomeTest, AnEmptyActivePlaylistLoadsThenShowsItsGroupsAdultLast) {
  storePlaylist("p");
  open();
  EXPECT_EQ(home->currentTab(), 1);
  // The loaded list has an adult group and no PIN is stored, so the parental question opens; false
  // declines it.
  ASSERT_TRUE(answer("ParentalChoiceDialog", false));
  ASSERT_TRUE(waitUntil([&] { return home->hasChannels() && !home->loading(); }));
  EXPECT_EQ(loads, 1);
  // Groups start closed, so only their header rows are listed. XXX Night comes last although its
  // channel has sort index 1 and Sport's has 2.
  EXPECT_EQ(rows(home->channels()), (QStringList{"[News]", "[Sport]", "[XXX Night]"}));
  EXPECT_EQ(home->channels().data(home->channels().index(2), ChannelListModel::GroupIconRole).toString(), "lock");
  // n1 and n2 share the News group, which makes the count 2.
  EXPECT_EQ(home->channels().data(home->channels().index(0), ChannelListModel::SubtitleRole).toString(), "2 channels");
}

TEST_F(HomeTest, AnOpenGroupStaysOpenThroughAFavouriteAndTheFavouritesGroupFollows) {
  storePlaylist("p");
  open();
  ASSERT_TRUE(waitUntil([&] { return home->hasChannels(); }));
  home->toggleGroup("News");
  // Opening a group that needs no PIN finishes within the call, so the rows can be read without
  // waiting.
  EXPECT_EQ(rows(home->channels()), (QStringList{"[News]", "News One", "News Two", "[Sport]", "[XXX Night]"}));

  home->toggleFavorite("n2");
  ASSERT_TRUE(waitUntil([&] { return home->favoritesCount() == 1; }));
  EXPECT_EQ(rows(home->channels()),
            (QStringList{"[Favorites]", "[News]", "News One", "News Two", "[Sport]", "[XXX Night]"}));
  // The favourites list is flat: it holds the channel itself, without a group row.
  EXPECT_EQ(rows(home->favorites()), QStringList{"News Two"});
  // The new Favorites header pushed the rows down: 0 is Favorites, 1 News, 2 News One and 3 News
  // Two.
  EXPECT_TRUE(home->channels().data(home->channels().index(3), ChannelListModel::FavoriteRole).toBool());

  home->toggleFavorite("n2");  // the long press and the star do the same
  ASSERT_TRUE(waitUntil([&] { return home->favoritesCount() == 0; }));
  // Removing the last favourite takes the Favorites header away again, and News is still open
  // after both rebuilds.
  EXPECT_EQ(rows(home->channels()), (QStringList{"[News]", "News One", "News Two", "[Sport]", "[XXX Night]"}));
}

// The favourites group follows the favourites of the playlist on show, not of the library.
TEST_F(HomeTest, TheFavouritesGroupListsOnlyWhileThePlaylistOnShowHasAFavourite) {
  storePlaylist("p");
  storePlaylist("q");
  // Builds a channel whose favourite flag is already set in storage, so the home meets it at start
  // and not through a toggle.
  auto stored = [](const QString& id, const QString& playlist, bool favorite) {
    return std::make_shared<Channel>(id, id, "http://127.0.0.1:9/" + id, playlist, std::nullopt, QString("News"),
                                     std::nullopt, favorite);
  };
  // Each playlist has a stored channel, so neither counts as empty and the rows come from storage.
  storeChannel(stored("p1", "p", true));
  storeChannel(stored("q1", "q", false));
  open();
  ASSERT_TRUE(waitUntil([&] { return home->activePlaylistId() == "p" && home->hasChannels(); }));
  EXPECT_EQ(rows(home->channels()), (QStringList{"[Favorites]", "[News]"}));

  home->selectPlaylist("q");
  // The wait covers the rows as well as the id, because the test needs q's list on show, not just
  // the new selection. The Favorites header has to go even though p1 is still a favourite.
  ASSERT_TRUE(waitUntil([&] { return home->activePlaylistId() == "q" && rows(home->channels()) == QStringList{"[News]"}; }));
  EXPECT_EQ(home->favoritesCount(), 1);  // the library's favourites still list it

  home->toggleFavorite("q1");
  // q now has a favourite of its own, which brings the header back.
  ASSERT_TRUE(waitUntil([&] { return rows(home->channels()) == QStringList({"[Favorites]", "[News]"}); }));
}

TEST_F(HomeTest, SortOrderCarriesIntoEveryGroup) {
  storePlaylist("p");
  open();
  ASSERT_TRUE(waitUntil([&] { return home->hasChannels(); }));
  home->toggleGroup("News");
  home->setSortOrder(int(ChannelSortOrder::nameZa));
  // The order is published as the enum's number, and nameZa is 2.
  ASSERT_TRUE(waitUntil([&] { return home->sortOrder() == 2; }));
  // Only the channels inside the group are reversed. The group headers keep their order, with the
  // adult group still last.
  EXPECT_EQ(rows(home->channels()), (QStringList{"[News]", "News Two", "News One", "[Sport]", "[XXX Night]"}));
}

TEST_F(HomeTest, AFailedLoadSaysWhyInRedAndEndsLoading) {
  storePlaylist("p");
  // Throwing from the source stands for any failed download; the exception's text is what the
  // snack bar has to carry.
  source = [](const IptvPlaylist&) -> PlaylistSource { throw std::runtime_error("HTTP 404"); };
  open();
  // `loading()` is also false before the load begins, so the load count is needed to tell
  // "finished" from "not started".
  ASSERT_TRUE(waitUntil([&] { return loads == 1 && !home->loading(); }));
  EXPECT_EQ(services->snackBar().text(), "Error loading: HTTP 404");
  EXPECT_EQ(services->snackBar().kind(), ui::SnackBarQueue::Failure);
  EXPECT_FALSE(home->hasChannels());
}

// A restored backup's active playlist shows its channels without a manual refresh.
TEST_F(HomeTest, ABackupImportedIntoAnEmptyHomeLoadsTheActivePlaylistFromItsSource) {
  // This test goes through a real local server, so that reading and parsing the list are covered
  // together with the import.
  HttpServer server;
  ASSERT_TRUE(server.listen());
  server.route("/list.m3u", ServerResponse::text("#EXTM3U\n"
                                                 "#EXTINF:-1 group-title=\"News\",News One\nhttp://127.0.0.1:9/n1\n"
                                                 "#EXTINF:-1 group-title=\"Sport\",Sport One\nhttp://127.0.0.1:9/s1\n"));
  // The real reader takes the place of the scripted one, so the server's requests are counted
  // below instead of `loads`. The override has to be in the list before `open()` starts the
  // fixture.
  overrides.push_back(state::overrideWithValue(
      playlistSourceReaderProvider, PlaylistSourceReader([](IptvPlaylist p) { return readPlaylistSource(std::move(p)); })));
  open();
  // Lets the home's start run while there is no playlist. The later load can then only come from
  // the import.
  spinFor(std::chrono::milliseconds(50));
  ASSERT_FALSE(home->hasPlaylists());

  // The settings use the same services as the home, so what they import reaches the home through
  // shared state.
  SettingsState settings(services.get());
  QGuiApplication::clipboard()->setText(
      QString(R"({"app": "oskelu", "playlists": [{"id": "p", "name": "Restored", "type": "m3u", "url": "%1"}]})")
          .arg(QString::fromUtf8(server.baseUrl()) + "/list.m3u"));
  // The import stops at its confirmation dialog, so the task is kept, the dialog answered, and
  // only then is the task run to its end.
  auto task = settings._importBackup();
  ASSERT_TRUE(answer("ConfirmDialog", true));
  runTask(std::move(task));
  ASSERT_TRUE(waitUntil([&] { return home->hasChannels() && !home->loading(); }, std::chrono::seconds(10)));
  EXPECT_EQ(home->activePlaylistId(), "p");
  EXPECT_EQ(rows(home->channels()), (QStringList{"[News]", "[Sport]"}));
  // Leaves time for a surplus request to arrive before the count is checked. Without this pause a
  // second load could go unnoticed.
  spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(server.requests().size(), 1) << "one load, not one per reset";
}

// Whoever shows the page may hold its start until the page is on screen: nothing loads
// until then, and a start asked for twice loads once.
TEST_F(HomeTest, AHeldStartLoadsNothingUntilStartedAndThenOnce) {
  storePlaylist("p");
  // `open()` is written out here because the hold must be set after construction but before the
  // event loop turns.
  start();
  home = std::make_unique<HomeScreenState>(ref(), services.get());
  home->holdStart();
  // An unheld start would happen during this spin, since it needs just one turn of the loop.
  spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(loads, 0);
  EXPECT_FALSE(home->loading());
  // The second call must find the start already done, even though the first load may still be
  // running.
  home->start();
  home->start();
  ASSERT_TRUE(answer("ParentalChoiceDialog", false));
  ASSERT_TRUE(waitUntil([&] { return home->hasChannels() && !home->loading(); }));
  // A second load would show up during this pause, so the final count of 1 covers late ones too.
  spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(loads, 1);
}

TEST_F(HomeTest, ADayOldPlaylistIsReloadedSilentlyOnTheHourlyCheck) {
  // The list is one minute short of a day old, so the check at start must leave it alone.
  storePlaylist("p", IptvPlaylistType::m3u, 23 * kHour + 59 * 60 * 1000);
  // With a stored channel the playlist is not empty, so its age is the only thing that can cause a
  // load.
  storeChannel(channel("old", "Old", "p"));
  open();
  spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(loads, 0) << "23 h 59 min is fresh";
  // One hour on the fake clock fires the hourly check. The list is then 24 h 59 min old, past the
  // one-day limit.
  clock->advance(kHour);
  ASSERT_TRUE(waitUntil([&] { return loads == 1; }));
  EXPECT_FALSE(home->loading()) << "a refresh shows no skeleton";
}

TEST_F(HomeTest, AdultGroupAsksForThePinAndOpensOnlyWhenGiven) {
  // A stored PIN makes the adult group ask for it, and also keeps the parental question from
  // opening after the load.
  storePin("4321");
  storePlaylist("p");
  open();
  ASSERT_TRUE(waitUntil([&] { return home->hasChannels(); }));
  home->toggleGroup("XXX Night");
  ASSERT_TRUE(answer("PinDialog", false));
  // Gives the suspended toggle time to resume after the refusal; otherwise the group might look
  // closed merely because nothing had run yet.
  spinFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(home->channels().isExpanded("XXX Night"));

  home->toggleGroup("XXX Night");
  ASSERT_TRUE(answer("PinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return home->channels().isExpanded("XXX Night"); }));
  // The adult group is last and holds one channel, so that channel becomes the last row once the
  // group opens.
  EXPECT_EQ(rows(home->channels()).last(), "Late");
  // Unlocked: closing and opening again asks nothing.
  home->toggleGroup("XXX Night");
  // Two toggles, one closing and one opening, end in the open state. No wait is needed, because an
  // unlocked group no longer stops at a dialog.
  home->toggleGroup("XXX Night");
  EXPECT_TRUE(home->channels().isExpanded("XXX Night"));
  EXPECT_EQ(services->dialogs().openCount(), 0);
}

// "PIN not yet known" is not "no PIN": an adult group stays closed and the parental
// question waits while the secret store cannot be read.
TEST_F(HomeTest, AdultGroupsStayClosedWhileThePinCannotBeRead) {
  storePin("4321");
  // The PIN is stored but reading it fails, which the guard must keep apart from a read that finds
  // no PIN.
  secrets->failing = true;
  storePlaylist("p");
  open();
  ASSERT_TRUE(waitUntil([&] { return home->hasChannels() && !home->loading(); }));
  home->toggleGroup("XXX Night");
  // The refusal is told in a snack bar, so the user learns why the group did not open.
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().text() == services->texts()->pinCannotBeChecked(); }));
  EXPECT_FALSE(home->channels().isExpanded("XXX Night"));
  EXPECT_EQ(services->dialogs().openCount(), 0) << "neither the PIN nor the parental question is asked";
  // A group that is not adult opens as usual, so the failing store blocks nothing but guarded
  // content.
  home->toggleGroup("News");
  EXPECT_TRUE(home->channels().isExpanded("News"));

  // Once the store can be read, the next toggle asks for the PIN. The earlier failure must not be
  // remembered as an answer.
  secrets->failing = false;
  home->toggleGroup("XXX Night");
  ASSERT_TRUE(answer("PinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return home->channels().isExpanded("XXX Night"); }));
}

TEST_F(HomeTest, PlayGoesThroughTheGuard) {
  storePin("4321");
  storePlaylist("p");
  open();
  ASSERT_TRUE(waitUntil([&] { return home->hasChannels(); }));
  // A load with adult groups asks once about a PIN; one is stored already here.
  QSignalSpy played(home.get(), &HomeScreenState::playRequested);
  // n1 is in News, so it passes the guard without a dialog.
  home->play("n1");
  ASSERT_TRUE(waitUntil([&] { return played.size() == 1; }));
  home->play("x1");
  ASSERT_TRUE(answer("PinDialog", false));
  spinFor(std::chrono::milliseconds(20));
  // The count stays at 1: a refused PIN must not emit the request.
  EXPECT_EQ(played.size(), 1);
  home->play("x1");
  ASSERT_TRUE(answer("PinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return played.size() == 2; }));
  // The first index picks the second emission and the second index its first argument, the channel
  // id.
  EXPECT_EQ(played[1][0].toString(), "x1");
}

// Two reminders fired while an earlier snack bar still shows: each bar's Watch plays the
// channel that bar names.
TEST_F(HomeTest, EachReminderSnackBarWatchesItsOwnChannel) {
  storePlaylist("p");
  open();
  ASSERT_TRUE(waitUntil([&] { return home->hasChannels(); }));
  // This bar is given 120 seconds so that it occupies the queue while both reminders fire behind
  // it.
  services->snackBar().show("Busy", ui::SnackBarQueue::Neutral, 120'000);
  // Both reminders share one start time, a check interval ahead on the fake clock. They therefore
  // fall due together and have to queue.
  const QDateTime start = QDateTime::fromMSecsSinceEpoch(clock->nowMs() + RemindersNotifier::kCheckIntervalMs);
  runTask(ref().notifier(remindersProvider).toggle({"s1", "Sport One", "Match", start}));
  runTask(ref().notifier(remindersProvider).toggle({"n2", "News Two", "Evening news", start}));
  clock->advance(RemindersNotifier::kCheckIntervalMs);
  clock->advance(RemindersNotifier::kCheckIntervalMs);
  QSignalSpy played(home.get(), &HomeScreenState::playRequested);
  // Removing the busy bar brings up the first queued reminder, the one for s1.
  services->snackBar().dismiss();
  ASSERT_EQ(services->snackBar().text(), "Starting now: Match — Sport One");
  services->snackBar().triggerAction();
  ASSERT_TRUE(waitUntil([&] { return played.size() == 1; }));
  EXPECT_EQ(played[0][0].toString(), "s1");
  // Triggering the action also moves the queue on, so the second reminder is on show without
  // another dismissal. Its action must carry n2, not the channel that was just played.
  ASSERT_EQ(services->snackBar().text(), "Starting now: Evening news — News Two");
  services->snackBar().triggerAction();
  ASSERT_TRUE(waitUntil([&] { return played.size() == 2; }));
  EXPECT_EQ(played[1][0].toString(), "n2");
}

TEST_F(HomeTest, PlayingOpensThePlayerRouteOverTheHomeAndTheMiniPlayerTakesOver) {
  // A PIN is stored so that the parental question does not open after the load and get in the way
  // of the routes.
  storePin("4321");
  storePlaylist("p");
  open();
  ASSERT_TRUE(waitUntil([&] { return home->hasChannels(); }));
  ui::Navigator& nav = services->navigator();
  home->play("n1");
  ASSERT_TRUE(waitUntil([&] { return nav.isOpen("player"); }));
  EXPECT_TRUE(home->playing());
  EXPECT_TRUE(home->fullPlayerOpen());
  // The two routes are the home at index 0 and the player above it.
  EXPECT_EQ(nav.depth(), 2);
  EXPECT_TRUE(nav.isShown(0)) << "the home stays laid out under the player";

  // Closing the page leaves playback to the mini player; the card reopens it.
  home->closeFullPlayer();
  EXPECT_FALSE(nav.isOpen("player"));
  EXPECT_FALSE(home->fullPlayerOpen());
  EXPECT_TRUE(home->playing());
  home->openFullPlayer();
  EXPECT_TRUE(nav.isOpen("player"));
  home->openFullPlayer();
  EXPECT_EQ(nav.depth(), 2) << "one player route at most";

  // A pop from elsewhere (Esc) clears the flag as well.
  nav.pop();
  EXPECT_FALSE(home->fullPlayerOpen());

  // Stopping with the page open closes it; nothing plays, nothing to reopen.
  home->openFullPlayer();
  home->stopPlayback();
  EXPECT_FALSE(nav.isOpen("player"));
  EXPECT_FALSE(home->playing());
  // With nothing playing, the request to reopen must not push an empty player page.
  home->openFullPlayer();
  EXPECT_FALSE(nav.isOpen("player"));
}

TEST_F(HomeTest, ThePlayingChannelIsMarkedInItsRowAndItsGroup) {
  storePlaylist("p");
  open();
  ASSERT_TRUE(answer("ParentalChoiceDialog", false));
  ASSERT_TRUE(waitUntil([&] { return home->hasChannels(); }));
  home->toggleGroup("News");
  const ChannelListModel& m = home->channels();
  // Collects each marked row as title, colon and icon, so a group row and a channel row can be
  // told apart in one list.
  auto marks = [&] {
    QStringList out;
    for (int i = 0; i < m.count(); ++i) {
      const QModelIndex at = m.index(i);
      if (m.data(at, ChannelListModel::PlayingRole).toBool())
        out << m.data(at, ChannelListModel::TitleRole).toString() + ":" +
                   m.data(at, ChannelListModel::GroupIconRole).toString();
    }
    return out;
  };
  EXPECT_TRUE(marks().isEmpty());
  // Reading the model again would show the new marks even if no signal was sent. The spy checks
  // that views bound to the model hear of the change.
  QSignalSpy changes(&home->channels(), &QAbstractItemModel::dataChanged);
  home->play("n2");
  ASSERT_TRUE(waitUntil([&] { return home->playing(); }));
  // The group header takes the "play" icon, while the channel row is marked but has no group icon,
  // hence the bare colon after News Two.
  EXPECT_EQ(marks(), (QStringList{"News:play", "News Two:"}));
  EXPECT_FALSE(changes.isEmpty()) << "the rows on screen are told";
  home->stopPlayback();
  EXPECT_TRUE(marks().isEmpty());
}

TEST_F(HomeTest, PlaybackStartedUnderAnotherPageStillOpensThePlayerPage) {
  storePlaylist("p");
  // The stored channel spares the playlist its first load, so no parental question can cover the
  // routes.
  storeChannel(channel("c", "C", "p"));
  open();
  ui::Navigator& nav = services->navigator();
  nav.push("settings");  // a reminder's Watch from the settings, a scheduled recording
  // Playback starts at the shared player and not through `home->play()`, so the home has to react
  // to the player's state alone.
  ref().notifier(globalPlayerProvider).play(*channel("c", "C", "p"));
  ASSERT_TRUE(waitUntil([&] { return home->playing(); }));
  EXPECT_TRUE(home->fullPlayerOpen());
  // The player goes on top of the settings and does not replace them.
  EXPECT_EQ(nav.top(), "player");
  EXPECT_TRUE(nav.isOpen("settings"));
  // Leaving it brings the settings back and the mini player takes over.
  nav.pop();
  EXPECT_EQ(nav.top(), "settings");
  EXPECT_FALSE(home->fullPlayerOpen());
  EXPECT_TRUE(home->playing());
}

TEST_F(HomeTest, TheProgrammeOnAChannelRowMovesOnWithTheClock) {
  storePlaylist("p");
  // The last argument is the guide id. It has to equal the key used in the guide data below, or
  // the row finds no programme.
  auto tuned = std::make_shared<Channel>("t", "Tuned", "http://127.0.0.1:9/t", "p", std::nullopt, QString("News"),
                                         QString("t.tv"));
  storeChannel(tuned);
  // Programme times are built from the fake clock, so advancing it moves the row through the
  // guide.
  const QDateTime start = QDateTime::fromMSecsSinceEpoch(clock->nowMs());
  open();
  // First runs from 60 s before now to 120 s after, and Second takes over from 120 s to 600 s.
  container->set(epgDataProvider, EpgData{{"t.tv", {EpgProgram{"t.tv", "First", std::nullopt, start.addSecs(-60),
                                                               start.addSecs(120)},
                                                    EpgProgram{"t.tv", "Second", std::nullopt, start.addSecs(120),
                                                               start.addSecs(600)}}}});
  ASSERT_TRUE(waitUntil([&] { return home->hasChannels(); }));
  home->toggleGroup("News");
  const ChannelListModel& m = home->channels();
  // Row 0 is the News header, so the only channel sits at row 1.
  const QModelIndex row = m.index(1);
  ASSERT_EQ(m.data(row, ChannelListModel::TitleRole).toString(), "Tuned");
  EXPECT_EQ(m.data(row, ChannelListModel::ProgramTitleRole).toString(), "First");
  QSignalSpy changes(&home->channels(), &QAbstractItemModel::dataChanged);
  // At 60 s First is still on air, so it is the progress that changes and not the title.
  clock->advance(HomeScreenState::kProgrammeTickMs);
  ASSERT_FALSE(changes.isEmpty()) << "a minute on, the rows are asked again";
  // The third argument of `dataChanged` is the list of changed roles, and the progress role has to
  // be in it.
  EXPECT_TRUE(changes.last().at(2).value<QList<int>>().contains(ChannelListModel::ProgramProgressRole));
  changes.clear();
  // The clock is now at 180 s, past the change at 120 s, so the row has to name Second.
  clock->advance(2 * HomeScreenState::kProgrammeTickMs);
  ASSERT_FALSE(changes.isEmpty());
  EXPECT_EQ(m.data(row, ChannelListModel::ProgramTitleRole).toString(), "Second");
}

TEST_F(HomeTest, ChoosingAPlaylistWhoseChannelsAreStoredBringsItsGuide) {
  HttpServer server;
  ASSERT_TRUE(server.listen());
  // The smallest guide that can be recognised later: one programme on q.tv, the guide id given to
  // q's channel below.
  server.route("/q.xml", ServerResponse::text("<?xml version=\"1.0\" encoding=\"UTF-8\"?><tv>"
                                             "<programme channel=\"q.tv\" start=\"20240307200000 +0000\" "
                                             "stop=\"20240307210000 +0000\"><title>Q news</title></programme></tv>",
                                             "application/xml"));
  storePlaylist("p");
  storePlaylist("q");
  auto tuned = [](const QString& id, const QString& playlist) {
    return std::make_shared<Channel>(id, id, "http://127.0.0.1:9/" + id, playlist, std::nullopt, QString("News"),
                                     QString(id + ".tv"));
  };
  // Both playlists have stored channels, so choosing one should fetch its guide and leave its
  // channel list alone.
  storeChannel(tuned("p", "p"));
  storeChannel(tuned("q", "q"));
  // The guide address is kept among the secrets under "epg_url_" plus the playlist id. p gets none
  // on purpose.
  secrets->entries.insert("epg_url_q", server.url("/q.xml").toString());
  open();
  ASSERT_TRUE(waitUntil([&] { return home->activePlaylistId() == "p" && home->playlists().count() == 2; }));
  // Puts a guide for p in place, so the test can see it replaced and not just added to.
  container->set(epgDataProvider, EpgData{{"p.tv", {}}});  // what p showed

  home->selectPlaylist("q");
  ASSERT_TRUE(waitUntil([&] { return ref().read(epgDataProvider).count("q.tv") == 1; }));
  // q's guide replaces the old data whole. A merge would keep p.tv here.
  EXPECT_EQ(ref().read(epgDataProvider).count("p.tv"), 0u);
  EXPECT_EQ(loads, 0) << "its stored channels are not loaded again";

  // A playlist without a guide address shows none rather than the other one's.
  home->selectPlaylist("p");
  ASSERT_TRUE(waitUntil([&] { return ref().read(epgDataProvider).empty(); }));

  // With the last playlist the guide shown for it goes too.
  home->selectPlaylist("q");
  ASSERT_TRUE(waitUntil([&] { return ref().read(epgDataProvider).count("q.tv") == 1; }));
  // p goes first, while q is active. Removing q then leaves no active playlist, which is the case
  // under test.
  runTask(ref().notifier(playlistsProvider).remove("p"));
  runTask(ref().notifier(playlistsProvider).remove("q"));
  ASSERT_TRUE(waitUntil([&] { return !ref().read(activePlaylistIdProvider); }));
  EXPECT_TRUE(ref().read(epgDataProvider).empty()) << "a guide of no playlist is let go";
}

TEST_F(HomeTest, TheParentalQuestionComesOnceAfterALoadWithAdultGroups) {
  storePlaylist("p");
  open();
  // This time the question is accepted, which leads on to the dialog for choosing a PIN.
  ASSERT_TRUE(answer("ParentalChoiceDialog", true));
  ASSERT_TRUE(answer("PinSetupDialog", QString("2580")));
  // Saving the PIN is asynchronous, so the test waits until it appears in the secret store.
  ASSERT_TRUE(waitUntil([&] { return secrets->entries.value("parental_pin") == "2580"; }));
  ASSERT_TRUE(waitUntil([&] { return !home->loading(); }));
  EXPECT_EQ(services->snackBar().text(), "Parental control enabled successfully");

  // Choosing another playlist without stored channels loads it; its adult groups ask nothing.
  storePlaylist("q");
  // q was written straight to storage behind the notifier's back, so the playlists have to be read
  // again before the home can list it.
  ref().invalidate(playlistsProvider);
  ASSERT_TRUE(waitUntil([&] { return home->playlists().count() == 2; }));
  home->selectPlaylist("q");
  // The active id is checked too, so the second load is known to be q's and not another one for p.
  ASSERT_TRUE(waitUntil([&] { return loads == 2 && !home->loading() && home->activePlaylistId() == "q"; }));
  // Gives a wrongly repeated question time to open before the dialogs are counted.
  spinFor(std::chrono::milliseconds(20));
  EXPECT_EQ(services->dialogs().openCount(), 0);
}

TEST_F(HomeTest, MoviesAndSeriesTabsFollowThePlaylistsContentAndTheIndexIsClamped) {
  storePlaylist("p");
  storeChannel(channel("c", "C", "p"));
  open();
  EXPECT_EQ(home->tabs().ids(), (QStringList{"favorites", "channels", "recordings"}));
  // The two flags are movies and series, in that order; both tabs go in before Recordings.
  runTask(ref().notifier(contentPrefsProvider).setPreferences("p", true, true));
  ASSERT_TRUE(waitUntil([&] { return home->tabs().ids().size() == 5; }));
  EXPECT_EQ(home->tabs().ids(), (QStringList{"favorites", "channels", "movies", "series", "recordings"}));
  // The new tabs arrive at indexes 2 and 3, behind the selected one, so index 1 still means
  // Channels.
  EXPECT_EQ(home->currentTab(), 1);
  home->setCurrentTab(4);
  runTask(ref().notifier(contentPrefsProvider).setPreferences("p", false, false));
  ASSERT_TRUE(waitUntil([&] { return home->tabs().ids().size() == 3; }));
  // Index 4 was Recordings among five tabs. With three left the highest index is 2, which is
  // Recordings again.
  EXPECT_EQ(home->currentTab(), 2);
}

TEST_F(HomeTest, MiniPlayerStartsBottomRightAndStaysEightPixelsInside) {
  storePlaylist("p");
  open();
  // The corner is the page less the player less the margin: 1000 - 180 - 8 = 812 and 600 - 108 - 8
  // = 484.
  EXPECT_EQ(home->miniPlayerPosition(1000, 600), QPointF(812, 484));
  // Here the corner would be 190 - 188 = 2 across and 100 - 116 = -16 down, so both fall back to
  // the 8 px margin. The top-left edge wins when the player does not fit.
  EXPECT_EQ(home->miniPlayerPosition(190, 100), QPointF(8, 8)) << "narrower than 196 px";
  // The first drag starts from the default corner: 812 - 2000 is held at 8, and 484 - 30 gives
  // 454.
  home->dragMiniPlayer(-2000, -30, 1000, 600);
  EXPECT_EQ(home->miniPlayerPosition(1000, 600), QPointF(8, 454));
  // The position moves to 508, 454. The smaller page allows at most 400 - 188 = 212 and 300 - 116
  // = 184.
  home->dragMiniPlayer(500, 0, 1000, 600);
  EXPECT_EQ(home->miniPlayerPosition(400, 300), QPointF(212, 184)) << "a smaller page pulls it in";
  EXPECT_TRUE(home->releaseMiniPlayer(401));
  EXPECT_FALSE(home->releaseMiniPlayer(399));
  // Upward velocity is negative, so however fast it is, it never stops playback.
  EXPECT_FALSE(home->releaseMiniPlayer(-2000));
}

}  // namespace
}  // namespace oskelu::features
