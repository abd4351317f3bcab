#pragma once
// The interface language the user chose, or none to follow the system's.
#include <functional>
#include <memory>
#include <optional>

#include "core/l10n/locale_id.h"
#include "core/state/container.h"

namespace oskelu::state {
class Preferences;
}
namespace oskelu::l10n {
class AppLocalizations;
}

namespace oskelu::core {

// The stored choice as start-up hands it to the holder; none when absent or unreadable.
std::optional<l10n::LocaleId> localeFromPreferences(const state::Preferences& prefs);

// Messages for code without a screen: the language the user chose, else the system's.
// Each call of the result reads the choice afresh from the open preferences.
std::function<std::unique_ptr<l10n::AppLocalizations>()> chosenLanguageMessages(state::Ref& ref);

class LocaleNotifier : public state::Notifier<std::optional<l10n::LocaleId>> {
 public:
  LocaleNotifier(state::Ref ref, std::optional<l10n::LocaleId> initial) : Notifier(std::move(ref), std::move(initial)) {}
  // Publishes, then stores the canonical language code only, or removes the preference for
  // none (not awaited).
  void setLocale(std::optional<l10n::LocaleId> locale);
};

// Without an override it follows the system.
extern const state::NotifierProvider<LocaleNotifier> localeProvider;
state::Override localeProviderOverride(std::optional<l10n::LocaleId> initial);

}  // namespace oskelu::core
