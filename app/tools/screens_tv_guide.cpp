// Screens of the ten-foot live section, reached by remote keys alone: the groups panel,
// the live guide grid with its focused cell and badge, the Sort chip, the reminder
// dialog, and the preview bar of a playing channel over the guide.
#include "app/guide_library.h"
#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

TEST_F(Screens, TvGuide) {
  RUN_ISOLATED();
  // Left to right in every language, the arrows as they are.
  const Qt::Key forward = Qt::Key_Right;
  GuideLibrary library;
  library.serve(server, 900, 12);
  // The guide's channels, each playing the test pattern.
  QByteArray m3u = "#EXTM3U url-tvg=\"" + server.url("/guide.xml").toEncoded() + "\"\n";
  const char* groups[] = {"Nachrichten", "Sport", "Kultur und Gesellschaft"};
  for (int i = 0; i < 12; ++i) {
    const QByteArray name = i == 0   ? "Erstes Deutsches Nachrichtenfernsehen HD"
                            : i == 1 ? "Sport Eins"
                                     : "Kanal " + QByteArray::number(i);
    m3u += "#EXTINF:-1 tvg-id=\"ch" + QByteArray::number(i) + ".tv\" group-title=\"" + groups[i % 3] + "\"," + name +
           "\n" + server.url(QByteArray("/live/") + char('a' + i % 5) + ".ts").toEncoded() + "\n";
  }
  server.route("/tvguide.m3u", testing_support::ServerResponse::text(m3u, "audio/x-mpegurl"));
  prepareLibrary(server.url("/tvguide.m3u").toString());
  applyShotLook();
  startTvApp();
  window()->show();
  ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
  // The groups once the list is loaded.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* h = item("tvHomeScreen");
    QObject* home = h ? h->property("state").value<QObject*>() : nullptr;
    return home && home->property("groupLabels").toStringList().contains("Sport");
  }, 20000));
  key(forward);
  ASSERT_TRUE(waitFocusIn("tv-groups"));
  key(Qt::Key_Down);
  // The guide's first row has its programmes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("tvGuideRowCells_0") != nullptr; }, 20000));
  QTest::qWait(400);
  shot("tv-guide-groups");

  key(forward);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid"));
  key(Qt::Key_Down);
  key(forward);
  QTest::qWait(400);
  shot("tv-guide-grid");
  key(forward);
  QTest::qWait(400);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitFocusIn("tvChoiceDialog"));
  QTest::qWait(300);
  shot("tv-guide-reminder");
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid"));
  key(Qt::Key_Up, 2);
  QTest::qWait(400);
  shot("tv-guide-sort-chip");

  // A channel played, then the guide under its preview bar, the bar focused.
  key(Qt::Key_Down);
  key(Qt::Key_Select);
  ASSERT_TRUE(waitVisible("tvFullPlayer", 10000));
  QTest::qWait(1500);
  key(Qt::Key_Back);
  ASSERT_TRUE(waitFocusIn("tv-epg-grid"));
  QTest::qWait(1500);
  shot("tv-guide-playing");
  key(Qt::Key_Up, 2);
  ASSERT_TRUE(waitFocusIn("tv-preview"));
  QTest::qWait(800);
  shot("tv-guide-preview");
}

}  // namespace
}  // namespace oskelu::app::test
