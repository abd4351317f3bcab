// The ten-foot focus through the real program in TV device mode, with keys held on the X
// server as a person holds a remote's keys: at the edge of every focus area a held arrow
// stops, and the focus stays on an item drawn focused and in view; an adult group is not
// entered without its PIN. A list that fails to load offers "Try again" to the remote,
// and the playlist manager never calls such a list added; removing a playlist leaves the
// focus on a row. Start-up that fails on a box another process holds offers "Try again"
// to the remote, and OK retries.
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/app_harness.h"
#include "app/guide_library.h"
#include "app/tv_focus_looks.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

// Sections of the sidebar and focus areas, as the home numbers them.
enum { kLiveRow = 0, kSearchRow = 4, kPlaylistsRow = 5, kSettingsRow = 7 };
enum { kSidebarArea = 0, kGroupsArea = 1, kContentArea = 2 };

class TvFocusE2e : public test::AppHarness {
 protected:
  static constexpr int kHoldMs = 1300;  // the first repeat comes after 660 ms, then 25 a second

  // A list with many groups (more than the panel shows at once), each of a few channels,
  // and an adult group.
  QByteArray manyGroups() {
    QByteArray list = "#EXTM3U\n";
    for (int g = 0; g < 14; ++g)
      for (int c = 0; c < 3; ++c)
        list += "#EXTINF:-1 group-title=\"Group " + QByteArray::number(g) + "\",Channel " + QByteArray::number(g) +
                "-" + QByteArray::number(c) + "\nhttp://127.0.0.1:9/" + QByteArray::number(g * 10 + c) + "\n";
    list += "#EXTINF:-1 group-title=\"XXX Late\",Night Show\nhttp://127.0.0.1:9/x\n";
    return list;
  }

