/*
 * Finds a preset's label by its identifier and decides whether a mark on a colour is black or
 * white. contrastOn passes relativeLuminance to contrastOnLuminance, which alone holds the
 * threshold.
 */
#include "core/theme/color_presets.h"

#include <cmath>

namespace oskelu::theme {

QString colorPresetLabel(QStringView name, const l10n::AppLocalizations& texts) {
  for (const ColorPreset& p : colorPresets) {
    // The label is a member pointer, so the language follows the `texts` object given.
    if (p.name == name) return (texts.*p.label)();
  }
  return name.toString();
}

double relativeLuminance(const QColor& color) {
  auto channel = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const QColor rgb = color.toRgb();
  return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
         0.0722 * channel(rgb.blueF());
}

QColor contrastOnLuminance(double luminance) {
  // NaN compares false, so it lands on white.
  return luminance > 0.35 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor contrastOn(const QColor& color) { return contrastOnLuminance(relativeLuminance(color)); }

}  // namespace oskelu::theme
