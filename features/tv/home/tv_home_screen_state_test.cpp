// The TV home's state over real boxes with a scripted playlist source and the fake clock:
// the focus areas and the keys that move between them, the menu idle timer, a held Back,
// the full player closing, the last channel at start, loading and its failure, the daily
// refresh, the empty installation, the sidebar rows and chip, and the adult guard.
#include <gtest/gtest.h>

#include <QMetaEnum>
#include <QSignalSpy>

#include "core/providers/channel_notifier.h"
#include "core/providers/content_prefs.h"
#include "core/providers/epg_providers.h"
#include "core/providers/parental_pin.h"
#include "core/providers/reminders.h"
#include "core/providers/tv_overscan.h"
#include "core/providers/tv_player.h"
#include "features/tv/forms/tv_playlist_screen_state.h"
#include "features/tv/home/tv_home_screen_state.h"
#include "core/services/secure_store.h"
#include "features/ui/screen_test_support.h"
#include "testing/case_names.h"
#include "testing/http_server.h"

namespace oskelu::features {

// What only the page itself starts: the follow-up of a sign-in made while it runs.
struct TvHomeScreenStateTest {
  static void loggedIn(TvHomeScreenState& home, const QString& uid, const QString& email, bool verified) {
    home._onLoggedIn(uid, email, verified);
  }
};

namespace {

using testing_support::PrintTo;

using namespace testing_support;
using namespace oskelu::core;
using ui::test::channel;
using Node = TvFocusNode;

class TvHomeTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  std::unique_ptr<TvHomeScreenState> home;
  bool adult = true;
  bool failLoad = false;
  QStringList requests;  // focus requests, by node, in order
  bool give = true;      // the view gives each request at once

  TvHomeTest() {
    source = [this](const IptvPlaylist& p) {
      if (failLoad) throw std::runtime_error("connection refused");
      PlaylistSource s;
      s.channels = {channel("n1", "News One", p.id, QString("News"), 0),
                    channel("n2", "News Two", p.id, QString("News"), 1),
                    channel("s1", "Sport One", p.id, QString("Sport"), 2)};
      if (adult) s.channels.push_back(channel("x1", "Late", p.id, QString("XXX Night"), 3));
      return s;
    };
  }
  ~TvHomeTest() override { home.reset(); }

