// The TV player's screen follows the player: what it shows after a zap, the cover over the
// picture of the channel before, the spinner, the bar's entries and a failing channel.
#include <gtest/gtest.h>

#include <tuple>

#include "features/tv/player/tv_player_screen_fixture.h"

namespace oskelu::tv {
namespace {

// What the screen shows, as its change notifications carry it: each value is read when
// changed() is emitted, so a player change that the screen does not pass on is caught.
struct Shown {
  QString title;
  QString program;
  QString playingRow;  // the row the channel list marks as playing
  bool pending = false;
  bool cover = false;
  bool spinner = false;
  bool failed = false;
};

class TvPlayerFollowsThePlayerTest : public TvPlayerScreenTest {
 protected:
  Shown last;
  int notifications = 0;

  void openWatched(const QString& id) {
    const QDateTime now = clock->now();
    auto prog = [&](const QString& channel, const QString& title) {
      return EpgProgram(channel, title, std::nullopt, now.addSecs(-600), now.addSecs(3000));
    };
    ref().set(epgDataProvider, EpgData{{"n1", {prog("n1", "Morning News")}}, {"n2", {prog("n2", "Noon News")}}});
    open(id);
    QObject::connect(screen.get(), &TvPlayerScreenState::changed, [this] {
      ++notifications;
      last = shownNow();
    });
    // The list's rows exist once it has been open.
    tap(Qt::Key_Return);
    press(Qt::Key_Escape);
    EXPECT_FALSE(screen->navOpen());
  }
  Shown shownNow() {
    Shown v{screen->title(), screen->programTitle(), {}, screen->pending(), screen->coverShown(),
            screen->spinnerShown(), screen->failed()};
    auto* rows = qobject_cast<QAbstractItemModel*>(screen->navChannelsObject());
    for (int i = 0; rows && i < rows->rowCount(); ++i)
      if (rows->index(i, 0).data(TvPlayerRows::PlayingRole).toBool())
        v.playingRow = rows->index(i, 0).data(TvPlayerRows::IdRole).toString();
    return v;
  }
  // The channel that plays, as the screen last announced it: title, programme, list mark.
  void expectOn(const QString& id, const QString& program) {
    EXPECT_EQ(playing(), id);
    EXPECT_FALSE(last.pending);
    EXPECT_EQ(last.title, "Title " + id);
    EXPECT_EQ(last.program, program);
    EXPECT_EQ(last.playingRow, id);
  }
  void native(const char* event, const QVariant& value) {
    peer->emitEvent(event, value);
    settleChannels();
  }
  // The native side starts the channel it was given, and draws its first picture.
  void nativeStarts() {
    native("state", "buffering");
    native("playing", false);
    native("state", "ready");
    native("playing", true);
    nativeDraws();
  }
  // The first picture of the playing item (or of another address) is drawn.
  void nativeDraws(std::optional<QString> url = std::nullopt) {
    const auto& c = ref().read(tvPlayerProvider).channel;
    native("firstFrame", url ? *url : c ? c->streamUrl() : QString());
  }
};

TEST_F(TvPlayerFollowsThePlayerTest, AZapByArrowsDigitsZeroOrTheListRebuildsStripAndListMark) {
  library();
  openWatched("n1");
  nativeStarts();
  EXPECT_EQ(last.program, "Morning News");
  EXPECT_EQ(last.playingRow, "n1");

  // Down: the pending channel first, then the played one, its programme and its mark.
  press(Qt::Key_Down);
  EXPECT_TRUE(last.pending);
  EXPECT_EQ(last.title, "Title n2");
  EXPECT_EQ(last.program, "Noon News") << "the strip shows the channel on screen";
  advance(TvPlayerScreenState::kZapMs);
  expectOn("n2", "Noon News");

  // Digits to a channel without a guide: no programme is left from before.
  tap(Qt::Key_3);
  advance(TvPlayerScreenState::kDigitMs);
  expectOn("n3", "");

  // 0: back to the channel before.
  tap(Qt::Key_0);
  advance(TvPlayerScreenState::kDigitMs);
  expectOn("n2", "Noon News");

  // The list: up to n1, OK plays it.
  tap(Qt::Key_Return);
  ASSERT_TRUE(screen->navOpen());
  press(Qt::Key_Up);
  tap(Qt::Key_Return);
  expectOn("n1", "Morning News");
}

// Once another channel is asked for, nothing of the one before shows again: the cover
// lifts on the new channel's first drawn picture, not on a playing report, which can come
// before that picture (or belong to the channel before).
TEST_F(TvPlayerFollowsThePlayerTest, TheCoverHidesTheOldPictureUntilTheNewChannelsFirstPicture) {
  library();
  openWatched("n1");
  nativeStarts();
  EXPECT_FALSE(last.cover);
  press(Qt::Key_Down);
  EXPECT_FALSE(last.cover) << "the old channel plays on while the zap is pending";
  advance(TvPlayerScreenState::kZapMs);
  ASSERT_EQ(playing(), "n2");
  EXPECT_TRUE(ref().read(tvPlayerProvider).isPlaying) << "the playing flag is still the old channel's";
  EXPECT_TRUE(last.cover);
  native("state", "buffering");
  EXPECT_TRUE(last.cover);
  EXPECT_TRUE(last.spinner);
  native("playing", false);
  native("state", "ready");
  native("playing", true);
  EXPECT_TRUE(last.cover) << "playing, but no picture of it drawn yet";
  nativeDraws("http://127.0.0.1:9/n1");
  EXPECT_TRUE(last.cover) << "a late word of the channel before";
  nativeDraws();
  EXPECT_FALSE(last.cover);
  EXPECT_FALSE(last.spinner);

  // OK on a pending zap, and a second channel asked for before the first one drew.
  press(Qt::Key_Down);
  tap(Qt::Key_Return);
  ASSERT_EQ(playing(), "n3");
  EXPECT_TRUE(last.cover);
  press(Qt::Key_Down);
  tap(Qt::Key_Return);
  ASSERT_EQ(playing(), "n1");
  nativeDraws("http://127.0.0.1:9/n3");
  EXPECT_TRUE(last.cover);
  nativeDraws();
  EXPECT_FALSE(last.cover);
}

// From the home: the player is built after the switch, with the playing flag and the
// picture of the channel before; its start cover stays until the new channel's picture,
// also past its own timer, which brings the overlays.
TEST_F(TvPlayerFollowsThePlayerTest, AStartFromTheHomeShowsNothingOfTheChannelBefore) {
  library();
  play(find("n1"));
  native("playing", true);
  nativeDraws();
  ASSERT_TRUE(ref().read(tvPlayerProvider).pictureShown);
  player().setFullPlayerOpen(false);
  open("n2");
  QObject::connect(screen.get(), &TvPlayerScreenState::changed, [this] { last = shownNow(); });
  EXPECT_TRUE(screen->coverShown());
  advance(TvPlayerScreenState::kStartCoverLongMs);
  EXPECT_FALSE(screen->startCover()) << "the overlays come after their time";
  EXPECT_TRUE(screen->coverShown()) << "but not the picture of n1";
  native("state", "buffering");
  EXPECT_TRUE(last.cover);
  EXPECT_TRUE(last.spinner);
  native("state", "ready");
  EXPECT_TRUE(last.cover);
  nativeDraws();
  EXPECT_FALSE(last.cover);

  // Opened on the channel that already shows its picture: the short start cover only.
  player().setFullPlayerOpen(false);
  screen.reset();
  screen = std::make_unique<TvPlayerScreenState>(services.get());
  screen->frameDone();
  EXPECT_TRUE(screen->coverShown());
  advance(TvPlayerScreenState::kStartCoverShortMs);
  EXPECT_FALSE(screen->coverShown());
}

TEST_F(TvPlayerFollowsThePlayerTest, AStallBringsTheSpinnerWithoutAKeyAndThePictureTakesItAway) {
  library();
  openWatched("n1");
  nativeStarts();
  const int before = notifications;
  native("state", "buffering");
  EXPECT_GT(notifications, before);
  EXPECT_TRUE(last.spinner);
  EXPECT_FALSE(last.cover) << "a stall keeps the last picture";
  native("state", "ready");
  EXPECT_FALSE(last.spinner) << "gone once the picture moves";
}

// The bar's entries are a new list only when they change: a new list rebuilds its items.
TEST_F(TvPlayerFollowsThePlayerTest, TheBarsEntriesAreAnnouncedOnlyWhenTheyChange) {
  library();
  openWatched("n1");
  int announced = 0;
  QObject::connect(screen.get(), &TvPlayerScreenState::actionsChanged, [&] { ++announced; });
  nativeStarts();
  press(Qt::Key_Down);
  advance(TvPlayerScreenState::kZapMs);
  EXPECT_EQ(announced, 0) << "closed, the bar has nothing to show";
  EXPECT_TRUE(screen->actionList().isEmpty());
  press(Qt::Key_Right);
  ASSERT_TRUE(screen->actionBarOpen());
  EXPECT_EQ(announced, 1);
  ASSERT_EQ(screen->actionList().size(), 4);
  nativeStarts();
  EXPECT_EQ(announced, 1) << "the player's reports leave the entries as they are";
  press(Qt::Key_Right);
  EXPECT_EQ(announced, 2) << "the selection moved";
  EXPECT_TRUE(screen->actionList().value(1).toMap().value("selected").toBool());
}

TEST_F(TvPlayerFollowsThePlayerTest, AFailingChannelShowsTheFailureAndTheViewerZapsOn) {
  library();
  openWatched("n1");
  nativeStarts();
  press(Qt::Key_Down);
  advance(TvPlayerScreenState::kZapMs);
  ASSERT_EQ(playing(), "n2");
  native("state", "buffering");
  native("playing", false);
  native("error", "HTTP error 404 Not Found");
  native("state", "idle");
  EXPECT_TRUE(last.failed);
  EXPECT_TRUE(last.cover) << "nothing of the channel before";
  EXPECT_FALSE(last.spinner);
  EXPECT_EQ(last.title, "Title n2");

  // The next channel at once: the failure gives way to it.
  press(Qt::Key_Down);
  EXPECT_TRUE(last.pending);
  EXPECT_FALSE(last.failed);
  EXPECT_EQ(last.title, "Title n3");
  advance(TvPlayerScreenState::kZapMs);
  EXPECT_EQ(playing(), "n3");
  EXPECT_FALSE(last.failed);
  EXPECT_TRUE(last.cover);
  nativeStarts();
  EXPECT_FALSE(last.cover);
  EXPECT_FALSE(last.failed);
}

// A channel given up is tried again by OK, the one key every remote has, and the failure
// says so; while it is still tried by itself, OK opens the channel list as ever.
TEST_F(TvPlayerFollowsThePlayerTest, OkTriesAGivenUpChannelAgain) {
  library();
  openWatched("n1");
  nativeStarts();
  native("playing", false);
  native("state", "idle");
  native("error", "HTTP error 503");
  EXPECT_TRUE(last.failed);
  EXPECT_FALSE(screen->okRetries()) << "tried again by itself";
  tap(Qt::Key_Return);
  EXPECT_TRUE(screen->navOpen());
  press(Qt::Key_Escape);
  ASSERT_FALSE(screen->navOpen());

  for (int i = 0; i < ReconnectBackoff::kMaxReopens + 1 && !ref().read(tvPlayerProvider).givenUp; ++i) {
    advance(10'000);
    native("error", "HTTP error 503");
  }
  ASSERT_TRUE(ref().read(tvPlayerProvider).givenUp);
  EXPECT_TRUE(last.failed);
  EXPECT_TRUE(screen->okRetries());
  peer->clearCalls();
  advance(60'000);
  EXPECT_TRUE(peer->methods().isEmpty()) << "nothing asked of the server by itself";
  tap(Qt::Key_Return);
  EXPECT_FALSE(screen->navOpen());
  EXPECT_EQ(peer->methods(), QStringList{"setUrl"});
  EXPECT_EQ(peer->argumentsOf("setUrl").back().toString(), "http://127.0.0.1:9/n1");
  EXPECT_FALSE(last.failed);
  EXPECT_FALSE(screen->okRetries());
  EXPECT_TRUE(last.cover) << "the attempt before is not shown";
  nativeStarts();
  EXPECT_FALSE(last.cover);
  tap(Qt::Key_Return);
  EXPECT_TRUE(screen->navOpen()) << "the list, once the channel runs";
}

// A channel of another playlist plays (a switch by the chip): the programme shown is never
// one of the active playlist's guide, and Up and Down zap into the active playlist, into
// the group of the same key or else its first group.
TEST_F(TvPlayerFollowsThePlayerTest, AfterAPlaylistSwitchTheKeysZapIntoTheActiveListAndNoOtherGuideShows) {
  storePlaylist("q");
  // The other playlist uses the same guide keys for channels of its own.
  for (const auto& [id, group, guide] : {std::tuple{"qa", "Music", "n1"}, {"qb", "Music", "n2"}, {"qn", "News", "n1"}})
    storeChannel(std::make_shared<Channel>(id, QString("Title ") + id, QString("http://127.0.0.1:9/") + id, "q",
                                           std::nullopt, QString(group), QString(guide)));
  storePlaylist("p");
  for (const auto& c : {ch("n1", "News", 1), ch("n2", "News", 2), ch("s1", "Sport", 12), ch("n3", "News", 3)})
    storeChannel(c);
  start();
  ASSERT_TRUE(waitUntil([&] { return ref().read(channelsProvider).size() == 7; }));
  runTask(ref().notifier(activePlaylistIdProvider).set("p"));
  play(find("s1"), true, QString("Sport"));
  openWatched("n1");
  EXPECT_EQ(screen->programTitle(), "Morning News");

  // q chosen while n1 plays: the guide store holds q's guide from now on.
  runTask(ref().notifier(activePlaylistIdProvider).set("q"));
  settleChannels();
  EXPECT_EQ(playing(), "n1");
  EXPECT_EQ(last.program, "") << "n1 is not the q channel that guide key names";
  EXPECT_EQ(screen->programTitle(), "");
  // Down: into q's News (the group n1 was played from), its first channel.
  tap(Qt::Key_Down);
  EXPECT_TRUE(last.pending);
  EXPECT_EQ(last.title, "Title qn");
  advance(TvPlayerScreenState::kZapMs);
  EXPECT_EQ(playing(), "qn");
  EXPECT_EQ(last.program, "Morning News") << "q's own channel under that key";
  tap(Qt::Key_Down);
  advance(TvPlayerScreenState::kZapMs);
  EXPECT_EQ(playing(), "qn") << "alone in its group";

  // Back to p while qn plays: Up goes to the last channel of p's News.
  runTask(ref().notifier(activePlaylistIdProvider).set("p"));
  settleChannels();
  EXPECT_EQ(screen->programTitle(), "");
  tap(Qt::Key_Up);
  advance(TvPlayerScreenState::kZapMs);
  EXPECT_EQ(playing(), "n3");

  // A group key the active playlist lacks: its first group.
  play(find("qa"), true, QString("Music"));
  EXPECT_EQ(screen->programTitle(), "");
  tap(Qt::Key_Down);
  advance(TvPlayerScreenState::kZapMs);
  EXPECT_EQ(ref().read(tvPlayerProvider).channel->playlistId(), "p");
  EXPECT_NE(playing(), "qa");
}

}  // namespace
}  // namespace oskelu::tv
