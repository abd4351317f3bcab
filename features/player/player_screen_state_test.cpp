// The player page's rules on a scripted media player and the fake clock.
#include "features/player/player_screen_state.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include "core/l10n/localizations.h"
#include "core/l10n/text_helpers.h"
#include "core/providers/channel_sort.h"
#include "core/providers/global_player_test_support.h"
#include "core/providers/group_prefs.h"
#include "core/providers/session_values.h"
#include "core/services/watch_progress.h"
#include "features/player/zap_list_model.h"
#include "features/ui/screen_test_support.h"
#include "testing/stream_fixture.h"
#include "testing/temp_dir.h"

namespace oskelu::features {
namespace {

using namespace testing_support;
using namespace oskelu::core;
using namespace std::chrono_literals;
using core::test::ScriptedPlayer;
using ui::test::channel;

// A recorder whose state the test sets, as the recorder sets it when a recording fails
// or ends early.
class ScriptedRecorder : public RecorderNotifier {
 public:
  using RecorderNotifier::RecorderNotifier;
  // The tests copy the recorder's current state, change one field and pass the copy here, so the
  // page's recorder listener sees that field as the only difference between before and after.
  void set(RecorderState next) { publish(std::move(next)); }
};

// The shared ground of the page tests: a container whose media player and recorder are scripted, a
// fake clock, and a navigator that holds the route of the page under test. A test first fills the
// library, which also starts the container, then opens a page with openLive() or openFilm(), or
// builds one by hand when the route has to name the item.
class PlayerScreenTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  // Not owned. The constructor hands its address to scriptedPlayers(), and the tests read it only
  // after something was played.
  ScriptedPlayer* media = nullptr;
  // Assigning a new page builds it while the old one still lives, and only then destroys the old
  // one. Tests that must not have two pages overlap call reset() first.
  std::unique_ptr<PlayerScreenState> page;

  PlayerScreenTest() {
    // Both overrides are in place before library() or a test calls start().
    overrides.push_back(state::overrideWithValue(playerEnvironmentProvider, scriptedPlayers(&media)));
    // Since this provider makes a ScriptedRecorder, the tests may static_cast the recorder
    // notifier to that type; without the override the cast would be invalid.
    overrides.push_back(state::Override(
        recorderProvider, state::NotifierProvider<RecorderNotifier>(
                              [](state::Ref r) { return std::make_unique<ScriptedRecorder>(std::move(r)); })));
  }
  // The page holds a ref and the services of the base fixture, so it has to go while those still
  // exist.
  ~PlayerScreenTest() override { page.reset(); }

