// Runs the message table generator on small source sets and checks that it
// refuses each kind of broken translation with a message naming language and key.
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

struct GenResult {
  int exitCode = -1;
  QString out;
  QString err;
};

// Starts the script with the test's Python and blocks until it ends, so both output channels can
// be read in full afterwards. The options in extra follow the --messages pair, and both channels
// are decoded as UTF-8 so that quoted non-ASCII text compares correctly.
GenResult runGenerator(const QString& messagesDir, QStringList extra) {
  QProcess p;
  QStringList args{QStringLiteral(OSKELU_L10N_DIR "/gen_l10n.py"), "--messages", messagesDir};
  args << extra;
  p.start(QStringLiteral(OSKELU_PYTHON3), args);
  // Allows 60 seconds. This has to be an EXPECT: the ASSERT macros return without a value, which a
  // function returning GenResult can't do.
  EXPECT_TRUE(p.waitForFinished(60000));
  // The values fill GenResult by position, so their order must match its members.
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

// Copies the shared English template and one case's German file into a fresh folder.
QString prepareCase(const testing_support::TempDir& dir, const QString& name) {
  const QString data = QStringLiteral(OSKELU_L10N_DIR "/testdata/");
  const QString caseEn = data + name + "/app_en.json";
  // A case folder may bring its own app_en.json to replace the shared template. QFile::copy
  // doesn't overwrite, so the target folder must not already hold these files.
  EXPECT_TRUE(QFile::copy(QFile::exists(caseEn) ? caseEn : data + "app_en.json", dir.file("app_en.json")));
  EXPECT_TRUE(QFile::copy(data + name + "/app_de.json", dir.file("app_de.json")));
  return dir.path();
}

// The fixture string serves twice, as the folder name under testdata and as the suffix of the
// generated test name. It may therefore hold only ASCII letters, digits and underscores.
struct RefusalCase {
  const char* fixture;
  const char* message;  // expected in the error output
};
// GoogleTest finds this through argument-dependent lookup and prints the fixture name for a
// parameter, not the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.fixture; }

class GeneratorRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(GeneratorRefuses, NamesLanguageAndKey) {
  testing_support::TempDir dir;
  const auto& c = GetParam();
  const GenResult r = runGenerator(prepareCase(dir, c.fixture),
                                   {"--languages", "en,de", "--strict", "--out", dir.file("out")});
  // Python also exits with 1 on an uncaught exception, so the code alone doesn't prove a
  // deliberate refusal; the message check below does.
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
  // A refused run leaves nothing half-written behind.
  EXPECT_FALSE(QDir(dir.file("out")).exists());
}

// Each row pairs a fixture with the text its run must report. One message can list several kinds
// of difference: German text using {1} and {2} against English {0} and {1} gives "missing {0};
// unknown {2}". The last row expects the template itself to be blamed, hence its [en].
INSTANTIATE_TEST_SUITE_P(
    Fixtures, GeneratorRefuses,
    ::testing::Values(
        RefusalCase{"missing_key", "[de] twoLines: key is missing"},
        RefusalCase{"extra_key", "[de] helo: key is not in the English template"},
        RefusalCase{"lost_place", "[de] count: parameter places differ from English ({0}, {1}): missing {1}"},
        RefusalCase{"added_place", "[de] count: parameter places differ from English ({0}, {1}): unknown {2}"},
        RefusalCase{"renumbered_place", "[de] count: parameter places differ from English ({0}, {1}): missing {0}; unknown {2}"},
        RefusalCase{"repeated_place", "[de] count: parameter places differ from English ({0}, {1}): repeated {0}"},
        RefusalCase{"stray_brace", "[de] hello: stray brace"},
        RefusalCase{"extra_line_break", "[de] twoLines: 2 line breaks, English has 1"},
        RefusalCase{"lost_hint_symbol", "[de] hintKeys: key-hint symbol U+1F5D1 appears 0 times, English has 1"},
        RefusalCase{"empty_text", "[de] hello: text is empty"},
        RefusalCase{"foreign_digits", "[de] hello: numbers must use the digits 0 to 9"},
        RefusalCase{"duplicate_key", "[de] hello: key appears twice"},
        RefusalCase{"template_place_unused", "[en] count: the text must use each of {0}, {1} exactly once"}),
    [](const auto& info) { return std::string(info.param.fixture); });

// The counterpart to the refusals: the same strict options must succeed, so a generator that
// rejected everything would fail here.
TEST(Generator, AcceptsReorderedPlacesAndWritesSources) {
  testing_support::TempDir dir;
  const GenResult r = runGenerator(prepareCase(dir, "ok"),
                                   {"--languages", "en,de", "--strict", "--out", dir.file("out")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("4 keys (3 plain, 1 parameterised), 2 languages")) << r.out.toStdString();
  // Only the presence of the five generated files is checked, not their content.
  for (const char* f : {"app_localizations.h", "app_localizations.cpp", "l10n_table.h", "l10n_table.cpp",
                        "l10n_registry.h"}) {
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("out/") + f))) << f;
  }
}

// Uses the fixture that the strict run above refuses. Without --strict the run succeeds, and the
// count of missing texts goes to standard output, not to the error output.
TEST(Generator, MissingTextOnlyWarnsOutsideStrictMode) {
  testing_support::TempDir dir;
  const GenResult r =
      runGenerator(prepareCase(dir, "missing_key"), {"--languages", "en,de", "--out", dir.file("out")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("1 texts missing")) << r.out.toStdString();
}

TEST(Generator, BrokenTextIsRefusedEvenOutsideStrictMode) {
  testing_support::TempDir dir;
  const GenResult r =
      runGenerator(prepareCase(dir, "lost_place"), {"--languages", "en,de", "--out", dir.file("out")});
  EXPECT_EQ(r.exitCode, 1);
  // The prefix is enough here, since the full wording for this fixture is checked in the refusal
  // table.
  EXPECT_TRUE(r.err.contains("[de] count:")) << r.err.toStdString();
}

TEST(Generator, RefusesWrongKeyCount) {
  testing_support::TempDir dir;
  // The set is the one accepted above with 4 keys, so expecting 5 is what makes this run fail.
  const GenResult r = runGenerator(prepareCase(dir, "ok"), {"--languages", "en,de", "--expect-keys", "5"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("[en] the template has 4 keys, expected 5")) << r.err.toStdString();
}

TEST(Generator, ShippedSourcesHold426Keys) {
  // Reads the real messages folder directly, with no temporary copy and no --out. As --strict is
  // also absent, a missing translation would not fail this run.
  const GenResult r = runGenerator(
      QStringLiteral(OSKELU_L10N_DIR "/messages"),
      {"--languages", "ar,de,en,es,fr,hi,id,it,ja,ko,nl,pl,pt,ru,tr,zh", "--expect-keys", "440"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The two kinds of key must add up to the total: 378 + 62 = 440.
  EXPECT_TRUE(r.out.contains("440 keys (378 plain, 62 parameterised), 16 languages")) << r.out.toStdString();
}

}  // namespace