  // The item that shows the focus now, by where the focus is: the row, chip, cell or
  // control drawn focused. Null when nothing is drawn focused where the focus is.
  QQuickItem* drawnFocus() {
    const int area = homeValue("focusArea").toInt();
    if (focusIn("snackBarActionButton")) {
      QQuickItem* b = item("snackBarActionButton");
      return b && b->property("focused").toBool() ? b : nullptr;
    }
    if (focusIn("tv-sidebar")) {
      if (area != kSidebarArea) return nullptr;  // drawn collapsed
      QObject* sidebar = homeValue("sidebar").value<QObject*>();
      if (sidebar && sidebar->property("chipFocused").toBool()) return item("tvPlaylistChip");
      QQuickItem* row = item("tvSidebarRow_" + QString::number(homeValue("highlightedSection").toInt()));
      return row && row->property("highlighted").toBool() ? row : nullptr;
    }
    if (focusIn("tv-groups")) {
      if (area != kGroupsArea) return nullptr;
      QQuickItem* row = item("tvGroupRow_" + QString::number(homeValue("groupIndex").toInt()));
      return row && row->property("lit").toBool() ? row : nullptr;
    }
    if (area != kContentArea) return nullptr;
    if (focusIn("tv-epg-grid")) {
      QObject* grid = item("tv-epg-grid")->property("grid").value<QObject*>();
      if (!grid) return nullptr;
      if (grid->property("chipMode").toBool()) {
        QQuickItem* chip = item("tvGuideSortChip");
        return chip && chip->property("active").toBool() ? chip : nullptr;
      }
      QQuickItem* row = item("tvGuideChannel_" + QString::number(grid->property("focusedRow").toInt()));
      return row && row->property("lit").toBool() ? row : nullptr;
    }
    if (focusIn("search-field")) return item("search-field");
    if (focusIn("search-results")) {
      QObject* search = item("tvSearchSection")->property("state").value<QObject*>();
      QQuickItem* row = item("tvSearchResult_" + QString::number(search->property("focusedIndex").toInt()));
      return row && row->property("focused").toBool() ? row : nullptr;
    }
    if (focusIn("tvOpenManager")) return item("tvOpenManager");
    if (focusIn("tvSettingsPanel")) {
      const int row = item("tvSettingsPanel")->property("focusedRow").toInt();
      return item("tvSettingsRow_" + QString::number(row));
    }
    return nullptr;
  }
  bool inView(QQuickItem* i) { return test::inView(window(), i); }
  // After a move has settled: the focus shows on an item in view.
  ::testing::AssertionResult focusShown() {
    QQuickItem* shown = nullptr;
    const bool ok = waitFor([&] {
      window()->grabWindow();
      shown = drawnFocus();
      return inView(shown);
    }, 5000);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "focus " << focusPath().toStdString() << ", area "
                                         << homeValue("focusArea").toInt() << ", drawn "
                                         << (shown ? shown->objectName().toStdString() : "nothing");
  }
  // Holds the key on the X server, then checks where the focus is and that it shows.
  ::testing::AssertionResult hold(Qt::Key k, const QString& in) {
    if (!holdKeyOnX(k, kHoldMs)) return ::testing::AssertionFailure() << "the display took no held key";
    QTest::qWait(150);
    if (!focusIn(in)) return ::testing::AssertionFailure() << "focus left " << in.toStdString() << ": "
                                                           << focusPath().toStdString();
    return focusShown();
  }
  // Once the looks have settled: exactly one focus is drawn, where the focus is, and it
  // stays so (nothing corrects it a frame later).
  ::testing::AssertionResult oneFocusDrawn(const QString& holder) {
    QString fault;
    auto settled = [&] {
      window()->grabWindow();
      fault = test::oneFocusFault(window(), holder);
      return fault.isEmpty();
    };
    if (waitFor(settled, 5000)) {
      QTest::qWait(300);
      if (settled()) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << fault.toStdString() << "; focus " << focusPath().toStdString();
  }
  bool highlighted(int section) { return homeValue("highlightedSection").toInt() == section; }
  // From the sidebar with the live section highlighted: the playlist manager, by keys.
  void openManager() {
    for (int i = 0; i < 6 && !highlighted(kPlaylistsRow); ++i)
      key(homeValue("highlightedSection").toInt() < kPlaylistsRow ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_TRUE(waitFor([&] { return highlighted(kPlaylistsRow); }, 2000));
    key(Qt::Key_Right);
    ASSERT_TRUE(waitFocusIn("tvOpenManager")) << focusPath().toStdString();
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvNameField")) << focusPath().toStdString();
  }
  // On the manager's name field: a new list typed on the on-screen keyboard, up to its
  // Save button, focused (not pressed).
  void typeNewList(const QString& name, const QString& address) {
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvKeyboard")) << focusPath().toStdString();
    ASSERT_TRUE(typeOnTvKeyboard(name));
    key(Qt::Key_Down);
    ASSERT_TRUE(waitFocusIn("tvUrlField")) << focusPath().toStdString();
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvKeyboard")) << focusPath().toStdString();
    ASSERT_TRUE(typeOnTvKeyboard(address));
    ASSERT_TRUE(waitFocusIn("tvUrlField")) << focusPath().toStdString();
    key(Qt::Key_Down);
    ASSERT_TRUE(waitFocusIn("tvSaveButton")) << focusPath().toStdString();
  }
};

TEST_F(TvFocusE2e, HeldArrowsStopAtTheEdgesOfEveryFocusArea) {
  RUN_ISOLATED_ON_DISPLAY();
  server.route("/many.m3u", ServerResponse::text(manyGroups(), "audio/x-mpegurl"));
  prepareLibrary(server.url("/many.m3u").toString());
  // A PIN, so that the adult group asks for it.
  testing_support::runTask(core::SecureStore::writePin(std::make_shared<core::KeychainSecretStore>(), "2580"));
  testing_support::runTask(state::Preferences::openIn(support())->setBool("parental_setup_done", true));
  startTvApp();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().size() == 16; }, 20000))
      << homeValue("groupLabels").toStringList().join(",").toStdString();
  ASSERT_TRUE(focusShown());

  // The sidebar moves its cursor once a press: held Up and Left at the top stay, a held
  // Down moves one row, and at the last row it stays.
  ASSERT_TRUE(hold(Qt::Key_Up, "tv-sidebar"));
  EXPECT_TRUE(highlighted(kLiveRow));
  ASSERT_TRUE(hold(Qt::Key_Left, "tv-sidebar"));
  ASSERT_TRUE(hold(Qt::Key_Down, "tv-sidebar"));
  EXPECT_TRUE(highlighted(kSearchRow));
  key(Qt::Key_Down, 3);
  ASSERT_TRUE(waitFor([&] { return highlighted(kSettingsRow); }, 2000));
  ASSERT_TRUE(hold(Qt::Key_Down, "tv-sidebar"));
  EXPECT_TRUE(highlighted(kSettingsRow));
  EXPECT_EQ(homeValue("activeSection").toInt(), kLiveRow) << "held keys confirm nothing";
  key(Qt::Key_Up, 4);
  ASSERT_TRUE(waitFor([&] { return highlighted(kLiveRow); }, 2000));

  // Held Right enters the groups once, and goes no further.
  ASSERT_TRUE(hold(Qt::Key_Right, "tv-groups"));
  EXPECT_EQ(homeValue("focusArea").toInt(), kGroupsArea);
  // The groups: held Up at the top stays; held Down walks to the last group, in view.
  ASSERT_TRUE(hold(Qt::Key_Up, "tv-groups"));
  EXPECT_EQ(homeValue("groupIndex").toInt(), 0);
  // Favourites first, then the list's 14 groups and the adult one: held Down walks to the
  // last (as far as the repeats of a busy machine carry it each time).
  for (int i = 0; i < 6 && homeValue("groupIndex").toInt() < 15; ++i) ASSERT_TRUE(hold(Qt::Key_Down, "tv-groups"));
  ASSERT_EQ(homeValue("groupIndex").toInt(), 15);
  ASSERT_TRUE(hold(Qt::Key_Down, "tv-groups"));
  EXPECT_EQ(selectedGroup(), "XXX Late");
  // Held Right on the adult group asks for the PIN, once, and enters nothing.
  ASSERT_TRUE(holdKeyOnX(Qt::Key_Right, kHoldMs));
  ASSERT_TRUE(waitFocusIn("tvPinDialog")) << focusPath().toStdString();
  EXPECT_EQ(homeValue("focusArea").toInt(), kGroupsArea);
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  ASSERT_TRUE(focusShown());
  // Held Left leaves for the sidebar once, and stays there, drawn expanded.
  key(Qt::Key_Up);
  ASSERT_TRUE(waitFor([&] { return selectedGroup() == "Group 13"; }, 2000));
  ASSERT_TRUE(hold(Qt::Key_Left, "tv-sidebar"));
  ASSERT_TRUE(highlighted(kLiveRow));

  // The channel column: in by a press, then every edge held.
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  ASSERT_TRUE(focusShown());
  for (Qt::Key k : {Qt::Key_Down, Qt::Key_Right}) ASSERT_TRUE(hold(k, "tv-epg-grid")) << k;
  EXPECT_EQ(homeValue("channelIndex").toInt(), 2) << "held Down stops at the last channel";
  ASSERT_TRUE(hold(Qt::Key_Up, "tv-epg-grid")) << "up to the Sort chip, and no further";
  key(Qt::Key_Down);
  // A held Left leaves once, on its press: the groups, not the sidebar beyond.
  ASSERT_TRUE(hold(Qt::Key_Left, "tv-groups"));
  EXPECT_EQ(selectedGroup(), "Group 13");

  // Search: held keys on the field type nothing and leave nothing; a held Left leaves once.
  key(Qt::Key_Left);
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  key(Qt::Key_Down);
  ASSERT_TRUE(waitFor([&] { return highlighted(kSearchRow); }, 2000));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("search-field")) << focusPath().toStdString();
  for (Qt::Key k : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Right}) ASSERT_TRUE(hold(k, "search-field")) << k;
  EXPECT_EQ(homeValue("activeSection").toInt(), kSearchRow);
  ASSERT_TRUE(hold(Qt::Key_Left, "tv-sidebar"));
  EXPECT_TRUE(highlighted(kSearchRow));

  // The playlists panel's one button.
  key(Qt::Key_Down);
  ASSERT_TRUE(waitFor([&] { return highlighted(kPlaylistsRow); }, 2000));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tvOpenManager")) << focusPath().toStdString();
  for (Qt::Key k : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Right}) ASSERT_TRUE(hold(k, "tvOpenManager")) << k;
  ASSERT_TRUE(hold(Qt::Key_Left, "tv-sidebar"));

  // The settings rows: held Up stops at the first, held Down at the last.
  key(Qt::Key_Down, 2);
  ASSERT_TRUE(waitFor([&] { return highlighted(kSettingsRow); }, 2000));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tvSettingsPanel")) << focusPath().toStdString();
  for (Qt::Key k : {Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}) ASSERT_TRUE(hold(k, "tvSettingsPanel")) << k;
  EXPECT_EQ(homeValue("activeSection").toInt(), kSettingsRow);
  ASSERT_TRUE(hold(Qt::Key_Left, "tv-sidebar"));
  EXPECT_TRUE(highlighted(kSettingsRow));
}

