#pragma once
// The user's theme settings: seed colour, light or dark, and whether to follow the system.
#include <optional>

#include "core/theme/hct.h"
#include "core/theme/theme_data.h"
#include "core/state/container.h"

namespace oskelu::state {
class Preferences;
}

namespace oskelu::core {

inline constexpr char kThemeColorPreference[] = "themeColor";
inline constexpr char kBrightnessPreference[] = "brightness";
inline constexpr char kFollowSystemPreference[] = "followSystem";

struct ThemeState {
  theme::Argb seedColor = 0xFF607D8B;
  theme::Brightness brightness = theme::Brightness::dark;
  bool followSystem = false;

  ThemeState copyWith(std::optional<theme::Argb> seed, std::optional<theme::Brightness> b = std::nullopt,
                      std::optional<bool> follow = std::nullopt) const {
    return {seed.value_or(seedColor), b.value_or(brightness), follow.value_or(followSystem)};
  }
  bool operator==(const ThemeState&) const = default;
};

// What start-up hands to the theme holder: the stored settings, light with the default
// seed where none (or an unreadable one) is stored.
ThemeState themeStateFromPreferences(const state::Preferences& prefs);

class ThemeNotifier : public state::Notifier<ThemeState> {
 public:
  ThemeNotifier(state::Ref ref, ThemeState initial) : Notifier(std::move(ref), initial) {}
  // Each starts the preference write (not awaited) and publishes.
  void setColor(theme::Argb color);
  void toggleDarkMode();
  void setFollowSystem(bool follow);
};

// Without an override (start-up always sets one) it starts dark with the default seed.
extern const state::NotifierProvider<ThemeNotifier> themeProvider;
// The override start-up makes from the stored settings.
state::Override themeProviderOverride(ThemeState initial);

}  // namespace oskelu::core
