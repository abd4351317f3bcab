/*
 * Pins down the picker's language table: its order, its native names, its agreement with the
 * supported locales, and the exact matching done by languageNameFor.
 */
#include "core/config/app_languages.h"

#include <QSet>

#include <gtest/gtest.h>

#include "core/l10n/localizations.h"

using namespace oskelu::config;

namespace {

TEST(AppLanguages, PickerOrderWithNativeNames) {
  QStringList codes;
  for (const auto& l : appLanguages()) codes << l.code.toString();
  EXPECT_EQ(codes.join(u','), u"en,pt,es,fr,de,it,nl,pl,ru,tr,id,hi,ja,ko,zh,ar");
  const std::pair<const char16_t*, const char16_t*> names[] = {
      {u"pt", u"Português"}, {u"ru", u"Русский"}, {u"tr", u"Türkçe"}, {u"ja", u"日本語"},
      {u"ko", u"한국어"},     {u"zh", u"中文"},     {u"ar", u"العربية"}, {u"id", u"Bahasa Indonesia"}};
  for (const auto& [code, name] : names) {
    EXPECT_EQ(languageNameFor(QStringView(code)), QStringView(name)) << QStringView(code).toString().toStdString();
  }
}

TEST(AppLanguages, HindiNameIsTheSixGivenCodePoints) {
  const QString hindi = languageNameFor(u"hi");
  // Compared unit by unit, since the vowel signs and the virama are separate code points that a
  // rendered string does not show clearly.
  const char16_t want[] = {0x0939, 0x093F, 0x0928, 0x094D, 0x0926, 0x0940};
  ASSERT_EQ(hindi.size(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(hindi.at(i).unicode(), want[i]) << i;
}

TEST(AppLanguages, SameLanguagesAsTheSupportedLocales) {
  QSet<QString> picker, supported;
  for (const auto& l : appLanguages()) picker.insert(l.code.toString());
  for (QStringView code : oskelu::l10n::kSupportedLocales) supported.insert(code.toString());
  EXPECT_EQ(picker, supported);
  // A set drops duplicates, so a code listed twice in the 16-entry table would leave fewer than 16
  // here.
  EXPECT_EQ(picker.size(), 16);
}

TEST(AppLanguages, UnknownOrMiscasedCodeComesBackUnchanged) {
  // Near misses count as unknown: wrong case, a region suffix and a trailing space all fail to
  // match, as does the empty code.
  for (const char16_t* code : {u"EN", u"sv", u"", u"pt_BR", u"en "}) {
    EXPECT_EQ(languageNameFor(QStringView(code)), QStringView(code));
  }
}

}  // namespace
