// The grid's row item in a real window: what it draws and what a click finds agree, for
// every kind of programme, and a recycled row shows its new channel.
#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

#include "features/guide/guide_grid_row_item.h"
#include "features/guide/guide_grid_state.h"
#include "features/guide/guide_test_support.h"
#include "testing/wait.h"

namespace oskelu::features {
namespace {

using namespace testing_support;
using test::at;
using test::guideChannel;
using test::programme;

class GridRowTest : public ::testing::Test, public test::GuideFixture {
 protected:
  std::unique_ptr<GuideGridState> grid;
  QQuickWindow window;
  GuideGridRowItem* row = nullptr;

  void SetUp() override {
    storePlaylist("p");
    storeChannel(guideChannel("a", "p", QString("News"), QString("a.tv")));
    storeChannel(guideChannel("b", "p", QString("News"), QString("b.tv")));
    clock->advanceTo(at(14, 20));  // window 12:00 to 20:00
    start();
    grid = std::make_unique<GuideGridState>(services.get());
    setGuide({{"a.tv",
               {programme("a.tv", "Early", at(11, 0), at(13, 0)), programme("a.tv", "Now", at(14, 0), at(15, 0)),
                programme("a.tv", "Blip", at(15, 30), at(15, 30)),
                programme("a.tv", QString::fromUtf8("أخبار المساء مع تقرير الطقس الكامل"), at(16, 0), at(17, 0)),
                programme("a.tv", "Late", at(19, 30), at(22, 0))}},
              {"b.tv", {programme("b.tv", "Other", at(12, 0), at(13, 0))}}});
    ASSERT_TRUE(waitUntil([&] { return grid->rows().count() == 2; }));
    window.resize(GuideGridState::kContentWidth, 80);
    window.setColor(Qt::white);
    row = new GuideGridRowItem(window.contentItem());
    row->setSize({GuideGridState::kContentWidth, GuideGridState::kRowHeight});
    row->setForeground(Qt::black);
    row->setAccent(Qt::blue);
    row->setGuide(grid.get());
    row->setRow(0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  ~GridRowTest() override {
    delete row;
    grid.reset();
  }
};

TEST_F(GridRowTest, AClickLandsOnTheProgrammeDrawnUnderIt) {
  ASSERT_EQ(row->cellCount(), 5);
  QSignalSpy activated(row, &GuideGridRowItem::activated);
  const QImage shot = window.grabWindow();
  struct Case {
    int index;
    qreal share;  // across the box
  } cases[] = {{0, 0.02}, {0, 0.98}, {1, 0.5}, {2, 0.5} /* no length: 8 px */, {3, 0.1}, {3, 0.9}, {4, 0.5}};
  for (const auto& c : cases) {
    const QRectF box = row->programmeRect(c.index);
    ASSERT_FALSE(box.isEmpty()) << c.index;
    const QPoint point(int(box.left() + box.width() * c.share), int(box.center().y()));
    // The box is drawn where the click finds it: its top border is not the window's white.
    EXPECT_NE(shot.pixelColor(point.x(), int(box.top())), QColor(Qt::white)) << c.index;
    QTest::mouseClick(&window, Qt::LeftButton, {}, point);
    ASSERT_EQ(activated.size(), 1) << c.index << " at " << point.x();
    EXPECT_EQ(activated.takeFirst().value(0).toInt(), c.index);
  }
  EXPECT_EQ(row->programmeRect(2).width(), GuideGridState::kMinCellWidth);
  // Between programmes: nothing drawn, nothing found.
  EXPECT_EQ(shot.pixelColor(1500, 26), QColor(Qt::white));
  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(1500, 26));
  // Pressed on a programme, let go off the row: no click.
  const QPoint on = row->programmeRect(1).center().toPoint();
  QTest::mousePress(&window, Qt::LeftButton, {}, on);
  QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(on.x(), 70));
  EXPECT_EQ(activated.size(), 0);
}

TEST_F(GridRowTest, ARecycledRowShowsItsNewChannelAndARebuildItsNewProgrammes) {
  row->setRow(1);
  ASSERT_EQ(row->cellCount(), 1);
  EXPECT_EQ(row->programmeRect(0), QRectF(0, 3, 240, GuideGridState::kRowHeight - 6));
  EXPECT_TRUE(row->programmeRect(1).isEmpty());
  EXPECT_TRUE(testing_support::waitFor([&] { return window.grabWindow().pixelColor(400, 3) == QColor(Qt::white); }, 10000));
  setGuide({{"a.tv", {programme("a.tv", "Now", at(14, 0), at(15, 0))}},
            {"b.tv", {programme("b.tv", "Later", at(12, 0), at(14, 0))}}});
  ASSERT_TRUE(waitUntil([&] { return row->programmeRect(0).width() == 480; }));
  EXPECT_TRUE(testing_support::waitFor([&] { return window.grabWindow().pixelColor(400, 3) != QColor(Qt::white); }, 10000));
}

// The pixels of a band of the window, [x, x + w) across the row's height.
QImage band(const QImage& shot, int x, int w) { return shot.copy(x, 0, w, GuideGridState::kRowHeight); }

// Whether two pictures differ by at most `tolerance` in every channel of every pixel.
bool alike(const QImage& a, const QImage& b, int tolerance) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance)
        return false;
    }
  return true;
}