  // A playlist "p" whose News group holds n1..n<count> (list order) and one channel
  // without a group; it is active.
  void library(int count = 4) {
    storePlaylist("p");
    for (int i = 1; i <= count; ++i)
      storeChannel(channel(QStringLiteral("n%1").arg(i), QStringLiteral("News %1").arg(i), "p", QString("News"), i));
    // Each extra channel serves one zap rule: "solo" is alone in its group, the two loose ones
    // have no group at all, and "other" shares the group name News but belongs to playlist q.
    storeChannel(channel("solo", "Solo", "p", QString("Sport"), 50));
    storeChannel(channel("u1", "Loose One", "p", std::nullopt, 60));
    storeChannel(channel("u2", "Loose Two", "p", std::nullopt, 61));
    storeChannel(channel("other", "Other List", "q", QString("News"), 1));
    start();
    runTask(ref().notifier(activePlaylistIdProvider).set("p"));
    // The channel list covers both playlists, so the count is the News channels plus the four
    // extra ones: library(4) waits for 8. A failed assertion leaves only this helper, not the test
    // that called it.
    ASSERT_TRUE(waitUntil([&] { return ref().read(channelsProvider).size() == std::size_t(count) + 4; }));
  }
  GlobalPlayerNotifier& global() { return ref().notifier(globalPlayerProvider); }
  // Empty when the player holds nothing, which is how the tests see that a film was stopped.
  std::optional<QString> playingId() {
    const auto& c = ref().read(globalPlayerProvider).channel;
    return c ? std::optional(c->id()) : std::nullopt;
  }
  // Plays `id` live and opens the page for it, as the home does.
  void openLive(const QString& id) {
    // The list holds pointers, so the channel is copied out of it. `id` must be one that was
    // stored before; a miss is not checked.
    Channel c = *std::find_if(ref().read(channelsProvider).begin(), ref().read(channelsProvider).end(),
                              [&](const auto& x) { return x->id() == id; })->get();
    // Playing comes before the page: with empty route arguments the page takes the item the global
    // player already holds.
    runTask(global().play(c));
    const int key = services->navigator().push(PlayerScreenState::kRoute, {}, false);
    page = std::make_unique<PlayerScreenState>(ref(), services.get(), key, QVariantMap{});
    page->start();
  }
  // Opens a page for a film of 1 hour at `position`.
  void openFilm(microseconds position = 600s) {
    Channel film("film-1", "A Film", "http://127.0.0.1:9/film.mp4", "p");
    // The false makes it a film rather than a live channel, which decides between scrubbing and
    // zapping, and whether leaving the page stops it.
    runTask(global().play(film, PlayOptions{false, std::nullopt}));
    // Position and length are set on the scripted player after play(). The scrub and double tap
    // tests count from this position and are clamped to this length.
    media->pos = position;
    media->setDuration(3600s);
    const int key = services->navigator().push(PlayerScreenState::kRoute, {}, false);
    page = std::make_unique<PlayerScreenState>(ref(), services.get(), key, QVariantMap{});
    page->start();
  }
};

// Fractions of a second are dropped (1999 ms reads 00:01) and negative times read as zero. The
// hour field appears at exactly 3600 s and is not padded, while the minutes after it are.
TEST(PlayerRules, DurationsReadMinutesUnderAnHourAndHoursFromOne) {
  const std::pair<microseconds, const char*> cases[] = {
      {0s, "00:00"}, {187s, "03:07"}, {3599s, "59:59"}, {3600s, "1:00:00"}, {3723s, "1:02:03"},
      {36000s + 59s, "10:00:59"}, {-5s, "00:00"}, {1999ms, "00:01"}};
  for (const auto& [d, text] : cases) EXPECT_EQ(l10n::formatPlaybackTime(d), text) << d.count();
}

// A title wins even when the language is known. Without one the code is looked up regardless of
// case, so "ENG" finds English. A code the table lacks is shown in capitals, and the number is
// used only when both strings are empty.
TEST(PlayerRules, TrackLabelsPreferTitleThenLanguageNameThenNumber) {
  // The locale is fixed because "Track 3" is translated text; the language names are not, each
  // being written in its own language.
  auto en = l10n::lookupAppLocalizations(l10n::LocaleId::fromLanguageCode("en"));
  struct Case {
    const char* language;
    const char* title;
    int n;
    QString label;
  };
  const Case cases[] = {{"eng", "Director's commentary", 1, "Director's commentary"},
                        {"ENG", "", 2, "English"},
                        {"pt-BR", "", 1, "Português (BR)"},
                        {"jpn", "", 1, "日本語"},
                        {"hin", "", 1, "हिंदी"},
                        {"xx", "", 1, "XX"},
                        {"swe", "", 1, "SWE"},
                        {"", "", 3, "Track 3"}};
  for (const auto& c : cases)
    EXPECT_EQ(trackLabel(c.language, c.title, c.n, *en), c.label) << c.language << "|" << c.title;
}

// A started minute counts as a whole one: 29:10 left reads 30. An exact hour reads 60, not 61.
// Past the end the division truncates toward zero, so 59 s late still reads 1, and 0 comes only at
// a full minute late.
TEST(PlayerRules, SleepMinutesAreTheWholeMinutesLeftPlusOne) {
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
  const std::pair<qint64, qint64> cases[] = {{30, 1}, {59 * 60 + 59, 60}, {29 * 60 + 10, 30}, {3600, 60}, {0, 1},
                                              {-59, 1}, {-60, 0}, {-3600, -59}};
  for (const auto& [seconds, minutes] : cases)
    EXPECT_EQ(sleepMinutesLeft(now, now.addSecs(seconds)), minutes) << seconds;
}

TEST_F(PlayerScreenTest, ControlsHideFourSecondsAfterTheyAreShown) {
  library();
  openLive("n1");
  EXPECT_TRUE(page->controlsVisible());
  // The two steps of 3999 ms and 1 ms pin the timer to exactly 4000 ms, counted from the opening
  // of the page.
  clock->advance(3999);
  EXPECT_TRUE(page->controlsVisible());
  clock->advance(1);
  EXPECT_FALSE(page->controlsVisible());

  page->toggleControls();  // shown again: a new 4 s
  clock->advance(2000);
  page->toggleControls();  // hidden by a tap; the pending timer hides again, harmlessly
  EXPECT_FALSE(page->controlsVisible());
  page->toggleControls();
  // The timer armed when the controls were first shown again would fire 2000 ms from here. Still
  // being visible after 3999 ms shows that the second showing replaced that timer instead of
  // adding another.
  clock->advance(3999);
  EXPECT_TRUE(page->controlsVisible()) << "showing re-arms the timer from now";
  clock->advance(1);
  EXPECT_FALSE(page->controlsVisible());
}

TEST_F(PlayerScreenTest, ZappingWrapsWithinTheGroupOfTheActivePlaylistInSortOrder) {
  library(4);
  openLive("n1");
  page->zapDelta(-1);
  // A zap plays its channel asynchronously, so the result is waited for rather than read at once.
  ASSERT_TRUE(waitUntil([&] { return playingId() == "n4"; })) << "back from the first goes to the last";
  EXPECT_EQ(page->channelId(), "n4");
  page->zapDelta(+1);
  ASSERT_TRUE(waitUntil([&] { return playingId() == "n1"; })) << "past the last goes to the first";
  page->zapDelta(+1);
  ASSERT_TRUE(waitUntil([&] { return playingId() == "n2"; }));
  QStringList ids;
  for (const auto& c : page->zapList()) ids << c->id();
  EXPECT_EQ(ids, QStringList({"n1", "n2", "n3", "n4"})) << "other playlists' News stay out";

  // The sort order carries in: name, descending.
  runTask(ref().notifier(channelSortProvider).set(ChannelSortOrder::nameZa));
  // The same page is asked again without being reopened, so the new order has to reach the list it
  // keeps.
  ids.clear();
  for (const auto& c : page->zapList()) ids << c->id();
  EXPECT_EQ(ids, QStringList({"n4", "n3", "n2", "n1"}));
}

TEST_F(PlayerScreenTest, AGroupOfOneDoesNotZapAndChannelsWithoutAGroupZapTogether) {
  library(2);
  openLive("solo");
  page->zapDelta(+1);
  // There is no event to wait for when nothing should happen, so the event loop gets 20 ms in
  // which a wrong zap could show itself.
  spinFor(20ms);
  EXPECT_EQ(playingId(), "solo");
  page.reset();
  openLive("u1");
  page->zapDelta(+1);
  ASSERT_TRUE(waitUntil([&] { return playingId() == "u2"; }));
}

// The zap list is the one the ten-foot player zaps through: hidden groups do not apply, and
// it follows the channels as they change while the page stays.
TEST_F(PlayerScreenTest, ZappingKeepsHiddenGroupsAndFollowsTheFavouriteMarksAsTheyChange) {
  library(3);
  runTask(ref().notifier(groupPrefsProvider).toggleHidden("p", "News"));
  runTask(ref().notifier(channelSortProvider).set(ChannelSortOrder::favoritesFirst));
  openLive("n2");
  auto ids = [&] {
    QStringList out;
    for (const auto& c : page->zapList()) out << c->id();
    return out;
  };
  EXPECT_EQ(ids(), QStringList({"n1", "n2", "n3"}));
  // The page is not reopened between the two reads: its list has to follow the channel change by
  // itself. Marking n3 lifts it to the front, while n1 and n2 keep their order.
  ref().notifier(channelsProvider).toggleFavorite("n3");
  EXPECT_EQ(ids(), QStringList({"n3", "n1", "n2"}));
  page->zapDelta(+1);
  ASSERT_TRUE(waitUntil([&] { return playingId() == "n3"; })) << "past the last, in the new order";
}

// A zap into an adult group passes the PIN as a tap on the channel would.
TEST_F(PlayerScreenTest, ZappingWithinAnAdultGroupAsksForThePin) {
  // The PIN, the playlist and the channels are stored before start(), as library() does. That
  // helper is not used because this list must hold just the two adult channels.
  storePin("1234");
  storePlaylist("p");
  for (const char* id : {"a1", "a2"}) storeChannel(channel(id, id, "p", QString("XXX Late"), 1));
  start();
  runTask(ref().notifier(activePlaylistIdProvider).set("p"));
  ASSERT_TRUE(waitUntil([&] { return ref().read(channelsProvider).size() == 2; }));
  // openLive() calls the global player directly, so opening a1 asks for nothing. The dialog
  // counted below comes from the zap.
  openLive("a1");
  page->zapDelta(+1);
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; }));
  ASSERT_TRUE(answer("PinDialog", false));
  spinFor(20ms);
  EXPECT_EQ(playingId(), "a1") << "a cancelled PIN keeps the channel";
  // With two channels either direction leads from a1 to a2. Had the refused zap moved the page to
  // a2 after all, this step would lead back to a1 and the last checks would fail.
  page->zapDelta(-1);
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; }));
  ASSERT_TRUE(answer("PinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return playingId() == "a2"; }));
  EXPECT_EQ(page->channelId(), "a2");
}

TEST_F(PlayerScreenTest, APanLocksItsAxisAfterTwelvePixelsAndATieIsHorizontal) {
  library();
  openLive("n1");
  page->panStart(900, 300, 40);
  page->panUpdate(900, 289, 1000, 600);  // 11 px up
  // No value means the axis is still open, true is a vertical pan and false a horizontal one.
  // Until it is decided, no indicator shows.
  EXPECT_FALSE(page->verticalPan().has_value());
  EXPECT_FALSE(page->showVolume());
  // 300 - 288 is exactly 12 px, so reaching the limit is enough; it need not be passed.
  page->panUpdate(900, 288, 1000, 600);
  ASSERT_EQ(page->verticalPan(), true);
  EXPECT_TRUE(page->showVolume());
  page->panEnd(0);

  page->panStart(100, 100, 40);
  page->panUpdate(110, 110, 1000, 600);  // |dx| = |dy|, 14 px
  // Neither axis reaches 12 px here: it is the length of the whole movement, the root of 10² +
  // 10², about 14.1, that locks the pan.
  EXPECT_EQ(page->verticalPan(), false);
  page->panEnd(0);
}

TEST_F(PlayerScreenTest, VerticalPansSetVolumeOnTheRightAndBrightnessOnTheLeft) {
  library();
  openLive("n1");
  // take() returns the calls recorded so far and empties the list, so what is read later comes
  // from the pan alone.
  media->take();
  page->panStart(900, 500, 70);
  // 300 of 600 px is half the height and adds 50 to the 70 the pan started with; 120 is cut to
  // 100. The start at x = 900 of 1000 makes it a volume pan.
  page->panUpdate(900, 200, 1000, 600);  // up by half the height
  EXPECT_DOUBLE_EQ(page->indicatorVolume(), 100) << "+50, at most 100";
  EXPECT_EQ(media->calls.last(), "volume 100");
  page->panEnd(0);
  EXPECT_TRUE(page->showVolume());
  // The 700 ms run from the end of the pan, not from its last movement.
  clock->advance(699);
  EXPECT_TRUE(page->showVolume());
  clock->advance(1);
  EXPECT_FALSE(page->showVolume()) << "the indicator stays 700 ms";

  page->panStart(100, 500, 70);
  // Brightness starts at 0.5, and half the height adds 0.5.
  page->panUpdate(100, 200, 1000, 600);
  EXPECT_TRUE(page->showBrightness());
  EXPECT_DOUBLE_EQ(page->brightness(), 1.0);
  // Now 150 px below the start of the pan: 0.5 - 150 / 600 = 0.25. The change is taken from where
  // the finger went down.
  page->panUpdate(100, 650, 1000, 600);
  EXPECT_DOUBLE_EQ(page->brightness(), 0.25);
  page->panEnd(0);
}

// Moving right leads to the previous channel and moving left to the next. A fast enough release
// decides by its own direction, even against the drag; otherwise the distance decides.
TEST_F(PlayerScreenTest, AHorizontalLivePanZapsByDistanceOrByFling) {
  library(4);
  struct Case {
    double dx, vx;
    const char* expected;  // from n2
  };
  // The rows sit on the limits: 81 px zaps but 80 does not, since the drag must exceed 80. With
  // 100 px to the right and -300 px/s on release the fling wins, giving n3. At -30 px and 251 px/s
  // it wins the other way, giving n1.
  const Case cases[] = {{81, 0, "n1"}, {-60, -300, "n3"}, {100, -300, "n3"}, {80, 0, "n2"}, {-81, 0, "n3"},
                        {-30, 251, "n1"}};
  for (const auto& c : cases) {
    // Every case starts from a fresh page on n2, so that no zap of the case before shifts the
    // expected neighbour.
    page.reset();
    openLive("n2");
    ASSERT_TRUE(waitUntil([&] { return playingId() == "n2"; }));
    page->panStart(500, 300, 50);
    page->panUpdate(500 + c.dx, 300, 1000, 600);
    page->panEnd(c.vx);
    if (QString(c.expected) != "n2") {
      EXPECT_TRUE(waitUntil([&] { return playingId() == c.expected; })) << c.dx << " " << c.vx;
    } else {
      spinFor(20ms);
      EXPECT_EQ(playingId(), "n2") << c.dx << " " << c.vx;
    }
  }
}

TEST_F(PlayerScreenTest, AHorizontalFilmPanScrubsNinetySecondsPerWidthAndSeeksOnRelease) {
  library();
  openFilm(600s);
  page->panStart(100, 300, 50);
  page->panUpdate(600, 300, 1000, 600);  // half the width to the right
  // 500 of 1000 px is half of the 90 s span: 600 + 45 = 645 s.
  EXPECT_EQ(page->scrubTarget(), microseconds(645s));
  EXPECT_EQ(page->scrubText(), "10:45 / 1:00:00");
  EXPECT_TRUE(page->scrubForward());
  // Emptied before the release: the seek checked next must come from panEnd(), not from the
  // movement.
  media->take();
  page->panEnd(0);
  EXPECT_EQ(media->calls, QStringList({"seek 645000000"}));
  EXPECT_FALSE(page->scrubbing());

  page->panStart(900, 300, 50);
  // -9900 px would be -891 s, more than the film has played, so the target stops at 0.
  page->panUpdate(-9000, 300, 1000, 600);
  EXPECT_EQ(page->scrubTarget(), microseconds(0)) << "never below zero";
  page->panEnd(0);
  // One full width adds 90 s: 3590 + 90 = 3680 s, cut to the length of 3600 s.
  media->pos = 3590s;
  page->panStart(0, 300, 50);
  page->panUpdate(1000, 300, 1000, 600);
  EXPECT_EQ(page->scrubTarget(), microseconds(3600s)) << "never past the end";
  page->panEnd(0);
}

TEST_F(PlayerScreenTest, DoubleTapsSeekTenSecondsOnTheOuterThirds) {
  library();
  openFilm(5s);
  media->take();
  // With a width of 900 the thirds meet at 300 and 600, so 500 does nothing, 100 seeks back and
  // 800 seeks forward.
  page->doubleTap(500, 900);  // middle third
  EXPECT_TRUE(media->calls.isEmpty());
  EXPECT_EQ(page->seekBadge(), "");
  page->doubleTap(100, 900);
  // 5 s - 10 s is cut to 0, yet the badge names the step and not the distance really moved.
  EXPECT_EQ(media->take(), QStringList({"seek 0"}));
  EXPECT_EQ(page->seekBadge(), "-10s");
  media->pos = 3595s;
  // The second tap comes while the first badge still has 100 ms to live. If the first tap's timer
  // were kept, it would clear the new badge long before the 599 ms checked below.
  clock->advance(500);
  page->doubleTap(800, 900);
  EXPECT_EQ(media->take(), QStringList({"seek 3600000000"}));
  EXPECT_EQ(page->seekBadge(), "+10s");
  clock->advance(599);
  EXPECT_EQ(page->seekBadge(), "+10s") << "each tap keeps the badge 600 ms";
  clock->advance(1);
  EXPECT_EQ(page->seekBadge(), "");

  media->setDuration(0s);
  page->doubleTap(100, 900);
  EXPECT_TRUE(media->calls.isEmpty()) << "an unknown duration disables it";
}

// Here the route names the film and nothing has been played yet, so the page itself has to ask and
// then start playback. The loop takes both answers; each round stores the position anew.
TEST_F(PlayerScreenTest, AFilmWithAStoredPositionAsksAndResumesOrStartsOver) {
  library();
  auto prefs = ref().read(state::preferencesProvider);
  Channel film("film-9", "Stored Film", "http://127.0.0.1:9/film9.mp4", "p");
  for (bool resume : {true, false}) {
    runTask(WatchProgress::save(prefs, film.id(), 754s, 3600s));
    const int key = services->navigator().push(PlayerScreenState::kRoute, PlayerScreenState::routeProps(film, false), false);
    page = std::make_unique<PlayerScreenState>(ref(), services.get(), key, PlayerScreenState::routeProps(film, false));
    page->start();
    ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "ConfirmDialog"; }));
    const QVariantMap props = services->dialogs().lastProps();
    EXPECT_EQ(props.value("body").toString(), "You stopped at 12:34. Continue where you left off?");
    ASSERT_TRUE(answer("ConfirmDialog", resume));
    ASSERT_TRUE(waitUntil([&] { return playingId() == film.id(); }));
    EXPECT_FALSE(ref().read(globalPlayerProvider).isLive);
    // The calls made on opening are dropped first. The seek to the stored position then comes out
    // only when setDuration() makes the length known, as the check on the resumed film shows.
    media->take();
    media->setDuration(3600s);
    if (resume) {
      EXPECT_EQ(media->calls, QStringList({"seek 754000000"}));
      EXPECT_TRUE(WatchProgress::get(*prefs, film.id()).has_value());
    } else {
      EXPECT_TRUE(media->calls.isEmpty());
      EXPECT_FALSE(WatchProgress::get(*prefs, film.id()).has_value()) << "starting over forgets it";
    }
    page->back();
    ASSERT_TRUE(waitUntil([&] { return !playingId(); }));
    page.reset();
  }
}

