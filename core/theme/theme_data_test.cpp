// Component colours and metrics of the built theme, in both brightnesses.

#include <gtest/gtest.h>

#include <QColor>
#include <functional>
#include <variant>

#include "core/theme/theme_data.h"

namespace oskelu::theme {
namespace {

using R = ColorRole;
// The composite values in the table below belong to this seed; another seed means working them out
// again.
constexpr Argb kCinza = 0xFF607D8B;

// Includes the alpha, so a wrong opacity shows as well as a wrong colour. Comparing names compares
// the 8-bit channels, whereas QColor's own equality also looks at the colour model and finer
// channel values. Upper case matches the literals of the tests.
QString name(const QColor& c) { return c.name(QColor::HexArgb).toUpper(); }

// A component colour is either a scheme role, a role at an opacity, or a fixed value.
struct Expect {
  // Which alternative is held tells resolve() whether to look the colour up in the theme or take
  // it as it stands.
  std::variant<ColorRole, Argb> base;
  // At the default the colour keeps its own alpha, so a row without an opacity needs only its
  // base.
  double opacity = 1.0;
};

// Roles are looked up in the theme under test, so a row checks which role a control takes and not
// what colour the scheme gives that role.
QColor resolve(const ThemeData& t, const Expect& e) {
  QColor c = std::holds_alternative<ColorRole>(e.base) ? t.color(std::get<ColorRole>(e.base))
                                                       : QColor::fromRgba(std::get<Argb>(e.base));
  // The exact comparison works because 1.0 is the stored default and not the result of a
  // calculation.
  return e.opacity == 1.0 ? c : withOpacity(c, e.opacity);
}

// One colour of the theme: how to read it, and what it should be in each brightness. `what` names
// the row in a failure message.
struct Row {
  const char* what;
  std::function<QColor(const ThemeData&)> get;
  Expect dark, light;
};

// Builds the theme once for each brightness and runs the whole table against it, picking the dark
// or the light column. A new component colour needs a row here to be covered.
TEST(BuildTheme, ComponentColoursFollowTheTable) {
  const Argb white = 0xFFFFFFFF;
  // In the dark column, the fixed surfaces are written as they are, while the navigation bar, card
  // and app bar hold the finished composite of the primary colour over their surface.
  const std::vector<Row> rows = {
      {"screen", [](auto& t) { return t.scaffoldBackground; }, {0xFF141824u}, {R::surface}},
      {"app bar text", [](auto& t) { return t.appBar.foreground; }, {white}, {R::onPrimary}},
      {"app bar tint", [](auto& t) { return t.appBar.surfaceTint; }, {R::primary}, {R::primary}},
      {"nav indicator", [](auto& t) { return t.navigationBar.indicator; }, {R::primaryContainer}, {R::primaryContainer}},
      {"nav label on", [](auto& t) { return t.navigationBar.labelSelected; }, {R::primary}, {R::primary}},
      {"nav label off", [](auto& t) { return t.navigationBar.labelUnselected; }, {R::onSurfaceVariant}, {R::onSurfaceVariant}},
      {"nav icon on", [](auto& t) { return t.navigationBar.iconSelected; }, {R::onPrimaryContainer}, {R::onPrimaryContainer}},
      {"nav icon off", [](auto& t) { return t.navigationBar.iconUnselected; }, {R::onSurfaceVariant}, {R::onSurfaceVariant}},
      {"nav background light", [](auto& t) { return t.navigationBar.background; }, {0xFF151A1Du}, {R::surfaceContainerHighest}},
      {"card", [](auto& t) { return t.card.color; }, {0xFF1C2122u}, {R::surfaceContainerLow}},
      {"card border", [](auto& t) { return t.card.border; }, {R::primary, 0.12}, {R::outlineVariant}},
      {"field fill", [](auto& t) { return t.textField.fill; }, {R::surfaceContainerHighest, 0.45}, {R::surfaceContainerLowest}},
      {"field border", [](auto& t) { return t.textField.enabledBorder; }, {R::outlineVariant}, {R::outlineVariant}},
      {"field focus", [](auto& t) { return t.textField.focusedBorder; }, {R::primary}, {R::primary}},
      {"field error", [](auto& t) { return t.textField.errorBorder; }, {R::error}, {R::error}},
      {"progress", [](auto& t) { return t.progress.color; }, {R::primary}, {R::primary}},
      {"progress track", [](auto& t) { return t.progress.track; }, {R::primary, 0.18}, {R::primary, 0.18}},
      {"slider active", [](auto& t) { return t.slider.activeTrack; }, {R::primary}, {R::primary}},
      {"slider thumb", [](auto& t) { return t.slider.thumb; }, {R::primary}, {R::primary}},
      {"slider inactive", [](auto& t) { return t.slider.inactiveTrack; }, {R::primary, 0.20}, {R::primary, 0.20}},
      {"slider overlay", [](auto& t) { return t.slider.overlay; }, {R::primary, 0.12}, {R::primary, 0.12}},
      {"chip", [](auto& t) { return t.chip.background; }, {R::surfaceContainerHighest}, {R::surfaceContainerLow}},
      {"chip selected", [](auto& t) { return t.chip.selected; }, {R::primaryContainer}, {R::primaryContainer}},
      {"chip border", [](auto& t) { return t.chip.border; }, {R::outlineVariant}, {R::outlineVariant}},
      {"chip label", [](auto& t) { return t.chip.label; }, {R::onSurface}, {R::onSurface}},
      {"raised", [](auto& t) { return t.raisedButton.background; }, {R::primaryContainer}, {R::primaryContainer}},
      {"raised text", [](auto& t) { return t.raisedButton.foreground; }, {R::onPrimaryContainer}, {R::onPrimaryContainer}},
      {"filled", [](auto& t) { return t.filledButton.background; }, {R::primary}, {R::primary}},
      {"filled text", [](auto& t) { return t.filledButton.foreground; }, {R::onPrimary}, {R::onPrimary}},
      {"outlined text", [](auto& t) { return t.outlinedButton.foreground; }, {R::primary}, {R::primary}},
      {"outlined border", [](auto& t) { return t.outlinedButton.border; }, {R::primary}, {R::primary}},
      {"text button", [](auto& t) { return t.textButton.foreground; }, {R::primary}, {R::primary}},
      {"tab indicator", [](auto& t) { return t.tabs.indicator; }, {white}, {R::onPrimary}},
      {"tab selected", [](auto& t) { return t.tabs.selectedLabel; }, {white}, {R::onPrimary}},
      {"tab unselected", [](auto& t) { return t.tabs.unselectedLabel; }, {white, 0.55}, {R::onPrimary, 0.55}},
      {"sheet", [](auto& t) { return t.bottomSheet.background; }, {0xFF1C1C1Eu}, {R::surface}},
      {"switch thumb", [](auto& t) { return t.switchControl.selectedThumb; }, {R::primary}, {R::primary}},
      {"switch track", [](auto& t) { return t.switchControl.selectedTrack; }, {R::primary, 0.5}, {R::primary, 0.5}},
      {"check box", [](auto& t) { return t.checkBox.selectedFill; }, {R::primary}, {R::primary}},
      {"divider", [](auto& t) { return t.divider.color; }, {R::outlineVariant}, {R::outlineVariant}},
      {"dialog", [](auto& t) { return t.dialog.background; }, {0xFF1C1C1Eu}, {R::surfaceContainerHigh}},
      {"snack bar", [](auto& t) { return t.snackBar.background; }, {0xFF2A2A2Eu}, {R::inverseSurface}},
      {"snack bar text", [](auto& t) { return t.snackBar.foreground; }, {white}, {R::onInverseSurface}},
      {"app bar", [](auto& t) { return t.appBar.background; }, {0xFF172023u}, {R::primary}},
      {"text", [](auto& t) { return t.textColor; }, {R::onSurface}, {R::onSurface}},
  };
  for (const Brightness b : {Brightness::dark, Brightness::light}) {
    const ThemeData t = buildTheme(kCinza, b);
    // Brightness and scheme are set separately in buildTheme, so both are checked. The assertions
    // stop the test here, since with the wrong scheme the rows below would only add noise.
    ASSERT_EQ(t.brightness, b);
    ASSERT_EQ(t.scheme.isDark(), b == Brightness::dark);
    for (const Row& row : rows) {
      const QColor want = resolve(t, b == Brightness::dark ? row.dark : row.light);
      // An expectation rather than an assertion, so one run reports every row that differs, with
      // its name and theme.
      EXPECT_EQ(name(row.get(t)), name(want)) << row.what << (b == Brightness::dark ? " dark" : " light");
    }
  }
}

// "X% over Y" is integer compositing with alpha round(255 * X), values worked out by hand.
TEST(BuildTheme, DarkBlendsOverFixedSurfaces) {
  // The three blended backgrounds use opacities 0.08, 0.05 and 0.04, which become alphas 20, 13
  // and 10.
  struct Case {
    Argb seed;
    const char* appBar;
    const char* navBar;
    const char* card;
  };
  // The two seeds order their channels in opposite ways, blue highest in the first results and red
  // in the second, so swapped channels would show. For the last card, red is 0x22 = 34 = (10 * p +
  // 245 * 26) / 255, which holds for a primary red p of 230 to 255: at such low opacity nearby
  // primaries give the same result.
  for (const Case& c : {Case{kCinza, "#FF172023", "#FF151A1D", "#FF1C2122"},
                        Case{0xFFFF8F00, "#FF231E19", "#FF1D1916", "#FF22201D"}}) {
    const ThemeData t = buildTheme(c.seed, Brightness::dark);
    EXPECT_EQ(name(t.appBar.background), c.appBar);
    EXPECT_EQ(name(t.navigationBar.background), c.navBar);
    EXPECT_EQ(name(t.card.color), c.card);
  }
}

// Several cases tell rounding from truncation: 0.05 gives 12.75 and must become 13, 0.45 gives
// 114.75 and must become 115. Others must round down, such as 0.55, where 140.25 becomes 140. The
// ends 0 and 1 must hit 0 and 255 exactly.
TEST(BuildTheme, OpacityRoundsTheAlpha) {
  const struct {
    double opacity;
    int alpha;
  } cases[] = {{0.04, 10}, {0.05, 13}, {0.08, 20}, {0.12, 31}, {0.18, 46},
               {0.20, 51}, {0.45, 115}, {0.5, 128}, {0.55, 140}, {1.0, 255}, {0.0, 0}};
  for (const auto& c : cases) {
    const QColor q = withOpacity(QColor(0x12, 0x34, 0x56), c.opacity);
    EXPECT_EQ(q.alpha(), c.alpha) << c.opacity;
    // rgb() reports an opaque alpha whatever the colour holds, so the mask leaves just the three
    // channels, which a change of opacity must not touch.
    EXPECT_EQ(q.rgb() & 0xFFFFFF, 0x123456u);
  }
  // Fully opaque blend is the colour itself, fully transparent the base.
  EXPECT_EQ(name(blendOver(QColor(0x12, 0x34, 0x56), 1.0, QColor(0, 0, 0))), "#FF123456");
  // With alpha 0 each channel is 255 * 17 / 255, which is exactly 17, so truncation loses nothing.
  EXPECT_EQ(name(blendOver(QColor(0x12, 0x34, 0x56), 0.0, QColor(0x11, 0x11, 0x11))), "#FF111111");
}

// buildTheme assigns none of these metrics; they come from the member defaults of ThemeData. The
// test pins those defaults and would also notice a metric that starts to depend on the brightness.
TEST(BuildTheme, MetricsAreTheSameInBothThemes) {
  for (const Brightness b : {Brightness::dark, Brightness::light}) {
    const ThemeData t = buildTheme(kCinza, b);
    EXPECT_EQ(t.appBar.elevation, 0);
    EXPECT_EQ(t.appBar.scrolledUnderElevation, 1);
    EXPECT_FALSE(t.appBar.centerTitle);
    EXPECT_EQ(t.navigationBar.labelSize, 12);
    EXPECT_EQ(t.navigationBar.labelWeightSelected, 600);
    EXPECT_EQ(t.navigationBar.labelWeightUnselected, 400);
    EXPECT_EQ(t.card.elevation, 0);
    EXPECT_EQ(t.card.margin, 0);
    EXPECT_EQ(t.card.radius, 16);
    EXPECT_EQ(t.listTile.radius, 12);
    EXPECT_EQ(t.textField.contentPadding.horizontal, 16);
    EXPECT_EQ(t.textField.contentPadding.vertical, 12);
    EXPECT_EQ(t.textField.radius, 14);
    EXPECT_EQ(t.textField.focusedBorderWidth, 2);
    EXPECT_FALSE(t.textField.borderAtRest);
    EXPECT_EQ(t.slider.trackHeight, 3);
    EXPECT_EQ(t.slider.thumbRadius, 7);
    EXPECT_EQ(t.slider.thumbElevation, 1);
    EXPECT_EQ(t.slider.thumbPressedElevation, 6);
    EXPECT_EQ(t.chip.padding.horizontal, 8);
    EXPECT_EQ(t.chip.padding.vertical, 4);
    EXPECT_EQ(t.chip.radius, 20);
    EXPECT_EQ(t.chip.labelSize, 12);
    // Looping over pointers works because the four buttons share the named type ButtonStyle; they
    // are not copied.
    for (const auto* button : {&t.raisedButton, &t.filledButton, &t.outlinedButton, &t.textButton})
      EXPECT_EQ(button->radius, 12);
    // The text button is left out, so its padding is not pinned by this test.
    for (const auto* button : {&t.raisedButton, &t.filledButton, &t.outlinedButton}) {
      EXPECT_EQ(button->padding.horizontal, 20);
      EXPECT_EQ(button->padding.vertical, 12);
    }
    EXPECT_EQ(t.raisedButton.elevation, 0);
    // An invalid colour stands for no fill, so the outlined button must not be given one by
    // buildTheme.
    EXPECT_FALSE(t.outlinedButton.background.isValid());
    EXPECT_TRUE(t.tabs.indicatorFillsTab);
    EXPECT_FALSE(t.tabs.divider);
    EXPECT_EQ(t.bottomSheet.elevation, 4);
    EXPECT_EQ(t.bottomSheet.topRadius, 24);
    EXPECT_EQ(t.checkBox.radius, 4);
    EXPECT_EQ(t.divider.thickness, 1);
    EXPECT_EQ(t.divider.space, 1);
    EXPECT_EQ(t.dialog.elevation, 4);
    EXPECT_EQ(t.dialog.radius, 20);
    EXPECT_TRUE(t.snackBar.floating);
    EXPECT_EQ(t.snackBar.radius, 12);
    // Two samples of a table that is filled by position. Body medium is the eleventh row, with
    // size 16 before it and 12 after it, so a shift by one row would show here.
    EXPECT_EQ(t.textTheme.bodyMedium.size, 14);
    EXPECT_EQ(t.textTheme.titleMedium.weight, 500);
  }
}

// The three seeds share the same red, green and blue. The first two differ in alpha, 0xFF against
// 0x40, and the third goes through the QColor overload, which passes on an opaque 0xFF283593.
TEST(BuildTheme, SeedAlphaIsIgnoredAndQColorOverloadAgrees) {
  const ThemeData opaque = buildTheme(0xFF283593u, Brightness::light);
  const ThemeData translucent = buildTheme(0x40283593u, Brightness::light);
  const ThemeData viaQColor = buildTheme(QColor(0x28, 0x35, 0x93), Brightness::light);
  // Comparing the schemes is enough for the component colours too: buildTheme computes those from
  // the scheme, the brightness and fixed constants alone.
  for (int i = 0; i < kColorRoleCount; ++i) {
    const auto role = static_cast<ColorRole>(i);
    EXPECT_EQ(opaque.scheme[role], translucent.scheme[role]) << colorRoleName(role);
    EXPECT_EQ(opaque.scheme[role], viaQColor.scheme[role]) << colorRoleName(role);
  }
}

}  // namespace
}  // namespace oskelu::theme
