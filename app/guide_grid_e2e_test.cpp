// The programme grid in the real program: a click on a programme opens that programme's
// dialog after the grid has scrolled, in a left-to-right and a right-to-left language.
#include "app/app_harness.h"
#include "app/guide_grid_steps.h"
#include "app/guide_library.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

class GuideGridE2e : public test::GuideGridSteps<test::AppHarness> {
 protected:
  test::GuideLibrary library;

  void clicksLandOnTheirProgrammes(const QString& language) {
    library.serve(server, 600);
    prepareLibrary(server.url("/guide.m3u").toString());
    setLook("light", language);
    startApp();
    ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000)) << titles().join(",").toStdString();
    ASSERT_NO_FATAL_FAILURE(openGrid());
    const QStringList channels = modelRows("gridRows", "title");
    // Every row: earlier (cut at the window's start), now, soon, later.
    struct Case {
      int row, index;
      QPointF share;
      const char* title;
    } cases[] = {{0, 1, {0.9, 0.5}, "Running Show"},
                 {1, 2, {0.05, 0.2}, "Soon Show"},
                 {2, 1, {0.95, 0.8}, "Running Show"},
                 {1, 3, {0.1, 0.5}, "Late Film"}};
    // Scrolled on from where it opened (at now), the boxes go with the grid.
    QQuickItem* strip = item("gridStrip");
    ASSERT_TRUE(testing_support::waitFor([&] { return strip->property("contentX").toReal() > 0; }, 5000));
    strip->setProperty("contentX", strip->property("contentX").toReal() + 120);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "row " << c.row << " programme " << c.index);
      ASSERT_TRUE(clickProgramme(c.row, c.index, c.share));
      ASSERT_TRUE(waitVisible("programDialog", 5000));
      EXPECT_EQ(item("programDialog")->property("title").toString(), c.title);
      EXPECT_TRUE(item("programInfo")->property("text").toString().startsWith(channels[c.row]));
      ASSERT_TRUE(click("programClose"));
      ASSERT_TRUE(testing_support::waitFor([&] { return !visible("programDialog") && !pageCovered(); }, 5000));
    }
  }
};

// The keyboard: the arrows scroll the grid a step at a time, Esc closes it.
TEST_F(GuideGridE2e, TheArrowKeysScrollTheGridAndEscClosesIt) {
  RUN_ISOLATED();
  library.serve(server, 600);
  prepareLibrary(server.url("/guide.m3u").toString());
  startApp();
  ASSERT_TRUE(testing_support::waitFor([&] { return titles().size() == 3; }, 20000));
  ASSERT_NO_FATAL_FAILURE(openGrid());
  QQuickItem* strip = item("gridStrip");
  ASSERT_TRUE(testing_support::waitFor([&] { return strip->hasActiveFocus(); }, 5000)) << focusPath().toStdString();
  ASSERT_TRUE(testing_support::waitFor([&] { return strip->property("contentX").toReal() > 0; }, 5000));  // at now
  const qreal x = strip->property("contentX").toReal();
  QTest::keyClick(window(), Qt::Key_Left);
  EXPECT_TRUE(testing_support::waitFor([&] { return strip->property("contentX").toReal() < x; }, 5000)) << x;
  const qreal left = strip->property("contentX").toReal();
  QTest::keyClick(window(), Qt::Key_Right);
  EXPECT_TRUE(testing_support::waitFor([&] { return strip->property("contentX").toReal() > left; }, 5000)) << left;
  QTest::keyClick(window(), Qt::Key_Escape);
  EXPECT_TRUE(testing_support::waitFor([&] { return !visible("epgGridScreen"); }, 5000));
}

TEST_F(GuideGridE2e, AClickOnAProgrammeOpensThatProgramme) {
  RUN_ISOLATED();
  clicksLandOnTheirProgrammes("en");
}

TEST_F(GuideGridE2e, AClickOnAProgrammeOpensThatProgrammeRightToLeft) {
  RUN_ISOLATED();
  clicksLandOnTheirProgrammes("ar");
}

}  // namespace
}  // namespace oskelu::app
