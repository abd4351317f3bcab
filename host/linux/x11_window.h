#pragma once
// The few X11 calls Qt has no API for. Every function does nothing (or
// answers empty) when the program does not run on X11.
#include <QRect>
#include <QString>

class QWindow;

namespace oskelu::host::x11 {

bool available();

// Puts the native window's top-left corner at `physical` (root pixels). Qt
// would round a scaled position; the host truncates, as it does the size.
void moveTo(QWindow* window, QPoint physical);

// Tells decorating window managers to draw the frame dark or light
// (_GTK_THEME_VARIANT, "dark" or "light").
void setThemeVariant(QWindow* window, bool dark);
QString themeVariant(QWindow* window);

// The native window's rectangle in root pixels, or an empty rectangle.
QRect nativeGeometry(QWindow* window);

}  // namespace oskelu::host::x11