TEST_F(TvFocusE2e, TryAgainIsReachedByTheRemoteAndReloadsTheList) {
  RUN_ISOLATED_ON_DISPLAY();
  bool up = false;
  for (const QByteArray path : {"/flaky.m3u", "/flaky2.m3u"})
    server.route(path, [&](const ServerRequest&) {
      return up ? ServerResponse::text(test::kPlaylist, "audio/x-mpegurl") : ServerResponse::error(503);
    });
  prepareLibrary(server.url("/flaky.m3u").toString());
  startTvApp();
  // The red bar's action holds the focus, drawn focused.
  ASSERT_TRUE(waitFocusIn("snackBarActionButton")) << focusPath().toStdString();
  watchSnacks();
  EXPECT_EQ(snackText(), "Failed to load the list. Check the connection and the server.");
  EXPECT_EQ(textOf("snackBarAction"), "Try again");
  ASSERT_TRUE(focusShown());
  // An arrow hands the focus back (or the bar, shown for 8 s, has gone by then).
  key(Qt::Key_Down);
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(focusShown());
  ASSERT_TRUE(waitFor([&] { return !visible("snackBar"); }, 20000)) << "the bar goes after 8 s";

  // A list added on the manager fails to load too; its bar is taken by OK, and it loads.
  ASSERT_NO_FATAL_FAILURE(openManager());
  ASSERT_NO_FATAL_FAILURE(typeNewList("Second", server.url("/flaky2.m3u").toString()));
  takeSnacks();
  key(Qt::Key_Select);
  // The list is stored and active, but it did not load: no word of success.
  ASSERT_TRUE(waitFocusIn("snackBarActionButton")) << focusPath().toStdString();
  EXPECT_EQ(snackText(), "Failed to load the list. Check the connection and the server.");
  EXPECT_FALSE(visible("tvChoiceDialog")) << textOf("tvChoiceBody").toStdString();
  ASSERT_TRUE(waitVisible("tvPlaylistRow_1"));
  up = true;
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvSaveButton")) << "the focus is back where it was: " << focusPath().toStdString();
  key(Qt::Key_Back);
  ASSERT_TRUE(waitVisible("tvHomeScreen"));
  ASSERT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().contains("Sport"); }, 20000));
  QTest::qWait(300);
  for (const QString& text : takeSnacks())
    EXPECT_FALSE(text.contains("success", Qt::CaseInsensitive) || text.contains("imported", Qt::CaseInsensitive))
        << text.toStdString();
  EXPECT_FALSE(visible("tvChoiceDialog")) << textOf("tvChoiceBody").toStdString();
}

