// Browsing the ten-foot interface by remote keys alone, through the real program in TV
// device mode, with keys held on the X server as a person holds a remote's keys: long
// lists of films, series, search results and favourites walked to their ends and back,
// the focused row on screen and drawn focused after every step and OK playing exactly
// that row; a switch of playlist bringing its own guide; the last channel of a playlist
// no longer active not started after a restart; a first load that failed retried by keys
// once the server is up, and the parental question after it.
#include <QDebug>
#include <QElapsedTimer>
#include <QTcpServer>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <tuple>

#include "app/app_harness.h"
#include "app/guide_library.h"
#include "app/tv_library.h"
#include "app/tv_rows.h"
#include "app/x_keys.h"
#include "testing/stream_fixture.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

class TvBrowsingE2e : public test::AppHarness {
 protected:
  // Sections of the sidebar, as the home numbers them.
  static constexpr int kLive = 0, kFavorites = 1, kVod = 2, kSeries = 3, kSearch = 4, kPlaylists = 5;
  using TvLibrary = test::TvLibrary;
  static constexpr int kFilms = test::TvLibrary::kFilms, kSeriesCount = test::TvLibrary::kSeries,
                       kDocs = test::TvLibrary::kDocs, kFavoriteCount = 30;

  void startOnAccount() {
    TvLibrary::serveLongLists(server);
    prepareLibrary(QString::fromLatin1(server.baseUrl()), core::IptvPlaylistType::xtream, "ann", "pw");
    startTvApp();
    ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
    ASSERT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().contains("Docs"); }, 30000));
  }

  QString playing() { return homeValue("playerTitle").toString(); }

  // The row at `index` of the list view `view`: built, drawn focused, whole inside the
  // window and every clip above it, and the only row near it drawn focused; "" when so.
  std::string rowShown(const char* view, int index) {
    QQuickItem* list = item(view);
    if (!list) return std::string("no list ") + view;
    auto rowAt = [&](int i) {
      QQuickItem* row = nullptr;
      QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
      return row;
    };
    QQuickItem* row = rowAt(index);
    const std::string which = "row " + std::to_string(index) + ": ";
    if (!row) return which + "not built";
    if (!row->isVisible()) return which + "not drawn";
    if (!row->property("focused").toBool()) return which + "not drawn focused";
    const QRectF box = test::sceneRect(row).adjusted(1, 1, -1, -1);
    // Where the row and the list stood, for a fault seen only on a loaded machine.
    const auto where = [&] {
      QString s;
      QDebug(&s).nospace() << " (row at " << box << ", y " << row->y() << "; list contentY " << list->property("contentY").toReal()
                           << ", originY " << list->property("originY").toReal() << ", cursor " << list->property("cursor").toInt()
                           << ", count " << list->property("count").toInt() << ")";
      return s.toStdString();
    };
    if (!QRectF(QPointF(0, 0), window()->size()).contains(box)) return which + "outside the window" + where();
    for (QQuickItem* p = row->parentItem(); p; p = p->parentItem())
      if (p->clip() && !test::sceneRect(p).contains(box))
        return which + "cut by " +
               (p->objectName().isEmpty() ? p->metaObject()->className() : p->objectName().toStdString()) + where();
    for (int i = index - 8; i <= index + 8; ++i)
      if (QQuickItem* other = i == index ? nullptr : rowAt(i);
          other && other->isVisible() && other->property("focused").toBool())
        return which + "row " + std::to_string(i) + " drawn focused too";
    return "";
  }
  // The list's focused row, by the keys' scope (its currentIndex).
  int focusedRow(const char* scope) { return item(scope)->property("currentIndex").toInt(); }
  ::testing::AssertionResult focusedShown(const char* scope, const char* view) {
    std::string fault;
    // After the frame that shows the move.
    const bool ok = waitFor([&] {
      window()->grabWindow();
      fault = rowShown(view, focusedRow(scope));
      return fault.empty();
    }, 3000);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << view << ": " << fault;
  }
  // `times` single presses of `k`, the focused row checked after each.
  ::testing::AssertionResult stepChecked(Qt::Key k, int times, const char* scope, const char* view) {
    for (int i = 0; i < times; ++i) {
      const int before = focusedRow(scope);
      key(k);
      if (!waitFor([&] { return focusedRow(scope) != before; }, 2000))
        return ::testing::AssertionFailure() << "the press " << i << " moved nothing from row " << before;
      if (auto shown = focusedShown(scope, view); !shown) return shown;
    }
    return ::testing::AssertionSuccess();
  }
  // `k` held on the X server until the focus reaches `target` (or 12 s pass). Every frame
  // the window makes meanwhile is looked at as it is laid out, however few a loaded machine
  // draws, and only what was seen can fail; then the rest is checked once more.
  ::testing::AssertionResult holdChecked(Qt::Key k, int target, const char* scope, const char* view) {
    std::string fault;
    int frames = 0;
    // After the layout of each frame, before it is handed to the scene graph.
    const QMetaObject::Connection look = QObject::connect(window(), &QQuickWindow::afterAnimating, [&] {
      ++frames;
      if (fault.empty()) fault = rowShown(view, focusedRow(scope));
    });
    if (!test::xAutoRepeat(660, 25) || !test::xKeyDown(k)) {
      QObject::disconnect(look);
      return ::testing::AssertionFailure() << "the display took no held key";
    }
    (void)testing_support::waitFor([&] { return focusedRow(scope) == target; }, 12'000);
    test::xKeyUp(k);
    QTest::qWait(200);
    QObject::disconnect(look);
    if (!fault.empty())
      return ::testing::AssertionFailure() << view << " while held, in one of " << frames << " frames: " << fault;
    if (focusedRow(scope) != target)
      return ::testing::AssertionFailure() << "held to row " << focusedRow(scope) << ", not " << target;
    return focusedShown(scope, view);
  }

  // Every row of the list view `view` that lies whole inside its clipping scope `scope`
  // is built and drawn, row 0 among them at the top; "" when so.
  std::string wholeRowsDrawn(const char* scope, const char* view) {
    QQuickItem* box = item(scope);
    QQuickItem* list = item(view);
    if (!box || !list) return "no list";
    const QRectF inside = test::sceneRect(box).adjusted(-0.5, -0.5, 0.5, 0.5);
    const int count = list->property("count").toInt();
    QStringList faults;
    for (int i = 0; i < count; ++i) {
      QQuickItem* row = nullptr;
      QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
      if (!row) {
        if (i == 0) faults << QStringLiteral("row 0 not built");
        continue;
      }
      const QRectF r = test::sceneRect(row);
      if (i == 0 && !inside.contains(r))
        faults << QStringLiteral("row 0 at %1..%2, outside %3..%4").arg(r.top()).arg(r.bottom()).arg(inside.top()).arg(inside.bottom());
      if (inside.contains(r) && !row->isVisible()) faults << QStringLiteral("row %1 not drawn").arg(i);
    }
    return faults.join(QStringLiteral("; ")).toStdString();
  }

  // The second playlist: the account of TvLibrary::serveXtreamBox, stored, not active.
  void storeXtreamBox() {
    TvLibrary::serveXtreamBox(server);
    storePlaylist("pl-2", "Xtream Box", QString::fromLatin1(server.baseUrl()), core::IptvPlaylistType::xtream, "ann",
                  "pw");
  }
  // From the sidebar: the live group with that label, its first channel played full screen.
  void playFirstOf(const QString& label, const QString& title) {
    key(Qt::Key_Right);
    ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
    ASSERT_TRUE(downToTvGroup(label));
    key(Qt::Key_Right);
    ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFor([&] { return playing() == title; }, 20000)) << playing().toStdString();
    ASSERT_TRUE(playerTakesKeys());
  }
  // The programme titles of the first channel row of the live guide, once the group with
  // `label` is selected (the sidebar keeps the focus).
  QStringList programmesIn(const QString& label) {
    key(Qt::Key_Right);
    if (!waitFocusIn("tv-groups") || !downToTvGroup(label)) return {"(no group " + label + ")"};
    key(Qt::Key_Left);
    (void)waitFocusIn("tv-sidebar");
    QStringList titles;
    (void)waitFor([&] {
      QQuickItem* grid = item("tv-epg-grid");
      QObject* state = grid ? grid->property("grid").value<QObject*>() : nullptr;
      QVariantList cells;
      if (state) QMetaObject::invokeMethod(state, "cells", Q_RETURN_ARG(QVariantList, cells), Q_ARG(int, 0));
      titles.clear();
      for (const QVariant& c : cells) titles << c.toMap().value("title").toString();
      return titles.size() > 0 && !titles.contains("No schedule");
    }, 20000);
    return titles;
  }
  // Two M3U lists under the same guide keys, each with its own guide: "Loopback" (active)
  // with Alpha and Beta, "Second" with Bravo and Brio, all in News.
  void serveTwoListsOneGuideKeys() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto stamp = [](const QDateTime& t) { return t.toString("yyyyMMddHHmmss").toLatin1() + " +0000"; };
    for (const auto& [list, first, second] : {std::tuple{"a", "Alpha", "Beta"}, {"b", "Bravo", "Brio"}}) {
      const QByteArray path = QByteArray("/") + list;
      QByteArray m3u = "#EXTM3U url-tvg=\"" + server.url(path + ".xml").toEncoded() + "\"\n";
      QByteArray guide = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
      for (const auto& [name, key] : {std::pair{first, "one.tv"}, {second, "two.tv"}}) {
        const QByteArray stream = path + "/" + QByteArray(name) + ".ts";
        m3u += QByteArray("#EXTINF:-1 tvg-id=\"") + key + "\" group-title=\"News\"," + name + "\n" +
               server.url(stream).toString().toUtf8() + "\n";
        server.route(stream, liveStreamResponse({.seconds = 60}));
        guide += QByteArray("<programme start=\"") + stamp(now.addSecs(-1800)) + "\" stop=\"" +
                 stamp(now.addSecs(7200)) + "\" channel=\"" + key + "\"><title>" + name + " Show</title></programme>\n";
      }
      server.route(path + ".m3u", ServerResponse::text(m3u, "audio/x-mpegurl"));
      server.route(path + ".xml", ServerResponse::text(guide + "</tv>\n", "application/xml"));
    }
    prepareLibrary(server.url("/a.m3u").toString());
    storePlaylist("pl-2", "Second", server.url("/b.m3u").toString());
  }
  QVariant fullPlayerValue(const char* name) {
    QQuickItem* p = item("tvFullPlayer");
    QObject* s = p ? p->property("state").value<QObject*>() : nullptr;
    return s ? s->property(name) : QVariant();
  }
};