  // The page as the view drives it: the focus goes where it is asked to.
  void open() {
    start();
    home = std::make_unique<TvHomeScreenState>(ref(), services.get());
    QObject::connect(home.get(), &TvHomeScreenState::focusRequested, home.get(), [this](TvFocusNode node) {
      requests << QMetaEnum::fromType<TvFocusNode>().valueToKey(int(node));
      if (!give) return;
      home->setFocusedNode(node);
      home->focusGiven(node);
    });
    home->start();
    home->frameDone();
  }
  void frames(int n = 12) {
    for (int i = 0; i < n; ++i) home->frameDone();
  }
  // A loaded library, the page started, nothing asked.
  void openLoaded() {
    adult = false;
    storePlaylist("p");
    open();
    ASSERT_TRUE(waitUntil([&] { return home->groupKeys().contains("News") && !home->loading(); }));
    frames();
  }
  bool press(Node node, Qt::Key key, tv::KeyKind kind = tv::KeyKind::down) {
    const tv::TvKey k = tv::classify(key, kind != tv::KeyKind::up, kind == tv::KeyKind::repeat);
    home->onAnyKey(k);
    const bool taken = home->key(node, k);
    frames();
    return taken;
  }
  // What the full player's Back does.
  void closeFullPlayer() {
    ref().notifier(tvPlayerProvider).setFullPlayerOpen(false);
    frames();
  }
  std::optional<QString> playing() {
    const auto& c = ref().read(tvPlayerProvider).channel;
    return c ? std::optional<QString>(c->id()) : std::nullopt;
  }
  bool fullOpen() { return ref().read(tvPlayerProvider).isFullPlayerOpen; }
  void play(const QString& id, std::optional<QString> origin = std::nullopt) {
    for (const auto& c : ref().read(channelsProvider))
      if (c->id() == id) runTask(ref().notifier(tvPlayerProvider).play(*c, {.isLive = true, .originGroup = origin}));
  }
};

// From the sidebar into the live groups and the channel column, and back, by keys.
struct RouteCase {
  const char* name;
  TvFocusArea from;
  Node node;
  Qt::Key key;
  tv::KeyKind kind;
  TvFocusArea to;
  bool taken;
  const char* focus;  // the last focus request, "" for none
};

class TvHomeRoutes : public TvHomeTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(TvHomeRoutes, KeysMoveBetweenTheFocusAreas) {
  const RouteCase& c = GetParam();
  openLoaded();
  if (c.from != TvFocusArea::SidebarArea) {
    press(Node::SidebarNode, Qt::Key_Right);
    home->selectGroup(int(home->groupKeys().indexOf("News")));  // favourites, first, has none
  }
  if (c.from == TvFocusArea::ContentArea) press(Node::GroupsNode, Qt::Key_Right);
  ASSERT_EQ(home->focusArea(), c.from);
  requests.clear();
  EXPECT_EQ(press(c.node, c.key, c.kind), c.taken);
  EXPECT_EQ(home->focusArea(), c.to);
  EXPECT_EQ(requests.isEmpty() ? QString() : requests.last(), QString::fromLatin1(c.focus));
  EXPECT_EQ(home->activeSection(), TvSection::Live);
}

using tv::KeyKind;
INSTANTIATE_TEST_SUITE_P(
    TvHome, TvHomeRoutes,
    ::testing::Values(
        RouteCase{"sidebarRightEntersGroups", TvFocusArea::SidebarArea, Node::SidebarNode, Qt::Key_Right, KeyKind::down,
                  TvFocusArea::GroupsArea, true, "GroupsNode"},
        RouteCase{"sidebarOkEntersGroups", TvFocusArea::SidebarArea, Node::SidebarNode, Qt::Key_Return, KeyKind::down,
                  TvFocusArea::GroupsArea, true, "GroupsNode"},
        // What an area does not use stops there (handed on, it would move the focus out).
        RouteCase{"sidebarLeftIsDropped", TvFocusArea::SidebarArea, Node::SidebarNode, Qt::Key_Left, KeyKind::down,
                  TvFocusArea::SidebarArea, true, ""},
        RouteCase{"sidebarBackWithoutChannel", TvFocusArea::SidebarArea, Node::SidebarNode, Qt::Key_Escape,
                  KeyKind::down, TvFocusArea::SidebarArea, true, ""},
        RouteCase{"sidebarHeldRightIsDropped", TvFocusArea::SidebarArea, Node::SidebarNode, Qt::Key_Right,
                  KeyKind::repeat, TvFocusArea::SidebarArea, true, ""},
        RouteCase{"sidebarHeldDownIsDropped", TvFocusArea::SidebarArea, Node::SidebarNode, Qt::Key_Down,
                  KeyKind::repeat, TvFocusArea::SidebarArea, true, ""},
        RouteCase{"sidebarKeyUpGoesOn", TvFocusArea::SidebarArea, Node::SidebarNode, Qt::Key_Right, KeyKind::up,
                  TvFocusArea::SidebarArea, false, ""},
        RouteCase{"groupsLeftToSidebar", TvFocusArea::GroupsArea, Node::GroupsNode, Qt::Key_Left, KeyKind::down,
                  TvFocusArea::SidebarArea, true, "SidebarNode"},
        RouteCase{"groupsBackToSidebar", TvFocusArea::GroupsArea, Node::GroupsNode, Qt::Key_Back, KeyKind::down,
                  TvFocusArea::SidebarArea, true, "SidebarNode"},
        RouteCase{"groupsHeldLeftIsDropped", TvFocusArea::GroupsArea, Node::GroupsNode, Qt::Key_Left, KeyKind::repeat,
                  TvFocusArea::GroupsArea, true, ""},
        RouteCase{"groupsHeldRightIsDropped", TvFocusArea::GroupsArea, Node::GroupsNode, Qt::Key_Right,
                  KeyKind::repeat, TvFocusArea::GroupsArea, true, ""},
        RouteCase{"groupsHeldBackIsDropped", TvFocusArea::GroupsArea, Node::GroupsNode, Qt::Key_Escape,
                  KeyKind::repeat, TvFocusArea::GroupsArea, true, ""},
        RouteCase{"groupsRightToGrid", TvFocusArea::GroupsArea, Node::GroupsNode, Qt::Key_Right, KeyKind::down,
                  TvFocusArea::ContentArea, true, "GridNode"},
        RouteCase{"groupsOkToGrid", TvFocusArea::GroupsArea, Node::GroupsNode, Qt::Key_Select, KeyKind::down,
                  TvFocusArea::ContentArea, true, "GridNode"},
        RouteCase{"gridLeftToGroups", TvFocusArea::ContentArea, Node::GridNode, Qt::Key_Left, KeyKind::down,
                  TvFocusArea::GroupsArea, true, "GroupsNode"},
        RouteCase{"gridBackToGroups", TvFocusArea::ContentArea, Node::GridNode, Qt::Key_Escape, KeyKind::down,
                  TvFocusArea::GroupsArea, true, "GroupsNode"},
        RouteCase{"gridKeyUpIgnored", TvFocusArea::ContentArea, Node::GridNode, Qt::Key_Left, KeyKind::up,
                  TvFocusArea::ContentArea, false, ""},
        RouteCase{"contentScopeLeftToGroups", TvFocusArea::ContentArea, Node::ContentNode, Qt::Key_Left,
                  KeyKind::down, TvFocusArea::GroupsArea, true, "GroupsNode"},
        RouteCase{"contentScopeHeldLeftIsDropped", TvFocusArea::ContentArea, Node::ContentNode, Qt::Key_Left,
                  KeyKind::repeat, TvFocusArea::ContentArea, true, ""},
        RouteCase{"contentScopeRightIsDropped", TvFocusArea::ContentArea, Node::ContentNode, Qt::Key_Right,
                  KeyKind::down, TvFocusArea::ContentArea, true, ""},
        RouteCase{"contentScopeUpWithoutChannelIsDropped", TvFocusArea::ContentArea, Node::ContentNode, Qt::Key_Up,
                  KeyKind::down, TvFocusArea::ContentArea, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TvHomeTest, SidebarHighlightMovesWithoutEnteringAndConfirmingResetsTheSelections) {
  openLoaded();
  press(Node::SidebarNode, Qt::Key_Down);
  EXPECT_EQ(home->highlightedSection(), TvSection::Search) << "no film rows for an M3U list";
  EXPECT_EQ(home->activeSection(), TvSection::Live);
  press(Node::SidebarNode, Qt::Key_Up);
  press(Node::SidebarNode, Qt::Key_Up);
  EXPECT_EQ(home->highlightedSection(), TvSection::Live) << "no wrap, and one playlist: no chip";
  EXPECT_FALSE(home->sidebar().chipFocused());

  press(Node::SidebarNode, Qt::Key_Right);
  press(Node::GroupsNode, Qt::Key_Down);
  press(Node::GroupsNode, Qt::Key_Down, KeyKind::repeat);
  EXPECT_EQ(home->liveGroupIndex(), 2) << "held Down walks the groups";
  // Confirming live again keeps the selection; another section resets it.
  press(Node::GroupsNode, Qt::Key_Left);
  press(Node::SidebarNode, Qt::Key_Right);
  EXPECT_EQ(home->liveGroupIndex(), 2);
  press(Node::GroupsNode, Qt::Key_Left);
  const int before = home->searchGeneration();
  home->confirmSection(int(TvSection::Search));
  frames();
  EXPECT_EQ(home->focusArea(), TvFocusArea::ContentArea);
  EXPECT_EQ(requests.last(), "ContentNode") << "no grid outside the live section";
  EXPECT_FALSE(home->middlePanelShown());
  home->confirmSection(int(TvSection::Search));
  EXPECT_EQ(home->searchGeneration(), before + 2) << "each confirmation starts the search afresh";
  press(Node::ContentNode, Qt::Key_Left);
  EXPECT_EQ(home->focusArea(), TvFocusArea::SidebarArea) << "no middle panel: straight to the sidebar";
  home->confirmSection(int(TvSection::Live));
  EXPECT_EQ(home->liveGroupIndex(), 0);
}

TEST_F(TvHomeTest, WithoutChannelsTheLiveSectionHasNoMiddlePanel) {
  failLoad = true;
  storePlaylist("p");
  open();
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().showing(); }));
  press(Node::SidebarNode, Qt::Key_Right);
  EXPECT_EQ(home->focusArea(), TvFocusArea::ContentArea);
  EXPECT_FALSE(home->middlePanelShown());
  press(Node::ContentNode, Qt::Key_Back);
  EXPECT_EQ(home->focusArea(), TvFocusArea::SidebarArea);
}

