#pragma once
// The theme font. Bundled with the program when the build found it; without
// it the platform's default font is used.

#include <QString>

namespace oskelu::theme {

inline constexpr char kThemeFontFamily[] = "Outfit";

// Registers the font files of `folder` (by default the bundled ones) with the
// application. True when the family is then available. Needs a QGuiApplication.
bool loadThemeFont(const QString& folder = QStringLiteral(":/oskelu/fonts/outfit"));

// "Outfit" after a successful load, else empty (the default font).
QString themeFontFamily();

}  // namespace oskelu::theme
