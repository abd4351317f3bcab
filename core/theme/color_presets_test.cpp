/*
 * Pins the preset table, the black or white mark and the label lookup. The table is compared with
 * a literal copy kept here, so a changed, added or reordered preset fails until both agree. The
 * mark is tried on the presets and then right at the threshold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/theme/color_presets.h"

namespace oskelu::theme {
namespace {

TEST(ColorPresets, NamesColoursAndOrder) {
  // Names are identifiers: compared byte for byte in UTF-8.
  const struct {
    const char* utf8;
    Argb color;
  } want[] = {
      {"Cinza", 0xFF607D8B},    {"Azul C\xC3\xA9u", 0xFF0288D1}, {"Azul", 0xFF1565C0},
      {"Anil", 0xFF283593},     {"Roxo", 0xFF6A1B9A},            {"Rosa", 0xFFAD1457},
      {"Vermelho", 0xFFC62828}, {"Laranja", 0xFFE65100},         {"\xC3\x82mbar", 0xFFFF8F00},
      {"Verde", 0xFF2E7D32},    {"Ciano", 0xFF00838F},           {"Marrom", 0xFF4E342E},
  };
  // Fatal on purpose: the loop below indexes `want` by the size of colorPresets and would run past
  // its end if the table had grown.
  ASSERT_EQ(std::size(want), colorPresets.size());
  for (std::size_t i = 0; i < colorPresets.size(); ++i) {
    EXPECT_EQ(colorPresets[i].name.toString(), QString::fromUtf8(want[i].utf8)) << i;
    EXPECT_EQ(colorPresets[i].color, want[i].color) << i;
  }
  // The default is the first entry, so reordering the table would also change the default seed.
  EXPECT_EQ(kDefaultSeedColor, 0xFF607D8Bu);
}

// Amber's luminance is about 0.41, above the 0.35 threshold; the other presets lie at or below it.
TEST(ColorPresets, ContrastOnEveryPresetOnlyAmberTakesBlack) {
  for (const ColorPreset& p : colorPresets) {
    const QColor mark = contrastOn(QColor::fromRgba(p.color));
    const bool amber = p.color == 0xFFFF8F00;
    EXPECT_EQ(mark, amber ? QColor(Qt::black) : QColor(Qt::white)) << p.name.toString().toStdString();
  }
}

TEST(ColorPresets, ContrastOnEdges) {
  EXPECT_EQ(contrastOn(QColor(Qt::white)), QColor(Qt::black));
  EXPECT_EQ(contrastOn(QColor(Qt::black)), QColor(Qt::white));
  // 0.35 itself is not above the threshold.
  EXPECT_EQ(contrastOnLuminance(0.35), QColor(Qt::white));
  // The smallest double above 0.35 must already switch to black, which pins the comparison as a
  // strict one.
  EXPECT_EQ(contrastOnLuminance(std::nextafter(0.35, 1.0)), QColor(Qt::black));
  EXPECT_EQ(contrastOnLuminance(std::numeric_limits<double>::quiet_NaN()), QColor(Qt::white));
  // Mid grey 0x9D has luminance ~0.337, 0xA1 ~0.356: the switch lies between them.
  EXPECT_EQ(contrastOn(QColor(0x9D, 0x9D, 0x9D)), QColor(Qt::white));
  EXPECT_EQ(contrastOn(QColor(0xA1, 0xA1, 0xA1)), QColor(Qt::black));
  EXPECT_NEAR(relativeLuminance(QColor(0xFF, 0x8F, 0x00)), 0.4, 0.05);
}

TEST(ColorPresets, LabelIsTheMessageOfThePresetInTheGivenLanguage) {
  const l10n::AppLocalizationsEn en;
  const char* english[] = {"Gray", "Sky Blue", "Blue",  "Indigo", "Purple", "Pink",
                           "Red",  "Orange",   "Amber", "Green",  "Cyan",   "Brown"};
  for (std::size_t i = 0; i < colorPresets.size(); ++i)
    EXPECT_EQ(colorPresetLabel(colorPresets[i].name, en), english[i]) << i;

  const l10n::AppLocalizationsPt pt;
  // The expected text comes from the Portuguese messages themselves, so rewording a translation
  // does not break the test.
  EXPECT_EQ(colorPresetLabel(u"Azul C\u00e9u", pt), pt.colorSkyBlue());
}

TEST(ColorPresets, LabelOfAnUnknownNameIsTheName) {
  const l10n::AppLocalizationsEn en;
  // Near misses: a lost accent, another case, a trailing space, and an English label in place of
  // the identifier. The lookup must not normalise or match labels.
  for (const char* name : {"Azul Ceu", "cinza", "Cinza ", "", "Sky Blue"})
    EXPECT_EQ(colorPresetLabel(QString::fromUtf8(name), en), QString::fromUtf8(name)) << name;
}

}  // namespace
}  // namespace oskelu::theme
