#pragma once
// The seed colours the user picks from, and the mark colour drawn on a swatch.

#include <QColor>
#include <QString>
#include <QStringView>
#include <array>
#include <string_view>

#include "core/l10n/app_localizations.h"
#include "core/theme/hct.h"

namespace oskelu::theme {

struct ColorPreset {
  QStringView name;            // identifier
  Argb color;
  std::string_view labelKey;   // message key of the label shown
  QString (l10n::AppLocalizations::*label)() const;
};

inline constexpr std::array<ColorPreset, 12> colorPresets = {{
    {u"Cinza", 0xFF607D8B, "colorGray", &l10n::AppLocalizations::colorGray},
    {u"Azul C\u00e9u", 0xFF0288D1, "colorSkyBlue", &l10n::AppLocalizations::colorSkyBlue},
    {u"Azul", 0xFF1565C0, "colorBlue", &l10n::AppLocalizations::colorBlue},
    {u"Anil", 0xFF283593, "colorIndigo", &l10n::AppLocalizations::colorIndigo},
    {u"Roxo", 0xFF6A1B9A, "colorPurple", &l10n::AppLocalizations::colorPurple},
    {u"Rosa", 0xFFAD1457, "colorPink", &l10n::AppLocalizations::colorPink},
    {u"Vermelho", 0xFFC62828, "colorRed", &l10n::AppLocalizations::colorRed},
    {u"Laranja", 0xFFE65100, "colorOrange", &l10n::AppLocalizations::colorOrange},
    {u"\u00c2mbar", 0xFFFF8F00, "colorAmber", &l10n::AppLocalizations::colorAmber},
    {u"Verde", 0xFF2E7D32, "colorGreen", &l10n::AppLocalizations::colorGreen},
    {u"Ciano", 0xFF00838F, "colorCyan", &l10n::AppLocalizations::colorCyan},
    {u"Marrom", 0xFF4E342E, "colorBrown", &l10n::AppLocalizations::colorBrown},
}};

// The seed when the user has chosen none.
inline constexpr Argb kDefaultSeedColor = colorPresets[0].color;

// The localised label of a preset; a name that is no preset comes back unchanged.
QString colorPresetLabel(QStringView name, const l10n::AppLocalizations& texts);

// Black or white, whichever reads on `color`: black above a WCAG relative
// luminance of 0.35, white otherwise (also when the luminance is not a number).
QColor contrastOn(const QColor& color);
// The same for the luminance itself, so that callers with raw values can ask.
QColor contrastOnLuminance(double relativeLuminance);

// WCAG 2 relative luminance of an sRGB colour, 0 to 1.
double relativeLuminance(const QColor& color);

}  // namespace oskelu::theme