TEST_F(TvBrowsingE2e, FilmAndSeriesListsFollowTheFocusToTheirEndsAndBack) {
  RUN_ISOLATED_ON_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(startOnAccount());
  ASSERT_TRUE(waitFor([&] { return item("tvSidebarRow_2") && item("tvSidebarRow_3"); }, 30000));

  // Movies, the long category, into the list: one ring, on its first film.
  ASSERT_TRUE(enterTvSection(kVod));
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  ASSERT_TRUE(waitFor([&] { return !homeValue("groupsLoading").toBool(); }, 30000));
  ASSERT_TRUE(downToTvGroup("Long"));
  ASSERT_TRUE(waitFor([&] { return modelRows("vod-items", "name").size() == kFilms; }, 30000));
  // The rows' model can be filled a frame before the list builds its first tile.
  QQuickItem* firstTile = nullptr;
  ASSERT_TRUE(waitFor([&] {
    if (QQuickItem* view = item("vod-items-view"))
      QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, firstTile), Q_ARG(int, 0));
    return firstTile != nullptr;
  }, 10000));
  EXPECT_FALSE(firstTile->property("focused").toBool()) << "the categories hold the focus, not the films";
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("vod-items")) << focusPath().toStdString();
  ASSERT_TRUE(focusedShown("vod-items", "vod-items-view"));
  QQuickItem* category = item("tvGroupRow_" + QString::number(homeValue("groupIndex").toInt()));
  ASSERT_TRUE(category);
  EXPECT_FALSE(category->property("lit").toBool()) << "the category is no longer drawn focused";

  // Nine single Downs: the tenth film, on screen and drawn focused at every step.
  ASSERT_TRUE(stepChecked(Qt::Key_Down, 9, "vod-items", "vod-items-view"));
  ASSERT_EQ(focusedRow("vod-items"), 9);
  ASSERT_TRUE(holdChecked(Qt::Key_Down, kFilms - 1, "vod-items", "vod-items-view"));
  ASSERT_TRUE(holdChecked(Qt::Key_Up, 0, "vod-items", "vod-items-view"));
  ASSERT_TRUE(stepChecked(Qt::Key_Down, 9, "vod-items", "vod-items-view"));

  // OK plays the film drawn focused; the list comes back with it focused.
  const QString film = modelRows("vod-items", "name").value(focusedRow("vod-items"));
  EXPECT_EQ(film, "Film 10");
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFor([&] { return playing() == film; }, 20000)) << playing().toStdString();
  ASSERT_TRUE(playerTakesKeys());
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("vod-items")) << focusPath().toStdString();
  EXPECT_EQ(focusedRow("vod-items"), 9);
  ASSERT_TRUE(focusedShown("vod-items", "vod-items-view"));

  // Series: 30 of them, to the end and back; OK opens the one drawn focused.
  ASSERT_TRUE(backToTvSidebar()) << focusPath().toStdString();
  ASSERT_TRUE(enterTvSection(kSeries));
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  ASSERT_TRUE(waitFor([&] { return !homeValue("groupsLoading").toBool(); }, 30000));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("series-items")) << focusPath().toStdString();
  ASSERT_TRUE(waitFor([&] { return modelRows("series-items", "name").size() == kSeriesCount; }, 30000));
  ASSERT_TRUE(focusedShown("series-items", "series-items-view"));
  ASSERT_TRUE(holdChecked(Qt::Key_Down, kSeriesCount - 1, "series-items", "series-items-view"));
  ASSERT_TRUE(stepChecked(Qt::Key_Up, 3, "series-items", "series-items-view"));
  const QString chosen = modelRows("series-items", "name").value(focusedRow("series-items"));
  EXPECT_EQ(chosen, "Series 27");
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvEpisodesOverlay")) << focusPath().toStdString();
  EXPECT_TRUE(waitFor([&] { return textOf("tvEpisodesTitle") == chosen; }, 5000))
      << textOf("tvEpisodesTitle").toStdString();
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("series-items")) << focusPath().toStdString();
  ASSERT_TRUE(holdChecked(Qt::Key_Up, 0, "series-items", "series-items-view"));
}

