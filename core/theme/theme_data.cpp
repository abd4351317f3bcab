/*
 * Derives the complete look of the interface from a seed colour and a brightness. buildTheme first
 * makes the scheme, then hands its roles to the controls; in the dark theme several backgrounds
 * are fixed surfaces instead, some of them tinted with the primary colour through blendOver. Sizes
 * and radii are not set here but come from the member defaults of ThemeData. The font family is
 * read while the theme is built, so a theme built before the font is loaded keeps an empty family.
 */
#include "core/theme/theme_data.h"

#include <algorithm>
#include <cmath>

#include "core/theme/theme_font.h"

namespace oskelu::theme {
namespace {

// Fixed surfaces of the dark theme: near-black panels rather than tinted
// scheme surfaces, so video and artwork keep their colour.
const QColor kDarkScaffold(0xFF141824u);
const QColor kDarkBar(0xFF111111u);
const QColor kDarkCard(0xFF1A1A1Au);
const QColor kDarkSheet(0xFF1C1C1Eu);
const QColor kDarkSnackBar(0xFF2A2A2Eu);

int alphaOf(double opacity) {
  return static_cast<int>(std::floor(255.0 * std::clamp(opacity, 0.0, 1.0) + 0.5));
}

// Size, weight, letter spacing and line height of the standard type scale.
TextTheme standardTextTheme() {
  // Filled by position: the rows follow the member order of TextTheme, display to label and large
  // to small within each group. Reordering those members would silently give styles the wrong
  // numbers.
  return {
      {57, 400, -0.25, 64}, {45, 400, 0, 52}, {36, 400, 0, 44},
      {32, 400, 0, 40},     {28, 400, 0, 36}, {24, 400, 0, 32},
      {22, 400, 0, 28},     {16, 500, 0.15, 24}, {14, 500, 0.1, 20},
      {16, 400, 0.5, 24},   {14, 400, 0.25, 20}, {12, 400, 0.4, 16},
      {14, 500, 0.1, 20},   {12, 500, 0.5, 16}, {11, 500, 0.5, 16},
  };
}

}  // namespace

QColor withOpacity(const QColor& color, double opacity) {
  // An alpha already in `color` is replaced, not multiplied.
  QColor c = color.toRgb();
  c.setAlpha(alphaOf(opacity));
  return c;
}

QColor blendOver(const QColor& color, double opacity, const QColor& base) {
  // The weights add up to 255, so a channel cannot leave 0..255. At opacity 0.08 a is 20 and inv
  // 235: a channel of 200 over 17 gives 7995 / 255, truncated to 31.
  const int a = alphaOf(opacity);
  const int inv = 255 - a;
  const QColor fg = color.toRgb(), bg = base.toRgb();
  // Integer compositing over an opaque base; each channel truncates.
  return QColor((a * fg.red() + inv * bg.red()) / 255, (a * fg.green() + inv * bg.green()) / 255,
                (a * fg.blue() + inv * bg.blue()) / 255);
}

QFont ThemeData::font(const TextStyle& style) const {
  QFont f;
  if (!fontFamily.isEmpty()) f.setFamilies({fontFamily});
  // QFont has no line height, so a text has to apply style.lineHeight itself.
  f.setPixelSize(static_cast<int>(style.size));
  f.setWeight(static_cast<QFont::Weight>(style.weight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
  return f;
}

ThemeData buildTheme(Argb seedColor, Brightness brightness) {
  const bool dark = brightness == Brightness::dark;
  ThemeData t{.brightness = brightness, .scheme = schemeFromSeed(seedColor, dark)};
  // Reads the scheme through `t`, which is already set at this point.
  auto c = [&](ColorRole r) { return t.color(r); };
  using R = ColorRole;
  const QColor primary = c(R::primary);
  const QColor white(Qt::white);

  t.fontFamily = themeFontFamily();
  t.textTheme = standardTextTheme();
  t.textColor = c(R::onSurface);
  t.primaryTextColor = c(R::onPrimary);

  t.scaffoldBackground = dark ? kDarkScaffold : c(R::surface);

  t.appBar.background = dark ? blendOver(primary, 0.08, kDarkBar) : primary;
  t.appBar.foreground = dark ? white : c(R::onPrimary);
  t.appBar.surfaceTint = primary;

  t.navigationBar.background = dark ? blendOver(primary, 0.05, kDarkBar) : c(R::surfaceContainerHighest);
  t.navigationBar.indicator = c(R::primaryContainer);
  t.navigationBar.labelSelected = primary;
  t.navigationBar.labelUnselected = c(R::onSurfaceVariant);
  t.navigationBar.iconSelected = c(R::onPrimaryContainer);
  t.navigationBar.iconUnselected = c(R::onSurfaceVariant);

  t.card.color = dark ? blendOver(primary, 0.04, kDarkCard) : c(R::surfaceContainerLow);
  // Stays translucent in the dark theme, unlike the card colour, so it mixes with whatever it is
  // drawn on.
  t.card.border = dark ? withOpacity(primary, 0.12) : c(R::outlineVariant);

  t.textField.fill = dark ? withOpacity(c(R::surfaceContainerHighest), 0.45) : c(R::surfaceContainerLowest);
  t.textField.enabledBorder = c(R::outlineVariant);
  t.textField.focusedBorder = primary;
  t.textField.errorBorder = c(R::error);

  t.progress.color = primary;
  t.progress.track = withOpacity(primary, 0.18);

  t.slider.activeTrack = primary;
  t.slider.thumb = primary;
  t.slider.inactiveTrack = withOpacity(primary, 0.20);
  t.slider.overlay = withOpacity(primary, 0.12);

  t.chip.background = dark ? c(R::surfaceContainerHighest) : c(R::surfaceContainerLow);
  t.chip.selected = c(R::primaryContainer);
  t.chip.border = c(R::outlineVariant);
  t.chip.label = c(R::onSurface);

  t.raisedButton.background = c(R::primaryContainer);
  t.raisedButton.foreground = c(R::onPrimaryContainer);
  t.filledButton.background = primary;
  t.filledButton.foreground = c(R::onPrimary);
  // The backgrounds of the outlined and text buttons are left invalid, which means no fill.
  t.outlinedButton.foreground = primary;
  t.outlinedButton.border = primary;
  t.textButton.foreground = primary;

  const QColor tabColor = dark ? white : c(R::onPrimary);
  t.tabs.indicator = tabColor;
  t.tabs.selectedLabel = tabColor;
  t.tabs.unselectedLabel = withOpacity(tabColor, 0.55);

  t.bottomSheet.background = dark ? kDarkSheet : c(R::surface);
  t.switchControl.selectedThumb = primary;
  t.switchControl.selectedTrack = withOpacity(primary, 0.50);
  t.checkBox.selectedFill = primary;
  t.divider.color = c(R::outlineVariant);
  t.dialog.background = dark ? kDarkSheet : c(R::surfaceContainerHigh);
  t.snackBar.background = dark ? kDarkSnackBar : c(R::inverseSurface);
  t.snackBar.foreground = dark ? white : c(R::onInverseSurface);
  return t;
}

}  // namespace oskelu::theme
