// Which table a locale selects: canonical codes, the shell's matching over the
// system's preferred list, and the services' stored-or-first-system rule.
#include <optional>

#include <gtest/gtest.h>

#include "core/l10n/localizations.h"
#include "core/l10n/qstring_printer_test_util.h"
#include "core/l10n/text_helpers.h"

using namespace oskelu::l10n;

namespace {

// Keeps the order of the tags, which matters because resolveShellLanguage treats the list as a
// ranking.
QList<LocaleId> parseAll(const QStringList& tags) {
  QList<LocaleId> out;
  for (const QString& t : tags) out.append(LocaleId::parse(t));
  return out;
}

TEST(CanonicalLanguageCode, ReplacesDeprecatedCodes) {
  // The last three rows must come back unchanged. "pt_BR" shows that the text is compared whole
  // and isn't split into subtags first.
  const std::pair<const char*, const char*> cases[] = {
      {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
      {"tie", "ras"}, {"de", "de"}, {"pt_BR", "pt_BR"}, {"", ""}};
  for (const auto& [from, to] : cases) {
    EXPECT_EQ(canonicalLanguageCode(QString::fromLatin1(from)), QString::fromLatin1(to)) << from;
  }
}

TEST(LocaleId, ParsesTagsAndEnvironmentValues) {
  struct Case {
    const char* tag;
    // Initialised in member order: language, script, country. An empty {} stands for a locale with
    // all three empty.
    LocaleId want;
  } cases[] = {
      {"pt_BR", {"pt", "", "BR"}},
      {"zh_Hant_TW", {"zh", "Hant", "TW"}},
      {"zh-hant-tw", {"zh", "Hant", "TW"}},
      {"de_AT.UTF-8@euro", {"de", "", "AT"}},
      {"es-419", {"es", "", "419"}},
      {"EN", {"en", "", ""}},
      {"C.UTF-8", {}},
      {"POSIX", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(LocaleId::parse(QString::fromLatin1(c.tag)), c.want) << c.tag;
  // Hyphens in the input come back as underscores.
  EXPECT_EQ(LocaleId::parse(u"zh-Hant-TW").toString(), u"zh_Hant_TW");
}

TEST(Lookup, SupportedLocalesInFixedOrder) {
  QStringList codes;
  for (const LocaleId& l : supportedLocales()) {
    EXPECT_TRUE(l.scriptCode.isEmpty() && l.countryCode.isEmpty());
    codes << l.languageCode;
  }
  // Comparing one joined string checks order, count and duplicates together, so adding a language
  // means updating this line.
  EXPECT_EQ(codes.join(u','), u"ar,de,en,es,fr,hi,id,it,ja,ko,nl,pl,pt,ru,tr,zh");
}

TEST(Lookup, LocaleSelectsTableOfItsCanonicalLanguage) {
  // Parsing leaves "in" as it is, so the two "in" rows pass only if the lookup itself replaces
  // deprecated codes.
  const std::pair<const char*, const char*> cases[] = {
      {"pt_BR", "pt"}, {"zh_Hant_TW", "zh"}, {"de_AT", "de"}, {"in", "id"}, {"in_ID", "id"}, {"ar_EG", "ar"}};
  for (const auto& [tag, code] : cases) {
    const LocaleId locale = LocaleId::parse(QString::fromLatin1(tag));
    EXPECT_TRUE(AppLocalizations::delegate.isSupported(locale)) << tag;
    // The loaded table reports its own bare code, not the requested locale: "zh_Hant_TW" loads a
    // table named "zh".
    EXPECT_EQ(AppLocalizations::delegate.load(locale)->localeName(), QString::fromLatin1(code)) << tag;
  }
  EXPECT_FALSE(AppLocalizations::delegate.shouldReload());
}

TEST(Lookup, UnsupportedLanguageIsRefusedWithItsName) {
  // "iw" is replaced by "he", but Hebrew has no table, so replacing a code doesn't by itself make
  // it supported.
  for (const char* tag : {"iw", "sv_SE", "he_IL"}) {
    EXPECT_FALSE(AppLocalizations::delegate.isSupported(LocaleId::parse(QString::fromLatin1(tag)))) << tag;
  }
  // A try block is used instead of EXPECT_THROW because the message is checked as well. FAIL is
  // reached only when nothing was thrown.
  try {
    lookupAppLocalizations(LocaleId::parse(u"sv_SE"));
    FAIL() << "no error";
  } catch (const UnsupportedLocaleError& e) {
    // Only the start of the message is fixed, including the locale in its underscore form; the
    // wording after it may change.
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
        u"AppLocalizations.delegate failed to load unsupported locale \"sv_SE\". "))
        << e.what();
  }
  // A bare "pt_BR" taken whole as a language code is no supported language.
  EXPECT_THROW(lookupAppLocalizations(LocaleId::fromLanguageCode("pt_BR")), UnsupportedLocaleError);
}

TEST(ShellLanguage, ResolvesChoiceOrSystemListWithEnglishFallback) {
  // An empty chosen value means the system list decides. A choice that matches nothing goes
  // straight to English without consulting that list, as "zz" with a French system shows.
  struct Case {
    std::optional<QString> chosen;
    QStringList system;
    const char* want;
  } cases[] = {
      {std::nullopt, {"pt_BR"}, "pt"},
      {std::nullopt, {"zh_Hant_TW"}, "zh"},
      {std::nullopt, {"de_AT"}, "de"},
      {std::nullopt, {"in"}, "id"},
      {std::nullopt, {"iw"}, "en"},
      {std::nullopt, {"sv"}, "en"},  // no match: English, not the first supported language
      {std::nullopt, {}, "en"},
      {std::nullopt, {"sv", "de"}, "de"},
      {std::nullopt, {"sv", "fr_CA", "de"}, "de"},  // a later exact match beats a language match
      {std::nullopt, {"fr_CA", "de"}, "fr"},        // the first entry's language wins at once
      // The next entry shares the first one's language, so matching goes on and
      // a later exact match wins.
      {std::nullopt, {"fr_CA", "fr_FR", "de"}, "de"},
      {std::nullopt, {"fr_CA", "fr_FR"}, "fr"},
      {std::nullopt, {"en_GB", "ja"}, "en"},
      {QString("de"), {"fr", "ja"}, "de"},
      {QString("in"), {"fr"}, "id"},
      {QString("zz"), {"fr"}, "en"},
  };
  for (const auto& c : cases) {
    std::optional<LocaleId> chosen;
    // The choice is taken whole as a language code, while the system tags are parsed into their
    // parts.
    if (c.chosen) chosen = LocaleId::fromLanguageCode(*c.chosen);
    EXPECT_EQ(resolveShellLanguage(chosen, parseAll(c.system)), QString::fromLatin1(c.want))
        << c.system.join(u',').toStdString() << " chosen " << c.chosen.value_or("-").toStdString();
  }
}

TEST(CurrentL10n, StoredValueElseFirstSystemLanguageElseEnglish) {
  // The rule is simpler than the shell's: the system list {"sv", "de"} gives English here but
  // German there. A stored value without a table also ends in English, so "iw" on a German system
  // doesn't fall back to "de".
  struct Case {
    std::optional<QString> stored;
    QStringList system;
    const char* want;
  } cases[] = {
      {QString("de"), {"sv"}, "de"},
      {QString("de"), {"fr_FR"}, "de"},
      {std::nullopt, {"sv"}, "en"},
      {QString("in"), {"sv"}, "id"},
      {QString("iw"), {"de"}, "en"},
      {QString("pt_BR"), {"pt_BR"}, "en"},  // the stored text is a language code whole
      {std::nullopt, {"pt_BR"}, "pt"},
      {std::nullopt, {"sv", "de"}, "en"},  // only the first system language counts
      {std::nullopt, {"de_AT", "fr"}, "de"},
      {std::nullopt, {}, "en"},
  };
  for (const auto& c : cases) {
    // The code and the loaded table are checked on the same row, so the two functions can't drift
    // apart.
    EXPECT_EQ(currentLanguageCode(c.stored, c.system), QString::fromLatin1(c.want))
        << c.stored.value_or("-").toStdString() << " / " << c.system.join(u',').toStdString();
    EXPECT_EQ(currentL10n(c.stored, c.system)->localeName(), QString::fromLatin1(c.want));
  }
  // A table's name says nothing about its texts, so one real German text is compared too.
  EXPECT_EQ(currentL10n(QString("de"), {})->favoriteAction(), u"Favorisieren");
}

TEST(CurrentL10n, ReadsThePreferenceAfreshOnEveryCall) {
  std::optional<QString> stored = QString("de");
  int reads = 0;
  // Captures by reference, so the change to stored below is visible to the next call, and reads
  // counts how often the preference was fetched.
  auto read = [&] {
    ++reads;
    return stored;
  };
  EXPECT_EQ(currentL10n(read)->localeName(), u"de");
  stored = QString("ja");
  EXPECT_EQ(currentL10n(read)->localeName(), u"ja");
  // Two calls must mean exactly two reads: a cached value would give fewer, a repeated fetch more.
  EXPECT_EQ(reads, 2);
  // An error from the reader must reach the caller and not be turned into the English fallback.
  EXPECT_THROW(currentL10n([]() -> std::optional<QString> { throw std::runtime_error("store"); }),
               std::runtime_error);
}

TEST(GroupLabels, BuiltInKeysAreLocalisedOthersUnchanged) {
  const auto en = lookupAppLocalizations(LocaleId::fromLanguageCode("en"));
  // Built-in keys match exactly. A change of case, as in "__ALL__", or a leading space makes the
  // text an ordinary group name that is returned as it stands.
  const std::pair<const char*, const char*> cases[] = {
      {"__all__", "All"},        {"__favorites__", "Favorites"}, {"__no_category__", "No category"},
      {"__ALL__", "__ALL__"},    {"Sports", "Sports"},           {"", ""},
      {" __all__", " __all__"}};
  for (const auto& [key, label] : cases) {
    EXPECT_EQ(groupLabel(QString::fromLatin1(key), *en), QString::fromLatin1(label)) << key;
  }
  EXPECT_TRUE(groupLabels({}, *en).isEmpty());
  // Labels keep the order of the keys passed in, and built-in and ordinary names may be mixed.
  EXPECT_EQ(groupLabels({"News", "__favorites__", "__all__"}, *en), QStringList({"News", "Favorites", "All"}));
}

TEST(RightToLeft, OnlyRtlLanguagesByCanonicalCode) {
  // Direction doesn't depend on having a table: Hebrew, Persian and Urdu count as right-to-left
  // although none of them is supported. "iw" gets there through its replacement "he".
  for (const char* tag : {"ar", "ar_EG", "he", "iw", "fa_IR", "ur"}) {
    EXPECT_TRUE(isRtlLocale(LocaleId::parse(QString::fromLatin1(tag)))) << tag;
  }
  for (const char* tag : {"en", "de", "hi", "zh_Hant_TW", "AR_x", ""}) {
    // "AR_x" is the one row here expected to be right-to-left, which is what startsWith selects.
    // Parsing lowers "AR" to "ar" and ignores "x", which fits neither a script nor a country.
    EXPECT_EQ(isRtlLocale(LocaleId::parse(QString::fromLatin1(tag))), QByteArray(tag).startsWith("AR")) << tag;
  }
}

// Saves the named environment variables on construction and restores them on destruction, so a
// test that returns early still leaves the process environment as it was. It keeps the name
// pointers without copying them, so they must outlive the guard; string literals do.
class EnvGuard {
 public:
  explicit EnvGuard(std::initializer_list<const char*> names) {
    // qgetenv returns an empty value both for an unset and for an empty variable, so whether it
    // was set is recorded separately.
    for (const char* n : names) saved_.append({n, qgetenv(n), qEnvironmentVariableIsSet(n)});
  }
  ~EnvGuard() {
    // A variable that was unset is removed again, not left behind as an empty one.
    for (const auto& s : saved_) s.set ? qputenv(s.name, s.value) : qunsetenv(s.name);
  }

 private:
  struct Saved {
    const char* name;
    QByteArray value;
    bool set;
  };
  QList<Saved> saved_;
};

TEST(SystemLanguages, ReadsTheRawPreferenceList) {
  // Must come before the first change below, since it saves whatever values it finds.
  EnvGuard guard({"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"});
  // LC_ALL and LC_MESSAGES take precedence over LANG, so values from the machine running the test
  // would hide the LANG set below.
  qunsetenv("LC_ALL");
  qunsetenv("LC_MESSAGES");
  qputenv("LANGUAGE", "sv:de");
  qputenv("LANG", "de_AT.UTF-8");
  // The LANGUAGE entries come first, split at the colon. The locale from LANG follows, without its
  // encoding but with its country.
  EXPECT_EQ(systemPreferredLanguages(), QStringList({"sv", "de", "de_AT"}));
  qputenv("LC_ALL", "pt_BR.UTF-8");
  // LC_ALL now supplies the last entry in place of LANG, while the LANGUAGE entries stay in front.
  EXPECT_EQ(systemPreferredLanguages(), QStringList({"sv", "de", "pt_BR"}));
  // Under the C locale the preference list is not used.
  qputenv("LC_ALL", "C.UTF-8");
  EXPECT_TRUE(systemPreferredLanguages().isEmpty());
  qunsetenv("LC_ALL");
  qunsetenv("LANGUAGE");
  qunsetenv("LANG");
  // With all four variables unset, the process is back in the C locale and the list is empty
  // again.
  EXPECT_TRUE(systemPreferredLanguages().isEmpty());
}

}  // namespace
