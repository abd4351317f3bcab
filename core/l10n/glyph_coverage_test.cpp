// Every text of every language must render with real glyphs in the theme font
// and the system's fallback fonts: a missing font package shows as boxes only
// on screen, never in a string comparison. Laid out with the text engine the
// interface uses, so the check sees the same per-script font fallback.
#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "core/l10n/l10n_registry.h"
#include "core/l10n/localizations.h"
#include "core/l10n/qstring_printer_test_util.h"
#include "core/l10n/shell_l10n.h"
#include "core/theme/theme_font.h"

using namespace oskelu::l10n;

namespace {

// The weights the theme's type scale uses.
constexpr QFont::Weight kWeights[] = {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold};

QFont interfaceFont(QFont::Weight weight) {
  QFont font;  // without the theme font, the platform default, as the interface does
  const QString family = oskelu::theme::themeFontFamily();
  if (!family.isEmpty()) font.setFamilies({family});
  font.setPixelSize(14);
  font.setWeight(weight);
  return font;
}

// The glyph count of `text` laid out in `font`, and how many of them are the
// missing glyph (index 0 of whichever font the engine fell back to).
struct Shaped {
  int glyphs = 0;
  int missing = 0;
};

Shaped shape(QString text, const QFont& font) {
  // Text items break lines at U+2028; a raw '\n' is not a character to draw.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
    line.setLineWidth(1e6);
  layout.endLayout();
  Shaped result;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (const quint32 glyph : run.glyphIndexes()) {
      ++result.glyphs;
      if (glyph == 0) ++result.missing;
    }
  }
  return result;
}

QString codePoints(QStringView cluster) {
  QStringList out;
  for (const char32_t c : cluster.toUcs4())
    out << QStringLiteral("U+") + QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
  return out.join(QLatin1Char(' '));
}

// Names the grapheme clusters of `text` that have no glyph on their own; a
// cluster can also fail only in context (a ligature or conjunct), which the
// caller reports as the whole text.
QStringList missingClusters(const QString& text, const QFont& font) {
  QStringList found;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
    // The finder can split a surrogate pair next to some scripts.
    if (end < text.size() && text.at(end).isLowSurrogate()) continue;
    const QString cluster = text.mid(start, end - start);
    start = end;
    if (cluster.at(0).isSpace() || cluster.at(0).category() == QChar::Other_Control) continue;
    if (shape(cluster, font).missing > 0) {
      const QString entry = codePoints(cluster) + QStringLiteral(" \u2018") + cluster + u'\u2019';
      if (!found.contains(entry)) found << entry;
    }
  }
  return found;
}

// Sample values for the parameters: numbers, a name and an address, as the
// screens fill them.
std::vector<L10nArg> sampleArgs(const detail::KeyInfo& k) {
  std::vector<L10nArg> args;
  for (int j = 0; k.types[j]; ++j) {
    switch (k.types[j]) {
      case 'i': args.emplace_back(qint64(12 + j)); break;
      case 'O': args.emplace_back("viewer@example.com"); break;
      default: args.emplace_back("Sample 7"); break;
    }
  }
  return args;
}

// Every failure of one language and weight: "key: U+XXXX 'x', ...".
QStringList uncoveredTexts(QStringView code, const QFont& font, int* glyphTotal) {
  const auto l = lookupAppLocalizations(LocaleId::fromLanguageCode(code.toString()));
  const auto& infos = detail::keyInfos();
  QStringList failures;
  for (size_t i = 0; i < infos.size(); ++i) {
    const QString text = detail::invoke(*l, static_cast<int>(i), sampleArgs(infos[i]));
    const Shaped s = shape(text, font);
    *glyphTotal += s.glyphs;
    if (s.glyphs == 0) failures << QString::fromLatin1(infos[i].key) + QStringLiteral(": nothing laid out");
    if (s.missing == 0) continue;
    QStringList clusters = missingClusters(text, font);
    if (clusters.isEmpty()) clusters << QStringLiteral("only in context: ") + codePoints(text);
    failures << QString::fromLatin1(infos[i].key) + QStringLiteral(": ") + clusters.join(", ");
  }
  return failures;
}

std::vector<QString> languageCodes() {
  std::vector<QString> codes;
  for (const QStringView code : kSupportedLocales) codes.push_back(code.toString());
  return codes;
}

class GlyphCoverage : public ::testing::TestWithParam<QString> {
 protected:
  static void SetUpTestSuite() { oskelu::theme::loadThemeFont(); }
};