// Opened again at once, while the position saved on leaving is still being written: the
// page asks with that position, not with none or an older one.
TEST_F(PlayerScreenTest, AFilmOpenedAgainAtOnceOffersThePositionItWasJustLeftAt) {
  library();
  auto prefs = ref().read(state::preferencesProvider);
  // An older position is stored first, so that the page could wrongly offer 5:00 instead of the
  // 20:00 it was left at.
  runTask(WatchProgress::save(prefs, "film-1", 300s, 3600s));
  openFilm(1200s);
  page->back();
  page.reset();
  // The rest proves something only while the stored value is still the old one; if the write had
  // already landed, the test stops here.
  ASSERT_EQ(WatchProgress::get(*prefs, "film-1"), std::optional<std::chrono::milliseconds>(300s)) << "the save is on its way";
  Channel film("film-1", "A Film", "http://127.0.0.1:9/film.mp4", "p");
  const int key = services->navigator().push(PlayerScreenState::kRoute, PlayerScreenState::routeProps(film, false), false);
  page = std::make_unique<PlayerScreenState>(ref(), services.get(), key, PlayerScreenState::routeProps(film, false));
  page->start();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "ConfirmDialog"; }));
  EXPECT_EQ(services->dialogs().lastProps().value("body").toString(),
            "You stopped at 20:00. Continue where you left off?");
}

