/*
 * Computes the focus look from the accent colour passed in, and the side room a focused row needs.
 * The functions keep no state, so a new accent takes effect at the next call.
 */
#include "features/tv/ui/tv_look.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace oskelu::tv {

namespace {
// The cast drops the fraction: 96 towards 255 at 0.45 is 167.55, giving 167.
int lerp(int a, int b, double t) { return std::clamp(int(a + (b - a) * t), 0, 255); }
}  // namespace

QColor tvFocusBorderColor(const QColor& primary) {
  constexpr double t = 0.45;
  const QRgb p = primary.rgba();
  return QColor(lerp(qRed(p), 255, t), lerp(qGreen(p), 255, t), lerp(qBlue(p), 255, t), lerp(qAlpha(p), 255, t));
}

QColor withOpacity(const QColor& color, qreal opacity) {
  QColor c = color;
  c.setAlpha(int(std::lround(255.0 * std::clamp<qreal>(opacity, 0, 1))));
  return c;
}

TvFocusGlow tvFocusGlow(const QColor& primary) { return TvFocusGlow{withOpacity(primary, 0.55)}; }

qreal TvLookObject::focusRoom(qreal rowWidth, qreal inset) {
  const qreal grown = (focusScale - 1) * rowWidth / 2;
  // Rounded up so no partial pixel is cut: width 800, inset 0 gives 19 * 1.05 + 20 = 39.95, so 40.
  return std::max<qreal>(0, std::ceil((glowBlur + glowSpread - inset) * focusScale + grown));
}

void registerLookTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    qmlRegisterSingletonType<TvLookObject>("Oskelu.Tv", 1, 0, "TvLook",
                                           [](QQmlEngine*, QJSEngine*) -> QObject* { return new TvLookObject; });
  });
}

}  // namespace oskelu::tv

#include "moc_tv_look.cpp"
