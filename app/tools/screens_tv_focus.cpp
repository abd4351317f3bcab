// Screens of the ten-foot focus: the red bar of a list that failed to load, with its
// "Try again" holding the focus, and the home offering the retry after the bar; the home
// with the focus in each of its areas. Exactly one focus is drawn in each.
#include "app/guide_library.h"
#include "app/tools/screens.h"
#include "app/tv_focus_looks.h"

namespace oskelu::app::test {
namespace {

// Once the looks have settled, one focus is drawn, held by `holder`.
void expectOneFocus(QQuickWindow* window, const QString& holder) {
  QString fault;
  (void)QTest::qWaitFor([&] {
    window->grabWindow();
    fault = oneFocusFault(window, holder);
    return fault.isEmpty();
  }, 5000);
  EXPECT_EQ(fault, "") << holder.toStdString();
}

TEST_F(Screens, TvRetryBar) {
  RUN_ISOLATED();
  server.route("/down.m3u", testing_support::ServerResponse::error(503));
  prepareLibrary(server.url("/down.m3u").toString());
  applyShotLook();
  startTvApp();
  window()->show();
  ASSERT_TRUE(waitFocusIn("snackBarActionButton")) << focusPath().toStdString();
  expectOneFocus(window(), "snackBarActionButton");
  shot("tv-retry-bar");
  // Handed back by an arrow: the bar stays, its action no longer lit.
  key(Qt::Key_Up);
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  expectOneFocus(window(), "tv-sidebar");
  shot("tv-retry-bar-left");
  // The bar gone, the live section still offers the retry, reached by Right.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("snackBar"); }, 20000));
  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tvRetryLoad")) << focusPath().toStdString();
  expectOneFocus(window(), "tv-content");
  shot("tv-load-failed");
}

// The sidebar, the groups, a programme of the guide, its Sort chip, the preview bar of a
// playing channel and the recordings panel, each holding the focus, by remote keys.
TEST_F(Screens, TvFocusAreas) {
  RUN_ISOLATED();
  GuideLibrary library;
  library.serve(server, 900, 6);
  QByteArray m3u = "#EXTM3U url-tvg=\"" + server.url("/guide.xml").toEncoded() + "\"\n";
  const char* groups[] = {"Nachrichten", "Sport", "Kultur und Gesellschaft"};
  for (int i = 0; i < 6; ++i) {
    const QByteArray name = i == 0 ? "Erstes Deutsches Nachrichtenfernsehen HD" : "Kanal " + QByteArray::number(i);
    m3u += "#EXTINF:-1 tvg-id=\"ch" + QByteArray::number(i) + ".tv\" group-title=\"" + groups[i % 3] + "\"," + name +
           "\n" + server.url(QByteArray("/live/") + char('a' + i % 5) + ".ts").toEncoded() + "\n";
  }
  server.route("/focus.m3u", testing_support::ServerResponse::text(m3u, "audio/x-mpegurl"));
  ASSERT_FALSE(GuideLibrary::storeRecording(documents(), support(), "Abendnachrichten mit Wetterbericht", 4096).isEmpty());
  prepareLibrary(server.url("/focus.m3u").toString());
  applyShotLook();
  startTvApp();
  window()->show();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return homeValue("groupLabels").toStringList().size() == 4; }, 20000));
  expectOneFocus(window(), "tv-sidebar");
  shot("tv-focus-sidebar");

  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
  key(Qt::Key_Down);
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("tvGuideRowCells_0") != nullptr; }, 20000));
  expectOneFocus(window(), "tv-groups");
  shot("tv-focus-groups");

  key(Qt::Key_Right);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  key(Qt::Key_Down);
  key(Qt::Key_Right);
  expectOneFocus(window(), "tv-epg-grid");
  shot("tv-focus-guide");
  key(Qt::Key_Up, 2);
  expectOneFocus(window(), "tv-epg-grid");
  shot("tv-focus-guide-chip");

  // The first channel played, back under its preview bar, then the bar.
  key(Qt::Key_Down);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvFullPlayer", 10000));
  QTest::qWait(1500);
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid")) << focusPath().toStdString();
  key(Qt::Key_Up, 2);
  ASSERT_TRUE(waitFocusIn("tv-preview")) << focusPath().toStdString();
  expectOneFocus(window(), "tv-preview");
  shot("tv-focus-preview");

  ASSERT_TRUE(backToTvSidebar());
  ASSERT_TRUE(enterTvSection(6));
  ASSERT_TRUE(waitFocusIn("tvRecordingsPanel")) << focusPath().toStdString();
  expectOneFocus(window(), "tv-content");
  shot("tv-focus-recordings");
}

}  // namespace
}  // namespace oskelu::app::test