// While the resume question is open, what played before is paused (no sound, no moving
// picture behind the question); a page that goes without an answer lets it play on.
TEST_F(PlayerScreenTest, WhatPlaysBehindTheResumeQuestionIsPausedUntilItIsAnswered) {
  library();
  auto prefs = ref().read(state::preferencesProvider);
  Channel film("film-9", "Stored Film", "http://127.0.0.1:9/film9.mp4", "p");
  // The iterator points to a pointer, hence the double dereference. The channel is copied, so it
  // stays valid whatever happens to the list.
  const Channel news = **std::find_if(ref().read(channelsProvider).begin(), ref().read(channelsProvider).end(),
                                      [](const auto& x) { return x->id() == "n1"; });
  for (bool answered : {true, false}) {
    SCOPED_TRACE(answered);
    runTask(WatchProgress::save(prefs, film.id(), 754s, 3600s));
    runTask(global().play(news));
    // Drops the calls of starting the channel, so the pause asked for by the page is the only one
    // left to see.
    media->take();
    const int key = services->navigator().push(PlayerScreenState::kRoute, PlayerScreenState::routeProps(film, false), false);
    page = std::make_unique<PlayerScreenState>(ref(), services.get(), key, PlayerScreenState::routeProps(film, false));
    page->start();
    ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "ConfirmDialog"; }));
    EXPECT_EQ(media->take(), QStringList({"pause"}));
    EXPECT_FALSE(media->isPlaying);
    EXPECT_FALSE(page->itemInPlayer()) << "the page shows nothing of the channel behind the question";
    if (answered) {
      QSignalSpy shown(page.get(), &PlayerScreenState::itemInPlayerChanged);
      ASSERT_TRUE(answer("ConfirmDialog", true));
      ASSERT_TRUE(waitUntil([&] { return playingId() == film.id(); }));
      EXPECT_TRUE(media->isPlaying);
      EXPECT_TRUE(page->itemInPlayer());
      EXPECT_EQ(shown.count(), 1);
      // Leaving the film empties the player, so the second round starts from the channel alone.
      page->back();
      ASSERT_TRUE(waitUntil([&] { return !playingId(); }));
      page.reset();
    } else {
      // The page goes while its question is still open. The task begun by start() then gets its
      // answer without a page and still has to let the paused channel go on: a single "play", with
      // no reopening.
      page.reset();
      ASSERT_TRUE(answer("ConfirmDialog", QVariant()));
      ASSERT_TRUE(waitUntil([&] { return media->isPlaying; }));
      EXPECT_EQ(playingId(), "n1");
      EXPECT_EQ(media->take(), QStringList({"play"}));
    }
  }
}