TEST_F(TvHomeTest, AFailedLoadShowsTheRetryBarAndTheRetryLoads) {
  adult = false;
  failLoad = true;
  storePlaylist("p");
  open();
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().showing(); }));
  EXPECT_EQ(services->snackBar().text(), "Failed to load the list. Check the connection and the server.");
  EXPECT_EQ(services->snackBar().kind(), ui::SnackBarQueue::Failure);
  EXPECT_EQ(services->snackBar().actionLabel(), "Try again");
  clock->advance(TvHomeScreenState::kLoadErrorMs - 1);
  EXPECT_TRUE(services->snackBar().showing()) << "shown for 8 s";
  failLoad = false;
  services->snackBar().triggerAction();
  ASSERT_TRUE(waitUntil([&] { return home->groupKeys().contains("News") && !home->loading(); }));
  EXPECT_EQ(loads, 2);
}

// A last channel to start and a first load that fails: nothing is played full screen over
// the red bar, so its "Try again" is the one thing the remote reaches.
TEST_F(TvHomeTest, AFailedFirstLoadStartsNoPlayerOverItsRetryBar) {
  adult = false;
  failLoad = true;
  storePlaylist("p");
  auto prefs = state::Preferences::openIn(dir.path());
  runTask(prefs->setString(kTvLastChannelPreference, "s1"));
  open();
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().showing(); }));
  EXPECT_EQ(services->snackBar().actionLabel(), "Try again");
  spinFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(fullOpen());
  EXPECT_FALSE(playing().has_value());
}

// A playlist added on the manager is loaded here; when that fails the manager does not
// call it added: the red bar with its retry is the only word, and the retry loads it.
TEST_F(TvHomeTest, AListAddedOnTheManagerThatFailsToLoadShowsOnlyTheRetryBar) {
  openLoaded();
  std::unique_ptr<QObject> page(home->newPlaylistScreen(nullptr));
  auto* manager = qobject_cast<tv::TvPlaylistScreenState*>(page.get());
  ASSERT_NE(manager, nullptr);
  manager->nameHolder()->setText("Second");
  manager->urlHolder()->setText("http://127.0.0.1:9/second.m3u");
  failLoad = true;
  manager->save();
  ASSERT_TRUE(waitUntil([&] { return !manager->saving(); }));
  ASSERT_TRUE(services->snackBar().showing());
  EXPECT_EQ(services->snackBar().text(), "Failed to load the list. Check the connection and the server.");
  EXPECT_EQ(services->snackBar().actionLabel(), "Try again");
  EXPECT_EQ(services->dialogs().openCount(), 0) << "no \"Playlist imported!\"";

  failLoad = false;
  services->snackBar().triggerAction();
  ASSERT_TRUE(waitUntil([&] { return !home->loading() && home->groupKeys().contains("Sport"); }));
  const auto active = ref().read(activePlaylistIdProvider);
  ASSERT_TRUE(active.has_value());
  EXPECT_NE(*active, "p");
  spinFor(std::chrono::milliseconds(20));
  EXPECT_EQ(services->dialogs().openCount(), 0);
  EXPECT_FALSE(services->snackBar().showing());
}