// Movies and Series opened from the sidebar by OK on the remote: while "All" holds the
// focus, every row whole inside the list is drawn, row 0 at its top, from the first
// frame the list shows, before Right moves the focus into it.
TEST_F(TvBrowsingE2e, AListOpenedFromTheSidebarDrawsItsFirstRowsBeforeRight) {
  RUN_ISOLATED_ON_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(startOnAccount());
  ASSERT_TRUE(waitFor([&] { return item("tvSidebarRow_2") && item("tvSidebarRow_3"); }, 30000));
  struct Opened {
    int section;
    const char* scope;
    const char* view;
    QString first;
  };
  for (const Opened& o : {Opened{kVod, "vod-items", "vod-items-view", "Film 01"},
                          Opened{kSeries, "series-items", "series-items-view", "Series 01"}}) {
    SCOPED_TRACE(o.scope);
    for (int i = 0; i < 8 && homeValue("highlightedSection").toInt() != o.section; ++i) {
      const int at = homeValue("highlightedSection").toInt();
      ASSERT_TRUE(pressOnX(at < o.section ? Qt::Key_Down : Qt::Key_Up));
      (void)waitFor([&] { return homeValue("highlightedSection").toInt() != at; }, 2000);
    }
    ASSERT_EQ(homeValue("highlightedSection").toInt(), o.section);
    ASSERT_TRUE(pressOnX(Qt::Key_Return));
    ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
    EXPECT_EQ(homeValue("groupIndex").toInt(), 0) << "\"All\" holds the focus";
    // From the frame the first row is built on, over the frames after it.
    QQuickItem* firstRow = nullptr;
    ASSERT_TRUE(waitFor([&] {
      if (QQuickItem* view = item(o.view))
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, firstRow), Q_ARG(int, 0));
      return firstRow != nullptr;
    }, 30000));
    EXPECT_EQ(modelRows(o.scope, "name").value(0), o.first);
    std::string fault;
    QElapsedTimer looked;
    looked.start();
    int frames = 0;
    while (looked.elapsed() < 1500) {
      window()->grabWindow();
      ++frames;
      if (const std::string f = wholeRowsDrawn(o.scope, o.view); !f.empty() && fault.empty())
        fault = "frame " + std::to_string(frames) + ": " + f;
      QTest::qWait(16);
    }
    EXPECT_EQ(fault, "");
    EXPECT_TRUE(focusIn("tv-groups")) << focusPath().toStdString();
    ASSERT_TRUE(pressOnX(Qt::Key_Left));
    ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  }
}