TEST_F(PlayerScreenTest, LeavingAFilmSavesItsPositionAndStopsWhileALiveChannelPlaysOn) {
  library();
  openFilm(1200s);
  EXPECT_TRUE(ref().read(globalPlayerProvider).isFullPlayerOpen);
  // The film is gone from the player as soon as back() returns, so that is checked directly, while
  // the position is written asynchronously and has to be waited for.
  page->back();
  EXPECT_FALSE(playingId());
  EXPECT_FALSE(services->navigator().isOpen(PlayerScreenState::kRoute));
  ASSERT_TRUE(waitUntil([&] { return WatchProgress::get(*ref().read(state::preferencesProvider), "film-1").has_value(); }));
  EXPECT_EQ(*WatchProgress::get(*ref().read(state::preferencesProvider), "film-1"), 1200s);
  page->back();  // a second leave stops nothing more
  page.reset();

  openLive("n1");
  page->back();
  EXPECT_EQ(playingId(), "n1");
  EXPECT_FALSE(ref().read(globalPlayerProvider).isFullPlayerOpen) << "the mini player takes over";
}

TEST_F(PlayerScreenTest, ANewPlayerPageReplacesTheOlderOneOnceItPlays) {
  library();
  openLive("n1");
  // The older page is moved aside and not replaced, so both live at once, as two stacked player
  // pages do. That is also why the new page is built by hand.
  auto first = std::move(page);
  Channel c = *ref().read(channelsProvider)[1];
  const int key = services->navigator().push(PlayerScreenState::kRoute, PlayerScreenState::routeProps(c, true), false);
  page = std::make_unique<PlayerScreenState>(ref(), services.get(), key, PlayerScreenState::routeProps(c, true));
  // One page at the bottom plus the two player pages. Starting the new page removes the older
  // route, which brings the depth to 2.
  EXPECT_EQ(services->navigator().depth(), 3);
  page->start();
  ASSERT_TRUE(waitUntil([&] { return services->navigator().depth() == 2; }));
  EXPECT_EQ(playingId(), c.id());
  EXPECT_TRUE(ref().read(globalPlayerProvider).isFullPlayerOpen);
  EXPECT_EQ(first->channelId(), "n1") << "the older page leaves the new item to the new page";
  // Destroying the older page late must not stop or change what the new page plays.
  first.reset();
  EXPECT_EQ(playingId(), c.id());
}