TEST_F(TvHomeTest, ADayOldListIsReloadedByTheHourlyCheckAndNotAMinuteEarlier) {
  adult = false;
  storePlaylist("p", IptvPlaylistType::m3u, TvHomeScreenState::kStaleAfterMs - 3'600'000 - 60'000);
  storeChannel(channel("n1", "News One", "p", QString("News")));
  open();
  spinFor(std::chrono::milliseconds(30));
  EXPECT_EQ(loads, 0) << "23 h 59 min old at the hourly check: not yet";
  clock->advance(TvHomeScreenState::kStaleCheckMs);
  spinFor(std::chrono::milliseconds(30));
  EXPECT_EQ(loads, 0);
  clock->advance(60'000);
  clock->advance(TvHomeScreenState::kStaleCheckMs - 60'000);
  ASSERT_TRUE(waitUntil([&] { return loads == 1; }));
  spinFor(std::chrono::milliseconds(20));
  EXPECT_EQ(services->dialogs().openCount(), 0) << "a refresh never asks the parental question";
}

TEST_F(TvHomeTest, TheMenuIdleTimerReopensTheFullPlayerOnlyWhileBrowsingUncovered) {
  openLoaded();
  play("n2", QString("News"));
  ASSERT_TRUE(fullOpen());
  closeFullPlayer();
  ASSERT_FALSE(fullOpen());
  clock->advance(TvHomeScreenState::kMenuIdleMs - 1000);
  press(Node::GridNode, Qt::Key_Down);  // a key starts the 30 s again
  clock->advance(TvHomeScreenState::kMenuIdleMs - 1);
  EXPECT_FALSE(fullOpen());
  clock->advance(1);
  EXPECT_TRUE(fullOpen()) << "30 s without a key";

  // Covered by a dialog: nothing.
  ref().notifier(tvPlayerProvider).setFullPlayerOpen(false);
  auto dialog = services->dialogs().open("TvChoiceDialog");
  clock->advance(TvHomeScreenState::kMenuIdleMs);
  EXPECT_FALSE(fullOpen());
  services->dialogs().dismissAll();

  // Outside the four browsing sections: nothing.
  home->confirmSection(int(TvSection::Settings));
  home->onAnyKey(tv::classify(Qt::Key_Down, true, false));
  clock->advance(TvHomeScreenState::kMenuIdleMs);
  EXPECT_FALSE(fullOpen());
  EXPECT_FALSE(home->menuIdleRunning());
}

TEST_F(TvHomeTest, ClosingTheFullPlayerOfALiveChannelRevealsItsOriginGroup) {
  openLoaded();
  home->confirmSection(int(TvSection::Recordings));
  frames();
  play("s1", QString("Sport"));
  ASSERT_TRUE(fullOpen());
  requests.clear();
  closeFullPlayer();
  EXPECT_EQ(home->activeSection(), TvSection::Live);
  EXPECT_EQ(home->focusArea(), TvFocusArea::ContentArea);
  EXPECT_EQ(home->groupKeys().at(home->groupIndex()), "Sport");
  EXPECT_EQ(home->channels().at(home->channelIndex())->id(), "s1");
  EXPECT_EQ(requests.last(), "GridNode");
  EXPECT_FALSE(home->pendingRevealChannelId()) << "dropped once the grid has the focus";

  // Back in the sidebar with a channel loaded opens the full player again.
  press(Node::GridNode, Qt::Key_Left);
  press(Node::GroupsNode, Qt::Key_Left);
  EXPECT_TRUE(press(Node::SidebarNode, Qt::Key_Escape));
  EXPECT_TRUE(fullOpen());
}

TEST_F(TvHomeTest, AHeldBackLeavesAtTheThirdRepeatStoppingPlayback) {
  openLoaded();
  play("n1");
  QSignalSpy quit(home.get(), &TvHomeScreenState::quitRequested);
  auto send = [&](Qt::Key key, KeyKind kind) {
    home->onAnyKey(tv::classify(key, kind != KeyKind::up, kind == KeyKind::repeat));
  };
  send(Qt::Key_Back, KeyKind::down);
  send(Qt::Key_Back, KeyKind::repeat);
  send(Qt::Key_Back, KeyKind::repeat);
  send(Qt::Key_Escape, KeyKind::down);  // a new press starts the count again
  send(Qt::Key_Escape, KeyKind::repeat);
  send(Qt::Key_Down, KeyKind::repeat);  // other keys do not count
  send(Qt::Key_Escape, KeyKind::repeat);
  spinFor(std::chrono::milliseconds(20));
  EXPECT_EQ(quit.size(), 0);
  send(Qt::Key_Escape, KeyKind::repeat);
  ASSERT_TRUE(waitUntil([&] { return quit.size() == 1; }));
  EXPECT_TRUE(home->leaving());
  EXPECT_FALSE(playing()) << "playback stops before the program ends";
}

TEST_F(TvHomeTest, StartsOnTheLastChannelInTheFullPlayer) {
  adult = false;
  storePlaylist("p");
  auto prefs = state::Preferences::openIn(dir.path());
  runTask(prefs->setString(kTvLastChannelPreference, "s1"));
  runTask(prefs->setString(kTvLastOriginGroupPreference, "Sport"));
  open();
  ASSERT_TRUE(waitUntil([&] { return playing() == QString("s1"); }));
  EXPECT_TRUE(fullOpen());
  EXPECT_EQ(ref().notifier(tvPlayerProvider).lastOriginGroup(), QString("Sport"));
  // It never reports playing here: after 15 s it is stopped with a notice.
  clock->advance(TvHomeScreenState::kAutoplayFallbackMs - 1);
  EXPECT_TRUE(playing());
  clock->advance(1);
  ASSERT_TRUE(waitUntil([&] { return !playing(); }));
  EXPECT_EQ(services->snackBar().text(), "Couldn't open the last channel");
}

struct AutoplayCase {
  const char* name;
  std::optional<bool> autoplay;
  const char* lastId;
  bool pin;
  bool plays;
};

class TvHomeAutoplay : public TvHomeTest, public ::testing::WithParamInterface<AutoplayCase> {};

TEST_P(TvHomeAutoplay, TheLastChannelStartsOnlyWhenAllowed) {
  const AutoplayCase& c = GetParam();
  if (c.pin) storePin("1234");
  storePlaylist("p");
  auto prefs = state::Preferences::openIn(dir.path());
  runTask(prefs->setBool("parental_setup_done", true));  // the question was answered
  if (c.autoplay) runTask(prefs->setBool(TvHomeScreenState::kAutoplayPreference, *c.autoplay));
  runTask(prefs->setString(kTvLastChannelPreference, c.lastId));
  // A channel of a playlist that is not the active one.
  storePlaylist("q");
  storeChannel(channel("o1", "Other One", "q", QString("News")));
  open();
  ASSERT_TRUE(waitUntil([&] { return home->groupKeys().contains("News") && !home->loading(); }));
  if (c.plays) {
    ASSERT_TRUE(waitUntil([&] { return playing() == QString(c.lastId); }));
  } else {
    spinFor(std::chrono::milliseconds(40));
    EXPECT_FALSE(playing());
    EXPECT_FALSE(services->snackBar().showing()) << "no message for a channel not started";
  }
  EXPECT_NE(services->dialogs().lastDialog(), "TvPinDialog") << "autoplay never asks for the PIN";
}

INSTANTIATE_TEST_SUITE_P(TvHome, TvHomeAutoplay,
                         ::testing::Values(AutoplayCase{"absentMeansOn", std::nullopt, "n1", true, true},
                                           AutoplayCase{"switchedOff", false, "n1", false, false},
                                           AutoplayCase{"goneChannel", true, "zz", false, false},
                                           AutoplayCase{"adultUnderPin", true, "x1", true, false},
                                           AutoplayCase{"adultWithoutPin", true, "x1", false, true},
                                           // The last one played before another playlist was
                                           // chosen: it would play where zapping finds nothing.
                                           AutoplayCase{"anotherPlaylistsChannel", true, "o1", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TvHomeTest, AFirstLoadWithAdultGroupsAsksOnceThenSetsTheTypedPin) {
  storePlaylist("p");
  open();
  ASSERT_TRUE(answer("TvParentalChoiceDialog", true));
  ASSERT_TRUE(answer("TvPinSetupDialog", QString("2580")));
  ASSERT_TRUE(waitUntil([&] { return secrets->entries.value("parental_pin") == "2580"; }));
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().showing(); }));
  EXPECT_EQ(services->snackBar().text(), "Parental control enabled successfully");
  EXPECT_EQ(services->snackBar().kind(), ui::SnackBarQueue::Neutral) << "notices are dark blue on TV";
}

class TvHomeDeclines : public TvHomeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TvHomeDeclines, StoreTheAnswerWithoutAPin) {
  const bool yesThenCancel = GetParam();
  storePlaylist("p");
  open();
  ASSERT_TRUE(answer("TvParentalChoiceDialog", yesThenCancel));
  if (yesThenCancel) {
    ASSERT_TRUE(answer("TvPinSetupDialog", QVariant()));
  }
  ASSERT_TRUE(waitUntil([&] { return ref().notifier(parentalPinProvider).setupDone(); }));
  EXPECT_FALSE(secrets->entries.contains("parental_pin"));
  EXPECT_EQ(ref().read(state::preferencesProvider)->getBool("parental_setup_done"), true);
}

INSTANTIATE_TEST_SUITE_P(TvHome, TvHomeDeclines, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "yesThenCancel" : "no"); });