TEST_F(TvBrowsingE2e, SearchResultsAndFavouritesFollowTheFocusToTheirEndsAndBack) {
  RUN_ISOLATED_ON_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(startOnAccount());
  ASSERT_NO_FATAL_FAILURE(searchOnTv("docu"));
  ASSERT_EQ(modelRows("search-results", "title").size(), kDocs);
  ASSERT_TRUE(focusedShown("search-results", "search-results-view"));
  ASSERT_TRUE(holdChecked(Qt::Key_Down, kDocs - 1, "search-results", "search-results-view"));
  ASSERT_TRUE(stepChecked(Qt::Key_Up, 5, "search-results", "search-results-view"));
  ASSERT_TRUE(holdChecked(Qt::Key_Up, 0, "search-results", "search-results-view"));
  // Past the first result the field takes the focus; Down returns to the first.
  if (!focusIn("search-results")) {
    key(Qt::Key_Down);
    ASSERT_TRUE(waitFocusIn("search-results")) << focusPath().toStdString();
  }

  // The first 30 results made favourites with the menu key, a step at a time.
  ASSERT_EQ(focusedRow("search-results"), 0);
  for (int i = 0; i < kFavoriteCount; ++i) {
    key(Qt::Key_Menu);
    if (i + 1 < kFavoriteCount) {
      ASSERT_TRUE(stepChecked(Qt::Key_Down, 1, "search-results", "search-results-view"));
    }
  }
  ASSERT_EQ(focusedRow("search-results"), kFavoriteCount - 1);
  // OK plays the result drawn focused.
  ASSERT_TRUE(stepChecked(Qt::Key_Up, 4, "search-results", "search-results-view"));
  const QString result = modelRows("search-results", "title").value(focusedRow("search-results"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFor([&] { return playing() == result; }, 20000)) << playing().toStdString();
  ASSERT_TRUE(playerTakesKeys());
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFor([&] { return !homeValue("fullPlayerShown").toBool(); }, 10000));

  // The favourites browser (no sidebar row leads there): its 30 rows walked alike.
  ASSERT_TRUE(QMetaObject::invokeMethod(tvHome(), "confirmSection", Q_ARG(int, kFavorites)));
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("fav-items")) << focusPath().toStdString();
  ASSERT_TRUE(waitFor([&] { return modelRows("fav-items", "title").size() == kFavoriteCount; }, 5000));
  ASSERT_TRUE(focusedShown("fav-items", "fav-items-view"));
  ASSERT_TRUE(holdChecked(Qt::Key_Down, kFavoriteCount - 1, "fav-items", "fav-items-view"));
  ASSERT_TRUE(holdChecked(Qt::Key_Up, 0, "fav-items", "fav-items-view"));
  ASSERT_TRUE(stepChecked(Qt::Key_Down, 12, "fav-items", "fav-items-view"));
  const QString favourite = modelRows("fav-items", "title").value(focusedRow("fav-items"));
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFor([&] { return playing() == favourite; }, 20000)) << playing().toStdString();
}