// A schedule that comes due plays its channel (through the recorder's relay) under the
// open page: the page shows that channel, zaps from it and says a recording started.
TEST_F(PlayerScreenTest, AnItemPutInThePlayerElsewhereIsWhatThePageShows) {
  library();
  openLive("n1");
  QSignalSpy changed(page.get(), &PlayerScreenState::channelChanged);
  const auto& all = ref().read(channelsProvider);
  const Channel stored = **std::find_if(all.begin(), all.end(), [](const auto& c) { return c->id() == "n3"; });
  // Same id, other address: the item the player gets is not the stored channel itself. The page
  // has to find the stored one by its id, which the address check below depends on.
  Channel relayed(stored.id(), stored.title(), "http://127.0.0.1:1234/relay", stored.playlistId(), stored.logo(),
                  stored.group());
  runTask(global().play(relayed));
  EXPECT_EQ(page->channelId(), "n3");
  EXPECT_EQ(page->title(), "News 3");
  EXPECT_TRUE(page->live());
  EXPECT_FALSE(changed.isEmpty());
  EXPECT_EQ(page->channel().streamUrl(), stored.streamUrl()) << "the channel's own address, for a later recording";

  auto& recorder = static_cast<ScriptedRecorder&>(ref().notifier(recorderProvider));
  RecorderState recording = ref().read(recorderProvider);
  // The recording is put into the recorder's state and not started through the page, so the page
  // treats it as one begun elsewhere and announces it.
  recording.active = Recording{QString::number(clock->nowMs()), "News 3", "Evening", "/tmp/x.ts", clock->now(), std::nullopt};
  recorder.set(recording);
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().showing(); }));
  EXPECT_EQ(services->snackBar().text(), services->texts()->recordingStartedMsg("News 3"));
  // The bar announcing a recording has the same kind as the failure bars, though its text reports
  // a start.
  EXPECT_EQ(services->snackBar().kind(), ui::SnackBarQueue::Failure);

  page->zapDelta(+1);
  ASSERT_TRUE(waitUntil([&] { return playingId() == "n4"; })) << "the next channel after the one shown";

  // A film page taken over by a live channel becomes a live page: leaving it keeps the
  // channel playing.
  page.reset();
  // The player is emptied first, so the film page begins with its own film and not over the
  // channel of the page before.
  global().stop();
  openFilm();
  EXPECT_FALSE(page->live());
  runTask(global().play(stored));
  EXPECT_TRUE(page->live());
  EXPECT_EQ(page->channelId(), "n3");
  page->back();
  EXPECT_EQ(playingId(), "n3");
}

// The page covers the picture until its own is out. The view says whether the player
// shows a picture; the page tells whose it is: one that comes out while the player holds
// the page's item. A picture already out as the item goes in is the one it replaces (the
// player says it takes an item before it opens it, and opening drops that picture).
TEST_F(PlayerScreenTest, ThePictureIsThePagesOnceOneComesOutWithItsItemInThePlayer) {
  library();
  const auto& all = ref().read(channelsProvider);
  auto stored = [&](const char* id) {
    return **std::find_if(all.begin(), all.end(), [&](const auto& c) { return c->id() == id; });
  };
  // Unlike openLive(), this does not call start(), so a test can report a picture as already out
  // before playback begins.
  auto makePage = [&](const QVariantMap& props) {
    const int key = services->navigator().push(PlayerScreenState::kRoute, props, false);
    page = std::make_unique<PlayerScreenState>(ref(), services.get(), key, props);
  };

  // Opened from the mini player: the item plays, its picture is out, it is the page's.
  runTask(global().play(stored("n1")));
  makePage({});
  // The item is already in the player when the view first speaks, so an existing picture counts as
  // the page's own.
  page->setPictureOut(true);
  page->start();
  EXPECT_TRUE(page->ownPicture());
  page->back();
  page.reset();

  // Opened as the player says it takes a new item (the home does so on its word), while
  // the picture of the item it replaces is still out.
  global().setFullPlayerOpen(false);
  // Builds the page inside the player's own notification, the moment between taking the item and
  // opening it. The check of `page` keeps later notifications from building a second one.
  state::Subscription opener = ref().listen(globalPlayerProvider, [&](const auto& before, const auto& after) {
    if (before.isFullPlayerOpen || !after.isFullPlayerOpen || page) return;
    makePage({});
    page->setPictureOut(true);
  });
  runTask(global().play(stored("n2")));
  // Closed before the page is dropped further down, or a later play could open another page
  // through it.
  opener.close();
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->itemInPlayer());
  page->setPictureOut(false);  // the player opened the new item
  page->start();
  // Time alone must not uncover the picture; only a new one coming out does.
  clock->advance(10'000);
  EXPECT_FALSE(page->ownPicture()) << "the replaced item's picture is no longer out";
  page->setPictureOut(true);
  EXPECT_TRUE(page->ownPicture());
  page->back();
  page.reset();

  // A film asks whether to resume over the channel that plays: that channel's picture is
  // not the film's, before the answer nor after it, until the film's comes out.
  runTask(WatchProgress::save(ref().read(state::preferencesProvider), "film-9", 754s, 3600s));
  const Channel film("film-9", "Stored Film", "http://127.0.0.1:9/film9.mp4", "p");
  makePage(PlayerScreenState::routeProps(film, false));
  page->setPictureOut(true);
  QSignalSpy own(page.get(), &PlayerScreenState::ownPictureChanged);
  page->start();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "ConfirmDialog"; }));
  // The picture goes and comes back while the player still holds the channel, so even a fresh one
  // does not count as the film's.
  page->setPictureOut(false);  // paused behind the question, then playing again
  page->setPictureOut(true);
  EXPECT_FALSE(page->ownPicture()) << "the channel behind the question";
  ASSERT_TRUE(answer("ConfirmDialog", true));
  ASSERT_TRUE(waitUntil([&] { return page->itemInPlayer(); }));
  // The film is in the player now, but the view's last word, that a picture is out, dates from the
  // channel. It takes a change to false and back to true to make it the film's.
  EXPECT_FALSE(page->ownPicture()) << "the film is not opened yet";
  page->setPictureOut(false);
  page->setPictureOut(true);
  EXPECT_TRUE(page->ownPicture());

  // Kept through what comes after: another item put in the player, its picture on its way.
  runTask(global().play(stored("n3")));
  page->setPictureOut(false);
  EXPECT_TRUE(page->ownPicture());
  // Counted over the whole life of the film page, the signal came once: neither the channel behind
  // the question nor the later zap set it off again.
  EXPECT_EQ(own.count(), 1);
}

