// The programme grid's state over real boxes on the fake clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include "core/providers/channel_sort.h"
#include "core/providers/global_player.h"
#include "core/providers/group_prefs.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/recorder.h"
#include "core/providers/reminders.h"
#include "core/services/epg_parser.h"
#include "features/guide/guide_grid_state.h"
#include "features/guide/guide_test_support.h"
#include "testing/zone_guard.h"
#include "features/player/player_screen_state.h"

namespace oskelu::features {
namespace {

using namespace oskelu::core;
using namespace testing_support;
using test::at;
using test::guideChannel;
using test::programme;

class GridTest : public ::testing::Test, public test::GuideFixture {
 protected:
  std::unique_ptr<GuideGridState> grid;
  ~GridTest() override { grid.reset(); }

  void open(const QDateTime& now) {
    clock->advanceTo(now);
    start();
    grid = std::make_unique<GuideGridState>(services.get());
  }
  // The rows are built on a worker: waits for the next rebuild after `revision`.
  bool rebuiltSince(int revision) {
    return waitUntil([&] { return grid->revision() > revision; });
  }
  // Runs the refreshes the last changes scheduled, and nothing else: a worker's rows that
  // are back meanwhile are not taken in yet.
  static void runScheduledRefreshes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }
  // Every worker done and its result taken in.
  static void drainWorkers() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  QStringList rowIds() {
    QStringList out;
    for (int i = 0; i < grid->rows().count(); ++i) out << grid->rows().row(i).value("channelId").toString();
    return out;
  }
};

TEST_F(GridTest, TheWindowStartsAtTheHalfHourTwoHoursBackAndOpensHalfAnHourBeforeNow) {
  struct Case {
    QTime t, floor;
  } cases[] = {{QTime(12, 47), QTime(12, 30)}, {QTime(12, 20), QTime(12, 0)}, {QTime(12, 30), QTime(12, 30)},
               {QTime(12, 29, 59), QTime(12, 0)}};
  for (const auto& c : cases)
    EXPECT_EQ(GuideGridState::floorHalfHour(QDateTime(QDate(2024, 3, 5), c.t)), QDateTime(QDate(2024, 3, 5), c.floor))
        << c.t.toString().toStdString();

  open(at(14, 47));
  const QStringList labels = grid->headerLabels();
  ASSERT_EQ(labels.size(), 16);
  EXPECT_EQ(labels.first(), "12:30");
  EXPECT_EQ(labels.last(), "20:00");
  EXPECT_EQ(grid->initialX(), (14 * 60 + 17 - (12 * 60 + 30)) * 4);  // 14:17 at the left edge
  EXPECT_EQ(grid->windowStart(), at(12, 30));
  EXPECT_EQ(grid->windowEnd(), at(20, 30));
  EXPECT_EQ(grid->nowX(), (14 * 60 + 47 - (12 * 60 + 30)) * 4);
  // The window stays put while the page lives; the now line moves at the next rebuild.
  clock->advance(9 * 3600 * 1000LL);
  container->set(epgDataProvider, EpgData{});
  ASSERT_TRUE(waitUntil([&] { return grid->nowX() < 0; }));
  EXPECT_EQ(grid->windowStart(), at(12, 30));
}

TEST_F(GridTest, CellsAreCutToTheWindowAtLeastEightPixelsWideAndOnlyThoseInViewAreMade) {
  storePlaylist("p");
  storeChannel(guideChannel("a", "p", QString("News"), QString("a.tv")));
  storeChannel(guideChannel("b", "p", QString("News"), QString("b.tv")));
  open(at(14, 20));  // window 12:00 to 20:00
  setGuide({{"a.tv",
             {programme("a.tv", "Early", at(11, 0), at(13, 0)), programme("a.tv", "Blip", at(13, 0), at(13, 1)),
              programme("a.tv", "Now", at(14, 0), at(15, 0)), programme("a.tv", "Late", at(19, 30), at(22, 0))}},
            {"b.tv", {programme("b.tv", "Yesterday", at(9, 0, -1), at(10, 0, -1))}}});
  ASSERT_TRUE(waitUntil([&] { return grid->rows().count() == 2; }));

  const auto all = grid->rowCells(0, 0, 1920);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].x, 0);
  EXPECT_EQ(all[0].w, 240);
  EXPECT_TRUE(all[0].ended);
  EXPECT_EQ(all[1].w, 8);
  EXPECT_TRUE(all[2].live);
  EXPECT_FALSE(all[2].ended);
  EXPECT_EQ(all[3].x, 1800);
  EXPECT_EQ(all[3].w, 120);
  // A click finds the cell under it; the gap between programmes has none.
  EXPECT_EQ(grid->cellAt(0, 10), 0);
  EXPECT_EQ(grid->cellAt(0, 245), 1);
  EXPECT_EQ(grid->cellAt(0, 1000), -1);
  EXPECT_EQ(grid->cellAt(0, 1919), 3);
  EXPECT_EQ(grid->cellAt(1, 10), -1);

  // Only cells reaching into the range exist.
  const auto view = grid->rowCells(0, 500, 1000);
  ASSERT_EQ(view.size(), 1u);
  EXPECT_EQ(view[0].title, "Now");
  EXPECT_EQ(view[0].index, 2);
  // A channel whose programmes all lie outside the window keeps its row, with no cells.
  EXPECT_TRUE(grid->rowCells(1, 0, 1920).empty());
}