// Short holds, of two rows each, while other work keeps every core busy six times over:
// however few frames the window then makes, each is looked at, and a slow machine is no
// fault of the list.
TEST_F(TvBrowsingE2e, ShortHoldsOnABusyMachineAreLookedAtOnEveryFrame) {
  RUN_ISOLATED_ON_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(startOnAccount());
  ASSERT_NO_FATAL_FAILURE(searchOnTv("docu"));
  ASSERT_EQ(modelRows("search-results", "title").size(), kDocs);
  const auto busy = [](const std::function<::testing::AssertionResult()>& step) {
    std::vector<std::jthread> loops;
    for (unsigned i = 0; i < 6 * std::max(1u, std::thread::hardware_concurrency()); ++i)
      loops.emplace_back([](std::stop_token stop) {
        std::atomic<unsigned long> spin = 0;
        while (!stop.stop_requested()) spin.fetch_add(1, std::memory_order_relaxed);
      });
    return step();
  };
  ASSERT_TRUE(stepChecked(Qt::Key_Down, kDocs - 3, "search-results", "search-results-view"));
  ASSERT_TRUE(busy([&] { return holdChecked(Qt::Key_Down, kDocs - 1, "search-results", "search-results-view"); }));
  ASSERT_TRUE(stepChecked(Qt::Key_Up, kDocs - 3, "search-results", "search-results-view"));
  ASSERT_TRUE(busy([&] { return holdChecked(Qt::Key_Up, 0, "search-results", "search-results-view"); }));
}

