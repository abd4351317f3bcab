// The live guide grid's state over real boxes and the fake clock (2024-03-01 12:00 UTC):
// its window and geometry, scroll targets, every key at the grid's edges, the held OK,
// the action badge, what a short OK does for each kind of programme, and bad guide data.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include "core/providers/channel_notifier.h"
#include "core/providers/epg_providers.h"
#include "core/providers/reminders.h"
#include "core/providers/tv_player.h"
#include "features/tv/guide/tv_guide_grid_state.h"
#include "features/tv/guide/tv_guide_row_painter.h"
#include "features/tv/home/tv_channel_rows.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::features {
namespace {

using namespace testing_support;
using namespace oskelu::core;
using tv::KeyKind;

QDateTime at(int h, int m, int s = 0) { return QDateTime(QDate(2024, 3, 1), QTime(h, m, s), Qt::UTC); }

std::vector<const EpgProgram*> pointersTo(const std::vector<EpgProgram>& list) {
  std::vector<const EpgProgram*> out;
  for (const EpgProgram& p : list) out.push_back(&p);
  return out;
}

EpgProgram prog(const QString& channel, const QString& title, QDateTime start, QDateTime end) {
  return EpgProgram{channel, title, std::nullopt, std::move(start), std::move(end)};
}

std::shared_ptr<Channel> chan(const QString& id, std::optional<QString> guide, qint64 archiveDays = 0,
                              const QString& playlist = "p") {
  return std::make_shared<Channel>(id, "Ch " + id, "http://127.0.0.1:9/live/u/pw/" + id.mid(1) + ".ts", playlist,
                                   std::nullopt, QString("News"), std::move(guide), false, std::nullopt, archiveDays,
                                   id.mid(1).toLongLong());
}

class TvGuideTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  TvChannelRows rows;
  std::unique_ptr<TvGuideGridState> grid;
  QStringList calls;  // hook calls, in order
  bool playing = false;

  ~TvGuideTest() override { grid.reset(); }

  // c0..c4 with guide ids g0..g4 (c4 has none); g0 holds a day around noon.
  void open(ChannelList list = {}) {
    if (list.empty())
      for (int i = 0; i < 5; ++i) list.push_back(chan(QString("c%1").arg(i), i < 4 ? std::optional(QString("g%1").arg(i)) : std::nullopt));
    for (const auto& c : list) storeChannel(c);
    start();
    EpgData data;
    data["g0"] = {prog("g0", "Morning", at(6, 0), at(11, 0)), prog("g0", "Early", at(11, 0), at(11, 50)),
                  prog("g0", "Noon", at(11, 50), at(12, 30)), prog("g0", "Later", at(12, 30), at(14, 0)),
                  prog("g0", "Last", at(17, 10), at(19, 0)), prog("g0", "Tomorrow", at(18, 0), at(20, 0))};
    data["g1"] = {prog("g1", "Old", at(9, 0), at(11, 45)), prog("g1", "Now", at(11, 45), at(12, 45))};
    data["g2"] = {prog("g2", "Soon", at(13, 0), at(14, 0))};
    data["g3"] = {};
    ref().set(epgDataProvider, data);
    rows.setChannels(list);
    TvGuideHooks hooks{
        .channelFocused = [this](const QString& id) { calls << "focused:" + id; },
        .exit = [this] { calls << "exit"; },
        .canFocusPreview = [this] { return playing; },
        .focusPreview = [this] { calls << "preview"; },
        .sort = [this] { calls << "sort"; },
        .guard = [this](std::optional<QString>, std::function<void()> action) -> QCoro::Task<void> {
          calls << "guard";
          action();
          co_return;
        },
    };
    grid = std::make_unique<TvGuideGridState>(ref(), services.get(), &rows, std::move(hooks));
    grid->setInputs("News", std::nullopt);
    ASSERT_TRUE(ready());
    grid->firstFrame();
    calls.clear();
  }
  // The guide's programmes in the window are picked on a worker.
  bool ready() { return waitUntil([&] { return grid->ready(); }); }
  bool press(Qt::Key key, KeyKind kind = KeyKind::down) {
    return grid->key(tv::classify(key, kind != KeyKind::up, kind == KeyKind::repeat));
  }
  void ok() {
    press(Qt::Key_Return);
    press(Qt::Key_Return, KeyKind::up);
  }
  std::optional<Channel> played() {
    const auto& c = ref().read(tvPlayerProvider).channel;
    return c ? std::optional<Channel>(*c) : std::nullopt;
  }
  bool favorite(const QString& id) {
    for (const auto& c : ref().read(channelsProvider))
      if (c->id() == id) return c->isFavorite();
    return false;
  }
};

