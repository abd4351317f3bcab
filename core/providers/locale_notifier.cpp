/*
 * Keeps the chosen interface language and its stored preference together, with no value meaning
 * the system's language. localeFromPreferences reads the stored code, localeProviderOverride
 * starts the holder with a given choice, and setLocale publishes and stores a later one.
 */
#include "core/providers/locale_notifier.h"

#include <QtDebug>

#include "core/l10n/app_localizations.h"
#include "core/l10n/text_helpers.h"
#include "core/state/preferences.h"

namespace oskelu::core {

std::optional<l10n::LocaleId> localeFromPreferences(const state::Preferences& prefs) {
  try {
    if (auto code = prefs.getString(l10n::kAppLocalePreference)) return l10n::LocaleId::fromLanguageCode(*code);
  } catch (const std::exception& e) {
    // An unreadable value counts as no choice, so start-up goes on in the system's language.
    qWarning("interface language not read: %s", e.what());
  }
  return std::nullopt;
}

std::function<std::unique_ptr<l10n::AppLocalizations>()> chosenLanguageMessages(state::Ref& ref) {
  std::shared_ptr<state::Preferences> prefs;
  try {
    prefs = ref.read(state::preferencesProvider);
  } catch (const state::StateError&) {
    // No store open: the system's language.
  }
  // Holds the store itself and not ref, so the result can outlive the caller's ref. Made without a
  // store, it stays with the system's language.
  return [prefs] {
    return l10n::currentL10n([&prefs]() -> std::optional<QString> {
      return prefs ? prefs->stringOrAbsent(QString::fromLatin1(l10n::kAppLocalePreference)) : std::nullopt;
    });
  };
}

void LocaleNotifier::setLocale(std::optional<l10n::LocaleId> locale) {
  // Published first, so the interface changes language even when storing fails.
  publish(locale);
  try {
    auto prefs = ref().read(state::preferencesProvider);
    if (locale)
      prefs->setString(l10n::kAppLocalePreference, l10n::canonicalLanguageCode(locale->languageCode));
    else
      prefs->remove(l10n::kAppLocalePreference);
  } catch (const std::exception& e) {
    qWarning("interface language not stored: %s", e.what());
  }
}

const state::NotifierProvider<LocaleNotifier> localeProvider{
    [](state::Ref ref) { return std::make_unique<LocaleNotifier>(ref, std::nullopt); }, "locale"};

// A holder built again under this override starts from initial, not from the stored preference.
state::Override localeProviderOverride(std::optional<l10n::LocaleId> initial) {
  return state::Override(localeProvider, state::NotifierProvider<LocaleNotifier>(
                                             [initial](state::Ref ref) {
                                               return std::make_unique<LocaleNotifier>(ref, initial);
                                             },
                                             "locale"));
}

}  // namespace oskelu::core