// A switch of playlist by the chip, back, and by removing the active one on the manager:
// the live guide shows each playlist's own programmes, never "No schedule".
TEST_F(TvBrowsingE2e, APlaylistSwitchBringsItsOwnGuideAndBack) {
  RUN_ISOLATED();
  test::GuideLibrary guide;
  guide.serve(server, 600);
  storeXtreamBox();
  prepareLibrary(server.url("/guide.m3u").toString());
  startTvApp();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); }, 30000));
  EXPECT_TRUE(programmesIn("News").contains("Running Show")) << programmesIn("News").join(",").toStdString();

  // The account chosen, and the first list again as soon as the account's channels show
  // (its load, guide and all, still running): the first list's programmes, and they stay.
  ASSERT_NO_FATAL_FAILURE(switchTvPlaylist(1, "Xtream Box"));
  ASSERT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().contains("Xtream Live"); }, 30000));
  ASSERT_NO_FATAL_FAILURE(switchTvPlaylist(-1, "Loopback"));
  ASSERT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); }, 30000));
  const QStringList back = programmesIn("News");
  EXPECT_TRUE(back.contains("Running Show")) << back.join(",").toStdString();
  QTest::qWait(2000);
  window()->grabWindow();
  QQuickItem* cells = test::findItem(window()->contentItem(), "tvGuideRowCells_0", true);
  ASSERT_NE(cells, nullptr);
  EXPECT_TRUE(cells->isVisible() && cells->property("count").toInt() >= 3) << "the row draws its programmes";

  // Both lists stored now: each switch shows the chosen one's guide.
  ASSERT_NO_FATAL_FAILURE(switchTvPlaylist(1, "Xtream Box"));
  EXPECT_TRUE(programmesIn("Xtream Live").contains("Xtream Show"));
  ASSERT_NO_FATAL_FAILURE(switchTvPlaylist(-1, "Loopback"));
  EXPECT_TRUE(programmesIn("News").contains("Running Show"));

  // The active list removed on the manager: the other one is active, with its guide.
  ASSERT_TRUE(enterTvSection(kPlaylists));
  ASSERT_TRUE(waitFocusIn("tvOpenManager")) << focusPath().toStdString();
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvNameField")) << focusPath().toStdString();
  ASSERT_NO_FATAL_FAILURE(removeFirstOnTvManager());
  key(Qt::Key_Back);
  ASSERT_TRUE(waitVisible("tvHomeScreen"));
  ASSERT_TRUE(waitFor([&] { return tvActiveList() == "Xtream Box"; }, 10000)) << tvActiveList().toStdString();
  ASSERT_TRUE(backToTvSidebar()) << focusPath().toStdString();
  // The live section again, its groups left at once for the sidebar.
  ASSERT_TRUE(enterTvSection(kLive));
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  ASSERT_TRUE(backToTvSidebar()) << focusPath().toStdString();
  EXPECT_TRUE(programmesIn("Xtream Live").contains("Xtream Show"));
}

