/*
 * Reduces a locale to one of the supported language codes and builds the message table for that
 * code. Table lookup and shell resolution both go through supportedLanguageFor, which ignores
 * script and country. They differ on a miss: the lookup throws, the resolution ends in English.
 */
#include "core/l10n/localizations.h"

#include "core/l10n/l10n_registry.h"

namespace oskelu::l10n {

const AppLocalizationsDelegate AppLocalizations::delegate{};

QList<LocaleId> supportedLocales() {
  QList<LocaleId> out;
  for (QStringView code : kSupportedLocales) out.append(LocaleId::fromLanguageCode(code.toString()));
  return out;
}

UnsupportedLocaleError::UnsupportedLocaleError(const LocaleId& locale)
    : std::runtime_error(
          ("AppLocalizations.delegate failed to load unsupported locale \"" + locale.toString() +
           "\". This is most likely a fault of the message catalogue generator; please report "
           "it with a small sample program that shows it and the generator's configuration.")
              .toStdString()) {}

std::optional<QStringView> supportedLanguageFor(const LocaleId& locale) {
  const QString code = canonicalLanguageCode(locale.languageCode);
  for (QStringView supported : kSupportedLocales) {
    // The view returned points at the constant array's entry, not at the local string, so it
    // outlives this call.
    if (supported == code) return supported;
  }
  return std::nullopt;
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const LocaleId& locale) {
  if (auto code = supportedLanguageFor(locale)) return detail::newLocalizations(*code);
  throw UnsupportedLocaleError(locale);
}

QStringView resolveShellLanguage(const std::optional<LocaleId>& chosen,
                                 const QList<LocaleId>& systemPreferred) {
  // A choice becomes a list of one, so an unsupported choice ends in English without a look at the
  // system's list.
  const QList<LocaleId> preferred = chosen ? QList<LocaleId>{*chosen} : systemPreferred;
  // Supported locales carry no script and no country, so an exact match is a
  // preferred locale that is a bare supported language.
  std::optional<QStringView> languageMatch;
  for (qsizetype i = 0; i < preferred.size(); ++i) {
    const LocaleId& locale = preferred[i];
    const auto match = supportedLanguageFor(locale);
    if (!match) continue;
    if (locale.scriptCode.isEmpty() && locale.countryCode.isEmpty()) return *match;
    // With de_AT, de the first entry waits and the exact de wins next round; with pt_BR, en it
    // returns pt at once. Later inexact matches are only remembered, so sv, de_AT, en gives en.
    if (i == 0 && !(i + 1 < preferred.size() &&
                    canonicalLanguageCode(preferred[i + 1].languageCode) ==
                        canonicalLanguageCode(locale.languageCode))) {
      return *match;
    }
    if (!languageMatch) languageMatch = match;
  }
  return languageMatch.value_or(kFallbackLanguage);
}

}  // namespace oskelu::l10n
