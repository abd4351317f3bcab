#pragma once
// Steps on the programme grid for end-to-end cases: a grid row draws all its programmes
// as one item, so a programme is found through its row's box for it.
#include <QQuickItem>
#include <QRectF>

#include "app/app_harness.h"
#include "testing/wait.h"

namespace oskelu::app::test {

// The box of programme `index` of a grid row, in the scene; empty when the row does not
// draw it.
inline QRectF programmeBoxIn(QQuickItem* row, int index) {
  QRectF box;
  if (!row || !QMetaObject::invokeMethod(row, "programmeRect", Q_RETURN_ARG(QRectF, box), Q_ARG(int, index)) ||
      box.isEmpty())
    return {};
  return row->mapRectToScene(box);
}

template <class Harness>
class GuideGridSteps : public Harness {
 protected:
  QRectF programmeBox(int row, int index) {
    return programmeBoxIn(this->item(QStringLiteral("gridRow_%1").arg(row)), index);
  }
  QPointF programmePoint(int row, int index, QPointF share) {
    const QRectF box = programmeBox(row, index);
    return box.topLeft() + QPointF(box.width() * share.x(), box.height() * share.y());
  }
  // Whether that point of the programme shows in the grid's strip.
  bool programmeShows(int row, int index, QPointF share = {0.5, 0.5}) {
    QQuickItem* strip = this->item("gridStrip");
    return strip && !programmeBox(row, index).isEmpty() &&
           strip->mapRectToScene(strip->boundingRect()).contains(programmePoint(row, index, share));
  }
  // Clicks that point of the programme once it shows and nothing covers the page.
  bool clickProgramme(int row, int index, QPointF share = {0.5, 0.5}) {
    if (!testing_support::waitFor([&] { return programmeShows(row, index, share); }, 20000)) return false;
    static_cast<void>(testing_support::waitFor([&] { return !this->pageCovered(); }, 20000));
    this->window()->grabWindow();
    QTest::mouseClick(this->window(), Qt::LeftButton, {}, programmePoint(row, index, share).toPoint());
    return true;
  }
  // The grid, once the guide of `rows` channels has arrived, with its first row laid out.
  void openGrid(int rows = 3) {
    ASSERT_TRUE(testing_support::waitFor([&] { return this->visible("guideButton"); }, 5000));
    ASSERT_TRUE(testing_support::waitFor([&] {
      this->click("guideButton");
      if (!this->waitVisible("epgGridScreen", 3000)) return false;
      // The rows are built on a worker, a moment after the page shows.
      QQuickItem* page = this->item("epgGridScreen");
      if (page && testing_support::waitFor([&] { return page->property("ready").toBool(); }, 5000) &&
          this->modelRows("gridRows", "channelId").size() == rows)
        return true;
      QTest::keyClick(this->window(), Qt::Key_Escape);  // opened before the guide came: again
      return false;
    }, 20000));
  }
};

}  // namespace oskelu::app::test
