// The TV player's state: key timing (long OK, digits, zap confirm, scrub ticks), zapping
// and its wrap, digit entry, the previous channel, seeking, the channel list, the action
// bar, recorder messages and the still-watching question.
#include <gtest/gtest.h>

#include "core/providers/channel_sort.h"
#include "core/providers/group_keys.h"
#include "features/tv/player/tv_guarded_play.h"
#include "features/tv/player/tv_player_screen_fixture.h"

namespace oskelu::tv {
namespace {

// Keys count for nothing until frameDone() has reported a first frame: an early Down neither
// starts a zap nor moves the time of last activity. Once a frame is out, the same key does both
// jobs, and the screen holds the display awake until dispose().
TEST_F(TvPlayerScreenTest, KeysBeforeTheFirstFrameDoNothingAndAreNoActivity) {
  library();
  play(find("n1"));
  screen = std::make_unique<TvPlayerScreenState>(services.get());
  // Taken before the clock moves, so a key wrongly counted as activity would show up as a
  // difference of 1000 ms.
  const qint64 created = screen->lastActivityMs();
  advance(1000);
  press(Qt::Key_Down);
  EXPECT_FALSE(screen->pending());
  EXPECT_EQ(screen->lastActivityMs(), created);
  screen->frameDone();
  press(Qt::Key_Down);
  EXPECT_TRUE(screen->pending());
  EXPECT_TRUE(screen->keepsAwake());
  screen->dispose();
  EXPECT_FALSE(screen->keepsAwake()) << "the display may sleep again once the player goes";
}

// Up and Down move within the origin group, wrapping; a group of one does not move.
struct ZapCase {
  const char* name;
  const char* from;
  Qt::Key key;
  const char* to;  // "" when nothing is pending
};
// By name: the bytes of the case hold addresses, which would change the listed name.
void PrintTo(const ZapCase& c, std::ostream* os) { *os << c.name; }
// Joins the player fixture with a case parameter, so each ZapCase runs on a fresh library and
// screen.
class TvZapTest : public TvPlayerScreenTest, public ::testing::WithParamInterface<ZapCase> {};

TEST_P(TvZapTest, ZapWrapsWithinTheGroup) {
  const ZapCase& c = GetParam();
  library();
  open(c.from);
  press(c.key);
  // With nothing pending the left side is a null QString, which Qt compares equal to the empty
  // string built from "", so one check serves the moving and the staying cases.
  EXPECT_EQ(screen->pendingZapChannel() ? screen->pendingZapChannel()->id() : QString(), QString(c.to));
  advance(TvPlayerScreenState::kZapMs);
  // Waiting out the confirm delay shows that the pending channel really plays, or that the group
  // of one leaves its only channel on.
  EXPECT_EQ(playing(), QString(*c.to ? c.to : c.from));
}

INSTANTIATE_TEST_SUITE_P(TvPlayer, TvZapTest,
                         ::testing::Values(ZapCase{"upOnFirstGoesToLast", "n1", Qt::Key_Up, "n3"},
                                           ZapCase{"downOnLastGoesToFirst", "n3", Qt::Key_Down, "n1"},
                                           ZapCase{"downInTheMiddle", "n1", Qt::Key_Down, "n2"},
                                           ZapCase{"groupOfOneStays", "z1", Qt::Key_Down, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// The zap takes the group as the home lists it at that moment: a sort order or a
// favourite changed while the player shows moves the next zap with it.
TEST_F(TvPlayerScreenTest, ZapsFollowTheSortOrderAndTheFavouritesAsTheyChange) {
  library();
  // Reads the pending channel's id, or an empty string when no zap waits. The pending channel is
  // checked before the delay, so a wrong list shows up before anything plays.
  auto pending = [&] { return screen->pendingZapChannel() ? screen->pendingZapChannel()->id() : QString(); };
  open("n1", QStringLiteral("News"));
  press(Qt::Key_Down);
  EXPECT_EQ(pending(), "n2");
  advance(TvPlayerScreenState::kZapMs);
  ASSERT_EQ(playing(), "n2");

  // The order is changed while n2 plays, then settled so the channel lists are rebuilt before the
  // next key. Down from n2 led to n3 in the old order and leads to n1 in the new one.
  runTask(ref().notifier(channelSortProvider).set(ChannelSortOrder::nameZa));
  settleChannels();
  press(Qt::Key_Down);  // Z to A: n3, n2, n1
  EXPECT_EQ(pending(), "n1");
  advance(TvPlayerScreenState::kZapMs);
  ASSERT_EQ(playing(), "n1");

  ref().notifier(channelsProvider).toggleFavorite("n1");
  ref().notifier(channelsProvider).toggleFavorite("s1");
  settleChannels();
  // Playing n1 again with the favourites as its origin group makes the next zap read that list
  // instead of News. n1 stands last there, so Down wraps to s1.
  play(find("n1"), true, kFavoritesGroupKey.toString());
  press(Qt::Key_Down);  // the favourites, Z to A: s1, n1
  EXPECT_EQ(pending(), "s1");
}

TEST_F(TvPlayerScreenTest, QuickZapsPreloadEachAndPlayTheLastOnceAfter700ms) {
  library();
  open("n1");
  advance(TvPlayerNotifier::kSurfaceWaitMs);  // n1's own address goes out
  // The calls that belong to n1 are dropped here, so the counts below cover the two zaps alone.
  peer->clearCalls();
  // Each Down restarts the 700 ms wait. The second comes 600 ms after the first, and the loop ends
  // at 1200 ms, only 600 ms into the second wait; without the restart n2 would have started at 700
  // ms. The last 100 ms complete the wait and n3 plays.
  for (int i = 0; i < 2; ++i) {
    press(Qt::Key_Down);
    advance(TvPlayerScreenState::kZapMs - 100);
  }
  EXPECT_EQ(playing(), "n1");
  EXPECT_EQ(peer->count("preload"), 2);
  EXPECT_EQ(screen->title(), "Title n3") << "the overlay shows the pending channel";
  advance(100);
  EXPECT_EQ(playing(), "n3");
  EXPECT_FALSE(screen->pending());
  // Leaves time for a late second play or connection to show itself before the calls are counted.
  advance(TvPlayerScreenState::kZapMs * 3);
  EXPECT_EQ(peer->count("setUrl"), 1) << "one play, one connection";
}

// Covers the two ways a pending zap ends before its timer: OK plays it without the wait, Back
// throws it away. In both cases the timer must not act afterwards.
TEST_F(TvPlayerScreenTest, OkPlaysThePendingZapAtOnceAndBackDropsIt) {
  library();
  open("n1");
  press(Qt::Key_Down);
  tap(Qt::Key_Return);
  EXPECT_EQ(playing(), "n2");
  EXPECT_FALSE(screen->navOpen()) << "the OK confirmed the zap, it did not open the list";
  press(Qt::Key_Down);
  press(Qt::Key_Escape);
  // Twice the confirm delay, so a timer that outlived Back would have switched to n3 by now.
  advance(TvPlayerScreenState::kZapMs * 2);
  EXPECT_EQ(playing(), "n2");
  EXPECT_FALSE(ref().read(tvPlayerProvider).isFullPlayerOpen);
}

// Typed numbers: the channel's own number, else its place when nobody has one.
struct DigitCase {
  // One typed sequence and its outcome. The name becomes part of the test's listed name, so it has
  // to be unique and made of letters, digits or underscores.
  const char* name;
  // Whether the library's channels carry numbers of their own, which decides if a typed number may
  // fall back to a place in the list.
  bool numbered;
  std::vector<Qt::Key> keys;
  const char* plays;    // "" when nothing plays
  const char* snack;    // the not-found text, "" for none
};
void PrintTo(const DigitCase& c, std::ostream* os) { *os << c.name; }
class TvDigitTest : public TvPlayerScreenTest, public ::testing::WithParamInterface<DigitCase> {};

TEST_P(TvDigitTest, DigitsPickTheChannelAfter1200ms) {
  const DigitCase& c = GetParam();
  library(c.numbered);
  open("n1");
  for (Qt::Key k : c.keys) {
    press(k);
    press(k, KeyKind::up);
    // Stops one millisecond short of the pause after every digit. For two digits that makes 1199 +
    // 1199 = 2398 ms without a zap, which proves that each digit starts the wait afresh.
    advance(TvPlayerScreenState::kDigitMs - 1);
  }
  EXPECT_EQ(playing(), "n1") << "nothing before the pause";
  advance(1);
  EXPECT_TRUE(screen->digitBuffer().isEmpty());
  // "@n": the n-th channel of the playlist as the library lists it.
  QString expected = *c.plays ? QString(c.plays) : QString("n1");
  // "@3" becomes index 2 of the provider's list. The id is looked up at run time, so the case need
  // not know in which order the library lists its channels.
  if (expected.startsWith('@')) expected = ref().read(channelsProvider)[expected.mid(1).toInt() - 1]->id();
  EXPECT_EQ(playing(), expected);
  EXPECT_EQ(services->snackBar().showing() ? services->snackBar().text() : QString(), QString(c.snack));
}

// "003" is read as the number 3. In the five-digit case the buffer stops at 1234 and the 5 merely
// restarts the wait. The last case types 4, which no channel has as its number; since others are
// numbered, the fourth place is not used instead.
INSTANTIATE_TEST_SUITE_P(
    TvPlayer, TvDigitTest,
    ::testing::Values(DigitCase{"number", true, {Qt::Key_1, Qt::Key_2}, "s1", ""},
                      DigitCase{"leadingZeros", true, {Qt::Key_0, Qt::Key_0, Qt::Key_3}, "n3", ""},
                      DigitCase{"fifthDigitDropped", true, {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5}, "",
                                "Channel 1234 not found"},
                      DigitCase{"placeWhenUnnumbered", false, {Qt::Key_3}, "@3", ""},
                      DigitCase{"pastTheLastPlace", false, {Qt::Key_9}, "", "Channel 9 not found"},
                      DigitCase{"numberedIgnoresPlace", true, {Qt::Key_4}, "", "Channel 4 not found"}),
    [](const auto& info) { return std::string(info.param.name); });

// A lone 0 is no channel number but the way back to the previous channel. Each return makes the
// channel just left the new previous one, so a second 0 undoes the first.
TEST_F(TvPlayerScreenTest, ZeroGoesBackAndForthBetweenTheLastTwoChannels) {
  library();
  // s1 has to play before n2, or there would be no previous channel to go back to.
  play(find("s1"));
  open("n2");
  auto zero = [&] {
    tap(Qt::Key_0);
    advance(TvPlayerScreenState::kDigitMs);
  };
  zero();
  EXPECT_EQ(playing(), "s1");
  zero();
  EXPECT_EQ(playing(), "n2");
}

// Digits can reach an adult channel without passing its group in the list, so the question must
// come from the guarded play itself. A refused question leaves n1 playing, and typing 40 again
// asks again.
TEST_F(TvPlayerScreenTest, AnAdultChannelReachedByDigitsAsksForThePin) {
  storePin("1357");
  library();
  open("n1");
  tap(Qt::Key_4);
  tap(Qt::Key_0);
  advance(TvPlayerScreenState::kDigitMs);
  ASSERT_TRUE(answer("TvPinDialog", false));
  settleChannels();
  EXPECT_EQ(playing(), "n1");
  tap(Qt::Key_4);
  tap(Qt::Key_0);
  advance(TvPlayerScreenState::kDigitMs);
  ASSERT_TRUE(answer("TvPinDialog", true));
  // The play goes on asynchronously after the dialog closes, so its result is waited for.
  ASSERT_TRUE(waitUntil([&] { return playing() == "x1"; }));
}

TEST_F(TvPlayerScreenTest, HeldOkTogglesTheFavouriteOnceAndItsReleaseOpensNothing) {
  library();
  open("n1");
  // The hold is measured from this key-down. At exactly 600 ms a repeat does nothing; at 601 ms it
  // toggles the favourite.
  press(Qt::Key_Return);
  advance(600);
  press(Qt::Key_Return, KeyKind::repeat);
  EXPECT_FALSE(find("n1").isFavorite()) << "600 ms is still short";
  advance(1);
  press(Qt::Key_Return, KeyKind::repeat);
  // A second repeat past the limit must not toggle again, or the favourite would be off once more
  // by the release.
  press(Qt::Key_Return, KeyKind::repeat);
  press(Qt::Key_Return, KeyKind::up);
  EXPECT_TRUE(find("n1").isFavorite());
  EXPECT_FALSE(screen->navOpen());
  EXPECT_EQ(services->snackBar().text(), "Added to favorites");
  // A key-up whose key-down this screen never saw does nothing.
  press(Qt::Key_Return, KeyKind::up);
  EXPECT_FALSE(screen->navOpen());
}

// Opening a channel shows the overlay and starts its timer. After it has run out, a key that
// neither zaps nor opens anything is enough to show it again.
TEST_F(TvPlayerScreenTest, TheInfoOverlayHidesAfterFiveSecondsAndKeysBringItBack) {
  library();
  open("n1");
  EXPECT_TRUE(screen->infoVisible());
  advance(TvPlayerScreenState::kInfoMs);
  EXPECT_FALSE(screen->infoVisible());
  press(Qt::Key_MediaTogglePlayPause);
  EXPECT_TRUE(screen->infoVisible());
}

// On demand: single seeks, a scrub from two quick presses, its speeds and its commit.
TEST_F(TvPlayerScreenTest, SeeksClampAtBothEnds) {
  library();
  openFilm(4000, 100'000);
  // 4 s minus the 10 s step would be -6 s, so the seek goes to 0. Further down, 95 s plus 10 s
  // would be 105 s and is held at the film's length of 100 s.
  tap(Qt::Key_Left);
  ASSERT_TRUE(waitUntil([&] { return seeks().size() == 1; }));
  EXPECT_EQ(seeks().back(), 0);
  peer->answer("position", 95'000);
  advance(TvPlayerScreenState::kFastSeekMs);
  tap(Qt::Key_Right);
  ASSERT_TRUE(waitUntil([&] { return seeks().size() == 2; }));
  EXPECT_EQ(seeks().back(), 100'000);
  EXPECT_EQ(screen->vodPosition(), ms(100'000));
  // 900 ms apart: two more single steps, no scrub.
  peer->answer("position", 50'000);
  // The gap must be below kFastSeekMs for a scrub, so a gap of exactly that length still gives two
  // single steps. Both presses go left, which leaves the gap as the one thing that prevents the
  // scrub.
  advance(TvPlayerScreenState::kFastSeekMs);
  tap(Qt::Key_Left);
  advance(TvPlayerScreenState::kFastSeekMs);
  tap(Qt::Key_Left);
  ASSERT_TRUE(waitUntil([&] { return seeks().size() == 4; }));
  EXPECT_FALSE(screen->scrubbing());
}

// Follows one scrub from start to commit. The position on screen moves with each tick, while the
// player gets just two seeks: the first single step and the final target.
TEST_F(TvPlayerScreenTest, TwoQuickPressesScrubAndTheOppositeSideCommitsOnce) {
  library();
  openFilm(30'000, 600'000);
  advance(TvPlayerScreenState::kPollMs);  // the poll learns the position
  ASSERT_TRUE(waitUntil([&] { return screen->vodDuration() == ms(600'000); }));
  peer->clearCalls();
  tap(Qt::Key_Right);
  // The scrub starts from the position the screen knows, so the first step has to finish and make
  // that 40 s before the second press.
  ASSERT_TRUE(waitUntil([&] { return seeks().size() == 1; }));  // 40 s
  advance(100);
  tap(Qt::Key_Right);
  ASSERT_TRUE(screen->scrubbing());
  EXPECT_EQ(screen->scrubSpeed(), 1);
  // Two ticks at speed 1 move 10 s each: 40 s, 50 s, 60 s.
  advance(TvPlayerScreenState::kScrubTickMs * 2);
  EXPECT_EQ(screen->scrubPosition(), ms(60'000));
  tap(Qt::Key_Right);
  EXPECT_EQ(screen->scrubSpeed(), 2);
  // Speed 2 moves 60 s per tick, from 60 s to 120 s.
  advance(TvPlayerScreenState::kScrubTickMs);
  EXPECT_EQ(screen->scrubPosition(), ms(120'000));
  EXPECT_EQ(seeks().size(), 1u) << "nothing is sent while scrubbing";
  // The opposite arrow ends the scrub where it stands; it does not step back by 10 s as well.
  tap(Qt::Key_Left);
  EXPECT_FALSE(screen->scrubbing());
  ASSERT_TRUE(waitUntil([&] { return seeks().size() == 2; }));
  EXPECT_EQ(seeks().back(), 120'000);
  // The first press after a commit is a single step again.
  tap(Qt::Key_Right);
  EXPECT_FALSE(screen->scrubbing());
}

// Back has two meanings in turn. While a scrub runs it commits and the film stays on; with no
// scrub left, the next Back stops the film.
TEST_F(TvPlayerScreenTest, BackCommitsARunningScrubAndOnlyThenStops) {
  library();
  openFilm(30'000, 600'000);
  tap(Qt::Key_Left);
  tap(Qt::Key_Left);
  ASSERT_TRUE(screen->scrubbing());
  tap(Qt::Key_Escape);
  EXPECT_FALSE(screen->scrubbing());
  EXPECT_EQ(playing(), "f1");
  tap(Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return playing().isEmpty(); }));
}

TEST_F(TvPlayerScreenTest, AScrubThatReachesTheStartCommitsByItself) {
  library();
  openFilm(15'000, 600'000);
  advance(TvPlayerScreenState::kPollMs);
  // The screen must know the 15 s before the keys come, as the scrub counts from its own stored
  // position.
  ASSERT_TRUE(waitUntil([&] { return screen->vodPosition() == ms(15'000); }));
  tap(Qt::Key_Left);
  tap(Qt::Key_Left);
  ASSERT_TRUE(screen->scrubbing());
  peer->clearCalls();
  // Three ticks are enough wherever the scrub starts. From 15 s it reaches the start in two ticks,
  // from 5 s, after the first single step, in one.
  advance(TvPlayerScreenState::kScrubTickMs * 3);
  EXPECT_FALSE(screen->scrubbing());
  ASSERT_TRUE(waitUntil([&] { return seeks().size() == 1; }));
  EXPECT_EQ(seeks().back(), 0);
}

// Hours appear only when there are some, and minutes are then padded behind them: 3600 + 1920 + 10
// = 5530 s reads 1:32:10.
TEST_F(TvPlayerScreenTest, TransportTimes) {
  EXPECT_EQ(l10n::formatPlaybackTime(ms(65'000)), "01:05");
  EXPECT_EQ(l10n::formatPlaybackTime(ms((3600 + 32 * 60 + 10) * 1000)), "1:32:10");
  EXPECT_EQ(l10n::formatPlaybackTime(ms(0)), "00:00");
}

// The channel list.
TEST_F(TvPlayerScreenTest, TheListOrdersGroupsAndOpensOnThePlayingChannel) {
  library();
  open("n2");
  tap(Qt::Key_Return);
  ASSERT_TRUE(screen->navOpen());
  EXPECT_EQ(screen->navGroupKeys(), (QStringList{"__favorites__", "News", "Sport", "Single", "XXX Adult"}));
  // The favourites hold index 0, so News is 1. The list opens in column 2, the channels, on n2,
  // the second row of its group.
  EXPECT_EQ(screen->navGroupIndex(), 1);
  EXPECT_EQ(screen->navColumn(), 2);
  EXPECT_EQ(screen->navChannelIndex(), 1);
  // Left to the groups, Down selects Sport and fills the channels at once.
  press(Qt::Key_Left);
  press(Qt::Key_Down);
  // Sport's single channel is listed while the focus is still in the group column, before Right is
  // pressed.
  EXPECT_EQ(screen->navChannels().size(), 1u);
  press(Qt::Key_Right);
  EXPECT_EQ(screen->navColumn(), 2);
  tap(Qt::Key_Return);
  EXPECT_FALSE(screen->navOpen());
  ASSERT_TRUE(waitUntil([&] { return playing() == "s1"; }));
  // The group a channel was picked from becomes its origin, so the next Up or Down moves within
  // Sport.
  EXPECT_EQ(player().lastOriginGroup(), std::optional<QString>("Sport"));
}

// The stored list's order is not the source's: groups follow the source, as on the home.
TEST_F(TvPlayerScreenTest, TheListsGroupsFollowTheSourcesOrderNotTheStoredOne) {
  storePlaylist("p");
  // The last number is the channel's place in the source. Stored first to last the groups would
  // read Films, Sport, News; by lowest place they are News (1), Sport (3), Films (4).
  for (const auto& [id, group, index] :
       {std::tuple{"a1", "Films", 4}, {"b1", "Sport", 3}, {"c1", "News", 1}, {"d1", "News", 2}})
    storeChannel(std::make_shared<Channel>(id, QString("Title ") + id, QString("http://127.0.0.1:9/") + id, "p",
                                           std::nullopt, group, std::nullopt, false, std::nullopt, 0, index));
  start();
  ASSERT_TRUE(waitUntil([&] { return ref().read(channelsProvider).size() == 4; }));
  ASSERT_TRUE(waitUntil([&] { return ref().read(activePlaylistIdProvider).has_value(); }));
  open("c1");
  tap(Qt::Key_Return);
  ASSERT_TRUE(screen->navOpen());
  EXPECT_EQ(screen->navGroupKeys(), (QStringList{"__favorites__", "News", "Sport", "Films"}));
  EXPECT_EQ(screen->navGroupIndex(), 1);
}

// Counts how far a held arrow moves. The first press puts the selection on 1. Eight repeats of 1
// reach 9, the 9th to 20th add 12 x 3 = 36 and reach 45, and the 21st adds 8 for 53. The next
// would pass the end, so the selection stays on the last row, 59.
TEST_F(TvPlayerScreenTest, HeldArrowsStepOneThreeEightWithoutWrap) {
  storePlaylist("p");
  for (int i = 0; i < 60; ++i) storeChannel(ch(QString("c%1").arg(i), "Many", std::nullopt));
  start();
  ASSERT_TRUE(waitUntil([&] { return ref().read(channelsProvider).size() == 60; }));
  open("c0");
  tap(Qt::Key_Return);
  press(Qt::Key_Down);
  std::vector<int> seen;
  for (int i = 0; i < 24; ++i) {
    press(Qt::Key_Down, KeyKind::repeat);
    seen.push_back(screen->navChannelIndex());
  }
  EXPECT_EQ(seen[7], 9) << "the first 8 repeats move 1";
  EXPECT_EQ(seen[8], 12) << "the 9th moves 3";
  EXPECT_EQ(seen[19], 45) << "the 20th moves 3";
  EXPECT_EQ(seen[20], 53) << "the 21st moves 8";
  EXPECT_EQ(seen.back(), 59) << "no wrap";
}

TEST_F(TvPlayerScreenTest, RightInTheFavouritesRemovesTheRowAndClamps) {
  storePlaylist("p");
  storeChannel(ch("a", "News", 1, true));
  storeChannel(ch("b", "News", 2, true));
  start();
  ASSERT_TRUE(waitUntil([&] { return ref().read(channelsProvider).size() == 2; }));
  // With the favourites as origin, the list opens on that group and not on News, which also holds
  // b.
  open("b", QString("__favorites__"));
  tap(Qt::Key_Return);
  ASSERT_EQ(screen->navGroupIndex(), 0);
  ASSERT_EQ(screen->navChannelIndex(), 1);
  // b is the last row, so removing it leaves index 1 past the end and the selection has to fall
  // back to 0.
  press(Qt::Key_Right);
  EXPECT_EQ(screen->navChannels().size(), 1u);
  EXPECT_EQ(screen->navChannelIndex(), 0);
  EXPECT_EQ(services->snackBar().text(), "Removed from favorites");
}

TEST_F(TvPlayerScreenTest, AnAdultGroupAsksOnceThenStaysOpenFor900s) {
  storePin("1357");
  library();
  open("n1");
  tap(Qt::Key_Return);
  press(Qt::Key_Left);
  // Three steps lead from News to the adult group at the end. The fourth press stays there, since
  // the group column does not wrap.
  for (int i = 0; i < 4; ++i) press(Qt::Key_Down);
  ASSERT_EQ(screen->navGroupKeys().value(screen->navGroupIndex()), "XXX Adult");
  press(Qt::Key_Right);
  ASSERT_TRUE(answer("TvPinDialog", false));
  settleChannels();
  // A refusal keeps the focus on the groups, so the adult channels are not entered.
  EXPECT_EQ(screen->navColumn(), 1);
  press(Qt::Key_Right);
  ASSERT_TRUE(answer("TvPinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return screen->navColumn() == 2; }));
  press(Qt::Key_Left);
  press(Qt::Key_Right);
  EXPECT_EQ(screen->navColumn(), 2) << "unlocked: no second question";
  EXPECT_EQ(services->dialogs().openCount(), 0);
}

// Every play of the ten-foot interface goes through the one guard: a step of the play that
// fails is told, and nothing plays.
TEST_F(TvPlayerScreenTest, APlayWhoseOwnStepFailsSaysSoAndPlaysNothing) {
  library();
  // The callable is the play's own step. Its exception is turned into a message with the
  // exception's text, and the channel is not set.
  runTask(guardAndPlay(services.get(), QString("News"), find("n1"), TvPlayOptions{},
                       [] { throw std::runtime_error("The episodes could not be closed"); }));
  EXPECT_EQ(services->snackBar().text(), "The episodes could not be closed");
  EXPECT_FALSE(ref().read(tvPlayerProvider).channel.has_value());
}

TEST_F(TvPlayerScreenTest, TheListClosesAfter30sWithoutKeys) {
  library();
  open("n1");
  tap(Qt::Key_Return);
  // Down arrives 1 ms before the idle limit and restarts it. The list is thus still open after
  // nearly twice the limit and closes one millisecond later, handing over to the info overlay.
  advance(TvPlayerScreenState::kNavIdleMs - 1);
  press(Qt::Key_Down);
  advance(TvPlayerScreenState::kNavIdleMs - 1);
  EXPECT_TRUE(screen->navOpen());
  advance(1);
  EXPECT_FALSE(screen->navOpen());
  EXPECT_TRUE(screen->infoVisible());
}

// The action bar.
TEST_F(TvPlayerScreenTest, SleepStepsCycleThroughTheList) {
  library();
  open("n1");
  press(Qt::Key_Right);
  ASSERT_TRUE(screen->actionBarOpen());
  press(Qt::Key_Left);  // wraps to the last entry, sleep
  ASSERT_EQ(screen->actionBarIndex(), 3);
  std::vector<std::optional<int>> steps;
  // Five presses walk the whole cycle and end with no timer. Each OK also keeps the bar open,
  // which closes only after its own idle time.
  for (int i = 0; i < 5; ++i) {
    tap(Qt::Key_Return);
    steps.push_back(player().sleepMinutes());
  }
  EXPECT_EQ(steps, (std::vector<std::optional<int>>{30, 60, 90, 120, std::nullopt}));
  EXPECT_TRUE(screen->actionBarOpen());
  advance(TvPlayerScreenState::kActionBarMs);
  EXPECT_FALSE(screen->actionBarOpen());
}

// The chip counts the minutes begun, and is drawn again when the number goes down, not
// only with the next key.
TEST_F(TvPlayerScreenTest, TheSleepChipReadsTheMinutesBegunAndKeepsUp) {
  library();
  open("n1");
  QString announced;
  // Stores the label at each change signal. If the minute went down without a signal, this copy
  // would stay old even though sleepLabel() itself were right.
  QObject::connect(screen.get(), &TvPlayerScreenState::changed, [&] { announced = screen->sleepLabel(); });
  press(Qt::Key_Right);
  press(Qt::Key_Left);
  tap(Qt::Key_Return);
  ASSERT_EQ(player().sleepMinutes(), 30);
  EXPECT_EQ(announced, "30min") << "just chosen";
  advance(50'000);
  EXPECT_EQ(screen->sleepLabel(), "30min") << "29:10 left";
  advance(10'000);
  EXPECT_EQ(announced, "29min") << "29:00 left, without a key";
  // Takes 28:30 off the remaining 29:00. The 0:30 left counts as a minute begun, so the chip reads
  // 1 and not 0.
  advance(28 * 60'000 + 30'000);
  EXPECT_EQ(announced, "1min") << "0:30 left";
  EXPECT_EQ(screen->sleepLabel(), "1min");
  press(Qt::Key_Right);
  press(Qt::Key_Left);
  // From 30 the four presses give 60, 90, 120 and then no timer.
  for (int i = 0; i < 4; ++i) tap(Qt::Key_Return);
  ASSERT_EQ(player().sleepMinutes(), std::nullopt);
  EXPECT_EQ(announced, "") << "no timer, no chip";
}

TEST_F(TvPlayerScreenTest, OnDemandBarHasTwoEntriesAndDigitsCloseIt) {
  library();
  openFilm(0, 60'000);
  press(Qt::Key_Down);
  ASSERT_TRUE(screen->actionBarOpen());
  EXPECT_EQ(screen->actions().size(), 2u);
  // Two steps right in a bar of two entries wrap back to the first.
  press(Qt::Key_Right);
  press(Qt::Key_Right);
  EXPECT_EQ(screen->actionBarIndex(), 0);
  // The digit does two things: it closes the bar and is itself the first digit typed, so the
  // number zap works from a film too.
  tap(Qt::Key_2);
  EXPECT_FALSE(screen->actionBarOpen());
  EXPECT_EQ(screen->digitBuffer(), "2");
  advance(TvPlayerScreenState::kDigitMs);
  ASSERT_TRUE(waitUntil([&] { return playing() == "n2"; }));
}

TEST_F(TvPlayerScreenTest, RecordStartsAndStopsFromTheBar) {
  library();
  open("n1");
  // The first Right opens the bar on entry 0; the next two move to entry 2, record.
  press(Qt::Key_Right);
  press(Qt::Key_Right);
  press(Qt::Key_Right);
  ASSERT_EQ(screen->actionItems().value(2).toMap().value("action"), "record");
  tap(Qt::Key_Return);
  advance(RecorderNotifier::kSwitchWaitMs);
  ASSERT_TRUE(waitUntil([&] { return screen->recording(); }));
  EXPECT_TRUE(services->snackBar().text().startsWith("Recording Title n1"));
  EXPECT_EQ(screen->actionItems().value(2).toMap().value("label"), "Stop rec.");
  tap(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !screen->recording(); }));
  // Nothing was written, so nothing was kept: the recorder's reason stays, not "saved".
  settleChannels();
  QStringList seen;
  bool failure = false;
  // Messages queue up, so the loop collects each one as it shows, for at most 60 x 500 ms = 30 s.
  // Looking at the bar once could miss the failure behind an earlier message.
  for (int i = 0; i < 60 && services->snackBar().showing(); ++i) {
    if (!seen.contains(services->snackBar().text())) seen << services->snackBar().text();
    failure = failure || services->snackBar().kind() == ui::SnackBarQueue::Failure;
    advance(500);
  }
  EXPECT_TRUE(failure) << seen.join(" | ").toStdString();
  EXPECT_FALSE(seen.filter("Recording saved").size()) << seen.join(" | ").toStdString();
}

TEST_F(TvPlayerScreenTest, ARecorderErrorIsShownOnceForSixSecondsAndCleared) {
  library();
  open("n1");
  runTask(ref().notifier(recorderProvider).startNow(find("n1")));
  advance(RecorderNotifier::kSwitchWaitMs);
  // Nothing was written: the recorder drops it and says why.
  runTask(ref().notifier(recorderProvider).stop());
  settleChannels();
  ASSERT_TRUE(services->snackBar().showing());
  EXPECT_EQ(services->snackBar().kind(), ui::SnackBarQueue::Failure);
  // The screen clears the error once it has shown it, so a later recorder change does not bring
  // the same message back.
  EXPECT_FALSE(ref().read(recorderProvider).lastError.has_value());
  advance(6000);
  EXPECT_FALSE(services->snackBar().showing());
}

// Still watching.
TEST_F(TvPlayerScreenTest, ThreeIdleHoursAskAndSixtySilentSecondsStop) {
  library();
  open("n1");
  // One minute short of the limit nothing may ask yet; the next minute completes it.
  advance(TvPlayerScreenState::kStillThereAfterMs - 60'000);
  EXPECT_EQ(services->dialogs().openCount(), 0);
  advance(60'000);
  ASSERT_EQ(services->dialogs().lastDialog(), "TvStillWatchingDialog");
  EXPECT_EQ(screen->stillThereCountdown(), 60);
  // The countdown starts at 60 and loses one a second, so after 59 s it reads 1 and the channel
  // still plays. The last second stops it.
  advance(59'000);
  EXPECT_EQ(playing(), "n1");
  EXPECT_EQ(screen->stillThereCountdown(), 1);
  advance(1000);
  ASSERT_TRUE(waitUntil([&] { return playing().isEmpty(); }));
}

TEST_F(TvPlayerScreenTest, ContinuingCountsAsActivityAndKeysPutTheQuestionOff) {
  library();
  open("n1");
  advance(TvPlayerScreenState::kStillThereAfterMs);
  ASSERT_TRUE(answer("TvStillWatchingDialog", true));
  settleChannels();
  EXPECT_FALSE(screen->stillThereShowing());
  advance(TvPlayerScreenState::kStillThereAfterMs - 60'000);
  EXPECT_EQ(services->dialogs().openCount(), 0);
  // Without this key the question would come 60 s later. The key starts the full idle time again,
  // so the question is due only that long after it.
  press(Qt::Key_MediaTogglePlayPause);
  advance(TvPlayerScreenState::kStillThereAfterMs - 60'000);
  EXPECT_EQ(services->dialogs().openCount(), 0) << "the key was activity";
  advance(60'000);
  EXPECT_EQ(services->dialogs().openCount(), 1);
  EXPECT_EQ(playing(), "n1");
}

TEST_F(TvPlayerScreenTest, OkTriesAFailedFilmAgain) {
  library();
  openFilm(0, 60'000);
  peer->emitEvent("error", "HTTP error 404");
  settleChannels();
  ASSERT_TRUE(screen->failed());
  EXPECT_TRUE(screen->okRetries()) << "nothing tries a film again by itself";
  peer->clearCalls();
  tap(Qt::Key_Return);
  // The whole list of calls is compared, so the retry is one new setUrl and nothing else.
  EXPECT_EQ(peer->methods(), QStringList{"setUrl"});
  EXPECT_FALSE(screen->failed());
}

// During a pending zap two channels are in view: the star belongs to the pending n2, the long OK
// acts on the playing n1. n2 is already a favourite, so a message taken from its star would
// wrongly say the channel was removed.
TEST_F(TvPlayerScreenTest, HeldOkDuringAPendingZapNamesWhatItDidToThePlayingChannel) {
  storePlaylist("p");
  for (const auto& c : {ch("n1", "News", 1), ch("n2", "News", 2, /*favorite=*/true)}) storeChannel(c);
  start();
  ASSERT_TRUE(waitUntil([&] { return ref().read(channelsProvider).size() == 2; }));
  ASSERT_TRUE(waitUntil([&] { return ref().read(activePlaylistIdProvider).has_value(); }));
  open("n1");
  press(Qt::Key_Down);
  ASSERT_TRUE(screen->pending());
  EXPECT_TRUE(screen->favorite()) << "the pending channel's star";
  press(Qt::Key_Return);
  advance(TvPlayerScreenState::kLongOkMs + 1);
  press(Qt::Key_Return, KeyKind::repeat);
  EXPECT_TRUE(find("n1").isFavorite());
  EXPECT_EQ(services->snackBar().text(), "Added to favorites");
}

}  // namespace
}  // namespace oskelu::tv
