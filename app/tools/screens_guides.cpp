// Screens of the guides, the recordings page and the two reorder pages.
#include "app/guide_grid_steps.h"
#include "app/guide_library.h"
#include "app/tools/screens.h"

namespace oskelu::app::test {
namespace {

TEST_F(Screens, Guides) {
  RUN_ISOLATED();
  GuideLibrary library;
  library.serve(server, 600, 40);
  GuideLibrary::storeRecording(documents(), support(), "Abendnachrichten mit ausführlichem Wetterbericht", 3 << 20);
  // A clip under a minute reads in seconds; its file keeps the title's accents.
  GuideLibrary::storeRecording(documents(), support(), "Chaîne Cinéma 1", 2 << 20, 53, 9000);
  prepareLibrary(server.url("/guide.m3u").toString());
  applyShotLook();
  startApp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return titles().size() == 3; }, 20000)) << titles().join(",").toStdString();
  QObject* home = homeState();  // found only while the home shows
  ASSERT_TRUE(QTest::qWaitFor([&] {
    click("guideButton");
    if (!waitVisible("epgGridScreen", 3000)) return false;
    // The rows are built on a worker, a moment after the page shows.
    QQuickItem* page = item("epgGridScreen");
    if (page && QTest::qWaitFor([&] { return page->property("ready").toBool(); }, 5000) &&
        modelRows("gridRows", "channelId").size() == 40)
      return true;
    QTest::keyClick(window(), Qt::Key_Escape);
    return false;
  }, 20000));
  shot("grid");
  // At the window's start: a programme that began before it is cut at the channel column.
  const QVariant scrolled = item("gridStrip")->property("contentX");
  item("gridStrip")->setProperty("contentX", 0);
  shot("grid-start");
  item("gridStrip")->setProperty("contentX", scrolled);
  const QRectF next = programmeBoxIn(item("gridRow_0"), 3);
  ASSERT_FALSE(next.isEmpty());
  QTest::mouseClick(window(), Qt::LeftButton, {}, next.center().toPoint());
  ASSERT_TRUE(waitVisible("programDialog", 5000));
  shot("grid-dialog");
  ASSERT_TRUE(click("programAction_record"));
  QTest::qWait(300);
  const QString first = modelRows("gridRows", "channelId").first();
  ASSERT_TRUE(GuideLibrary::push(home, "channelGuide", {{"channelId", first}}));
  ASSERT_TRUE(waitVisible("channelGuideScreen", 5000));
  ASSERT_TRUE(click("guideAction_2"));  // a reminder on the next programme
  shot("channel-guide");
  QTest::keyClick(window(), Qt::Key_Escape);
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(waitVisible("tab_recordings", 5000));
  ASSERT_TRUE(click("tab_recordings"));
  ASSERT_TRUE(waitVisible("recordingsView", 5000));
  shot("recordings");
  ASSERT_TRUE(click("deleteRecording_0"));
  ASSERT_TRUE(waitVisible("confirmDialog", 5000));
  shot("recordings-delete");
}

TEST_F(Screens, Reorder) {
  RUN_ISOLATED();
  startOnPlaylist();
  if (waitVisible("parentalChoiceDialog", 5000)) {
    ASSERT_TRUE(click("dialogCancel"));
  }
  QObject* home = homeState();
  openGroup("News");
  const QStringList keys = rows("key");
  for (int i = 1; i < std::min<int>(keys.size(), 4); ++i)
    QMetaObject::invokeMethod(home, "toggleFavorite", Q_ARG(QString, keys[i]));
  ASSERT_TRUE(GuideLibrary::push(home, "groupManager"));
  ASSERT_TRUE(waitVisible("groupManagerScreen", 5000));
  ASSERT_TRUE(click("groupSwitch_1"));
  shot("group-manager");
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(GuideLibrary::push(home, "favoriteOrder"));
  ASSERT_TRUE(waitVisible("favoriteOrderScreen", 5000));
  shot("favorite-order");
}

}  // namespace
}  // namespace oskelu::app::test