TEST_F(TvHomeTest, AnAdultGroupAsksForThePinOnceAndACancelledPinKeepsTheFocusInTheGroups) {
  storePin("4321");
  storePlaylist("p");
  open();
  ASSERT_TRUE(waitUntil([&] { return home->groupKeys().contains("News") && !home->loading(); }));
  press(Node::SidebarNode, Qt::Key_Right);
  const int adultRow = int(home->groupKeys().indexOf("XXX Night"));
  ASSERT_GT(adultRow, 0);
  home->selectGroup(adultRow);
  // The repeats of the Right that entered the groups go nowhere: no way in past the PIN.
  EXPECT_TRUE(press(Node::GroupsNode, Qt::Key_Right, KeyKind::repeat));
  EXPECT_EQ(services->dialogs().openCount(), 0);
  EXPECT_EQ(home->focusArea(), TvFocusArea::GroupsArea);
  press(Node::GroupsNode, Qt::Key_Right);
  ASSERT_TRUE(answer("TvPinDialog", false));
  spinFor(std::chrono::milliseconds(20));
  frames();
  EXPECT_EQ(home->focusArea(), TvFocusArea::GroupsArea);

  press(Node::GroupsNode, Qt::Key_Select);
  ASSERT_TRUE(answer("TvPinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return home->focusArea() == TvFocusArea::ContentArea; }));
  // Open for 900 s: the channel plays without a second question.
  home->playChannel(0);
  ASSERT_TRUE(waitUntil([&] { return playing() == QString("x1"); }));
  EXPECT_EQ(ref().notifier(tvPlayerProvider).lastOriginGroup(), QString("XXX Night"));
}

TEST_F(TvHomeTest, AnEmptyInstallationOpensOnThePlaylistsSectionAndAgainWhenEmptiedLater) {
  open();
  frames();
  EXPECT_EQ(home->activeSection(), TvSection::Playlists);
  EXPECT_EQ(home->focusArea(), TvFocusArea::SidebarArea);
  EXPECT_EQ(requests.last(), "SidebarNode");
  EXPECT_EQ(loads, 0);
  home->openPlaylists();
  EXPECT_EQ(services->navigator().top(), TvHomeScreenState::kPlaylistsRoute);
  services->navigator().pop();

  home->confirmSection(int(TvSection::Search));
  runTask(ref().notifier(playlistsProvider).add(std::make_shared<IptvPlaylist>("p", "P", IptvPlaylistType::m3u,
                                                                                "http://127.0.0.1:9/list.m3u")));
  ASSERT_TRUE(waitUntil([&] { return home->hasPlaylists(); }));
  runTask(ref().notifier(playlistsProvider).remove("p"));
  ASSERT_TRUE(waitUntil([&] { return !home->hasPlaylists(); }));
  frames();
  EXPECT_EQ(home->activeSection(), TvSection::Playlists);
}

TEST_F(TvHomeTest, TheChipIsReachedByUpOnlyWithTwoPlaylists) {
  adult = false;
  storePlaylist("a");
  storePlaylist("b");
  open();
  ASSERT_TRUE(waitUntil([&] { return home->groupKeys().contains("News") && !home->loading(); }));
  frames();
  TvSidebarState& bar = home->sidebar();
  EXPECT_EQ(bar.chipLabel(), "List a");
  press(Node::SidebarNode, Qt::Key_Up);
  EXPECT_TRUE(bar.chipFocused());
  EXPECT_TRUE(press(Node::SidebarNode, Qt::Key_Up)) << "nothing above the chip";
  press(Node::SidebarNode, Qt::Key_Select);
  ASSERT_TRUE(answer("TvPlaylistSwitchDialog", QString("b")));
  ASSERT_TRUE(waitUntil([&] { return ref().read(activePlaylistIdProvider) == QString("b"); }));
  ASSERT_TRUE(waitUntil([&] { return bar.chipLabel() == "List b" && loads == 2; })) << "the new list loads";
  press(Node::SidebarNode, Qt::Key_Down);
  EXPECT_FALSE(bar.chipFocused());
  EXPECT_EQ(home->highlightedSection(), TvSection::Live);
  // Down to settings, where the cursor stops.
  for (int i = 0; i < 8; ++i) press(Node::SidebarNode, Qt::Key_Down);
  EXPECT_EQ(home->highlightedSection(), TvSection::Settings);

  // Films and series appear as rows once the list is known to have them.
  runTask(ref().notifier(contentPrefsProvider).setPreferences("b", true, false));
  ASSERT_TRUE(waitUntil([&] { return bar.rows().size() == 6; }));
  EXPECT_EQ(bar.rows()[1], TvSection::Vod);
}

TEST_F(TvHomeTest, TheOverscanLevelSetsTheInsets) {
  openLoaded();
  const std::vector<std::tuple<TvOverscanLevel, int, int>> table{{TvOverscanLevel::small, 0, 0},
                                                                 {TvOverscanLevel::standard, 24, 14},
                                                                 {TvOverscanLevel::medium, 48, 28},
                                                                 {TvOverscanLevel::large, 72, 42}};
  for (const auto& [level, h, v] : table) {
    runTask(ref().notifier(tvOverscanProvider).set(level));
    ASSERT_TRUE(waitUntil([&] { return home->insetH() == h; })) << int(level);
    EXPECT_EQ(home->insetV(), v);
  }
}

// While something plays, Up above a section's view reaches the preview bar, and Down
// there comes back to the view, in every section.
TEST_F(TvHomeTest, UpAtTheTopReachesThePreviewBarAndDownComesBack) {
  openLoaded();
  play("n1");
  ref().notifier(tvPlayerProvider).setFullPlayerOpen(false);
  frames();
  home->confirmSection(int(TvSection::Search));
  frames();
  requests.clear();
  EXPECT_TRUE(press(Node::ContentNode, Qt::Key_Up, KeyKind::repeat));
  EXPECT_TRUE(requests.isEmpty()) << "a held key does not leave the view";
  EXPECT_TRUE(press(Node::ContentNode, Qt::Key_Up));
  EXPECT_EQ(requests, QStringList{"PreviewNode"});
  EXPECT_TRUE(home->previewFocused());
  EXPECT_FALSE(press(Node::PreviewNode, Qt::Key_Up)) << "goes on to the content column";
  EXPECT_TRUE(press(Node::ContentNode, Qt::Key_Up)) << "and stops there";
  EXPECT_EQ(requests, QStringList{"PreviewNode"});
  EXPECT_TRUE(press(Node::PreviewNode, Qt::Key_Down));
  EXPECT_EQ(requests.last(), "ContentNode");
  EXPECT_EQ(home->focusArea(), TvFocusArea::ContentArea);
}

// The page's focus is one node: a focus the view moves to another node (a dialog closed
// gives it back where it was opened) is the page's at once, area and all, and nothing
// moves it back a frame later.
TEST_F(TvHomeTest, AFocusTheViewMovesIsThePagesWithItsArea) {
  openLoaded();
  press(Node::SidebarNode, Qt::Key_Right);
  home->selectGroup(int(home->groupKeys().indexOf("News")));
  press(Node::GroupsNode, Qt::Key_Right);
  ASSERT_EQ(home->focusNode(), Node::GridNode);
  requests.clear();
  home->setFocusedNode(Node::GroupsNode);
  EXPECT_EQ(home->focusArea(), TvFocusArea::GroupsArea);
  frames();
  EXPECT_EQ(home->focusNode(), Node::GroupsNode);
  EXPECT_TRUE(requests.isEmpty()) << requests.join(",").toStdString();
  press(Node::GroupsNode, Qt::Key_Left);
  EXPECT_EQ(home->focusArea(), TvFocusArea::SidebarArea);
}

// While the page's own request is on its way (the columns are built anew after the full
// player), a focus the view reports elsewhere meanwhile is a passing one: the request
// stands until its node takes it.
TEST_F(TvHomeTest, APassingFocusLeavesThePagesRequestStanding) {
  openLoaded();
  play("n1");
  ASSERT_TRUE(fullOpen());
  give = false;
  closeFullPlayer();
  ASSERT_EQ(home->wantedFocus(), Node::GridNode);
  home->setFocusedNode(Node::SidebarNode);  // the new columns' first focus
  frames();
  EXPECT_EQ(home->focusArea(), TvFocusArea::ContentArea);
  EXPECT_EQ(home->wantedFocus(), Node::GridNode);
  home->setFocusedNode(Node::GridNode);
  home->focusGiven(Node::GridNode);
  EXPECT_FALSE(home->wantedFocus());
  EXPECT_FALSE(home->pendingRevealChannelId()) << "the grid has shown the channel";
}

// While a snack bar's action holds the keys, the page asks for no focus; once it hands
// them back, the page's node takes them, where the page moved meanwhile.
TEST_F(TvHomeTest, ASnackBarsActionKeepsTheKeysUntilItHandsThemBack) {
  openLoaded();
  press(Node::SidebarNode, Qt::Key_Right);
  home->selectGroup(int(home->groupKeys().indexOf("News")));
  requests.clear();
  home->setFocusedNode(std::nullopt, true);
  home->confirmGroup();  // a tap on the row
  frames();
  EXPECT_TRUE(requests.isEmpty()) << requests.join(",").toStdString();
  EXPECT_EQ(home->focusArea(), TvFocusArea::ContentArea);
  home->setFocusedNode(Node::GroupsNode, false);  // given back where it was
  frames();
  EXPECT_EQ(requests, QStringList{"GridNode"});
  EXPECT_EQ(home->focusArea(), TvFocusArea::ContentArea);
}

// A build that takes away the node holding the focus gives the focus, in that build, to
// what is shown now: from the preview bar of what stopped to the section's view, from a
// middle panel that emptied to the sidebar.
TEST_F(TvHomeTest, ABuildThatRemovesTheFocusedNodeMovesTheFocusToWhatIsShown) {
  adult = false;
  storePlaylist("p");
  storePlaylist("q");
  open();
  ASSERT_TRUE(waitUntil([&] { return home->groupKeys().contains("News") && !home->loading(); }));
  frames();
  ASSERT_EQ(ref().read(activePlaylistIdProvider), std::optional<QString>("p"));
  play("n1");
  closeFullPlayer();
  press(Node::GridNode, Qt::Key_Up);
  ASSERT_EQ(home->focusNode(), Node::PreviewNode);
  requests.clear();
  runTask(ref().notifier(tvPlayerProvider).stop());
  // Built again (no frame shown): the grid is asked for.
  ASSERT_TRUE(waitUntil([&] { return !requests.isEmpty(); }));
  EXPECT_EQ(requests, QStringList{"GridNode"});
  EXPECT_EQ(home->focusArea(), TvFocusArea::ContentArea);

  press(Node::GridNode, Qt::Key_Left);
  ASSERT_EQ(home->focusNode(), Node::GroupsNode);
  requests.clear();
  failLoad = true;  // the other list stays without channels
  runTask(ref().notifier(activePlaylistIdProvider).set("q"));
  ASSERT_TRUE(waitUntil([&] { return !home->middlePanelShown(); }));
  EXPECT_EQ(home->focusNode(), Node::SidebarNode);
  EXPECT_EQ(requests, QStringList{"SidebarNode"});
  EXPECT_EQ(home->highlightedSection(), TvSection::Live);
}

TEST_F(TvHomeTest, LostFocusReturnsToTheArea) {
  openLoaded();
  press(Node::SidebarNode, Qt::Key_Right);
  requests.clear();
  home->setFocusedNode(std::nullopt);
  home->onFocusLost();
  frames(1);
  EXPECT_EQ(requests, QStringList{"GroupsNode"});
}

// A switch by the chip (or the settings), and the removal of the active playlist, bring
// the chosen playlist's guide: the stored copy at once, then the downloaded one.
TEST_F(TvHomeTest, APlaylistSwitchBringsThatPlaylistsGuide) {
  adult = false;
  HttpServer server;
  ASSERT_TRUE(server.listen());
  const QDateTime now = clock->now();
  auto guide = [&](const QByteArray& key, const QByteArray& title) {
    auto stamp = [](const QDateTime& t) { return t.toUTC().toString("yyyyMMddHHmmss").toLatin1() + " +0000"; };
    return ServerResponse::text("<?xml version=\"1.0\"?><tv><programme start=\"" + stamp(now.addSecs(-600)) +
                                    "\" stop=\"" + stamp(now.addSecs(3000)) + "\" channel=\"" + key + "\"><title>" +
                                    title + "</title></programme></tv>",
                                "application/xml");
  };
  server.route("/a.xml", guide("a.tv", "Show A"));
  server.route("/b.xml", guide("b.tv", "Show B"));
  for (const QString id : {"a", "b"}) {
    storePlaylist(id);
    storeChannel(std::make_shared<Channel>(id + "1", "Channel " + id, "http://127.0.0.1:9/" + id, id, std::nullopt,
                                           QString("News"), id + ".tv"));
    runTask(SecureStore::writeEpgUrl(secrets, id, server.url(("/" + id + ".xml").toUtf8()).toString()));
  }
  auto shows = [&](const QString& key) { return ref().read(epgDataProvider).count(key) > 0; };
  open();
  ASSERT_TRUE(waitUntil([&] { return shows("a.tv"); }));
  EXPECT_EQ(loads, 0) << "both lists are stored";

  runTask(ref().notifier(activePlaylistIdProvider).set("b"));
  EXPECT_FALSE(shows("a.tv")) << "the other playlist's guide goes at once";
  ASSERT_TRUE(waitUntil([&] { return shows("b.tv"); }));
  runTask(ref().notifier(activePlaylistIdProvider).set("a"));
  ASSERT_TRUE(waitUntil([&] { return shows("a.tv") && !shows("b.tv"); }));

  // From the stored copy, while the guide's server is away.
  runTask(ref().notifier(activePlaylistIdProvider).set("b"));
  ASSERT_TRUE(waitUntil([&] { return shows("b.tv"); }));
  server.route("/a.xml", ServerResponse::error(503));
  runTask(ref().notifier(playlistsProvider).remove("b"));
  ASSERT_TRUE(waitUntil([&] { return ref().read(activePlaylistIdProvider) == QString("a"); }));
  ASSERT_TRUE(waitUntil([&] { return shows("a.tv") && !shows("b.tv"); }));
  EXPECT_EQ(loads, 0);

  // A load of the other playlist that ends only now (it was chosen, and this one again
  // since) brings nothing of its guide.
  server.route("/b.xml", guide("b.tv", "Show B"));
  const int asked = int(server.requests().size());
  runTask(loadGuideQuietly(ref(), server.url("/b.xml").toString(), home.get(), QString("b")));
  EXPECT_FALSE(shows("b.tv"));
  EXPECT_TRUE(shows("a.tv"));
  EXPECT_EQ(server.requests().size(), asked) << "not even downloaded";

  // The last playlist goes: its guide goes with it.
  runTask(ref().notifier(playlistsProvider).remove("a"));
  ASSERT_TRUE(waitUntil([&] { return !ref().read(activePlaylistIdProvider); }));
  EXPECT_TRUE(ref().read(epgDataProvider).empty()) << "a guide of no playlist is let go";
}

// A first load that fails leaves the live section saying so, with its retry, for as long
// as the list stays empty (not only the 8 s of the bar); the retry loads it and the
// parental question follows.
TEST_F(TvHomeTest, AFailedFirstLoadOffersTheRetryUntilTheListLoads) {
  failLoad = true;
  storePlaylist("p");
  open();
  ASSERT_TRUE(waitUntil([&] { return home->loadFailed(); }));
  clock->advance(20'000);
  spinFor(std::chrono::milliseconds(10));
  EXPECT_FALSE(services->snackBar().showing());
  EXPECT_TRUE(home->loadFailed()) << "still offered after the bar";
  requests.clear();
  press(Node::SidebarNode, Qt::Key_Right);
  EXPECT_EQ(home->focusArea(), TvFocusArea::ContentArea);
  EXPECT_EQ(requests.last(), "ContentNode") << "the retry takes the focus";

  failLoad = false;
  home->retryLoad();
  home->retryLoad();  // a second press while it runs starts nothing
  ASSERT_TRUE(answer("TvParentalChoiceDialog", false));
  ASSERT_TRUE(waitUntil([&] { return !home->loading(); }));
  EXPECT_FALSE(home->loadFailed());
  EXPECT_EQ(loads, 2);
  EXPECT_TRUE(home->middlePanelShown());
  // The retry that held the focus is gone, and the first group (favourites) has no row to
  // show it on: the focus is on the groups, where it is drawn.
  EXPECT_EQ(home->focusArea(), TvFocusArea::GroupsArea);
  EXPECT_EQ(requests.last(), "GroupsNode");
  press(Node::GroupsNode, Qt::Key_Down);
  EXPECT_EQ(home->groupIndex(), 1);
}

// The rows under the focus empty (the last favourite of the favourites group is taken
// off): the focus goes to the groups at once, once.
TEST_F(TvHomeTest, TheFocusLeavesLiveRowsThatEmptyUnderIt) {
  openLoaded();
  ref().notifier(channelsProvider).toggleFavorite("n1");
  press(Node::SidebarNode, Qt::Key_Right);
  const int favorites = int(home->groupKeys().indexOf(kFavoritesGroupKey.toString()));
  ASSERT_GE(favorites, 0);
  home->selectGroup(favorites);
  ASSERT_EQ(home->channels().count(), 1);
  press(Node::GroupsNode, Qt::Key_Right);
  ASSERT_EQ(requests.last(), "GridNode");
  requests.clear();
  ref().notifier(channelsProvider).toggleFavorite("n1");
  ASSERT_TRUE(waitUntil([&] { return home->channels().count() == 0; }));
  frames();
  EXPECT_EQ(home->focusArea(), TvFocusArea::GroupsArea);
  EXPECT_EQ(requests, QStringList{"GroupsNode"});
}

// The same list loaded by the settings' refresh: the retry is no longer offered and the
// parental question comes all the same, once.
TEST_F(TvHomeTest, AFirstLoadByTheSettingsAsksTheParentalQuestion) {
  failLoad = true;
  storePlaylist("p");
  open();
  ASSERT_TRUE(waitUntil([&] { return home->loadFailed(); }));
  failLoad = false;
  std::shared_ptr<IptvPlaylist> playlist = ref().read(playlistsProvider).front();
  runTask(ref().notifier(channelsProvider).loadFromPlaylist(playlist));
  ASSERT_TRUE(waitUntil([&] { return !home->loadFailed(); }));
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "TvParentalChoiceDialog"; }));
  EXPECT_EQ(services->dialogs().openCount(), 1);
  // Loaded again while it is open: asked once all the same.
  runTask(ref().notifier(channelsProvider).loadFromPlaylist(playlist));
  spinFor(std::chrono::milliseconds(20));
  EXPECT_EQ(services->dialogs().openCount(), 1);
  ASSERT_TRUE(answer("TvParentalChoiceDialog", false));
  ASSERT_TRUE(waitUntil([&] { return ref().notifier(parentalPinProvider).setupDone(); }));
}