TEST_F(GridTest, RowsComeInTheHomesOrderLeavingOutHiddenGroupsAndChannelsWithoutGuide) {
  storePlaylist("p");
  storePlaylist("q");
  // Stored by id; the source listed them by their sort index.
  storeChannel(guideChannel("n3", "p", QString("News"), QString("n3"), 0, 0));
  storeChannel(guideChannel("n1", "p", QString("News"), QString("n1"), 0, 2));
  storeChannel(guideChannel("n2", "p", QString("News"), QString("n2"), 0, 1));
  storeChannel(guideChannel("s1", "p", QString("Sport"), QString("s1"), 0, 3));
  storeChannel(guideChannel("x1", "p", QString("XXX Adult"), QString("x1"), 0, 4));
  storeChannel(guideChannel("u1", "p", std::nullopt, QString("u1"), 0, 5));
  storeChannel(guideChannel("s2", "p", QString("Sport"), QString("s2"), 0, 6));
  storeChannel(guideChannel("n4", "p", QString("News"), std::nullopt, 0, 7));
  storeChannel(guideChannel("o1", "q", QString("News"), QString("o1"), 0, 0));
  open(at(14, 0));
  runTask(ref().notifier(activePlaylistIdProvider).set("p"));
  EpgData data;
  for (const char* k : {"n1", "n2", "n3", "s1", "x1", "s2", "u1", "o1"})
    data[k] = {programme(k, "P", at(13, 0), at(15, 0))};
  data["s2"].clear();  // a key with an empty list counts as no guide
  setGuide(data);
  ASSERT_TRUE(waitUntil([&] { return grid->rows().count() > 0; }));
  // Groups as the source lists them, adult ones last; channels in the source's order.
  EXPECT_EQ(rowIds(), (QStringList{"n3", "n2", "n1", "s1", "u1", "x1"}));

  // The chosen sort applies within each group.
  runTask(ref().notifier(channelSortProvider).set(ChannelSortOrder::nameAz));
  ASSERT_TRUE(waitUntil([&] { return rowIds().first() == "n1"; })) << rowIds().join(",").toStdString();
  EXPECT_EQ(rowIds(), (QStringList{"n1", "n2", "n3", "s1", "u1", "x1"}));

  runTask(ref().notifier(groupPrefsProvider).setOrder("p", {"XXX Adult", "News"}));
  runTask(ref().notifier(groupPrefsProvider).toggleHidden("p", "Sport"));
  ASSERT_TRUE(waitUntil([&] { return rowIds() == QStringList({"x1", "n1", "n2", "n3", "u1"}); }))
      << rowIds().join(",").toStdString();
}