// key() returns whether the page took the key, so a key it refuses stays free for others. No
// window is set on the page here; its own full screen state is what is checked.
TEST_F(PlayerScreenTest, KeysToggleFullScreenOnlyWhileThePageIsOnTop) {
  library();
  openLive("n1");
  EXPECT_TRUE(page->key(Qt::Key_F));
  EXPECT_TRUE(page->windowFullscreen());
  EXPECT_TRUE(page->key(Qt::Key_Escape));
  EXPECT_FALSE(page->windowFullscreen());
  EXPECT_FALSE(page->key(Qt::Key_Escape)) << "Escape in a window is left to others";
  EXPECT_FALSE(page->key(Qt::Key_A));
  EXPECT_TRUE(page->key(Qt::Key_F11));
  EXPECT_TRUE(page->windowFullscreen());
  services->navigator().push("channelGuide");
  EXPECT_FALSE(page->key(Qt::Key_F)) << "another page lies over it";
  EXPECT_TRUE(page->windowFullscreen());
}

TEST_F(PlayerScreenTest, TheSleepSheetAndChipFollowTheTimer) {
  library();
  openLive("n1");
  EXPECT_EQ(page->sleepHeading(), "Sleep timer");
  EXPECT_EQ(page->sleepChip(), "");
  EXPECT_EQ(page->sleepMinutes(), 0);
  QSignalSpy changes(page.get(), &PlayerScreenState::sleepChanged);
  page->setSleepTimer(60);
  EXPECT_EQ(page->sleepChip(), "60m") << "at once";
  EXPECT_TRUE(page->sleepSet());
  EXPECT_EQ(page->sleepMinutes(), 60);
  EXPECT_EQ(page->sleepHeading(), "Sleep timer — 60 min left");
  // 60:00 less 30:50 leaves 29:10, and the started minute counts, so the chip reads 30m.
  clock->advance(30 * 60'000 + 50'000);  // 29:10 left
  EXPECT_EQ(page->sleepChip(), "30m");
  // Signals are counted because what matters is that the page tells the view to read the chip
  // again while nothing else changes.
  const qsizetype before = changes.size();
  clock->advance(20'000);
  EXPECT_GT(changes.size(), before) << "the chip is refreshed every 20 s";
  page->setSleepTimer(0);
  EXPECT_EQ(page->sleepChip(), "");
  EXPECT_FALSE(page->sleepSet());
}

TEST_F(PlayerScreenTest, TheRecordersErrorAndNoticeAreShownOnceAndClearedFirst) {
  library();
  openLive("n1");
  auto& recorder = static_cast<ScriptedRecorder&>(ref().notifier(recorderProvider));
  RecorderState failed = ref().read(recorderProvider);
  failed.lastError = "The recording failed and was deleted";
  recorder.set(failed);
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().showing(); }));
  EXPECT_EQ(services->snackBar().text(), "The recording failed and was deleted");
  EXPECT_EQ(services->snackBar().kind(), ui::SnackBarQueue::Failure);
  EXPECT_FALSE(ref().read(recorderProvider).lastError) << "cleared in the recorder";
  clock->advance(7999);
  EXPECT_TRUE(services->snackBar().showing()) << "8 s on red";
  clock->advance(1);
  EXPECT_FALSE(services->snackBar().showing());

  // Read afresh: the error has been cleared in the recorder, and going on from `failed` would
  // bring it back along with the notice.
  RecorderState early = ref().read(recorderProvider);
  early.lastNotice = "Recording ended early";
  recorder.set(early);
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().showing(); }));
  EXPECT_EQ(services->snackBar().text(), "Recording ended early");
  EXPECT_FALSE(ref().read(recorderProvider).lastNotice);
  clock->advance(6000);
  EXPECT_FALSE(services->snackBar().showing()) << "6 s, then nothing more";
  // Gives a repeated notice the chance to appear after the first bar has gone.
  spinFor(20ms);
  EXPECT_FALSE(services->snackBar().showing());
}

