#pragma once
// The theme font. Bundled with the program when the build found it; without
// it the platform's default font is used.

#include <QString>

namespace oskelu::theme {

inline constexpr char kThemeFontFamily[] = "Outfit";

// Registers the font files of `folder` (by default the bundled ones) with the
// application, once a process. True when the family is then available. Needs a
// QGuiApplication; any thread.
bool loadThemeFont(const QString& folder = QStringLiteral(":/oskelu/fonts/outfit"));

// "Outfit" after a successful load, else empty (the default font).
QString themeFontFamily();

// Makes the loaded theme font the application's default font, so that every text that
// names no family of its own draws in it (other scripts in their fallback fonts); nothing
// when it did not load. On the UI thread, before the first text is made: a text takes
// the default font when it is made.
void useThemeFontByDefault();

}  // namespace oskelu::theme