TEST_F(TvGuideTest, WindowIsSixHoursFromHalfAnHourAgo) {
  open();
  EXPECT_EQ(grid->windowStart(), at(11, 30));
  EXPECT_EQ(grid->windowEnd(), at(17, 30));
  EXPECT_DOUBLE_EQ(grid->nowX(), 130);
  // The window does not move as time passes; the now line does.
  clock->advance(3'600'000);
  EXPECT_EQ(grid->windowStart(), at(11, 30));
  EXPECT_DOUBLE_EQ(grid->nowX(), 390);
  const QVariantList labels = grid->timeLabels();
  ASSERT_EQ(labels.size(), 12);
  EXPECT_EQ(labels[0].toMap()["text"], "11:30");
  EXPECT_EQ(labels[3].toMap()["text"], "13:00");
  EXPECT_TRUE(labels[3].toMap()["current"].toBool()) << "13:00 at 13:00";
  EXPECT_FALSE(labels[4].toMap()["current"].toBool());
}

TEST_F(TvGuideTest, GeometryClipsToTheWindow) {
  open();
  struct Case {
    const char* name;
    QDateTime start, end;
    qreal x, w;
  } cases[] = {
      {"inside", at(12, 0), at(13, 0), 130, 260},
      {"starts before the window", at(10, 0), at(12, 0), 0, 130},
      {"under a minute", at(12, 0), at(12, 0, 40), 130, 1},
      {"zero length", at(12, 0), at(12, 0), 130, 1},
      {"ends before it starts", at(12, 0), at(11, 0), 130, 1},
      {"last half hour, past the canvas", at(17, 10), at(19, 0), 1473.3333333333333, 86.666666666666671},
      {"seconds are cut", at(12, 0, 59), at(12, 2, 30), 130, 4.333333333333333},
  };
  for (const auto& c : cases) {
    const EpgProgram p = prog("g", c.name, c.start, c.end);
    EXPECT_NEAR(grid->_xOffset(p), c.x, 1e-9) << c.name;
    EXPECT_NEAR(grid->_progWidth(p), c.w, 1e-9) << c.name;
  }
}

TEST_F(TvGuideTest, RowsHoldTheWindowsProgrammesByStart) {
  open();
  const auto& g0 = grid->programmes(0);
  QStringList titles;
  for (const EpgProgram* p : g0) titles << p->title();
  EXPECT_EQ(titles, QStringList({"Early", "Noon", "Later", "Last"})) << "Morning ended, Tomorrow starts after";
  EXPECT_EQ(grid->_nearestProg(g0), 1) << "the airing one";
  EXPECT_EQ(grid->_nearestProg(grid->programmes(2)), 0) << "the next one";
  const std::vector<EpgProgram> ended{prog("g", "a", at(11, 0), at(11, 40)), prog("g", "b", at(11, 40), at(11, 59))};
  EXPECT_EQ(grid->_nearestProg(pointersTo(ended)), 1) << "all ended: the last";
  EXPECT_EQ(grid->_nearestProg({}), 0);
  EXPECT_TRUE(grid->programmes(3).empty()) << "no programmes";
  EXPECT_TRUE(grid->programmes(4).empty()) << "no guide id";
  EXPECT_EQ(grid->cells(0).size(), 4);
  EXPECT_FALSE(grid->cells(1)[0].toMap()["airing"].toBool()) << "Old ended";
  EXPECT_TRUE(grid->cells(1)[1].toMap()["airing"].toBool());
}

