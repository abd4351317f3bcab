/*
 * Holds one built theme and swaps it whole: apply() builds the data from a seed and a brightness,
 * setData() stores it and signals, and the rest serves QML with colour helpers and the preset
 * list.
 */
#include "core/theme/theme.h"

#include <QVariantMap>

#include "core/theme/color_presets.h"

namespace oskelu::theme {

Theme::Theme(QObject* parent)
    : QObject(parent), _d(buildTheme(kDefaultSeedColor, Brightness::light)) {}

void Theme::setData(ThemeData data) {
  _d = std::move(data);
  emit changed();
}

void Theme::apply(Argb seedColor, Brightness brightness) {
  setData(buildTheme(seedColor, brightness));
}

// The namespace prefix is needed, as the bare name would find this member and call itself.
QColor Theme::contrastOn(const QColor& color) const { return theme::contrastOn(color); }

QColor Theme::withOpacity(const QColor& color, qreal opacity) const {
  return theme::withOpacity(color, opacity);
}

QVariantList Theme::colorPresetList() const {
  QVariantList list;
  for (const ColorPreset& p : colorPresets) {
    list.append(QVariantMap{{"name", p.name.toString()},
                            {"color", QColor::fromRgba(p.color)},
                            {"labelKey", QString::fromLatin1(p.labelKey.data(), p.labelKey.size())}});
  }
  return list;
}

}  // namespace oskelu::theme

#include "moc_theme.cpp"
