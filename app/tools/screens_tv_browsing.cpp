// Screens of long ten-foot lists walked by remote keys: the films of a long category and
// the search results with the focus deep in them, the films just opened, the favourite
// order over twenty favourites, and the live guide after a switch of playlist and back.
#include "app/guide_library.h"
#include "app/tools/screens.h"
#include "app/tv_library.h"

namespace oskelu::app::test {
namespace {

TEST_F(Screens, TvLongLists) {
  RUN_ISOLATED();
  TvLibrary::serveLongLists(server);
  prepareLibrary(QString::fromLatin1(server.baseUrl()), core::IptvPlaylistType::xtream, "ann", "pw");
  applyShotLook();
  startTvApp();
  window()->show();
  ASSERT_TRUE(waitFocusIn("tv-sidebar"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("tvSidebarRow_2") && item("tvSidebarRow_3"); }, 20000));
  auto settle = [] { QTest::qWait(600); };

  ASSERT_TRUE(enterTvSection(2));
  ASSERT_TRUE(waitFocusIn("tv-groups"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return homeValue("groupLabels").toStringList().size() == 3; }, 20000));
  // Just opened, "All" focused: the list from its first film.
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("vod-items")->property("count").toInt() == TvLibrary::kFilms + 2; }, 20000));
  settle();
  shot("tv-films-opened");
  key(Qt::Key_Down);
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("vod-items"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("vod-items")->property("count").toInt() == TvLibrary::kFilms; }, 20000));
  key(Qt::Key_Down, 35);
  settle();
  shot("tv-films-deep");

  ASSERT_TRUE(backToTvSidebar());
  ASSERT_NO_FATAL_FAILURE(searchOnTv("docu"));
  key(Qt::Key_Down, 25);
  settle();
  shot("tv-search-deep");

  // Twenty of them made favourites (Menu on each, from the top), then put in order: the
  // focused row at 30 % of the list.
  key(Qt::Key_Up, 25);
  for (int i = 0; i < 20; ++i) {
    key(Qt::Key_Menu);
    key(Qt::Key_Down);
  }
  QMetaObject::invokeMethod(tvHome(), "openSortDialog");
  ASSERT_TRUE(waitFocusIn("tvSortDialog"));
  key(Qt::Key_Down, 4);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvFavoriteOrderDialog"));
  key(Qt::Key_Down, 9);
  settle();
  shot("tv-favorite-order");
  key(Qt::Key_Select);
  key(Qt::Key_Down, 3);
  settle();
  shot("tv-favorite-order-carried");
  key(Qt::Key_Back);
}

TEST_F(Screens, TvGuideAfterASwitchBack) {
  RUN_ISOLATED();
  GuideLibrary guide;
  guide.serve(server, 600);
  TvLibrary::serveXtreamBox(server);
  storePlaylist("pl-2", "Xtream Box", QString::fromLatin1(server.baseUrl()), core::IptvPlaylistType::xtream, "ann", "pw");
  prepareLibrary(server.url("/guide.m3u").toString());
  applyShotLook();
  startTvApp();
  window()->show();
  ASSERT_TRUE(waitFocusIn("tv-sidebar"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); }, 20000));
  ASSERT_NO_FATAL_FAILURE(switchTvPlaylist(1, "Xtream Box"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return homeValue("groupLabels").toStringList().contains("Xtream Live"); }, 20000));
  ASSERT_NO_FATAL_FAILURE(switchTvPlaylist(-1, "Loopback"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); }, 20000));
  ASSERT_NO_FATAL_FAILURE(enterTvGroupGrid("News"));
  // Its programmes, from the stored copy or downloaded again.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QObject* grid = item("tv-epg-grid")->property("grid").value<QObject*>();
    QVariantList cells;
    QMetaObject::invokeMethod(grid, "cells", Q_RETURN_ARG(QVariantList, cells), Q_ARG(int, 0));
    return !cells.isEmpty();
  }, 20000));
  shot("tv-guide-after-switch-back");
}

}  // namespace
}  // namespace oskelu::app::test
