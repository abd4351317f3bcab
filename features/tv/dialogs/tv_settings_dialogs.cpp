/*
 * Backs the accent colour grid and the interface language list. Each setter stores the current
 * value and puts the focus on the matching row, or on the first when none matches; choose then
 * passes the picked entry to finish. The colour grid works out its own arrow moves over a flat
 * index, while the language list leaves its keys to listKey.
 */
#include "features/tv/dialogs/tv_settings_dialogs.h"

#include <algorithm>

#include "core/config/app_languages.h"
#include "core/theme/color_presets.h"
#include "features/tv/keys/tv_keys.h"

namespace oskelu::tv {

using theme::colorPresets;

void TvColorPickerState::setCurrentColor(const QColor& color) {
  current_ = color;
  focused_ = std::max(0, currentIndex());
  Q_EMIT changed();
}

int TvColorPickerState::currentIndex() const {
  // An invalid QColor still reads as opaque black through rgba(), so without this test it could
  // match a preset of that colour.
  if (!current_.isValid()) return -1;
  for (int i = 0; i < kCount; ++i)
    if (colorPresets[i].color == current_.rgba()) return i;
  return -1;
}

QVariantList TvColorPickerState::colors() const {
  QVariantList out;
  for (const auto& p : colorPresets) out << QColor::fromRgba(p.color);
  return out;
}

QStringList TvColorPickerState::labelKeys() const {
  QStringList out;
  for (const auto& p : colorPresets) out << QString::fromLatin1(p.labelKey.data(), qsizetype(p.labelKey.size()));
  return out;
}

void TvColorPickerState::choose(int index) {
  if (index >= 0 && index < kCount) finish(QColor::fromRgba(colorPresets[index].color));
}

void TvColorPickerState::onKey(int kind, int qtKey) {
  if (kind != int(KeyKind::down)) return;
  // The focus is one flat index: 6 is row 1, column 2, and the last row is 11 / 4 = 2. Down from 6
  // therefore lands on 10.
  const int row = focused_ / kColumns, column = focused_ % kColumns;
  const int lastRow = (kCount - 1) / kColumns;
  switch (keyRole(qtKey)) {
    case KeyRole::up:
      if (row > 0) setFocused(focused_ - kColumns);
      break;
    case KeyRole::down:
      // The min matters only if the last row is ever shorter than the others; twelve presets fill
      // all three rows.
      if (row < lastRow) setFocused(std::min(focused_ + kColumns, kCount - 1));
      break;
    case KeyRole::left:
      if (column > 0) setFocused(focused_ - 1);
      break;
    case KeyRole::right:
      if (column < kColumns - 1 && focused_ < kCount - 1) setFocused(focused_ + 1);
      break;
    case KeyRole::ok: choose(focused_); break;
    case KeyRole::back: finish(); break;
    default: break;
  }
}

void TvLanguageDialogState::setCurrentCode(const QString& code) {
  current_ = code;
  // An unknown code leaves currentIndex at -1, so no entry counts as current, but the focus still
  // needs a real row and takes the first.
  focused_ = std::max(0, currentIndex());
  Q_EMIT changed();
}

QString TvLanguageDialogState::codeAt(int index) const {
  // Row 0 is the system option, so languages are shifted by one: row 3 is appLanguages()[2].
  // kCount must stay one more than the number of languages, as the loops and checks here rely on
  // it, and options() has to keep the same order.
  return index <= 0 ? QString() : config::appLanguages()[index - 1].code.toString();
}

int TvLanguageDialogState::currentIndex() const {
  for (int i = 0; i < kCount; ++i)
    if (codeAt(i) == current_) return i;
  return -1;
}

QVariantList TvLanguageDialogState::options() const {
  QVariantList out{QVariantMap{{QStringLiteral("code"), QString()}, {QStringLiteral("name"), QString()}}};
  for (const auto& l : config::appLanguages())
    out << QVariantMap{{QStringLiteral("code"), l.code.toString()}, {QStringLiteral("name"), l.name.toString()}};
  return out;
}

void TvLanguageDialogState::choose(int index) {
  if (index >= 0 && index < kCount) finish(codeAt(index));
}

void TvLanguageDialogState::onKey(int kind, int qtKey) { listKey(kind, qtKey, kCount); }

}  // namespace oskelu::tv

#include "moc_tv_settings_dialogs.cpp"