TEST_F(TvGuideTest, ScrollTargets) {
  open();
  EXPECT_EQ(grid->progScroll(), 0) << "130 - 200 < 0 leaves the programmes at the start";
  // Down to row 3: rows scroll to (3 - 2) * 58.
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  EXPECT_EQ(grid->rowScroll(), 0);
  press(Qt::Key_Down);
  EXPECT_EQ(grid->focusedRow(), 3);
  EXPECT_EQ(grid->rowScroll(), 58);
  // Back on row 0, the focused programme is centred 300 px from the left, clamped at 0..1430.
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  EXPECT_EQ(grid->focusedProg(), 1);
  press(Qt::Key_Right);
  press(Qt::Key_Right);
  EXPECT_EQ(grid->focusedProg(), 3) << "Last, 17:10, beyond the canvas";
  EXPECT_NEAR(grid->progScroll(), 1473.333 + 43.333 - 300, 1e-3);
  press(Qt::Key_Left);
  EXPECT_DOUBLE_EQ(grid->progScroll(), 260 + 390.0 / 2 - 300);
}

TEST_F(TvGuideTest, ScrollingToNowLater) {
  open();
  clock->advance(2 * 3'600'000);
  grid->_scrollToNow();
  EXPECT_DOUBLE_EQ(grid->progScroll(), 650 - 200);
}

// Each key at the grid's edges: what moves and what the home is told.
TEST_F(TvGuideTest, KeysAtTheEdges) {
  open();
  // The grid starts on row 0's first programme; Right and Left step, Left then leaves.
  EXPECT_EQ(grid->focusedProg(), 0);
  EXPECT_TRUE(press(Qt::Key_Right));
  EXPECT_EQ(grid->focusedProg(), 1);
  EXPECT_TRUE(press(Qt::Key_Left));
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_TRUE(press(Qt::Key_Left));
  EXPECT_EQ(calls, QStringList({"exit"}));
  calls.clear();
  // Up on row 0 enters the chip; Up there does nothing while nothing plays; OK sorts on key-down.
  EXPECT_TRUE(press(Qt::Key_Up));
  EXPECT_TRUE(grid->chipMode());
  EXPECT_TRUE(press(Qt::Key_Up));
  EXPECT_TRUE(grid->chipMode());
  EXPECT_TRUE(press(Qt::Key_Return));
  EXPECT_TRUE(press(Qt::Key_Return, KeyKind::up));
  EXPECT_EQ(calls, QStringList({"sort"}));
  calls.clear();
  EXPECT_TRUE(press(Qt::Key_Down));
  EXPECT_FALSE(grid->chipMode());
  EXPECT_EQ(grid->focusedRow(), 0);
  // With something playing Up from the chip reaches the preview bar.
  playing = true;
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  EXPECT_FALSE(grid->chipMode());
  EXPECT_EQ(calls, QStringList({"preview"}));
  calls.clear();
  // The chip's Left and Back leave the grid.
  press(Qt::Key_Up);
  EXPECT_TRUE(press(Qt::Key_Escape));
  EXPECT_FALSE(grid->chipMode());
  EXPECT_EQ(calls, QStringList({"exit"}));
  calls.clear();
  // Down to the last row tells the home each row; Down there is taken and does nothing.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(press(Qt::Key_Down, i ? KeyKind::repeat : KeyKind::down));
  EXPECT_EQ(calls, QStringList({"focused:c1", "focused:c2", "focused:c3", "focused:c4"}));
  EXPECT_TRUE(press(Qt::Key_Down));
  EXPECT_EQ(grid->focusedRow(), 4);
  // An empty row: Right does nothing, Left leaves.
  EXPECT_TRUE(press(Qt::Key_Right));
  EXPECT_EQ(grid->focusedProg(), 0);
  calls.clear();
  EXPECT_TRUE(press(Qt::Key_Left));
  EXPECT_EQ(calls, QStringList({"exit"}));
  // Key-ups of arrows and other keys go on to the home.
  EXPECT_FALSE(press(Qt::Key_Down, KeyKind::up));
  EXPECT_FALSE(press(Qt::Key_MediaPlay));
  // Right on a row's last programme is taken and does nothing.
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  EXPECT_EQ(grid->focusedRow(), 1);
  EXPECT_EQ(grid->focusedProg(), 1);
  EXPECT_TRUE(press(Qt::Key_Right));
  EXPECT_EQ(grid->focusedProg(), 1);
  EXPECT_TRUE(press(Qt::Key_Back));
}

