/*
 * Builds a colour scheme from one seed. schemePalettes turns the seed's hue into six palettes,
 * spec gives each role its palette, starting tones and contrast demand, and Resolver settles the
 * final tones, moving a role when it lacks contrast with its background. The ColorScheme
 * constructor then asks the role's palette for the colour at that tone. Tones depend on isDark but
 * not on the seed, which affects only the palettes.
 */
#include "core/theme/color_scheme.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace oskelu::theme {
namespace {

using R = ColorRole;

enum class Palette { primary, secondary, tertiary, neutral, neutralVariant, error };
// Tells which member of a TonePair lies closer in tone to the background: `nearer` means a,
// `farther` means b.
enum class Polarity { nearer, farther };

// The surface a role is checked against: none, the most contrasting surface of
// the scheme, or another role.
struct Background {
  enum Kind { none, highestSurface, role } kind = none;
  // Read for kind `role`; the other kinds leave it at its default.
  ColorRole of = R::surface;
};
constexpr Background kNone{};
constexpr Background kHighest{Background::highestSurface};
constexpr Background on(ColorRole r) { return {Background::role, r}; }

// Two roles kept a number of tones apart, e.g. a container and its accent.
struct TonePair {
  ColorRole a, b;
  // Least distance in tones, measured away from the background.
  double delta;
  Polarity polarity;
  // Whether the nearer role must also move when just the farther one falls into tones 50-59.
  bool stayTogether;
};

struct RoleSpec {
  Palette palette;
  double lightTone, darkTone;
  bool isBackground;
  Background background;
  double ratio;  // minimum contrast with the background at standard contrast
  std::optional<TonePair> pair;
};

// The container stays near the surface and the accent lies at least 10 tones beyond it. Both roles
// carry this same pair, so whichever is asked for first, the same two tones come out.
constexpr TonePair pairOf(ColorRole container, ColorRole accent) {
  return {container, accent, 10.0, Polarity::nearer, false};
}

// The tones here are starting points that hold as long as the ratio is met. Light primary keeps
// 40: against surfaceDim at 87 it reaches about 4.6, above 4.5. A ratio of 1 can never fail, so it
// leaves the starting tone to the other rules. A role added to ColorRole needs a case here, or it
// ends at the fallback below.
RoleSpec spec(ColorRole role) {
  switch (role) {
    case R::primary: return {Palette::primary, 40, 80, true, kHighest, 4.5, pairOf(R::primaryContainer, R::primary)};
    case R::onPrimary: return {Palette::primary, 100, 20, false, on(R::primary), 7, {}};
    case R::primaryContainer: return {Palette::primary, 90, 30, true, kHighest, 1, pairOf(R::primaryContainer, R::primary)};
    case R::onPrimaryContainer: return {Palette::primary, 30, 90, false, on(R::primaryContainer), 4.5, {}};
    case R::inversePrimary: return {Palette::primary, 80, 40, false, on(R::inverseSurface), 4.5, {}};
    case R::secondary: return {Palette::secondary, 40, 80, true, kHighest, 4.5, pairOf(R::secondaryContainer, R::secondary)};
    case R::onSecondary: return {Palette::secondary, 100, 20, false, on(R::secondary), 7, {}};
    case R::secondaryContainer: return {Palette::secondary, 90, 30, true, kHighest, 1, pairOf(R::secondaryContainer, R::secondary)};
    case R::onSecondaryContainer: return {Palette::secondary, 30, 90, false, on(R::secondaryContainer), 4.5, {}};
    case R::tertiary: return {Palette::tertiary, 40, 80, true, kHighest, 4.5, pairOf(R::tertiaryContainer, R::tertiary)};
    case R::onTertiary: return {Palette::tertiary, 100, 20, false, on(R::tertiary), 7, {}};
    case R::tertiaryContainer: return {Palette::tertiary, 90, 30, true, kHighest, 1, pairOf(R::tertiaryContainer, R::tertiary)};
    case R::onTertiaryContainer: return {Palette::tertiary, 30, 90, false, on(R::tertiaryContainer), 4.5, {}};
    case R::error: return {Palette::error, 40, 80, true, kHighest, 4.5, pairOf(R::errorContainer, R::error)};
    case R::onError: return {Palette::error, 100, 20, false, on(R::error), 7, {}};
    case R::errorContainer: return {Palette::error, 90, 30, true, kHighest, 1, pairOf(R::errorContainer, R::error)};
    case R::onErrorContainer: return {Palette::error, 30, 90, false, on(R::errorContainer), 4.5, {}};
    case R::background: return {Palette::neutral, 98, 6, true, kNone, 1, {}};
    case R::onBackground: return {Palette::neutral, 10, 90, false, on(R::background), 3, {}};
    case R::surface: return {Palette::neutral, 98, 6, true, kNone, 1, {}};
    case R::onSurface: return {Palette::neutral, 10, 90, false, kHighest, 7, {}};
    case R::surfaceVariant: return {Palette::neutralVariant, 90, 30, true, kNone, 1, {}};
    case R::onSurfaceVariant: return {Palette::neutralVariant, 30, 80, false, kHighest, 4.5, {}};
    case R::surfaceDim: return {Palette::neutral, 87, 6, true, kNone, 1, {}};
    case R::surfaceBright: return {Palette::neutral, 98, 24, true, kNone, 1, {}};
    case R::surfaceContainerLowest: return {Palette::neutral, 100, 4, true, kNone, 1, {}};
    case R::surfaceContainerLow: return {Palette::neutral, 96, 10, true, kNone, 1, {}};
    case R::surfaceContainer: return {Palette::neutral, 94, 12, true, kNone, 1, {}};
    case R::surfaceContainerHigh: return {Palette::neutral, 92, 17, true, kNone, 1, {}};
    case R::surfaceContainerHighest: return {Palette::neutral, 90, 22, true, kNone, 1, {}};
    case R::inverseSurface: return {Palette::neutral, 20, 90, false, kNone, 1, {}};
    case R::onInverseSurface: return {Palette::neutral, 95, 20, false, on(R::inverseSurface), 7, {}};
    case R::outline: return {Palette::neutralVariant, 50, 60, false, kHighest, 3, {}};
    case R::outlineVariant: return {Palette::neutralVariant, 80, 30, false, kHighest, 1, {}};
    case R::shadow: return {Palette::neutral, 0, 0, false, kNone, 1, {}};
    case R::scrim: return {Palette::neutral, 0, 0, false, kNone, 1, {}};
    case R::surfaceTint: return {Palette::primary, 40, 80, true, kNone, 1, {}};
  }
  // A value without a case gets the primary palette at tone 0.
  return {};
}

// WCAG contrast helpers on tones.

double ratioOfYs(double y1, double y2) {
  const double lighter = std::max(y1, y2);
  const double darker = std::min(y1, y2);
  // Y runs from 0 to 100 here, so WCAG's 0.05 for stray light becomes 5. White on black gives 105
  // / 5 = 21.
  return (lighter + 5.0) / (darker + 5.0);
}

// The darkest tone at least `ratio` lighter than `tone`, or -1.
double lighterTone(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double darkY = color::yFromLstar(tone);
  // Solves (lightY + 5) / (darkY + 5) = ratio for lightY. For tone 40 and ratio 7, darkY is about
  // 11.25 and lightY about 108.8, brighter than white, so the range check at the end returns -1.
  const double lightY = ratio * (darkY + 5.0) - 5.0;
  const double real = ratioOfYs(lightY, darkY);
  if (real < ratio && std::fabs(real - ratio) > 0.04) return -1.0;
  // A little margin: tone to Y to sRGB rounding can lose a fraction of a unit.
  const double value = color::lstarFromY(lightY) + 0.4;
  return value < 0.0 || value > 100.0 ? -1.0 : value;
}

// The lightest tone at least `ratio` darker than `tone`, or -1.
double darkerTone(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double lightY = color::yFromLstar(tone);
  // The same equation solved for the darker side. A ratio out of reach makes darkY negative, which
  // gives a negative tone and so -1.
  const double darkY = (lightY + 5.0) / ratio - 5.0;
  const double real = ratioOfYs(lightY, darkY);
  if (real < ratio && std::fabs(real - ratio) > 0.04) return -1.0;
  const double value = color::lstarFromY(darkY) - 0.4;
  return value < 0.0 || value > 100.0 ? -1.0 : value;
}

// Falls back to white when the ratio cannot be reached, so the result may miss it; foregroundTone
// measures the ratio again for that reason.
double lighterUnsafe(double tone, double ratio) {
  const double t = lighterTone(tone, ratio);
  return t < 0.0 ? 100.0 : t;
}

// The counterpart with black as the fallback.
double darkerUnsafe(double tone, double ratio) {
  const double t = darkerTone(tone, ratio);
  return t < 0.0 ? 0.0 : t;
}

// Rounds before comparing, so 59.4 still prefers a light foreground and 59.5 does not.
bool tonePrefersLightForeground(double tone) { return std::floor(tone + 0.5) < 60.0; }

// A foreground tone on `bgTone` reaching `ratio`, on the side the background favours.
double foregroundTone(double bgTone, double ratio) {
  const double lighter = lighterUnsafe(bgTone, ratio);
  const double darker = darkerUnsafe(bgTone, ratio);
  const double lighterRatio = contrastRatioOfTones(lighter, bgTone);
  const double darkerRatio = contrastRatioOfTones(darker, bgTone);
  if (tonePrefersLightForeground(bgTone)) {
    // When both sides miss the ratio by nearly the same amount, the light one is kept, so that a
    // tiny advantage does not flip the foreground to dark.
    const bool negligible = std::fabs(lighterRatio - darkerRatio) < 0.1 &&
                            lighterRatio < ratio && darkerRatio < ratio;
    // Example: on tone 40 with ratio 7, white reaches about 6.5 and black 3.25. Neither is enough,
    // but white is the better of the two, so 100 is returned.
    return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighter : darker;
  }
  return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

// Solves tones on demand and remembers them. A role asks for its background through tone(), so the
// order of requests does not matter. The recursion ends because the chains lead to surfaces
// without a background; a spec whose backgrounds form a circle would never return.
class Resolver {
 public:
  explicit Resolver(bool isDark) : _isDark(isDark) {}

  double tone(ColorRole role) {
    const int i = static_cast<int>(role);
    // The slot is filled after solve returns, while the backgrounds it needed have stored their
    // own tones on the way.
    if (!_tones[i]) _tones[i] = solve(role);
    return *_tones[i];
  }

 private:
  double initial(const RoleSpec& s) const { return _isDark ? s.darkTone : s.lightTone; }

  double backgroundTone(const Background& bg) {
    // The hardest of the surface and surfaceContainer roles to stand out from: surfaceDim (87) is
    // the darkest in light mode, surfaceBright (24) the lightest in dark mode. A foreground beyond
    // it contrasts at least as well with the others.
    if (bg.kind == Background::highestSurface)
      return tone(_isDark ? R::surfaceBright : R::surfaceDim);
    return tone(bg.of);
  }

  double solve(ColorRole role) {
    const RoleSpec s = spec(role);
    if (s.pair) return solvePair(role, s);

    double answer = initial(s);
    if (s.background.kind == Background::none) return answer;
    const double bgTone = backgroundTone(s.background);
    // The starting tone is replaced only when it falls short, so a role that already has contrast
    // keeps its designed tone.
    if (contrastRatioOfTones(bgTone, answer) < s.ratio) answer = foregroundTone(bgTone, s.ratio);
    // Tones 50-59 read as neither light nor dark: keep surfaces out of them.
    if (s.isBackground && 50.0 <= answer && answer < 60.0)
      answer = contrastRatioOfTones(49.0, bgTone) >= s.ratio ? 49.0 : 60.0;
    return answer;
  }

  // Solves both members together and returns the one asked for. The partner's tone is worked out
  // from its spec rather than through tone(), because the partner carries the same pair and would
  // call back here without end. Light primary: the background is 87, the container stays at 90,
  // the accent at 40, and their distance of 50 exceeds 10.
  double solvePair(ColorRole role, const RoleSpec& s) {
    const TonePair& p = *s.pair;
    const double bgTone = backgroundTone(s.background);
    const bool aIsNearer = p.polarity == Polarity::nearer;
    const ColorRole nearer = aIsNearer ? p.a : p.b;
    const ColorRole farther = aIsNearer ? p.b : p.a;
    const RoleSpec ns = spec(nearer), fs = spec(farther);
    // Direction away from the background: lighter in dark mode, darker in light mode. Multiplying
    // a difference by it makes a correct gap positive in both modes.
    const double expansion = _isDark ? 1.0 : -1.0;

    double nTone = initial(ns);
    if (contrastRatioOfTones(bgTone, nTone) < ns.ratio) nTone = foregroundTone(bgTone, ns.ratio);
    double fTone = initial(fs);
    if (contrastRatioOfTones(bgTone, fTone) < fs.ratio) fTone = foregroundTone(bgTone, fs.ratio);

    // The farther role gives way first. If the end of the scale stops it, the nearer one moves
    // back: in light mode a nearer tone of 5 puts the farther at 0, a gap of 5, so the nearer
    // becomes 10.
    if ((fTone - nTone) * expansion < p.delta) {
      fTone = std::clamp(nTone + p.delta * expansion, 0.0, 100.0);
      if ((fTone - nTone) * expansion < p.delta)
        nTone = std::clamp(fTone - p.delta * expansion, 0.0, 100.0);
    }

    // Takes the nearer role to the edge of the 50-59 band in the direction of expansion and keeps
    // the farther one delta beyond it: 60 and at least 70 in dark mode, 49 and at most 39 in light
    // mode.
    auto moveBothOut = [&] {
      if (expansion > 0) {
        nTone = 60.0;
        fTone = std::max(fTone, nTone + p.delta * expansion);
      } else {
        nTone = 49.0;
        fTone = std::min(fTone, nTone + p.delta * expansion);
      }
    };
    // Runs after the gap is settled, since that step can itself push a tone into the band. When
    // just the farther role is inside, it moves away from the nearer one, so the gap can only
    // widen.
    if (50.0 <= nTone && nTone < 60.0) {
      moveBothOut();
    } else if (50.0 <= fTone && fTone < 60.0) {
      if (p.stayTogether) moveBothOut();
      else fTone = expansion > 0 ? 60.0 : 49.0;
    }
    return role == nearer ? nTone : fTone;
  }

  bool _isDark;
  // Optional rather than a marker value, because 0 is a real tone: shadow and scrim have it.
  std::array<std::optional<double>, kColorRoleCount> _tones{};
};

// Turns the hue by the amount of the range it falls in. Hue 200 lies between 181 and 251, so the
// secondary table gives 218 and the tertiary 235. Both comparisons are strict: a hue exactly on a
// breakpoint comes back unturned.
double rotatedHue(double sourceHue, const std::array<double, 9>& hues,
                  const std::array<double, 9>& rotations) {
  for (std::size_t i = 0; i + 1 < hues.size(); ++i) {
    if (hues[i] < sourceHue && sourceHue < hues[i + 1])
      return color::sanitizeDegrees(sourceHue + rotations[i]);
  }
  return sourceHue;
}

}  // namespace

std::string_view colorRoleName(ColorRole role) {
  // Indexed by the enum's value, so the order must match ColorRole exactly.
  static constexpr std::array<std::string_view, kColorRoleCount> names = {
      "primary", "onPrimary", "primaryContainer", "onPrimaryContainer", "inversePrimary",
      "secondary", "onSecondary", "secondaryContainer", "onSecondaryContainer",
      "tertiary", "onTertiary", "tertiaryContainer", "onTertiaryContainer",
      "error", "onError", "errorContainer", "onErrorContainer",
      "background", "onBackground", "surface", "onSurface", "surfaceVariant", "onSurfaceVariant",
      "surfaceDim", "surfaceBright", "surfaceContainerLowest", "surfaceContainerLow",
      "surfaceContainer", "surfaceContainerHigh", "surfaceContainerHighest", "inverseSurface",
      "onInverseSurface", "outline", "outlineVariant", "shadow", "scrim", "surfaceTint",
  };
  return names[static_cast<int>(role)];
}

double contrastRatioOfTones(double a, double b) {
  // Clamping keeps the result within 1 to 21 even for tones outside the scale.
  a = std::clamp(a, 0.0, 100.0);
  b = std::clamp(b, 0.0, 100.0);
  return ratioOfYs(color::yFromLstar(a), color::yFromLstar(b));
}

SchemePalettes schemePalettes(Argb seed, SchemeVariant variant) {
  // Of the seed only the hue is used; chromas are fixed by the variant, so a greyish seed still
  // gives a coloured primary. The error palette does not depend on the seed.
  const double hue = Hct::fromArgb(seed).hue();
  const TonalPalette error{25.0, 84.0};
  if (variant == SchemeVariant::tonalSpot) {
    // The tertiary hue can pass a full turn and is wrapped: 330 + 60 becomes 30.
    return {{hue, 36.0}, {hue, 16.0}, {color::sanitizeDegrees(hue + 60.0), 24.0},
            {hue, 6.0}, {hue, 8.0}, error};
  }
  static constexpr std::array<double, 9> hues = {0, 41, 61, 101, 131, 181, 251, 301, 360};
  static constexpr std::array<double, 9> secondary = {18, 15, 10, 12, 15, 18, 15, 12, 12};
  static constexpr std::array<double, 9> tertiary = {35, 30, 20, 25, 30, 35, 30, 25, 25};
  // Chroma 200 is beyond every hue's gamut: the palette takes the most there is.
  return {{hue, 200.0}, {rotatedHue(hue, hues, secondary), 24.0},
          {rotatedHue(hue, hues, tertiary), 32.0}, {hue, 10.0}, {hue, 12.0}, error};
}

ColorScheme::ColorScheme(Argb seed, SchemeVariant variant, bool isDark)
    : _seed(seed), _isDark(isDark) {
  const SchemePalettes palettes = schemePalettes(seed, variant);
  auto paletteOf = [&](Palette p) -> const TonalPalette& {
    switch (p) {
      case Palette::primary: return palettes.primary;
      case Palette::secondary: return palettes.secondary;
      case Palette::tertiary: return palettes.tertiary;
      case Palette::neutral: return palettes.neutral;
      case Palette::neutralVariant: return palettes.neutralVariant;
      case Palette::error: break;
    }
    return palettes.error;
  };
  // One resolver serves the whole loop, so a background shared by many roles is solved once.
  Resolver resolver(isDark);
  for (int i = 0; i < kColorRoleCount; ++i) {
    const auto role = static_cast<ColorRole>(i);
    _tones[i] = resolver.tone(role);
    _roles[i] = paletteOf(spec(role).palette).tone(_tones[i]);
  }
}

ColorScheme schemeFromSeed(Argb seed, bool isDark) {
  return ColorScheme(seed, isDark ? SchemeVariant::vibrant : SchemeVariant::tonalSpot, isDark);
}

}  // namespace oskelu::theme