// A first load that failed and is retried from the live section's "Try again": the
// panel that held the focus goes, the parental questions come and go, and the focus is
// then on a row drawn focused, which the arrows move.
TEST_F(TvFocusE2e, ARecoveredFirstLoadLeavesAVisibleFocusThatTheArrowsMove) {
  RUN_ISOLATED_ON_DISPLAY();
  bool up = false;
  server.route("/late.m3u", [&](const ServerRequest&) {
    return up ? ServerResponse::text(manyGroups(), "audio/x-mpegurl") : ServerResponse::error(503);
  });
  prepareLibrary(server.url("/late.m3u").toString());
  applyShotLook();
  startTvApp();
  ASSERT_TRUE(waitFocusIn("snackBarActionButton")) << focusPath().toStdString();
  key(Qt::Key_Down);
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(waitFor([&] { return !visible("snackBar"); }, 20000)) << "the bar goes after 8 s";
  // Live: the failed list's own "Try again".
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tvRetryLoad")) << focusPath().toStdString();
  up = true;
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvParentalChoiceDialog")) << focusPath().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvPinSetupDialog")) << focusPath().toStdString();
  const QString askNew = textOf("pinSetupTitle");
  ASSERT_TRUE(typeOnPinPad("2580"));
  ASSERT_TRUE(waitFor([&] { return textOf("pinSetupTitle") != askNew; }, 5000)) << "asked to confirm";
  ASSERT_TRUE(typeOnPinPad("2580"));
  ASSERT_TRUE(waitFor([&] { return !visible("tvPinSetupDialog"); }, 10000));
  ASSERT_TRUE(focusShown());
  shot("tv-recovered-load");
  // Held Down moves it, and it stays drawn where it went.
  const QQuickItem* before = drawnFocus();
  ASSERT_TRUE(holdKeyOnX(Qt::Key_Down, kHoldMs));
  ASSERT_TRUE(focusShown());
  EXPECT_NE(drawnFocus(), before) << focusPath().toStdString();
  key(Qt::Key_Down);
  ASSERT_TRUE(focusShown());
}