// A PIN the secret store refuses is told in the catalogue's words, not the store's.
TEST_F(TvHomeTest, APinTheStoreRefusesIsToldInOwnWords) {
  storePlaylist("p");
  open();
  ASSERT_TRUE(answer("TvParentalChoiceDialog", true));
  secrets->failing = true;
  ASSERT_TRUE(answer("TvPinSetupDialog", QString("2580")));
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().showing(); }));
  EXPECT_EQ(services->snackBar().text(), "Parental control couldn't be saved. Try again in Settings.");
  EXPECT_EQ(services->snackBar().kind(), ui::SnackBarQueue::Failure);
}

// Where a live section has no channel row to draw focused, the focus does not go there:
// it stays in the sidebar or the groups, or goes to the preview bar of what plays.
TEST_F(TvHomeTest, ALiveSectionWithoutRowsLeavesTheFocusWhereItIsDrawn) {
  adult = false;
  source = [](const IptvPlaylist&) { return PlaylistSource{}; };
  storePlaylist("p");
  storePlaylist("q");
  storeChannel(channel("o1", "Other One", "q", QString("News")));
  open();
  ASSERT_TRUE(waitUntil([&] { return loads == 1 && !home->loading(); }));
  frames();
  requests.clear();
  EXPECT_TRUE(press(Node::SidebarNode, Qt::Key_Right));
  EXPECT_EQ(home->focusArea(), TvFocusArea::SidebarArea);
  EXPECT_TRUE(requests.isEmpty()) << requests.join(",").toStdString();
  EXPECT_FALSE(home->loadFailed()) << "an empty list is not a failed one";

  // Another playlist's channel plays (started before a switch): leaving its full player,
  // and entering the section, land on its preview bar.
  play("o1");
  ref().notifier(tvPlayerProvider).setFullPlayerOpen(false);
  frames();
  EXPECT_EQ(home->focusArea(), TvFocusArea::ContentArea);
  EXPECT_EQ(requests.last(), "PreviewNode");
  EXPECT_TRUE(press(Node::PreviewNode, Qt::Key_Down)) << "no rows below it";
  EXPECT_EQ(requests.last(), "PreviewNode");
  press(Node::PreviewNode, Qt::Key_Left);
  EXPECT_EQ(home->focusArea(), TvFocusArea::SidebarArea);
  requests.clear();
  press(Node::SidebarNode, Qt::Key_Right);
  EXPECT_EQ(home->focusArea(), TvFocusArea::ContentArea);
  EXPECT_EQ(requests, QStringList{"PreviewNode"});
}