// A held key walks to the grid's edge and stops there: only a fresh press leaves.
TEST_F(TvGuideTest, HeldKeysStopAtTheEdgesAndOnlyAPressLeaves) {
  open();
  playing = true;
  press(Qt::Key_Right);
  press(Qt::Key_Right, KeyKind::repeat);
  ASSERT_EQ(grid->focusedProg(), 2);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(press(Qt::Key_Left, KeyKind::repeat)) << i;
  EXPECT_EQ(grid->focusedProg(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(press(Qt::Key_Escape, KeyKind::repeat)) << i;
  EXPECT_TRUE(calls.isEmpty()) << calls.join(",").toStdString();
  // Held Up reaches the chip and stays there, though the preview bar lies above it.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(press(Qt::Key_Up, KeyKind::repeat)) << i;
  EXPECT_TRUE(grid->chipMode());
  EXPECT_TRUE(press(Qt::Key_Left, KeyKind::repeat));
  EXPECT_TRUE(grid->chipMode());
  EXPECT_TRUE(calls.isEmpty()) << calls.join(",").toStdString();
  // A press leaves, from the chip as from the first programme.
  press(Qt::Key_Up);
  EXPECT_EQ(calls, QStringList({"preview"}));
  calls.clear();
  press(Qt::Key_Up);
  ASSERT_TRUE(grid->chipMode());
  press(Qt::Key_Left);
  EXPECT_EQ(calls, QStringList({"exit"}));
}

TEST_F(TvGuideTest, HeldOkTogglesTheFavouriteOnceAndDoesNotPlay) {
  open();
  ASSERT_TRUE(waitUntil([&] { return ref().read(channelsProvider).size() == 5; }));
  press(Qt::Key_Return);
  clock->advance(600);
  press(Qt::Key_Return, KeyKind::repeat);
  EXPECT_FALSE(favorite("c0")) << "600 ms is still short";
  clock->advance(1);
  press(Qt::Key_Return, KeyKind::repeat);
  EXPECT_TRUE(favorite("c0"));
  EXPECT_EQ(services->snackBar().text(), "Added to favorites");
  clock->advance(500);
  press(Qt::Key_Return, KeyKind::repeat);
  EXPECT_TRUE(favorite("c0")) << "one held press toggles once";
  press(Qt::Key_Return, KeyKind::up);
  EXPECT_FALSE(played()) << "the release of a held OK does not play";
  EXPECT_TRUE(services->dialogs().lastDialog().isEmpty());
  // A second hold removes it again.
  press(Qt::Key_Return);
  clock->advance(700);
  press(Qt::Key_Return, KeyKind::repeat);
  press(Qt::Key_Return, KeyKind::up);
  EXPECT_FALSE(favorite("c0"));
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().text() == "Removed from favorites"; }));
}

TEST_F(TvGuideTest, OkOnAnAiringProgrammePlaysTheChannelFromItsGroup) {
  open();
  // A key-up whose key-down went elsewhere does nothing.
  press(Qt::Key_Return, KeyKind::up);
  EXPECT_TRUE(calls.isEmpty());
  press(Qt::Key_Right);  // Noon
  ok();
  ASSERT_TRUE(waitUntil([&] { return played().has_value(); }));
  EXPECT_EQ(played()->id(), "c0");
  EXPECT_TRUE(ref().read(tvPlayerProvider).isLive);
  EXPECT_EQ(ref().notifier(tvPlayerProvider).lastOriginGroup(), std::optional<QString>("News"));
  EXPECT_EQ(calls, QStringList({"guard"}));
}