TEST_P(GlyphCoverage, EveryTextHasAGlyphForEveryCharacter) {
  const QString& code = GetParam();
  for (const QFont::Weight weight : kWeights) {
    const QFont font = interfaceFont(weight);
    int glyphs = 0;
    const QStringList failures = uncoveredTexts(code, font, &glyphs);
    // Guards against a layout that produced nothing to check.
    EXPECT_GT(glyphs, int(detail::keyInfos().size()) * 4) << code.toStdString();
    EXPECT_TRUE(failures.isEmpty())
        << "[" << code.toStdString() << ", weight " << weight << ", font "
        << QFontInfo(font).family().toStdString() << "] texts with missing glyphs:\n  "
        << failures.join("\n  ").toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, GlyphCoverage, ::testing::ValuesIn(languageCodes()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                           return info.param.toStdString();
                         });

// The check itself: a character no installed font draws is found and named,
// and one a fallback font draws is not.
TEST(GlyphCoverageCheck, NamesTheCharactersWithoutAGlyph) {
  oskelu::theme::loadThemeFont();
  const QFont font = interfaceFont(QFont::Normal);
  // U+0378 and U+3FFFD (beyond the surrogates) are unassigned, so no font has them;
  // private-use points are not, since icon fonts map them.
  const struct {
    const char16_t* text;
    bool missing;
    const char* names;
  } cases[] = {
      {u"Guide \u0378 ok", true, "U+0378"},
      {u"\U0003FFFD", true, "U+3FFFD"},
      {u"\u0627\u0644\u062f\u0644\u064a\u0644", false, ""},  // Arabic, from a fallback
      {u"\u0915\u094d\u0937\u093f", false, ""},              // Devanagari conjunct
      {u"\u756a\u7d44\ud55c\uad6d\uc5b4", false, ""},        // Han and Hangul
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(codePoints(text).toStdString());
    const Shaped s = shape(text, font);
    EXPECT_GT(s.glyphs, 0);
    EXPECT_EQ(s.missing > 0, c.missing);
    const QString named = missingClusters(text, font).join(",");
    EXPECT_EQ(named.contains(QLatin1String(c.names)), true) << named.toStdString();
    if (!c.missing) {
      EXPECT_TRUE(named.isEmpty()) << named.toStdString();
    }
  }
}

// A sample sheet: a few texts of each language, one row each, rendered by Qt
// Quick inside LocaleDirected as the screens do. Saved as a PNG when
// OSKELU_SCREENSHOT_DIR is set, for a person to look for boxes.
TEST(GlyphCoverageSheet, RowsRenderAndFollowTheLanguageDirection) {
  oskelu::theme::loadThemeFont();
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

  ShellL10n shell({QStringLiteral("en")});
  QQmlEngine engine;
  shell.install(&engine);
  QQmlComponent component(&engine);
  component.setData(R"(
import QtQuick
import Oskelu.L10n
Rectangle {
  id: root
  property string family
  width: 2300; height: 40
  color: "white"
  LocaleDirected {
    width: parent.width
    Row {
      width: parent.width
      spacing: 36
      Repeater {
        model: [L10n.t.programGuide, L10n.t.channelCount(42), L10n.t.recordingsHint,
                L10n.t.tvKeyboardHint, L10n.t.confirmEmailNotice]
        Text {
          required property string modelData
          text: modelData
          font.family: root.family; font.pixelSize: 16
          color: "black"
          height: 40; verticalAlignment: Text.AlignVCenter
        }
      }
    }
  }
})",
                    QUrl(QStringLiteral("qrc:/glyph_sheet.qml")));
  std::unique_ptr<QObject> root(component.createWithInitialProperties(
      {{"family", oskelu::theme::themeFontFamily()}}));
  ASSERT_TRUE(root) << component.errorString().toStdString();
  auto* item = qobject_cast<QQuickItem*>(root.get());
  ASSERT_TRUE(item);

  QQuickWindow window;
  window.setColor(Qt::white);
  window.resize(int(item->width()), int(item->height()));
  item->setParentItem(window.contentItem());
  window.create();

  constexpr int kLabel = 48;
  const int rowHeight = int(item->height());
  QImage sheet(kLabel + int(item->width()), rowHeight * int(kSupportedLocales.size()),
               QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  painter.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 12));

  // First and last columns with ink: where the row's text starts and ends.
  auto inkSpan = [](const QImage& image) {
    int first = image.width(), last = -1;
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        if (qGray(line[x]) < 128) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
      }
    }
    return std::pair{first, last};
  };

  int row = 0;
  for (const QStringView code : kSupportedLocales) {
    shell.setChosenLocale(code.toString());
    const QImage image = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull()) << code.toString().toStdString();
    const auto [first, last] = inkSpan(image);
    ASSERT_GE(last, 0) << code.toString().toStdString() << ": nothing drawn";
    // Right-to-left rows start at the right edge; the rest at the left.
    const bool rtl = shell.isRtl();
    EXPECT_EQ(rtl, code == u"ar");
    if (rtl) {
      EXPECT_GT(last, image.width() - 10) << "right-to-left row not mirrored";
    } else {
      EXPECT_LT(first, 10) << code.toString().toStdString() << " row not at the left";
    }
    painter.drawText(QRect(0, row * rowHeight, kLabel, rowHeight), Qt::AlignCenter,
                     code.toString());
    painter.drawImage(kLabel, row * rowHeight, image);
    ++row;
  }
  painter.end();

  const QString dir = qEnvironmentVariable("OSKELU_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    const QString platform = QGuiApplication::platformName();
    const QString path = QDir(dir).filePath(QStringLiteral("glyph_sheet_%1.png").arg(platform));
    ASSERT_TRUE(sheet.save(path)) << path.toStdString();
    std::cout << "sample sheet: " << path.toStdString() << std::endl;
  }
}

}  // namespace