// Stopping says "saved" only for a clip the recorder kept; one it threw away shows the
// recorder's own failure, and nothing claims otherwise.
TEST_F(PlayerScreenTest, StoppingARecordingSaysWhatHappenedToIt) {
  library();
  openLive("n1");
  testing_support::TempDir dir;
  const QString kept = dir.path() + "/kept.ts";
  {
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The kept clip is a real stream of 10 s, while the other case points to a path that was never
    // created.
    f.write(testStreamBytes({.seconds = 10, .width = 160, .height = 120}));
  }
  QStringList shown;
  // Bars are shown one after another, so reading only the current one could miss some. This
  // collects each text as it comes up.
  QObject::connect(&services->snackBar(), &ui::SnackBarQueue::currentChanged, [&] {
    if (services->snackBar().showing()) shown << services->snackBar().text();
  });
  const QString saved = services->texts()->recordingSavedMsg();
  auto& recorder = static_cast<ScriptedRecorder&>(ref().notifier(recorderProvider));
  const struct {
    QString file;
    bool kept;
  } cases[] = {{dir.path() + "/never-written.ts", false}, {kept, true}};
  for (const auto& c : cases) {
    RecorderState recording = ref().read(recorderProvider);
    recording.active = Recording{QString::number(clock->nowMs()), "News 1", "News 1", c.file, clock->now(), std::nullopt};
    recorder.set(recording);
    ASSERT_TRUE(page->recording());
    // Started elsewhere, so the page said it started; only what follows the stop counts.
    while (services->snackBar().showing()) services->snackBar().dismiss();
    shown.clear();
    // A recording is active, so the toggle stops it.
    page->toggleRecording();
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); })) << c.file.toStdString();
    // Three steps of 10 s outlast bars of 6 and 8 s, so a second, contradicting message waiting
    // behind the first would show and be collected.
    for (int i = 0; i < 3; ++i) {
      clock->advance(10'000);  // the bars shown one after another
      spinFor(20ms);
    }
    EXPECT_FALSE(page->recording());
    if (c.kept) {
      EXPECT_EQ(shown, QStringList{saved});
    } else {
      ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
      // Only the start of the text is compared: a file that was never written counts as 0KB, and
      // the time that follows is left open.
      EXPECT_TRUE(shown[0].startsWith("Recording failed (0KB in ")) << shown[0].toStdString();
    }
  }
}

TEST_F(PlayerScreenTest, TheChannelSheetStartsWithTheCurrentChannelAsFourthRow) {
  library(12);
  // Rows are 56 px high and three of them stand above the current one. n10 is at index 9: (9 - 3)
  // * 56 = 336. n5 is at index 4: 1 * 56 = 56. n2 has too few rows above it, so the offset stays
  // 0.
  for (const auto& [id, offset] : {std::pair{"n10", 336}, std::pair{"n2", 0}, std::pair{"n5", 56}}) {
    page.reset();
    openLive(id);
    // Owns the sheet's model, which therefore has to be used before this object goes out of scope.
    QObject owner;
    auto* model = qobject_cast<ZapListModel*>(page->openChannelSheet(&owner));
    ASSERT_NE(model, nullptr);
    // Just the 12 News channels of the active playlist, out of the 16 that library(12) stores.
    EXPECT_EQ(model->count(), 12);
    EXPECT_EQ(page->channelSheetOffset(model), offset) << id;
    EXPECT_TRUE(model->data(model->index(model->currentIndex()), ZapListModel::CurrentRole).toBool());
  }
  // With no active playlist the list is empty and no sheet opens.
  runTask(ref().notifier(activePlaylistIdProvider).set(QString()));
  QObject owner;
  EXPECT_EQ(page->openChannelSheet(&owner), nullptr);
}

TEST_F(PlayerScreenTest, TheProgrammeBlockShowsWhatIsOnAirAndWhatComesNext) {
  storePlaylist("p");
  const auto base = channel("g1", "Guide One", "p", QString("News"), 1);
  // The channel is built again from the helper's one to give it the guide id "g1.tv", the key
  // under which the programmes are stored below.
  auto c = std::make_shared<Channel>(base->id(), base->title(), base->streamUrl(), base->playlistId(), std::nullopt,
                                     base->group(), QString("g1.tv"), false, std::nullopt, 0, base->sortIndex());
  storeChannel(c);
  start();
  runTask(ref().notifier(activePlaylistIdProvider).set("p"));
  ASSERT_TRUE(waitUntil([&] { return !ref().read(channelsProvider).empty(); }));
  const QDateTime now = clock->now();
  EpgData guide;
  // "Later" is listed before "Noon" on purpose: the next programme has to be chosen by its start
  // and not by its place in the list.
  guide["g1.tv"] = {EpgProgram{"g1.tv", "Morning", std::nullopt, now.addSecs(-1800), now.addSecs(1800)},
                    EpgProgram{"g1.tv", "Later", std::nullopt, now.addSecs(7200), now.addSecs(9000)},
                    EpgProgram{"g1.tv", "Noon", std::nullopt, now.addSecs(1800), now.addSecs(3600)}};
  ref().set(epgDataProvider, guide);
  openLive("g1");
  const QVariantMap program = page->program();
  EXPECT_EQ(program.value("title").toString(), "Morning");
  // The programme began 1800 s ago and lasts 3600 s, so half of it is over.
  EXPECT_DOUBLE_EQ(program.value("progress").toDouble(), 0.5);
  EXPECT_EQ(program.value("nextTitle").toString(), "Noon") << "the earliest later start";
  EXPECT_EQ(program.value("nextStart").toString(), now.addSecs(1800).toString("HH:mm"));
}

}  // namespace
}  // namespace oskelu::features