// A channel of the Xtream account played, the M3U playlist chosen, the program left by a
// held Back: the next start plays nothing of the account, and the M3U playlist's own
// channels play and zap.
TEST_F(TvBrowsingE2e, AfterARestartThePictureTheListAndZappingAgree) {
  RUN_ISOLATED_ON_DISPLAY();
  QByteArray list = "#EXTM3U\n";
  for (const char* name : {"Alpha", "Beta"}) {
    list += QByteArray("#EXTINF:-1 group-title=\"News\",") + name + "\n" +
            server.url(QByteArray("/live/") + name + ".ts").toString().toUtf8() + "\n";
    server.route(QByteArray("/live/") + name + ".ts", liveStreamResponse({.seconds = 60}));
  }
  list += "#EXTINF:-1 group-title=\"Sport\",Gamma\nhttp://127.0.0.1:9/gamma\n";
  server.route("/tv.m3u", ServerResponse::text(list, "audio/x-mpegurl"));
  storeXtreamBox();
  prepareLibrary(server.url("/tv.m3u").toString());
  startTvApp();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); }, 30000));

  // The account's first channel, full screen, then the M3U playlist chosen again.
  ASSERT_NO_FATAL_FAILURE(switchTvPlaylist(1, "Xtream Box"));
  ASSERT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().contains("Xtream Live"); }, 30000));
  ASSERT_NO_FATAL_FAILURE(playFirstOf("Xtream Live", "Xtream One"));
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  ASSERT_TRUE(backToTvSidebar()) << focusPath().toStdString();
  ASSERT_NO_FATAL_FAILURE(switchTvPlaylist(-1, "Loopback"));
  holdKey(Qt::Key_Back, 3);
  // The program ends once the close goes through: what the quit waits for is written.
  ASSERT_TRUE(waitClosedThrough());

  vc.reset();
  startTvApp();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); }, 30000));
  EXPECT_EQ(tvActiveList(), "Loopback");
  // The last channel would have been started with the list's first frames.
  QTest::qWait(1000);
  EXPECT_FALSE(homeValue("hasChannel").toBool()) << playing().toStdString();
  EXPECT_FALSE(homeValue("fullPlayerShown").toBool());

  // Every key does what it shows: the groups move, a channel plays, Down zaps to the next.
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  const int group = homeValue("groupIndex").toInt();
  key(Qt::Key_Down);
  ASSERT_TRUE(waitFor([&] { return homeValue("groupIndex").toInt() == group + 1; }, 2000));
  key(Qt::Key_Left);
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_NO_FATAL_FAILURE(playFirstOf("News", "Alpha"));
  key(Qt::Key_Down);
  ASSERT_TRUE(waitFor([&] { return playing() == "Beta"; }, 20000)) << playing().toStdString();
}