TEST_F(GridTest, TheDialogOffersWhatFitsTheProgrammesTime) {
  storePlaylist("x", IptvPlaylistType::xtream, 0, "http://127.0.0.1:9", QString("user"));
  storeChannel(guideChannel("c", "x", QString("News"), QString("c.tv"), 3, 0));
  storeChannel(guideChannel("d", "x", QString("News"), QString("d.tv"), 0, 1));
  open(at(14, 0));
  setGuide({{"c.tv", {programme("c.tv", "Past", at(12, 30), at(13, 0)), programme("c.tv", "Live", at(13, 30), at(14, 30)),
                      programme("c.tv", "Next", at(15, 0), at(16, 0))}},
            {"d.tv", {programme("d.tv", "Gone", at(12, 30), at(13, 0))}}});
  ASSERT_TRUE(waitUntil([&] { return grid->rows().count() == 2; }));
  // What the dialog is asked to show, as ids; each is closed again.
  auto offered = [&](int row, int index) {
    grid->showProgram(row, index);
    QStringList ids;
    if (!waitUntil([&] { return services->dialogs().openCount() == 1; })) return QStringList{"no dialog"};
    for (const QVariant& a : services->dialogs().lastProps().value("actions").toList())
      ids << a.toMap().value("id").toString();
    answer("ProgramDialog", "");
    return ids;
  };
  EXPECT_EQ(offered(0, 0), QStringList{"watchFromStart"});
  EXPECT_EQ(offered(0, 1), QStringList{"watch"});
  EXPECT_EQ(offered(0, 2), (QStringList{"record", "remind"}));
  EXPECT_TRUE(offered(1, 0).isEmpty());  // ended, no archive: only Close
}

TEST_F(GridTest, WatchingFromTheDialogOpensAPlayerPageForTheItem) {
  storePlaylist("x", IptvPlaylistType::xtream, 0, "http://127.0.0.1:9", QString("user"));
  storeChannel(guideChannel("c", "x", QString("News"), QString("c.tv"), 3, 0));
  open(at(14, 0));
  setGuide({{"c.tv", {programme("c.tv", "Past", at(12, 30), at(13, 0)), programme("c.tv", "Live", at(13, 30), at(14, 30))}}});
  ASSERT_TRUE(waitUntil([&] { return grid->rows().count() == 1; }));
  ui::Navigator& nav = services->navigator();
  struct Case {
    int index;
    const char* action;
    bool live;
  } cases[] = {{1, "watch", true}, {0, "watchFromStart", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const int depth = nav.depth();
    grid->showProgram(0, c.index);
    ASSERT_TRUE(answer("ProgramDialog", c.action));
    ASSERT_TRUE(waitUntil([&] { return nav.depth() == depth + 1; }));
    EXPECT_EQ(nav.top(), "player");
    const QVariantMap props = nav.data(nav.index(nav.depth() - 1), ui::Navigator::PropsRole).toMap();
    const Channel item = PlayerScreenState::channelFromProps(props);
    EXPECT_EQ(props.value("live").toBool(), c.live);
    EXPECT_FALSE(ref().read(globalPlayerProvider).channel) << "the page starts what it names";
    if (c.live)
      EXPECT_EQ(item.id(), "c");
    else
      EXPECT_TRUE(item.id().startsWith("c_catchup_")) << item.id().toStdString();
  }
}

TEST_F(GridTest, RecordAndRemindFromTheDialogToggleAndTheDialogSaysSoNextTime) {
  storePlaylist("p");
  storeChannel(guideChannel("c", "p", QString("News"), QString("c.tv")));
  open(at(14, 0));
  setGuide({{"c.tv", {programme("c.tv", "Next", at(15, 0), at(16, 0))}}});
  ASSERT_TRUE(waitUntil([&] { return grid->rows().count() == 1; }));
  auto labels = [&] {
    QStringList out;
    for (const QVariant& a : services->dialogs().lastProps().value("actions").toList())
      out << a.toMap().value("text").toString();
    return out;
  };

  grid->showProgram(0, 0);
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; }));
  EXPECT_EQ(services->dialogs().lastProps().value("title").toString(), "Next");
  EXPECT_EQ(services->dialogs().lastProps().value("info").toString(), QString("Ch c • 15:00") + QChar(0x2013) + "16:00");
  EXPECT_EQ(labels(), (QStringList{"Record", "Remind me"}));
  ASSERT_TRUE(answer("ProgramDialog", "record"));
  ASSERT_TRUE(waitUntil([&] { return ref().notifier(recorderProvider).isScheduled("c", at(15, 0)); }));
  const auto& scheduled = ref().read(recorderProvider).scheduled;
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0].channelName, "Ch c");
  EXPECT_EQ(scheduled[0].end, at(16, 0));

  grid->showProgram(0, 0);
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; }));
  EXPECT_EQ(labels(), (QStringList{"Cancel recording", "Remind me"}));
  ASSERT_TRUE(answer("ProgramDialog", "remind"));
  ASSERT_TRUE(waitUntil([&] { return ref().notifier(remindersProvider).isSet("c", at(15, 0)); }));

  grid->showProgram(0, 0);
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().openCount() == 1; }));
  EXPECT_EQ(labels(), (QStringList{"Cancel recording", "Remove reminder"}));
  ASSERT_TRUE(answer("ProgramDialog", "record"));
  ASSERT_TRUE(waitUntil([&] { return !ref().notifier(recorderProvider).isScheduled("c", at(15, 0)); }));

  // Close changes nothing.
  grid->showProgram(0, 0);
  ASSERT_TRUE(answer("ProgramDialog", ""));
  EXPECT_TRUE(ref().notifier(remindersProvider).isSet("c", at(15, 0)));
  EXPECT_TRUE(ref().read(recorderProvider).scheduled.empty());
}

