/*
 * Turns stored preferences into the initial theme and keeps them in step with later changes.
 * Start-up reads the settings and passes the result in through the provider override; from then on
 * each setter starts a write and publishes a changed copy of the state, without reading the
 * preferences again.
 */
#include "core/providers/theme_notifier.h"

#include <QtDebug>

#include "core/state/preferences.h"

namespace oskelu::core {

namespace {

template <class Get>
auto readOr(Get get, const char* key, decltype(get()) fallback) {
  try {
    return get();
  } catch (const std::exception& e) {
    qWarning("theme setting %s not read: %s", key, e.what());
    return fallback;
  }
}

// Writes are not awaited; the store logs a failure and the state keeps the user's choice.
void store(state::Ref ref, const char* key, qint64 value) {
  try {
    ref.read(state::preferencesProvider)->setInt(key, value);
  } catch (const std::exception& e) {
    qWarning("theme setting %s not stored: %s", key, e.what());
  }
}

}  // namespace

ThemeState themeStateFromPreferences(const state::Preferences& prefs) {
  ThemeState s;
  // Each setting is read under its own guard, so one unreadable value falls back alone and the
  // others still apply.
  s.seedColor = static_cast<theme::Argb>(
      readOr([&] { return prefs.getInt(kThemeColorPreference); }, kThemeColorPreference, std::nullopt)
          .value_or(0xFF607D8B));
  const auto brightness =
      readOr([&] { return prefs.getInt(kBrightnessPreference); }, kBrightnessPreference, std::nullopt);
  // Only a stored 1 means dark. Absent, unreadable or other values give light, although a default
  // ThemeState is dark.
  s.brightness = brightness == 1 ? theme::Brightness::dark : theme::Brightness::light;
  const auto follow =
      readOr([&] { return prefs.getInt(kFollowSystemPreference); }, kFollowSystemPreference, std::nullopt);
  s.followSystem = follow == 1;
  return s;
}

void ThemeNotifier::setColor(theme::Argb color) {
  store(ref(), kThemeColorPreference, static_cast<qint64>(color));
  publish(state().copyWith(color));
}

void ThemeNotifier::toggleDarkMode() {
  // Works from the current state, not the stored value: from light it stores 1 and publishes dark.
  // The follow-system setting is left as it is.
  const bool dark = state().brightness != theme::Brightness::dark;
  store(ref(), kBrightnessPreference, dark ? 1 : 0);
  publish(state().copyWith(std::nullopt, dark ? theme::Brightness::dark : theme::Brightness::light));
}

void ThemeNotifier::setFollowSystem(bool follow) {
  store(ref(), kFollowSystemPreference, follow ? 1 : 0);
  publish(state().copyWith(std::nullopt, std::nullopt, follow));
}

const state::NotifierProvider<ThemeNotifier> themeProvider{
    [](state::Ref ref) { return std::make_unique<ThemeNotifier>(ref, ThemeState{}); }, "theme"};

// The initial state is captured by value, so the override does not depend on the caller's object.
state::Override themeProviderOverride(ThemeState initial) {
  return state::Override(themeProvider,
                         state::NotifierProvider<ThemeNotifier>(
                             [initial](state::Ref ref) { return std::make_unique<ThemeNotifier>(ref, initial); },
                             "theme"));
}

}  // namespace oskelu::core