TEST_F(GridRowTest, AnOpaqueRowLooksAsItDoesOverItsBackground) {
  // The same row drawn over the window's colour and with that colour painted in: the
  // translucent boxes must come out the same, light and dark.
  for (const QColor& under : {QColor(Qt::white), QColor("#121212")}) {
    const QColor ink = under == Qt::white ? QColor(Qt::black) : QColor(Qt::white);
    window.setColor(under);
    row->setForeground(ink);
    row->setBackground(Qt::transparent);
    ASSERT_FALSE(row->opaquePainting());
    QImage over;
    ASSERT_TRUE(testing_support::waitFor([&] {
      over = window.grabWindow();
      return over.pixelColor(1500, 26) == under && over.pixelColor(int(row->programmeRect(0).center().x()), 26) != under;
    }, 10000));
    row->setBackground(under);
    ASSERT_TRUE(row->opaquePainting());
    // A red window shows through nowhere: the row paints its own background.
    window.setColor(Qt::red);
    QImage opaque;
    EXPECT_TRUE(testing_support::waitFor([&] {
      opaque = window.grabWindow();
      return opaque.pixelColor(1500, 26) == under;
    }, 10000)) << under.name().toStdString();
    EXPECT_TRUE(alike(band(over, 0, GuideGridState::kContentWidth), band(opaque, 0, GuideGridState::kContentWidth), 2))
        << under.name().toStdString();
  }
}

TEST_F(GridRowTest, OnlyThePartNearTheViewIsPaintedAndTheRestAsTheViewComes) {
  row->setBackground(Qt::white);
  // Rows 0 and 1 start their tiles at different places.
  ASSERT_NE(GuideGridRowItem::tilePhase(0), GuideGridRowItem::tilePhase(1));
  // Row 0 has a programme at 14:00 (x 480 to 720), row 1 none.
  auto paintedWhole = [&](int r) {
    row->setViewWidth(-1);
    row->setRow(r);
    QImage whole;
    EXPECT_TRUE(testing_support::waitFor([&] {
      whole = window.grabWindow();
      return (whole.pixelColor(600, 3) != QColor(Qt::white)) == (r == 0);
    }, 10000)) << "row " << r;
    return whole;
  };
  for (int r : {0, 1}) {
    const QImage whole = paintedWhole(r);
    // The other channel painted whole, then this one again through a narrow view: what
    // was painted for the other channel must never show where the view goes next.
    paintedWhole(1 - r);
    constexpr int kView = 300;
    row->setViewX(0);
    row->setViewWidth(kView);
    row->setRow(r);
    for (int x : {0, 700, 1620, 900, 0}) {
      row->setViewX(x);
      EXPECT_TRUE(testing_support::waitFor([&] { return alike(band(window.grabWindow(), x, kView), band(whole, x, kView), 0); },
                                  10000))
          << "row " << r << ", view at " << x;
    }
    // The whole row when asked for all of it.
    row->setViewWidth(-1);
    EXPECT_TRUE(testing_support::waitFor([&] { return alike(window.grabWindow(), whole, 0); }, 10000)) << "row " << r;
  }
}

}  // namespace
}  // namespace oskelu::features
