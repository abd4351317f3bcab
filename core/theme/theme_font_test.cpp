/*
 * Checks loading the theme font and what it does to built themes and to the application's default
 * font. The tests mostly ask QFontInfo, which reports the font Qt really resolved, where a QFont
 * would just repeat the requested family. OSKELU_THEME_FONT_BUNDLED chooses between the tests of
 * the bundled font and the one for a build without it; the empty folder is tested in both.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "core/theme/theme_data.h"
#include "core/theme/theme_font.h"

namespace oskelu::theme {
namespace {

// Each test runs in its own process, so the font starts unloaded.

TEST(ThemeFont, FolderWithoutFontsLeavesTheDefaultFont) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  EXPECT_FALSE(loadThemeFont(empty.path()));
  EXPECT_TRUE(themeFontFamily().isEmpty());
  const ThemeData t = buildTheme(kDefaultSeedColor, Brightness::dark);
  EXPECT_TRUE(t.fontFamily.isEmpty());
  EXPECT_EQ(QFontInfo(t.font(t.textTheme.bodyMedium)).family(), QFontInfo(QFont()).family());
  const QFont before = QGuiApplication::font();
  useThemeFontByDefault();
  // With nothing loaded the application font must stay untouched, not get an empty family list.
  EXPECT_EQ(QGuiApplication::font(), before);
}

#if OSKELU_THEME_FONT_BUNDLED

TEST(ThemeFont, BundledFamilyResolvesWithEveryWeight) {
  ASSERT_TRUE(loadThemeFont());
  EXPECT_EQ(themeFontFamily(), "Outfit");
  EXPECT_TRUE(QFontDatabase::families().contains("Outfit"));

  const ThemeData t = buildTheme(kDefaultSeedColor, Brightness::light);
  EXPECT_EQ(t.fontFamily, "Outfit");
  const QFont body = t.font(t.textTheme.bodyMedium);
  EXPECT_EQ(QFontInfo(body).family(), "Outfit");
  EXPECT_EQ(QFontInfo(body).pixelSize(), 14);

  // Every weight the theme uses is its own face, not a synthesised one.
  const struct {
    int weight;
    const char* style;
  } faces[] = {{400, "Regular"}, {500, "Medium"}, {600, "SemiBold"}, {700, "Bold"}};
  for (const auto& f : faces) {
    QFont font = body;
    font.setWeight(static_cast<QFont::Weight>(f.weight));
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), "Outfit") << f.weight;
    // The style name identifies the face that was picked; the family is the same for all four.
    EXPECT_EQ(info.styleName(), f.style) << f.weight;
  }
}

// Texts that name no family take the application's font when they are made.
TEST(ThemeFont, BecomesTheDefaultFontOfTextsMadeAfter) {
  ASSERT_TRUE(loadThemeFont());
  // The files are not registered again here: the family is already known, and that alone gives
  // true.
  EXPECT_TRUE(loadThemeFont()) << "a second load of the process";
  // Read before the change, to show that only the family is replaced and the platform's size
  // stays.
  const int size = QGuiApplication::font().pointSize();
  useThemeFontByDefault();
  EXPECT_EQ(QFontInfo(QFont()).family(), "Outfit");
  EXPECT_EQ(QGuiApplication::font().pointSize(), size);
  QFont bold;
  bold.setPixelSize(16);
  bold.setBold(true);
  EXPECT_EQ(QFontInfo(bold).family(), "Outfit");
  EXPECT_EQ(QFontInfo(bold).styleName(), "Bold");
}

TEST(ThemeFont, CoversTheLatinLanguagesOfTheInterface) {
  ASSERT_TRUE(loadThemeFont());
  // Letters of Portuguese, French, German, Polish and Turkish, from both web
  // subsets, in every weight.
  const char32_t letters[] = {U'a', U'\u00e9', U'\u00c2', U'\u00df', U'\u0142', U'\u015f',
                              U'\u011f', U'\u0131', U'\u0107', U'\u20ac'};
  for (const int weight : {400, 500, 600, 700}) {
    // Names the family directly, so neither a theme nor the application's default font plays a
    // part.
    QFont font("Outfit");
    font.setWeight(static_cast<QFont::Weight>(weight));
    const QFontMetrics metrics(font);
    ASSERT_EQ(QFontInfo(font).family(), "Outfit");
    for (const char32_t c : letters)
      EXPECT_TRUE(metrics.inFontUcs4(c)) << "weight " << weight << " U+" << std::hex << uint(c);
  }
}

TEST(ThemeFont, LicenceShipsBesideTheFont) {
  // Lies in the folder that loadThemeFont reads by default, whose name filters pass over it.
  QFile licence(":/oskelu/fonts/outfit/OFL.txt");
  ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
  EXPECT_TRUE(licence.readAll().contains("SIL Open Font License"));
}

#else

TEST(ThemeFont, BuildWithoutTheFontUsesTheDefaultFont) {
  EXPECT_FALSE(loadThemeFont());
  EXPECT_TRUE(themeFontFamily().isEmpty());
}

#endif

}  // namespace
}  // namespace oskelu::theme