// An empty group of the live section (favourites before any) is not entered.
TEST_F(TvHomeTest, AnEmptyLiveGroupIsNotEntered) {
  openLoaded();
  press(Node::SidebarNode, Qt::Key_Right);
  ASSERT_EQ(home->focusArea(), TvFocusArea::GroupsArea);
  const int favorites = int(home->groupKeys().indexOf(kFavoritesGroupKey.toString()));
  ASSERT_GE(favorites, 0);
  home->selectGroup(favorites);
  ASSERT_EQ(home->channels().count(), 0);
  EXPECT_TRUE(press(Node::GroupsNode, Qt::Key_Right));
  spinFor(std::chrono::milliseconds(10));
  frames();
  EXPECT_EQ(home->focusArea(), TvFocusArea::GroupsArea);
}

// An account not yet confirmed: the notice is a text of its own under the greeting.
TEST_F(TvHomeTest, TheEmailNoticeIsATextOfItsOwn) {
  openLoaded();
  TvHomeScreenStateTest::loggedIn(*home, "u1", "kim@example.com", false);
  clock->advance(TvHomeScreenState::kLoggedInDelayMs);
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "TvChoiceDialog"; }));
  const QVariantMap props = services->dialogs().lastProps();
  EXPECT_EQ(props.value("body").toString(), "You are logged in as\nkim@example.com");
  EXPECT_EQ(props.value("note").toString(),
            "📧 We sent a confirmation email. Confirm it to protect your account and password recovery.");
}

