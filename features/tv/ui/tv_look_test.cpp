// The focus look's colours, channel by channel.
#include <gtest/gtest.h>

#include "features/tv/ui/tv_look.h"
#include "testing/case_names.h"

namespace oskelu::tv {
namespace {

using testing_support::PrintTo;

struct BorderCase {
  const char* name;
  QRgb primary;
  QRgb border;
};

class FocusBorder : public ::testing::TestWithParam<BorderCase> {};

TEST_P(FocusBorder, Is45PercentOfTheWayToWhite) {
  EXPECT_EQ(tvFocusBorderColor(QColor::fromRgba(GetParam().primary)).rgba(), GetParam().border);
}

// r' = r + (255 - r) * 0.45 with the fraction dropped, alpha alike.
INSTANTIATE_TEST_SUITE_P(Look, FocusBorder,
                         ::testing::Values(BorderCase{"gray", 0xFF607D8B, 0xFFA7B7BF},
                                           BorderCase{"red", 0xFFC62828, 0xFFDF8888},
                                           BorderCase{"black", 0xFF000000, 0xFF727272},
                                           BorderCase{"white", 0xFFFFFFFF, 0xFFFFFFFF},
                                           BorderCase{"halfTransparent", 0x80000000, 0xB9727272}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FocusGlow, IsThePrimaryAt55PercentBlurred18Spread1) {
  const TvFocusGlow glow = tvFocusGlow(QColor::fromRgba(0xFF1565C0));
  EXPECT_EQ(glow.color.rgba(), 0x8C1565C0u);  // 0.55 * 255 = 140.25
  EXPECT_EQ(glow.blurRadius, 18);
  EXPECT_EQ(glow.spreadRadius, 1);
}

TEST(FocusGlow, FollowsTheAccentColour) {
  EXPECT_NE(tvFocusGlow(QColor::fromRgba(0xFF2E7D32)).color, tvFocusGlow(QColor::fromRgba(0xFFC62828)).color);
  EXPECT_NE(tvFocusBorderColor(QColor::fromRgba(0xFF2E7D32)), tvFocusBorderColor(QColor::fromRgba(0xFFC62828)));
}

// A row 800 wide grows 20 at each side; the glow (blur 18, spread 1) reaches 19 beyond
// its frame, enlarged with the row; a frame inside the row takes that much off.
TEST(FocusRoom, HoldsTheEnlargedRowAndItsGlow) {
  EXPECT_EQ(TvLookObject::focusRoom(800), 40);
  EXPECT_EQ(TvLookObject::focusRoom(0), 20);
  EXPECT_EQ(TvLookObject::focusRoom(800, 4), 36);
  EXPECT_EQ(TvLookObject::focusRoom(0, 40), 0);
}

}  // namespace
}  // namespace oskelu::tv
