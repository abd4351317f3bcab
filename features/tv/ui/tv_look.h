#pragma once
// The focus look and the fixed colours of the ten-foot interface. Its surfaces are dark
// whatever the theme's brightness: text and fills are white at given opacities, and the
// primary colour that marks focus and accents is the theme's seed colour (the accent the
// user chose), which carries white text in both brightnesses.
#include <QColor>
#include <QObject>

namespace oskelu::tv {

// The focus border: 45 % of the way from `primary` to white, each channel and the alpha
// moved alike (the fraction truncated to whole units).
QColor tvFocusBorderColor(const QColor& primary);

// The glow under a focused element: one shadow, no offset.
struct TvFocusGlow {
  QColor color;  // primary at 55 % opacity
  qreal blurRadius = 18;
  qreal spreadRadius = 1;
};
TvFocusGlow tvFocusGlow(const QColor& primary);

// `color` at `opacity` times full alpha (rounded), its own alpha replaced.
QColor withOpacity(const QColor& color, qreal opacity);

// Singleton TvLook of Oskelu.Tv: QML passes the accent, so the look follows it.
class TvLookObject : public QObject {
  Q_OBJECT
  Q_PROPERTY(qreal focusScale MEMBER focusScale CONSTANT)
  Q_PROPERTY(int animationMs MEMBER animationMs CONSTANT)
  Q_PROPERTY(qreal glowBlur MEMBER glowBlur CONSTANT)
  Q_PROPERTY(qreal glowSpread MEMBER glowSpread CONSTANT)
  Q_PROPERTY(QColor noticeColor MEMBER noticeColor CONSTANT)
  Q_PROPERTY(QColor errorColor MEMBER errorColor CONSTANT)
  Q_PROPERTY(QColor dialogColor MEMBER dialogColor CONSTANT)
  Q_PROPERTY(QColor panelColor MEMBER panelColor CONSTANT)
  Q_PROPERTY(QColor keyColor MEMBER keyColor CONSTANT)
  Q_PROPERTY(QColor cancelColor MEMBER cancelColor CONSTANT)
  Q_PROPERTY(QColor pageColor MEMBER pageColor CONSTANT)
  Q_PROPERTY(QColor alertColor MEMBER alertColor CONSTANT)
  Q_PROPERTY(QColor dangerColor MEMBER dangerColor CONSTANT)
  Q_PROPERTY(int playerSnackMargin MEMBER playerSnackMargin CONSTANT)
  Q_PROPERTY(int playerActionBarMargin MEMBER playerActionBarMargin CONSTANT)

 public:
  using QObject::QObject;

  static constexpr qreal focusScale = 1.05;
  static constexpr int animationMs = 130;
  static constexpr qreal glowBlur = 18;
  static constexpr qreal glowSpread = 1;
  // Snack bars: notices dark blue, errors one dark red.
  inline static const QColor noticeColor = QColor::fromRgba(0xFF1E2A42);
  inline static const QColor errorColor = QColor::fromRgba(0xFF7F1D1D);
  inline static const QColor dialogColor = QColor::fromRgba(0xFF141824);
  inline static const QColor panelColor = QColor::fromRgba(0xFF1A2030);
  inline static const QColor keyColor = QColor::fromRgba(0xFF2A3142);
  // The cancel key of the PIN pad.
  inline static const QColor cancelColor = QColor::fromRgba(0xFFFF9800);
  inline static const QColor pageColor = QColor::fromRgba(0xFF0D1428);
  // Warnings in text (a wrong PIN), readable on the dark surfaces.
  inline static const QColor alertColor = QColor::fromRgba(0xFFEF5350);
  // The fill of a destructive button.
  inline static const QColor dangerColor = QColor::fromRgba(0xFFC62828);
  // Over the full player, from the bottom: its guide strip or transport bar, the snack
  // bar above them (clear of the programme's title and the times), the action bar
  // above that.
  static constexpr int playerSnackMargin = 112;
  static constexpr int playerActionBarMargin = 184;

  Q_INVOKABLE static QColor focusBorder(const QColor& primary) { return tvFocusBorderColor(primary); }
  Q_INVOKABLE static QColor glowColor(const QColor& primary) { return tvFocusGlow(primary).color; }
  Q_INVOKABLE static QColor alpha(const QColor& color, qreal opacity) { return withOpacity(color, opacity); }
  // How far past a row's sides its focused look reaches (the row enlarged about its
  // centre, its frame `inset` inside it, the glow around the frame): the room a list
  // leaves at its sides so that nothing of it is cut.
  Q_INVOKABLE static qreal focusRoom(qreal rowWidth, qreal inset = 0);
};

void registerLookTypes();

}  // namespace oskelu::tv
