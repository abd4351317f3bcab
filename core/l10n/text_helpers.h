#pragma once
// Small operations around the catalogue shared by services and screens.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include "core/l10n/app_localizations.h"
#include "core/l10n/locale_id.h"

namespace oskelu::l10n {

// Preference key of the user's chosen language (a canonical language code;
// absent while the system language is followed).
inline constexpr char kAppLocalePreference[] = "appLocale";

// The language for code without a screen: the stored preference, taken whole
// as a language code, else the first system language only; the first supported
// language with the same canonical code, else English.
QString currentLanguageCode(const std::optional<QString>& storedLocale,
                            const QStringList& systemLocales);

// A new table of that language. Callers read the preference afresh for every
// call, so a language chosen a moment ago applies to the next message.
std::unique_ptr<AppLocalizations> currentL10n(const std::optional<QString>& storedLocale,
                                              const QStringList& systemLocales);

// As above with the system's own languages; `readStoredLocale` is called on
// every call (the "appLocale" preference) and its failures reach the caller.
std::unique_ptr<AppLocalizations> currentL10n(
    const std::function<std::optional<QString>()>& readStoredLocale);

// The user's preferred UI languages as the system reports them, most preferred
// first ("de_AT", "en"); empty when the system names none.
QStringList systemPreferredLanguages();

// Display text of a group key: the three built-in keys get their localised
// labels (exact match, case included); any other key is its own label.
QString groupLabel(const QString& key, const AppLocalizations& l10n);
QStringList groupLabels(const QStringList& keys, const AppLocalizations& l10n);

// True for the right-to-left languages ar, he, fa and ur (canonical codes,
// so the old "iw" counts as Hebrew).
bool isRtlLocale(const LocaleId& locale);

// A playback position or length: "mm:ss" under an hour, "h:mm:ss" from one hour on;
// whole seconds, none below zero.
QString formatPlaybackTime(std::chrono::microseconds t);

}  // namespace oskelu::l10n