// The film or series row played stays the list's when the full player gives the list back.
TEST_F(TvHomeTest, TheFilmRowIsKeptForItsCategoryAndSection) {
  openLoaded();
  const int vod = int(TvSection::Vod);
  EXPECT_EQ(home->keptBrowserRow(vod), -1);
  home->confirmSection(vod);
  home->keepBrowserRow(vod, 7);
  EXPECT_EQ(home->keptBrowserRow(vod), 7);
  home->selectGroup(2);
  EXPECT_EQ(home->keptBrowserRow(vod), -1) << "another category";
  home->selectGroup(0);
  EXPECT_EQ(home->keptBrowserRow(vod), 7);
  home->confirmSection(int(TvSection::Series));
  home->confirmSection(vod);
  EXPECT_EQ(home->keptBrowserRow(vod), -1) << "forgotten with the section";
}

// Two reminders due together fire one check apart and their dialogs stack: each dialog's
// Watch plays the channel it names, whichever was answered first.
TEST_F(TvHomeTest, EachStackedReminderDialogWatchesItsOwnChannel) {
  ASSERT_NO_FATAL_FAILURE(openLoaded());
  const QDateTime start = QDateTime::fromMSecsSinceEpoch(clock->nowMs() + RemindersNotifier::kCheckIntervalMs);
  auto& reminders = ref().notifier(remindersProvider);
  runTask(reminders.toggle({"s1", "Sport One", "Match", start}));
  runTask(reminders.toggle({"n2", "News Two", "Evening news", start}));
  std::vector<std::pair<int, QString>> opened;  // dialog id and its text
  QObject::connect(&services->dialogs(), &ui::DialogRequests::requested,
                   [&](int id, const QString&, const QVariantMap& props) {
                     opened.emplace_back(id, props.value("body").toString());
                   });
  clock->advance(RemindersNotifier::kCheckIntervalMs);
  clock->advance(RemindersNotifier::kCheckIntervalMs);
  ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; })) << opened.size();
  EXPECT_EQ(services->dialogs().openCount(), 2);
  EXPECT_EQ(opened[0].second, "Match\nSport One") << "fired first, the dialog below";
  EXPECT_EQ(opened[1].second, "Evening news\nNews Two");

  // Close on the top one, then Watch on the one below: its own channel plays.
  services->dialogs().answer(opened[1].first, false);
  services->dialogs().answer(opened[0].first, true);
  ASSERT_TRUE(waitUntil([&] { return playing() == QString("s1"); })) << playing().value_or("none").toStdString();

  // And the other way round: Watch on the top one plays the top one's channel.
  runTask(ref().notifier(tvPlayerProvider).stop());
  const QDateTime later = QDateTime::fromMSecsSinceEpoch(clock->nowMs() + RemindersNotifier::kCheckIntervalMs);
  runTask(reminders.toggle({"n1", "News One", "Weather", later}));
  runTask(reminders.toggle({"s1", "Sport One", "Replay", later}));
  opened.clear();
  clock->advance(RemindersNotifier::kCheckIntervalMs);
  clock->advance(RemindersNotifier::kCheckIntervalMs);
  ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
  services->dialogs().answer(opened[1].first, true);
  ASSERT_TRUE(waitUntil([&] { return playing() == QString("s1"); }));
  services->dialogs().answer(opened[0].first, true);
  ASSERT_TRUE(waitUntil([&] { return playing() == QString("n1"); }));
}

}  // namespace
}  // namespace oskelu::features