TEST_F(TvGuideTest, OkOnAnEmptyRowOrAnEndedProgrammeWithoutCatchupPlaysLive) {
  open();
  for (int i = 0; i < 4; ++i) press(Qt::Key_Down);
  ok();
  ASSERT_TRUE(waitUntil([&] { return played().has_value(); }));
  EXPECT_EQ(played()->id(), "c4");
  // c1 "Old" ended; the channel keeps no archive.
  for (int i = 0; i < 3; ++i) press(Qt::Key_Up);
  press(Qt::Key_Left);
  EXPECT_EQ(grid->focusedProg(), 0);
  ok();
  ASSERT_TRUE(waitUntil([&] { return played()->id() == "c1"; }));
  EXPECT_TRUE(services->dialogs().lastDialog().isEmpty());
}

TEST_F(TvGuideTest, OkOnAComingProgrammeSetsAReminderThatFires) {
  open();
  press(Qt::Key_Down);
  press(Qt::Key_Down);  // c2 "Soon" at 13:00
  ok();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "TvChoiceDialog"; }));
  const QVariantMap props = services->dialogs().lastProps();
  EXPECT_EQ(props["title"], "Soon");
  EXPECT_EQ(props["body"], "Ch c2 • starts at 13:00");
  EXPECT_EQ(props["focus"], 1);
  const QVariantList buttons = props["buttons"].toList();
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0].toMap()["label"], "Watch now");
  EXPECT_EQ(buttons[1].toMap()["label"], "Remind me");
  ASSERT_TRUE(answer("TvChoiceDialog", "remind"));
  ASSERT_TRUE(waitUntil([&] { return ref().notifier(remindersProvider).isSet("c2", at(13, 0)); }));
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().text() == "You'll be notified at 13:00"; }));
  EXPECT_FALSE(played());
  // The same programme again offers to remove it.
  ok();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "TvChoiceDialog"; }));
  EXPECT_EQ(services->dialogs().lastProps()["buttons"].toList()[1].toMap()["label"], "Remove reminder");
  ASSERT_TRUE(answer("TvChoiceDialog", QVariant()));
  // At 13:00 the reminder fires.
  clock->advanceTo(at(13, 0, 10));
  ASSERT_TRUE(waitUntil([&] { return ref().read(firedReminderProvider).has_value(); }));
  EXPECT_EQ(ref().read(firedReminderProvider)->title, "Soon");
}

TEST_F(TvGuideTest, OkOnAnAiredProgrammeWithCatchupOffersItFromTheStart) {
  storePlaylist("x", IptvPlaylistType::xtream, 0, "http://127.0.0.1:9", QString("u"));
  ChannelList list{chan("c7", QString("g1"), 3, "x")};
  open(list);
  ASSERT_EQ(grid->focusedProg(), 0);  // "Old", 9:00 to 11:45
  EXPECT_EQ(grid->badgeLabel(), "Replay");
  EXPECT_EQ(grid->badgeIcon(), "replay");
  ok();
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "TvChoiceDialog"; }));
  EXPECT_EQ(services->dialogs().lastProps()["body"], "Ch c7 • 09:00–11:45\nThis program already aired.");
  ASSERT_TRUE(answer("TvChoiceDialog", "start"));
  ASSERT_TRUE(waitUntil([&] { return played().has_value(); }));
  EXPECT_EQ(played()->id(), QString("c7_catchup_%1").arg(at(9, 0).toMSecsSinceEpoch()));
  EXPECT_EQ(played()->title(), "Ch c7 • Old");
  EXPECT_FALSE(ref().read(tvPlayerProvider).isLive);
}

