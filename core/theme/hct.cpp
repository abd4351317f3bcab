/*
 * Converts colours between packed ARGB, linear RGB, XYZ, L* and CAM16. Hct takes an ARGB colour
 * through linearized and XYZ to Cam16 for hue and chroma, while its tone is L*, taken from Y
 * alone. Linear RGB, XYZ and Y run from 0 to 100 throughout, so values on a 0 to 1 scale must be
 * multiplied first. CAM16 results depend on ViewingConditions, of which one standard set is built
 * and shared.
 */
#include "core/theme/hct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace oskelu::theme {
namespace color {
namespace {

// The middle row gives Y and sums to 1, so white gets a Y of 100.
constexpr double kSrgbToXyz[3][3] = {
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
};
constexpr double kXyzToSrgb[3][3] = {
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335},
};

// Treats v as a column: each result is one row of m times v.
Vec3 multiply(const Vec3& v, const double (&m)[3][3]) {
  return {v[0] * m[0][0] + v[1] * m[0][1] + v[2] * m[0][2],
          v[0] * m[1][0] + v[1] * m[1][1] + v[2] * m[1][2],
          v[0] * m[2][0] + v[1] * m[2][1] + v[2] * m[2][2]};
}

// The CIE L*a*b* curve: a cube root, replaced near black by a straight line because the root's
// slope grows without bound at 0.
double labF(double t) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  return t > e ? std::cbrt(t) : (kappa * t + 16) / 116;
}

double labInvf(double ft) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  const double ft3 = ft * ft * ft;
  // Tests the cube against the same limit as labF, so both functions change branch at the same
  // point, L* = 8.
  return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

}  // namespace

