#pragma once
// Choosing a language table: the supported languages, lookup by locale and the
// resolution of the shell's locale from the user's choice or the system's list.
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QList>
#include <QStringView>

#include "core/l10n/app_localizations.h"
#include "core/l10n/locale_id.h"

namespace oskelu::l10n {

// Order matters: lookups compare against the codes in this order.
inline constexpr std::array<QStringView, 16> kSupportedLocales{
    u"ar", u"de", u"en", u"es", u"fr", u"hi", u"id", u"it",
    u"ja", u"ko", u"nl", u"pl", u"pt", u"ru", u"tr", u"zh"};

QList<LocaleId> supportedLocales();

// The language every fallback ends in.
inline constexpr QStringView kFallbackLanguage = u"en";

class UnsupportedLocaleError : public std::runtime_error {
 public:
  explicit UnsupportedLocaleError(const LocaleId& locale);
};

// A new table for the locale's canonical language; throws UnsupportedLocaleError
// for a language that has none.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const LocaleId& locale);

// The code of the supported language with this canonical code, or nullopt.
std::optional<QStringView> supportedLanguageFor(const LocaleId& locale);

class AppLocalizationsDelegate {
 public:
  bool isSupported(const LocaleId& locale) const { return supportedLanguageFor(locale).has_value(); }
  // Synchronous: the texts are compiled in, so nothing waits.
  std::unique_ptr<AppLocalizations> load(const LocaleId& locale) const {
    return lookupAppLocalizations(locale);
  }
  bool shouldReload() const { return false; }
};

// The shell's language: the user's choice when set, otherwise the system's
// preferred locales matched in order (an exact match wins; a language-only
// match of the first preferred locale is taken at once unless the next one
// has the same language). When nothing matches, English.
QStringView resolveShellLanguage(const std::optional<LocaleId>& chosen,
                                 const QList<LocaleId>& systemPreferred);

}  // namespace oskelu::l10n