TEST_F(TvGuideTest, BadgeFollowsTheProgrammesTime) {
  ChannelList list{chan("c0", QString("g0"), 1), chan("c1", QString("g1"), 0)};
  open(list);
  EXPECT_EQ(grid->badgeLabel(), "Replay") << "Early ended, archive kept: the badge only informs";
  press(Qt::Key_Right);
  EXPECT_EQ(grid->badgeLabel(), "Watch") << "Noon, airing";
  EXPECT_EQ(grid->badgeIcon(), "play_arrow");
  press(Qt::Key_Right);
  EXPECT_EQ(grid->badgeLabel(), "Remind me");
  EXPECT_EQ(grid->badgeIcon(), "alarm_add");
  press(Qt::Key_Down);
  press(Qt::Key_Left);
  EXPECT_EQ(grid->badgeLabel(), "") << "ended, no archive";
}

TEST_F(TvGuideTest, GroupChangeFocusesTheRevealedChannelOrTheFirstRow) {
  open();
  press(Qt::Key_Down);
  press(Qt::Key_Right);
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  ASSERT_TRUE(grid->chipMode());
  calls.clear();
  // Same group, new inputs: nothing moves.
  grid->setInputs("News", QString("c3"));
  EXPECT_EQ(grid->focusedRow(), 0);
  grid->setInputs("Sport", QString("c3"));
  EXPECT_EQ(grid->focusedRow(), 3);
  EXPECT_EQ(grid->focusedProg(), 0);
  EXPECT_TRUE(grid->chipMode()) << "the chip mode stays";
  EXPECT_EQ(grid->rowScroll(), 58);
  EXPECT_EQ(calls, QStringList({"focused:c3"}));
  grid->setInputs("Film", std::nullopt);
  EXPECT_EQ(grid->focusedRow(), 0);
  EXPECT_EQ(grid->rowScroll(), 0);
  // A group without channels changes nothing.
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  rows.setChannels({});
  grid->setInputs("Empty", std::nullopt);
  EXPECT_EQ(grid->focusedRow(), 1);
  EXPECT_TRUE(grid->empty());
  EXPECT_EQ(grid->emptyText(), "No channels in \"Empty\"");
  EXPECT_FALSE(press(Qt::Key_Down)) << "no key handler without channels";
}

// Another group of the same length replaces the rows in place: the rows show its programmes.
TEST_F(TvGuideTest, RowsReplacedInPlaceShowTheirOwnProgrammes) {
  open();
  ASSERT_EQ(grid->programmes(0).size(), 4u);
  const int revision = grid->revision();
  ChannelList other;
  for (int i : {1, 2, 3, 4, 0}) other.push_back(chan(QString("c%1").arg(i), i < 4 ? std::optional(QString("g%1").arg(i)) : std::nullopt));
  QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
  rows.setChannels(other);
  ASSERT_EQ(resets.size(), 0);
  EXPECT_GT(grid->revision(), revision) << "the rows draw again";
  QStringList titles;
  for (const EpgProgram* p : grid->programmes(0)) titles << p->title();
  EXPECT_EQ(titles, QStringList({"Old", "Now"}));
  EXPECT_EQ(grid->programmes(4).size(), 4u);
  // A new playing mark alone keeps what the rows hold.
  const int before = grid->revision();
  rows.setPlaying("c2");
  EXPECT_EQ(grid->revision(), before);
}

TEST_F(TvGuideTest, RevealedChannelIsTheFirstFocusedRow) {
  for (int i = 0; i < 5; ++i) storeChannel(chan(QString("c%1").arg(i), std::nullopt));
  start();
  ChannelList list;
  for (int i = 0; i < 5; ++i) list.push_back(chan(QString("c%1").arg(i), std::nullopt));
  rows.setChannels(list);
  TvGuideHooks hooks{.channelFocused = [this](const QString& id) { calls << id; }};
  grid = std::make_unique<TvGuideGridState>(ref(), services.get(), &rows, std::move(hooks));
  grid->setInputs("News", QString("c4"));
  grid->firstFrame();
  EXPECT_EQ(grid->focusedRow(), 4);
  EXPECT_EQ(grid->rowScroll(), 116);
  EXPECT_EQ(calls, QStringList({"c4"}));
}