TEST_F(GridTest, AcrossTheClockGoingBackCellsFollowTheProgrammesInstants) {
  // Local time matters here: a zone whose clock goes back an hour.
  testing_support::ZoneGuard zone("Europe/Berlin");
  storePlaylist("p");
  storeChannel(guideChannel("c", "p", QString("News"), QString("c.tv")));
  // Berlin goes from 03:00 summer time back to 02:00 on 27 October 2024. The grid opens at
  // 02:40 winter time (01:40 UTC): its window starts at 01:30 summer time (23:30 UTC).
  const auto utc = [](int day, int h, int m) { return QDateTime(QDate(2024, 10, day), QTime(h, m), Qt::UTC); };
  open(utc(27, 1, 40).toLocalTime());
  EXPECT_EQ(grid->windowStart().toMSecsSinceEpoch(), utc(26, 23, 30).toMSecsSinceEpoch());
  // Read as a guide is: the hour shown twice holds two programmes, both from "02:30".
  const QByteArray xml =
      "<tv>"
      "<programme channel=\"c.tv\" start=\"20241026233000 +0000\" stop=\"20241027003000 +0000\"><title>A</title></programme>"
      "<programme channel=\"c.tv\" start=\"20241027003000 +0000\" stop=\"20241027013000 +0000\"><title>B</title></programme>"
      "<programme channel=\"c.tv\" start=\"20241027013000 +0000\" stop=\"20241027023000 +0000\"><title>C</title></programme>"
      "<programme channel=\"c.tv\" start=\"20241027033000\" stop=\"20241027050000\"><title>D</title></programme>"
      "</tv>";
  setGuide(parseXmltvBytes(xml));
  ASSERT_TRUE(waitUntil([&] { return grid->rows().count() == 1; }));
  const auto cells = grid->rowCells(0, 0, GuideGridState::kContentWidth);
  ASSERT_EQ(cells.size(), 4u);
  struct Expected {
    const char* title;
    qreal x, w;
    bool live, ended;
  } expected[] = {{"A", 0, 240, false, true},      // 01:30-02:30 summer time
                  {"B", 240, 240, false, true},    // 02:30 summer time to 02:30 winter time
                  {"C", 480, 240, true, false},    // 02:30-03:30 winter time, on now
                  {"D", 720, 360, false, false}};  // 03:30-05:00 local, no offset given
  for (size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(cells[i].title, expected[i].title);
    EXPECT_EQ(cells[i].x, expected[i].x);
    EXPECT_EQ(cells[i].w, expected[i].w);
    EXPECT_EQ(cells[i].live, expected[i].live);
    EXPECT_EQ(cells[i].ended, expected[i].ended);
  }
  EXPECT_EQ(grid->cellAt(0, 250), 1);
  EXPECT_EQ(grid->nowX(), 130 * 4);
}