double linearized(int component) {
  const double normalized = component / 255.0;
  // The limit is 12.92 * 0.0031308, the encoded form of the limit in trueDelinearized, so the two
  // curves switch at the same colour.
  if (normalized <= 0.040449936) return normalized / 12.92 * 100.0;
  return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

double trueDelinearized(double linear) {
  const double normalized = linear / 100.0;
  // Negative input takes the straight branch, so pow never gets a negative base.
  const double d = normalized <= 0.0031308 ? normalized * 12.92
                                           : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
  return d * 255.0;
}

int delinearized(double linear) {
  // Half-way values round up, as everywhere in the colour code.
  const double v = std::floor(trueDelinearized(linear) + 0.5);
  // Linear values outside the sRGB gamut land beyond 0 to 255 and are cut to the nearest end.
  return static_cast<int>(std::clamp(v, 0.0, 255.0));
}

Vec3 xyzFromArgb(Argb argb) {
  return multiply({linearized(red(argb)), linearized(green(argb)), linearized(blue(argb))},
                  kSrgbToXyz);
}

Argb argbFromLinrgb(const Vec3& linrgb) {
  return fromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

Argb argbFromXyz(const Vec3& xyz) { return argbFromLinrgb(multiply(xyz, kXyzToSrgb)); }

// Example: L* 50 gives a Y of about 18.4, far below half of white's 100.
double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double lstarFromArgb(Argb argb) { return lstarFromY(xyzFromArgb(argb)[1]); }

Argb argbFromLstar(double lstar) {
  const int c = delinearized(yFromLstar(lstar));
  return fromRgb(c, c, c);
}

double sanitizeDegrees(double degrees) {
  // fmod keeps the sign of its input, so -30 stays -30 and needs a full turn added to become 330.
  degrees = std::fmod(degrees, 360.0);
  if (degrees < 0) degrees += 360.0;
  return degrees;
}

}  // namespace color

namespace {

double lerp(double a, double b, double t) { return (1.0 - t) * a + t * b; }

// Works out in advance the terms that depend on the surroundings and not on the colour, so fromXyz
// need not repeat them.
ViewingConditions makeStandard() {
  constexpr double pi = std::numbers::pi;
  const Vec3 white = {95.047, 100.0, 108.883};
  const double adaptingLuminance = (200.0 / pi) * color::yFromLstar(50.0) / 100.0;
  const double backgroundLstar = 50.0;
  const double surround = 2.0;

  const double rW = white[0] * 0.401288 + white[1] * 0.650173 + white[2] * -0.051461;
  const double gW = white[0] * -0.250268 + white[1] * 1.204414 + white[2] * 0.045854;
  const double bW = white[0] * -0.002079 + white[1] * 0.048952 + white[2] * 0.953127;
  const double f = 0.8 + surround / 10.0;
  // With a surround of 2, f is 1.0 and c comes out at 0.69.
  const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
  double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
  d = std::clamp(d, 0.0, 1.0);
  // d is the degree of adaptation to the white point: at 1 each response is scaled so that white
  // gives 100, at 0 the factors are 1.
  const Vec3 rgbD = {d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d,
                     d * (100.0 / bW) + 1.0 - d};
  const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
  const double k4 = k * k * k * k;
  const double k4F = 1.0 - k4;
  const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
  const double n = color::yFromLstar(backgroundLstar) / white[1];
  const double z = 1.48 + std::sqrt(n);
  const double nbb = 0.725 / std::pow(n, 0.2);
  const double ncb = nbb;
  const Vec3 factors = {std::pow(fl * rgbD[0] * rW / 100.0, 0.42),
                        std::pow(fl * rgbD[1] * gW / 100.0, 0.42),
                        std::pow(fl * rgbD[2] * bW / 100.0, 0.42)};
  const Vec3 rgbA = {400.0 * factors[0] / (factors[0] + 27.13),
                     400.0 * factors[1] / (factors[1] + 27.13),
                     400.0 * factors[2] / (factors[2] + 27.13)};
  // White's achromatic response. It must use the same weights as p2 and ac in fromXyz, where
  // dividing by it brings white to a lightness of 100.
  const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
  // The values are positional and must keep the order of the struct's fields.
  return ViewingConditions{n, aw, nbb, ncb, c, f, rgbD, fl, std::pow(fl, 0.25), z};
}

}  // namespace

const ViewingConditions& ViewingConditions::standard() {
  static const ViewingConditions vc = makeStandard();
  return vc;
}

Cam16 Cam16::fromXyz(const Vec3& xyz, const ViewingConditions& vc) {
  constexpr double pi = std::numbers::pi;
  const double x = xyz[0], y = xyz[1], z = xyz[2];
  const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
  const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
  const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;

  auto adapt = [&](double component, double d) {
    const double cd = d * component;
    // Raises the magnitude and restores the sign afterwards, since pow of a negative base with
    // exponent 0.42 is not a number.
    const double af = std::pow(vc.fl * std::fabs(cd) / 100.0, 0.42);
    return (cd < 0 ? -1.0 : cd > 0 ? 1.0 : 0.0) * 400.0 * af / (af + 27.13);
  };
  const double rA = adapt(rC, vc.rgbD[0]);
  const double gA = adapt(gC, vc.rgbD[1]);
  const double bA = adapt(bC, vc.rgbD[2]);

  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
  const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

  // atan2 gives -180 to 180 degrees; the next lines bring that to 0 up to 360.
  double hue = std::atan2(b, a) * 180.0 / pi;
  if (hue < 0) hue += 360.0;
  else if (hue >= 360.0) hue -= 360.0;

  const double ac = p2 * vc.nbb;
  const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
  const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
  const double eHue = 0.25 * (std::cos(huePrime * pi / 180.0 + 2.0) + 3.8);
  const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
  // The 0.305 keeps the divisor above zero for black, where u is 0.
  const double t = p1 * std::sqrt(a * a + b * b) / (u + 0.305);
  const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
  const double chroma = alpha * std::sqrt(j / 100.0);
  return Cam16{hue, chroma, j};
}

Cam16 Cam16::fromArgb(Argb argb) {
  return fromXyz(color::xyzFromArgb(argb), ViewingConditions::standard());
}

Hct::Hct(Argb argb) : _argb(argb) {
  const Cam16 cam = Cam16::fromArgb(argb);
  _hue = cam.hue;
  _chroma = cam.chroma;
  // Tone is L* and not the CAM16 lightness j, so equal tones mean equal Y, which the contrast
  // calculations rely on.
  _tone = color::lstarFromArgb(argb);
}

// Hue, chroma and tone are measured again from the solved colour, so they may differ from those
// requested, for instance when the chroma is out of reach.
Hct Hct::from(double hue, double chroma, double tone) { return Hct(solveHct(hue, chroma, tone)); }

Hct Hct::fromArgb(Argb argb) { return Hct(argb); }

}  // namespace oskelu::theme
