#pragma once
// Colour science behind the theme: sRGB <-> linear <-> XYZ, CIE L*, the CAM16
// appearance model under the standard viewing conditions, and HCT (CAM16 hue
// and chroma with L* as tone). Plain functions on 32-bit ARGB, no Qt.

#include <array>
#include <cstdint>

namespace oskelu::theme {

using Argb = std::uint32_t;
using Vec3 = std::array<double, 3>;

namespace color {

constexpr int red(Argb c) { return (c >> 16) & 0xFF; }
constexpr int green(Argb c) { return (c >> 8) & 0xFF; }
constexpr int blue(Argb c) { return c & 0xFF; }
constexpr int alpha(Argb c) { return (c >> 24) & 0xFF; }
constexpr Argb fromRgb(int r, int g, int b) {
  return 0xFF000000u | (Argb(r & 0xFF) << 16) | (Argb(g & 0xFF) << 8) | Argb(b & 0xFF);
}

// An 8-bit sRGB channel to linear light on a 0-100 scale, and back (rounded, clamped).
double linearized(int component);
int delinearized(double linear);
// Linear 0-100 back to a continuous 0-255 value, unrounded.
double trueDelinearized(double linear);

Vec3 xyzFromArgb(Argb argb);
Argb argbFromXyz(const Vec3& xyz);
Argb argbFromLinrgb(const Vec3& linrgb);

double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
// The grey of that L*.
Argb argbFromLstar(double lstar);

// Degrees into [0, 360).
double sanitizeDegrees(double degrees);

}  // namespace color

// The environment a colour is seen in. Only the standard one is used: sRGB's
// D65 white, adapting luminance from L* 50, a mid-grey background, average surround.
struct ViewingConditions {
  double n, aw, nbb, ncb, c, nc;
  Vec3 rgbD;
  double fl, fLRoot, z;

  static const ViewingConditions& standard();
};

struct Cam16 {
  double hue = 0;     // degrees, [0, 360)
  double chroma = 0;
  double j = 0;       // lightness

  static Cam16 fromArgb(Argb argb);
  static Cam16 fromXyz(const Vec3& xyz, const ViewingConditions& vc);
};

class Hct {
 public:
  // The in-gamut colour with this tone and hue whose chroma is nearest the request.
  static Hct from(double hue, double chroma, double tone);
  static Hct fromArgb(Argb argb);

  double hue() const { return _hue; }
  double chroma() const { return _chroma; }
  double tone() const { return _tone; }
  Argb argb() const { return _argb; }

 private:
  explicit Hct(Argb argb);
  double _hue = 0, _chroma = 0, _tone = 0;
  Argb _argb = 0;
};

// Solves hue, chroma and tone to an sRGB colour (see Hct::from).
Argb solveHct(double hue, double chroma, double tone);

}  // namespace oskelu::theme