TEST_F(GridTest, AGuideReplacedWhileTheGridIsOpenIsShownAndTheOldOneLetGo) {
  storePlaylist("p");
  storeChannel(guideChannel("a", "p", QString("News"), QString("a.tv"), 0, 0));
  storeChannel(guideChannel("b", "p", QString("News"), QString("b.tv"), 0, 1));
  open(at(14, 0));
  showGuide(ref(), {{"a.tv", {programme("a.tv", "Old A", at(13, 0), at(15, 0))}},
                    {"b.tv", {programme("b.tv", "Old B", at(13, 0), at(15, 0))}}});
  ASSERT_TRUE(waitUntil([&] { return grid->rows().count() == 2; }));
  std::weak_ptr<const EpgData> old = ref().readShared(epgDataProvider);
  // Only the first row was shown when the guide is replaced.
  ASSERT_EQ(grid->rowCells(0, 0, 1920).size(), 1u);

  showGuide(ref(), {{"b.tv", {programme("b.tv", "New B", at(14, 0), at(16, 0)),
                              programme("b.tv", "Later B", at(16, 0), at(17, 0))}}});
  // Until the grid rebuilds it reads the guide it has, whole.
  EXPECT_EQ(grid->rowCells(1, 0, 1920).front().title, "Old B");
  ASSERT_TRUE(waitUntil([&] { return grid->rows().count() == 1; }));
  EXPECT_EQ(rowIds(), QStringList{"b"});
  const auto cells = grid->rowCells(0, 0, 1920);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].title, "New B");
  EXPECT_EQ(cells[0].x, 120 * 4);
  EXPECT_EQ(cells[1].title, "Later B");
  // Nothing holds the old guide any more: it is freed (on a worker thread).
  EXPECT_TRUE(waitUntil([&] { return old.expired(); }));
}

TEST_F(GridTest, NoActivePlaylistOrNoGuideGivesNoRows) {
  open(at(14, 0));
  EXPECT_FALSE(grid->ready());
  ASSERT_TRUE(rebuiltSince(0));
  EXPECT_TRUE(grid->ready());
  EXPECT_EQ(grid->rows().count(), 0);
  EXPECT_TRUE(grid->rowCells(0, 0, 1920).empty());
}

// A guide of many channels: its rows take the worker a while to build.
EpgData largeGuide(const QString& shown, const QString& title) {
  EpgData data;
  for (int i = 0; i < 60000; ++i) data[QString("x%1.tv").arg(i)] = {programme("x", "X", at(13, 0), at(15, 0))};
  data[shown] = {programme(shown, title, at(13, 0), at(15, 0))};
  return data;
}

TEST_F(GridTest, ALaterRefreshWinsOverOneStillBuilding) {
  storePlaylist("p");
  storeChannel(guideChannel("a", "p", QString("News"), QString("a.tv"), 0, 0));
  storeChannel(guideChannel("b", "p", QString("News"), QString("b.tv"), 0, 1));
  open(at(14, 0));
  ASSERT_TRUE(rebuiltSince(0));
  QList<QStringList> shown;
  QObject::connect(grid.get(), &GuideGridState::changed, [&] { shown << rowIds(); });
  // The first refresh is still on its worker when the second starts.
  setGuide(largeGuide("a.tv", "A"));
  runScheduledRefreshes();
  setGuide({{"b.tv", {programme("b.tv", "B", at(13, 0), at(15, 0))}}});
  runScheduledRefreshes();
  drainWorkers();
  // The first one's rows are dropped whenever they come: never shown, not even for a moment.
  EXPECT_EQ(shown, QList<QStringList>{QStringList{"b"}});
  EXPECT_EQ(grid->rowCells(0, 0, 1920).front().title, "B");
}

TEST_F(GridTest, TheGridClosedWhileItsRowsAreBuiltLetsThemGo) {
  storePlaylist("p");
  storeChannel(guideChannel("a", "p", QString("News"), QString("a.tv"), 0, 0));
  open(at(14, 0));
  setGuide(largeGuide("a.tv", "A"));
  ASSERT_TRUE(waitUntil([&] { return grid->rows().count() == 1; }));
  std::weak_ptr<const EpgData> shown = ref().readShared(epgDataProvider);
  setGuide(largeGuide("a.tv", "Newer"));
  std::weak_ptr<const EpgData> building = ref().readShared(epgDataProvider);
  runScheduledRefreshes();
  grid.reset();
  drainWorkers();
  EXPECT_TRUE(shown.expired());
  // The rows that come back for nobody do not keep their guide either.
  container->set(epgDataProvider, EpgData{});
  drainWorkers();
  EXPECT_TRUE(building.expired());
}

}  // namespace
}  // namespace oskelu::features