// Whether some other open file holds the lock on `path`.
bool lockedElsewhere(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

TEST_F(TvFocusE2e, AStartUpErrorIsRetriedByOkOnTheRemote) {
  RUN_ISOLATED_ON_DISPLAY();
  prepareLibrary();
  // Another running copy holds the channel box: one process, holding the lock on the
  // file it opened, until it is killed.
  const QString lockPath = documents() + "/channels.lock";
  QProcess holder;
  holder.start("sh", {"-c", "exec 9<>\"$0\" && flock -x 9 && echo held && exec sleep 600", lockPath});
  ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
  ASSERT_TRUE(lockedElsewhere(lockPath));

  startTvApp();
  ASSERT_TRUE(waitVisible("bootError", 30000));
  ASSERT_TRUE(waitFocusIn("tryAgainButton")) << focusPath().toStdString();
  EXPECT_TRUE(item("tryAgainButton")->property("lit").toBool()) << "drawn focused";
  // Arrows and Back go nowhere from it.
  for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right, Qt::Key_Escape}) {
    ASSERT_TRUE(pressOnX(k));
    QTest::qWait(100);
    EXPECT_TRUE(focusIn("tryAgainButton")) << k << ": " << focusPath().toStdString();
  }
  EXPECT_TRUE(visible("bootError"));
  // OK while the box is still held: the error again, still focused.
  ASSERT_TRUE(pressOnX(Qt::Key_Return));
  QTest::qWait(1500);
  EXPECT_TRUE(visible("bootError"));
  EXPECT_TRUE(waitFocusIn("tryAgainButton")) << focusPath().toStdString();

  holder.kill();
  ASSERT_TRUE(holder.waitForFinished(10000));
  ASSERT_FALSE(lockedElsewhere(lockPath));
  ASSERT_TRUE(pressOnX(Qt::Key_Return));
  ASSERT_TRUE(waitFor([&] { return !visible("splash"); }, 30000)) << "the home comes";
  EXPECT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  EXPECT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().contains("Sport"); }, 20000));
}

TEST_F(TvFocusE2e, RemovingAPlaylistLeavesTheFocusOnARow) {
  RUN_ISOLATED_ON_DISPLAY();
  server.route("/two.m3u", ServerResponse::text(test::kPlaylist, "audio/x-mpegurl"));
  prepareLibrary();
  startTvApp();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().contains("Sport"); }, 20000));
  ASSERT_NO_FATAL_FAILURE(openManager());
  // A second list, typed in, so that one is left after the removal.
  ASSERT_NO_FATAL_FAILURE(typeNewList("Two", server.url("/two.m3u").toString()));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvChoiceDialog")) << focusPath().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvPlaylistRow_1"));

  ASSERT_NO_FATAL_FAILURE(removeFirstOnTvManager());
  // One row left, and it has the focus, drawn focused.
  ASSERT_TRUE(waitFocusIn("tvPlaylistRow_0")) << focusPath().toStdString();
  EXPECT_TRUE(item("tvPlaylistRow_0")->property("focused").toBool());
  // And the keys work from there: OK opens its menu.
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvChoiceDialog")) << focusPath().toStdString();
}

}  // namespace
}  // namespace oskelu::app


