#pragma once
// Dynamic colour scheme from a seed: tonal palettes around the seed's hue, and
// the roles of the scheme picked from them by tone, nudged where a role would
// not stand out enough from the surface it sits on.

#include <array>
#include <string_view>

#include "core/theme/hct.h"

namespace oskelu::theme {

// Every tone (0-100) of one hue and chroma.
struct TonalPalette {
  double hue = 0;
  double chroma = 0;
  Argb tone(double t) const { return solveHct(hue, chroma, t); }
};

enum class SchemeVariant {
  tonalSpot,  // calm: the light theme
  vibrant,    // as colourful as the gamut allows: the dark theme
};

enum class ColorRole {
  primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary,
  secondary, onSecondary, secondaryContainer, onSecondaryContainer,
  tertiary, onTertiary, tertiaryContainer, onTertiaryContainer,
  error, onError, errorContainer, onErrorContainer,
  background, onBackground, surface, onSurface, surfaceVariant, onSurfaceVariant,
  surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
  surfaceContainerHigh, surfaceContainerHighest, inverseSurface, onInverseSurface,
  outline, outlineVariant, shadow, scrim, surfaceTint,
};
inline constexpr int kColorRoleCount = static_cast<int>(ColorRole::surfaceTint) + 1;

// The role's name as written in code ("onPrimaryContainer").
std::string_view colorRoleName(ColorRole role);

struct SchemePalettes {
  TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;
};

SchemePalettes schemePalettes(Argb seed, SchemeVariant variant);

class ColorScheme {
 public:
  // Standard contrast; alpha of the seed is ignored.
  ColorScheme(Argb seed, SchemeVariant variant, bool isDark);

  Argb operator[](ColorRole role) const { return _roles[static_cast<int>(role)]; }
  // The tone that the role was given after contrast checks.
  double tone(ColorRole role) const { return _tones[static_cast<int>(role)]; }
  bool isDark() const { return _isDark; }
  Argb seed() const { return _seed; }

 private:
  Argb _seed;
  bool _isDark;
  std::array<Argb, kColorRoleCount> _roles{};
  std::array<double, kColorRoleCount> _tones{};
};

// The scheme of the interface: vibrant when dark, tonal spot when light.
ColorScheme schemeFromSeed(Argb seed, bool isDark);

// WCAG contrast ratio between two tones (L*), 1 to 21.
double contrastRatioOfTones(double a, double b);

}  // namespace oskelu::theme
