// The real program draws its texts in the theme font, in both interfaces: every shown text
// is laid out as its item lays it out, and what the theme font can draw is drawn in it;
// what it cannot (Arabic here) comes from a fallback font, with no character missing.
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include "app/app_harness.h"
#include "testing/wait.h"

namespace oskelu::app {
namespace {

using namespace testing_support;

constexpr char kThemeFamily[] = "Outfit";
constexpr char kIconFamily[] = "Material Icons";

bool inherits(const QObject* o, std::initializer_list<const char*> classes) {
  for (const QMetaObject* m = o->metaObject(); m; m = m->superClass())
    for (const char* c : classes)
      if (qstrcmp(m->className(), c) == 0) return true;
  return false;
}

QString describe(QQuickItem* item, const QString& text) {
  QStringList path;
  for (QQuickItem* i = item; i && path.size() < 3; i = i->parentItem())
    if (!i->objectName().isEmpty()) path << i->objectName();
  return "\"" + text + "\" in " + path.join(" < ");
}

struct Drawn {
  QStringList faults;      // texts not drawn as they should be
  int texts = 0;           // texts looked at
  QSet<QString> fallbacks;  // fonts other than the theme font that drew something
};

// Where the families that draw `text` in `font` are not as they should be: none but the
// theme font when it has every character, otherwise no missing glyph. Empty when right.
QString drawingFault(const QString& text, const QFont& font, const QRawFont& theme, Drawn& drawn) {
  if (QFontInfo(font).family() != QLatin1String(kThemeFamily))
    return "set in " + QFontInfo(font).family();
  const QList<uint> chars = text.toUcs4();
  const bool themeDrawsAll = std::all_of(chars.begin(), chars.end(), [&](uint c) {
    return QChar::isSpace(c) || theme.supportsCharacter(c);
  });
  QTextLayout layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(1e6);
  layout.endLayout();
  QStringList faults;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QString family = run.rawFont().familyName();
    if (family != QLatin1String(kThemeFamily)) drawn.fallbacks << family;
    if (themeDrawsAll && family != QLatin1String(kThemeFamily)) faults << "drawn in " + family;
    const QList<quint32> glyphs = run.glyphIndexes();
    if (std::find(glyphs.begin(), glyphs.end(), 0u) != glyphs.end()) faults << "missing glyphs in " + family;
  }
  return faults.join(", ");
}

class ThemeFontE2e : public test::AppHarness {
 protected:
  // Every shown text of the window and the popups over it, and the painted guide rows.
  Drawn drawnTexts() {
    window()->grabWindow();
    QFont themeFont(QString::fromLatin1(kThemeFamily));
    const QRawFont theme = QRawFont::fromFont(themeFont);
    Drawn drawn;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (!item->isVisible() || item->opacity() == 0) return;
      if (inherits(item, {"QQuickText", "QQuickTextInput", "QQuickTextEdit"})) {
        const QFont font = item->property("font").value<QFont>();
        const QString text = item->property("text").toString();
        if (!text.trimmed().isEmpty() && font.family() != QLatin1String(kIconFamily)) {
          ++drawn.texts;
          if (const QString fault = drawingFault(text, font, theme, drawn); !fault.isEmpty())
            drawn.faults << describe(item, text) + ": " + fault;
        }
      }
      // Rows that paint their texts themselves name the family they paint in.
      if (const QVariant family = item->property("fontFamily"); family.isValid()) {
        ++drawn.texts;
        const QString resolved = QFontInfo(QFont(family.toString())).family();
        if (resolved != QLatin1String(kThemeFamily)) drawn.faults << describe(item, "painted") + ": set in " + resolved;
      }
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    QQuickItem* root = window()->contentItem();
    walk(root->parentItem() ? root->parentItem() : root);
    return drawn;
  }
};

struct Look {
  bool tv;
  const char* theme;
  const char* language;
};

void PrintTo(const Look& look, std::ostream* os) {
  *os << (look.tv ? "ten-foot, " : "desktop, ") << look.theme << ", " << look.language;
}

class ThemeFontLooks : public ThemeFontE2e, public ::testing::WithParamInterface<Look> {};

// The desktop home with a group open and the settings with their controls; the ten-foot
// start by remote keys, with the sidebar's texts and the groups.
TEST_P(ThemeFontLooks, EveryShownTextIsDrawnInTheThemeFont) {
  RUN_ISOLATED_ON_DISPLAY();
  const Look look = GetParam();
  setLook(look.theme, look.language);
  prepareLibrary();
  std::vector<std::pair<const char*, Drawn>> screens;
  if (look.tv) {
    startTvApp();
    ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
    ASSERT_TRUE(waitFor([&] { return homeValue("groupLabels").toStringList().contains("News"); }, 20000));
    screens.emplace_back("sidebar", drawnTexts());
    key(Qt::Key_Right);
    ASSERT_TRUE(waitFocusIn("tv-groups")) << focusPath().toStdString();
    screens.emplace_back("groups", drawnTexts());
  } else {
    startApp();
    ASSERT_TRUE(waitFor([&] { return titles().size() == 3; }, 20000));
    ASSERT_TRUE(click("group_News"));
    ASSERT_TRUE(waitFor([&] { return titles().size() == 4; }, 5000));
    screens.emplace_back("home", drawnTexts());
    ASSERT_TRUE(click("settingsButton"));
    ASSERT_TRUE(waitVisible("settingsScreen", 5000));
    screens.emplace_back("settings", drawnTexts());
  }
  QSet<QString> fallbacks;
  for (const auto& [screen, drawn] : screens) {
    EXPECT_GT(drawn.texts, 5) << screen;
    EXPECT_TRUE(drawn.faults.isEmpty()) << screen << ":\n" << drawn.faults.join('\n').toStdString();
    fallbacks += drawn.fallbacks;
  }
  // The Arabic words come from a fallback font: the theme font has no Arabic.
  if (QLatin1String(look.language) == "ar") {
    EXPECT_FALSE(fallbacks.isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Interfaces, ThemeFontLooks,
                         ::testing::Values(Look{false, "light", "en"}, Look{false, "dark", "ar"},
                                           Look{true, "dark", "en"}, Look{true, "light", "ar"}),
                         [](const ::testing::TestParamInfo<Look>& info) {
                           return std::string(info.param.tv ? "tv_" : "desktop_") + info.param.language;
                         });

}  // namespace
}  // namespace oskelu::app