namespace oskelu::app {
namespace {

// The four dialogs of the home, each closed with Back, over a guide whose rows have
// programmes: afterwards one focus is drawn, where the focus went back to, also once the
// focus moves on from there.
TEST_F(TvFocusE2e, ClosingTheHomesDialogsWithBackLeavesOneFocusDrawn) {
  RUN_ISOLATED_ON_DISPLAY();
  test::GuideLibrary guide;
  guide.serve(server, 3600);
  prepareLibrary(server.url("/guide.m3u").toString());
  // A second list, so that the sidebar's chip opens the switcher.
  storePlaylist("pl-2", "Second", server.url("/guide.m3u").toString());
  startTvApp();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); }, 20000));
  ASSERT_TRUE(oneFocusDrawn("tv-sidebar"));

  // A favourite, by a held OK on the guide's first programme of News.
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  for (int i = 0; i < 4 && selectedGroup() != "News"; ++i) key(Qt::Key_Down);
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  ASSERT_TRUE(waitVisible("tvGuideCell_0_0"));
  ASSERT_TRUE(oneFocusDrawn("tv-epg-grid"));
  watchSnacks();
  ASSERT_TRUE(holdKeyOnX(Qt::Key_Return, kHoldMs));
  ASSERT_TRUE(waitFor([&] { return takeSnacks().contains("Added to favorites"); }, 5000));

  // The Favorites group, its guide row beside it: only the group is drawn focused.
  key(Qt::Key_Left);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  for (int i = 0; i < 4 && selectedGroup() != "Favorites"; ++i) key(Qt::Key_Up);
  ASSERT_TRUE(waitFor([&] {
    window()->grabWindow();
    return textOf("tvGuideGroup") == "Favorites" && visible("tvGuideRowCells_0");
  }, 5000)) << textOf("tvGuideGroup").toStdString();
  ASSERT_TRUE(oneFocusDrawn("tv-groups"));

  // The Sort chip, then its dialog closed with Back; then Custom and the favourite order
  // closed with Back: the chip again, and Left from it the group.
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  key(Qt::Key_Up);
  ASSERT_TRUE(waitFor([&] { return item("tvGuideSortChip")->property("active").toBool(); }, 2000));
  ASSERT_TRUE(oneFocusDrawn("tv-epg-grid"));
  // The chip stands for the grid's focus: it is drawn focused, the cursor's cell is not.
  EXPECT_TRUE(test::focusedFrame(item("tvGuideSortChip")));
  EXPECT_FALSE(item("tvGuideCell_0_0"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvSortDialog")) << focusPath().toStdString();
  key(Qt::Key_Back);
  ASSERT_TRUE(oneFocusDrawn("tv-epg-grid"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvSortDialog")) << focusPath().toStdString();
  key(Qt::Key_Down, 4);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvFavoriteOrderDialog")) << focusPath().toStdString();
  key(Qt::Key_Back);
  ASSERT_TRUE(oneFocusDrawn("tv-epg-grid"));
  EXPECT_TRUE(item("tvGuideSortChip")->property("active").toBool()) << "back on the chip";
  key(Qt::Key_Left);
  ASSERT_TRUE(oneFocusDrawn("tv-groups"));
  EXPECT_EQ(selectedGroup(), "Favorites");

  // The playlist switcher of the sidebar's chip, closed with Back.
  key(Qt::Key_Left);
  ASSERT_TRUE(oneFocusDrawn("tv-sidebar"));
  key(Qt::Key_Up);
  ASSERT_TRUE(waitFor([&] { return homeValue("sidebar").value<QObject*>()->property("chipFocused").toBool(); }, 2000));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvPlaylistSwitchDialog")) << focusPath().toStdString();
  key(Qt::Key_Back);
  ASSERT_TRUE(oneFocusDrawn("tv-sidebar"));
  EXPECT_EQ(tvActiveList(), "Loopback");

  // The group manager of the settings, closed with Back.
  key(Qt::Key_Down);
  for (int i = 0; i < 8 && !highlighted(kSettingsRow); ++i) key(Qt::Key_Down);
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tvSettingsPanel")) << focusPath().toStdString();
  QObject* settings = item("tvSettingsPanel")->property("state").value<QObject*>();
  int manageGroups = -1;
  for (const QVariant& v : settings->property("items").toList())
    if (v.toMap().value("title") == "Manage groups") manageGroups = v.toMap().value("row").toInt();
  ASSERT_GE(manageGroups, 0);
  for (int i = 0; i < 25 && settings->property("focusedRow").toInt() < manageGroups; ++i) key(Qt::Key_Down);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvGroupManagerDialog")) << focusPath().toStdString();
  key(Qt::Key_Back);
  ASSERT_TRUE(oneFocusDrawn("tv-content"));
  ASSERT_TRUE(waitFocusIn("tvSettingsPanel")) << focusPath().toStdString();
}

}  // namespace
}  // namespace oskelu::app
