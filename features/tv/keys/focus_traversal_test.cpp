// The choice of the next control in an arrow's direction, on plain rectangles. The
// Qt Quick tests check the same on laid-out controls.
#include <gtest/gtest.h>

#include <QList>
#include <QRectF>

#include "features/tv/keys/focus_traversal.h"
#include "testing/case_names.h"

namespace oskelu::tv {
namespace {

using testing_support::PrintTo;

struct TraversalCase {
  const char* name;
  QRectF from;
  Direction direction;
  int expected;  // index into kControls, or -1
};

// Two rows of three 100x50 buttons 20 px apart, and a wide field below them.
const QList<QRectF> kControls{QRectF(0, 0, 100, 50),   QRectF(120, 0, 100, 50),  QRectF(240, 0, 100, 50),
                              QRectF(0, 70, 100, 50),  QRectF(120, 70, 100, 50), QRectF(240, 70, 100, 50),
                              QRectF(0, 160, 340, 52)};

class Traversal : public ::testing::TestWithParam<TraversalCase> {};

TEST_P(Traversal, PicksTheNearestControlThatWay) {
  const TraversalCase& c = GetParam();
  QList<QRectF> others;
  QList<int> index;
  for (int i = 0; i < kControls.size(); ++i)
    if (kControls[i] != c.from) {
      others << kControls[i];
      index << i;
    }
  const int got = nearestInDirection(c.from, others, c.direction);
  EXPECT_EQ(got < 0 ? -1 : index[got], c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Traversal,
    ::testing::Values(TraversalCase{"rightToTheNeighbour", kControls[0], Direction::right, 1},
                      TraversalCase{"leftToTheNeighbour", kControls[2], Direction::left, 1},
                      TraversalCase{"downStaysInItsColumn", kControls[1], Direction::down, 4},
                      TraversalCase{"upStaysInItsColumn", kControls[5], Direction::up, 2},
                      TraversalCase{"nothingRightOfTheLastColumn", kControls[5], Direction::right, -1},
                      TraversalCase{"nothingAboveTheTopRow", kControls[0], Direction::up, -1},
                      TraversalCase{"downFromTheRowReachesTheWideField", kControls[5], Direction::down, 6},
                      // From the wide field, up prefers the overlapping control nearest its centre.
                      TraversalCase{"upFromTheWideFieldToTheMiddle", kControls[6], Direction::up, 4},
                      TraversalCase{"leftAcrossAGap", QRectF(400, 100, 50, 50), Direction::left, 5},
                      // A control off to the side is taken only when nothing lies straight that way.
                      TraversalCase{"offToTheSideWhenNothingIsStraight", QRectF(400, 300, 50, 50), Direction::left,
                                    6}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oskelu::tv