// A channel of one list plays when the chip switches to the other, whose guide uses the
// same keys: neither the preview nor the full player shows the other list's programme for
// it, and Down in the full player zaps into the list now active.
TEST_F(TvBrowsingE2e, AfterASwitchByTheChipDownZapsIntoTheNewListAndNoOtherGuideShows) {
  RUN_ISOLATED_ON_DISPLAY();
  serveTwoListsOneGuideKeys();
  startTvApp();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); }, 30000));
  ASSERT_TRUE(programmesIn("News").contains("Alpha Show"));
  ASSERT_NO_FATAL_FAILURE(playFirstOf("News", "Alpha"));
  ASSERT_TRUE(waitFor([&] { return fullPlayerValue("programTitle").toString() == "Alpha Show"; }, 20000));

  // Back to the home, Alpha in the preview; the chip chooses Second, its guide comes in.
  ASSERT_TRUE(pressOnX(Qt::Key_Escape));
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  ASSERT_TRUE(backToTvSidebar()) << focusPath().toStdString();
  ASSERT_NO_FATAL_FAILURE(switchTvPlaylist(1, "Second"));
  ASSERT_TRUE(waitFor([&] {
    const auto asked = server.requests();
    return std::any_of(asked.begin(), asked.end(), [](const auto& r) { return r.path() == "/b.xml"; });
  }, 30000));
  const QStringList second = programmesIn("News");
  ASSERT_TRUE(second.contains("Bravo Show")) << second.join(",").toStdString();
  EXPECT_EQ(playing(), "Alpha");
  window()->grabWindow();
  EXPECT_EQ(textOf("tvPreviewNow"), "") << "Bravo's programme shown for Alpha in the preview";

  // The full player again, by Back on the sidebar: still nothing of Second's guide.
  ASSERT_TRUE(focusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(pressOnX(Qt::Key_Escape));
  ASSERT_TRUE(waitVisible("tvFullPlayer"));
  ASSERT_TRUE(playerTakesKeys());
  EXPECT_EQ(fullPlayerValue("title").toString(), "Alpha");
  EXPECT_EQ(fullPlayerValue("programTitle").toString(), "") << "Bravo's programme shown for Alpha";

  // Down zaps into Second's News, its first channel, with its own programme.
  ASSERT_TRUE(pressOnX(Qt::Key_Down));
  ASSERT_TRUE(waitFor([&] { return playing() == "Bravo"; }, 20000)) << playing().toStdString();
  EXPECT_TRUE(waitFor([&] { return fullPlayerValue("programTitle").toString() == "Bravo Show"; }, 10000))
      << fullPlayerValue("programTitle").toString().toStdString();
  ASSERT_TRUE(pressOnX(Qt::Key_Down));
  ASSERT_TRUE(waitFor([&] { return playing() == "Brio"; }, 20000)) << playing().toStdString();
}

// The first load of a list whose server is down fails; the live section says so and keeps
// its "Try again" for the remote after the red bar has gone. Once the server is up, the
// retry by keys loads the list and the parental question follows.
TEST_F(TvBrowsingE2e, AFailedFirstLoadIsRetriedByKeysOnceTheServerIsUp) {
  RUN_ISOLATED();
  // The server's address, with nothing listening there yet.
  quint16 port = 0;
  {
    QTcpServer reserve;
    ASSERT_TRUE(reserve.listen(QHostAddress::LocalHost, 0));
    port = reserve.serverPort();
  }
  HttpServer late;
  late.route("/late.m3u",
             ServerResponse::text("#EXTM3U\n#EXTINF:-1 group-title=\"News\",Alpha News\nhttp://127.0.0.1:9/a\n"
                                  "#EXTINF:-1 group-title=\"XXX Late\",Night Show\nhttp://127.0.0.1:9/x\n",
                                  "audio/x-mpegurl"));
  prepareLibrary(QStringLiteral("http://127.0.0.1:%1/late.m3u").arg(port));
  QElapsedTimer since;
  since.start();
  startTvApp();
  // The red bar's action holds the focus, and nothing else is drawn focused.
  ASSERT_TRUE(waitFocusIn("snackBarActionButton")) << focusPath().toStdString();
  window()->grabWindow();
  ASSERT_TRUE(item("tvSidebarRow_0"));
  EXPECT_FALSE(item("tvSidebarRow_0")->property("highlighted").toBool()) << "one item drawn focused";
  ASSERT_TRUE(waitVisible("tvLoadFailed"));
  EXPECT_EQ(textOf("tvLoadFailedText"), "Failed to load the list. Check the connection and the server.");

  // 20 s on the bar has long gone; the live section still offers the retry.
  ASSERT_TRUE(waitFor([&] { return !visible("snackBar") && since.elapsed() > 20'000; }, 40'000));
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  EXPECT_TRUE(visible("tvLoadFailed"));
  ASSERT_TRUE(late.listen(port));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tvRetryLoad")) << focusPath().toStdString();
  ASSERT_TRUE(item("tvRetryLoad"));
  EXPECT_EQ(item("tvRetryLoad")->property("text").toString(), "Try again");
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvParentalChoiceDialog")) << focusPath().toStdString();
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().contains("XXX Late"); }, 20000));
  EXPECT_FALSE(visible("tvLoadFailed"));
}

}  // namespace
}  // namespace oskelu::app