TEST_F(TvGuideTest, OverlappingAndBrokenProgrammesKeepTheRowUsable) {
  storeChannel(chan("c0", QString("g0")));
  start();
  EpgData data;
  data["g0"] = {prog("g0", "B", at(12, 10), at(12, 40)), prog("g0", "A", at(12, 0), at(13, 0)),
                prog("g0", "Zero", at(12, 20), at(12, 20)), prog("g0", "Negative", at(12, 50), at(12, 30))};
  ref().set(epgDataProvider, data);
  rows.setChannels({chan("c0", QString("g0"))});
  grid = std::make_unique<TvGuideGridState>(ref(), services.get(), &rows, TvGuideHooks{});
  grid->setInputs("News", std::nullopt);
  ASSERT_TRUE(ready());
  QStringList titles;
  for (const EpgProgram* p : grid->programmes(0)) titles << p->title();
  EXPECT_EQ(titles, QStringList({"A", "B", "Zero", "Negative"}));
  for (int i = 0; i < 6; ++i) press(Qt::Key_Right);
  EXPECT_EQ(grid->focusedProg(), 3);
  for (const QVariant& c : grid->cells(0)) EXPECT_GE(c.toMap()["w"].toDouble(), 1);
  // New guide data keeps the focus; its programmes are picked off the UI thread, and the
  // rows keep the last ones until they are in (a pick that is quick may be in at once).
  data["g0"].clear();
  ref().set(epgDataProvider, data);
  const size_t meanwhile = grid->programmes(0).size();
  EXPECT_TRUE(meanwhile == 4u || meanwhile == 0u) << meanwhile << ": the old programmes or the new, nothing between";
  ASSERT_TRUE(waitUntil([&] { return grid->programmes(0).empty(); }));
  EXPECT_EQ(grid->badgeLabel(), "");
  press(Qt::Key_Left);
  press(Qt::Key_Left);
}

// A row drawn as one item: each programme where the grid places it, left to right in
// every language, with the progress of the airing one.
TEST_F(TvGuideTest, RowPainterDrawsEachProgrammeInPlace) {
  open();
  constexpr int w = TvGuideGridState::kCanvasWidth, h = TvGuideGridState::kRowHeight;
  TvGuideRowPainter painter;
  painter.setSize(QSizeF(w, h));
  painter.setGrid(grid.get());
  painter.setRevision(grid->revision());
  painter.setInk(Qt::white);
  painter.setAccent(Qt::red);
  const auto shot = [&] {
    painter.layOut();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(&p);
    return image;
  };
  // Row 1: "Old" on 0..65 (ended), "Now" on 65..325 airing a quarter through at noon.
  {
    painter.setRow(1);
    const QImage image = shot();
    EXPECT_EQ(painter.count(), 2);
    const auto at = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    EXPECT_GT(at(32, 42), 0);
    EXPECT_GT(at(195, 42), 0);
    EXPECT_EQ(at(400, 42), 0) << "nothing after the last";
    EXPECT_EQ(at(w - 400, 42), 0) << "nothing at the far end";
    // The progress bar: a quarter of the cell from its start, solid.
    EXPECT_EQ(at(90, 50), 255);
    EXPECT_LT(at(250, 50), 255);
  }
  // No programmes, no guide id: nothing to draw ("No schedule" is the row's).
  for (const int row : {3, 4}) {
    painter.setRow(row);
    shot();
    EXPECT_EQ(painter.count(), 0) << row;
  }
  // A new guide reaches the row with the next revision.
  EpgData data = ref().read(epgDataProvider);
  data["g3"] = {prog("g3", "Late", at(13, 0), at(14, 0))};
  ref().set(epgDataProvider, data);
  ASSERT_TRUE(waitUntil([&] { return !grid->programmes(3).empty(); }));
  painter.setRow(3);
  painter.setRevision(grid->revision());
  shot();
  EXPECT_EQ(painter.count(), 1);
}

}  // namespace
}  // namespace oskelu::features
