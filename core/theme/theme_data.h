#pragma once
// The complete look of the interface for one seed and brightness: the colour
// scheme and the colours and metrics of every standard control. A plain value;
// `Theme` hands it to QML.

#include <QColor>
#include <QFont>
#include <QString>

#include "core/theme/color_presets.h"
#include "core/theme/color_scheme.h"

namespace oskelu::theme {

enum class Brightness { light, dark };

struct TextStyle {
  double size = 14;        // logical pixels
  int weight = 400;
  double letterSpacing = 0;
  double lineHeight = 20;  // logical pixels
};

// The standard type scale, set in the theme font.
struct TextTheme {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
};

struct Padding {
  double horizontal = 0, vertical = 0;
};

struct ThemeData {
  Brightness brightness = Brightness::light;
  ColorScheme scheme{kDefaultSeedColor, SchemeVariant::tonalSpot, false};
  QColor color(ColorRole role) const { return QColor::fromRgba(scheme[role]); }

  QString fontFamily;          // empty: the platform's default font
  TextTheme textTheme;
  QColor textColor;            // text on surfaces
  QColor primaryTextColor;     // text on primary

  QColor scaffoldBackground;

  struct {
    QColor background, foreground, surfaceTint;
    double elevation = 0, scrolledUnderElevation = 1;
    bool centerTitle = false;
  } appBar;

  struct {
    QColor background, indicator;
    QColor labelSelected, labelUnselected, iconSelected, iconUnselected;
    double labelSize = 12;
    int labelWeightSelected = 600, labelWeightUnselected = 400;
  } navigationBar;

  struct {
    QColor color, border;
    double elevation = 0, margin = 0, radius = 16;
  } card;

  struct {
    double radius = 12;
  } listTile;

  struct {
    QColor fill, enabledBorder, focusedBorder, errorBorder;
    bool filled = true;
    Padding contentPadding{16, 12};
    double radius = 14, focusedBorderWidth = 2;
    bool borderAtRest = false;
  } textField;

  struct {
    QColor color, track;
  } progress;

  struct {
    QColor activeTrack, inactiveTrack, thumb, overlay;
    double trackHeight = 3, thumbRadius = 7, thumbElevation = 1, thumbPressedElevation = 6;
  } slider;

  struct {
    QColor background, selected, border, label;
    Padding padding{8, 4};
    double radius = 20, labelSize = 12;
  } chip;

  struct ButtonStyle {
    QColor background, foreground, border;  // invalid colour: none
    Padding padding{20, 12};
    double radius = 12, elevation = 0;
  };
  ButtonStyle raisedButton, filledButton, outlinedButton, textButton;

  struct {
    QColor indicator, selectedLabel, unselectedLabel;
    bool indicatorFillsTab = true, divider = false;
  } tabs;

  struct {
    QColor background;
    double elevation = 4, topRadius = 24;
  } bottomSheet;

  struct {
    QColor selectedThumb, selectedTrack;
  } switchControl;

  struct {
    QColor selectedFill;
    double radius = 4;
  } checkBox;

  struct {
    QColor color;
    double thickness = 1, space = 1;
  } divider;

  struct {
    QColor background;
    double elevation = 4, radius = 20;
  } dialog;

  struct {
    QColor background, foreground;
    bool floating = true;
    double radius = 12;
  } snackBar;

  // QFont of one text style in the theme font.
  QFont font(const TextStyle& style) const;
};

ThemeData buildTheme(Argb seedColor, Brightness brightness);
inline ThemeData buildTheme(const QColor& seedColor, Brightness brightness) {
  return buildTheme(static_cast<Argb>(seedColor.rgba()), brightness);
}

// `color` at an opacity, the alpha rounded from 255 * opacity.
QColor withOpacity(const QColor& color, double opacity);
// `color` at an opacity, composited over an opaque `base`.
QColor blendOver(const QColor& color, double opacity, const QColor& base);

}  // namespace oskelu::theme
