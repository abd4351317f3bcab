// The scheme and the HCT solver against goldens made by a reference
// implementation of the published algorithm (goldens/make_goldens.mjs).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "core/theme/color_scheme.h"

namespace oskelu::theme {
namespace {

// Parsed on first use and shared by the tests. An unreadable file makes parse throw, so the tests
// cannot pass without their data.
const nlohmann::json& goldens() {
  static const nlohmann::json j = [] {
    std::ifstream in(OSKELU_THEME_GOLDENS);
    return nlohmann::json::parse(in);
  }();
  return j;
}

// Skips the leading '#' and reads the remaining digits as hexadecimal.
Argb parseHex(const std::string& s) { return static_cast<Argb>(std::stoul(s.substr(1), nullptr, 16)); }

std::string hex(Argb c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%08X", c);
  return buf;
}

// Largest per-channel difference, alpha included.
int channelDistance(Argb a, Argb b) {
  // Channels are compared one by one, since a difference of the packed values would weigh alpha
  // and red far above blue.
  int worst = 0;
  for (int shift : {0, 8, 16, 24})
    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return worst;
}

TEST(ColorSchemeGoldens, EveryRoleOfEverySeedWithinOneUnit) {
  const auto& schemes = goldens().at("schemes");
  ASSERT_GE(schemes.size(), 12u);
  int checked = 0;
  for (const auto& g : schemes) {
    const Argb seed = parseHex(g.at("seed"));
    for (const bool dark : {false, true}) {
      const ColorScheme scheme = schemeFromSeed(seed, dark);
      const auto& expected = g.at(dark ? "dark" : "light");
      // Equal size together with at(name), which throws on a missing key, means that the golden
      // and ColorRole must cover the same roles.
      ASSERT_EQ(expected.size(), size_t(kColorRoleCount));
      for (int i = 0; i < kColorRoleCount; ++i) {
        const auto role = static_cast<ColorRole>(i);
        const std::string name(colorRoleName(role));
        const Argb want = parseHex(expected.at(name));
        EXPECT_LE(channelDistance(scheme[role], want), 1)
            << g.at("name").get<std::string>() << (dark ? " dark " : " light ") << name
            << ": got " << hex(scheme[role]) << ", want " << hex(want);
        ++checked;
      }
    }
  }
  // Counts the comparisons to prove that the loops ran in full: 12 seeds would give 12 * 2 * 37 =
  // 888.
  EXPECT_EQ(checked, int(schemes.size()) * 2 * kColorRoleCount);
}

TEST(ColorSchemeGoldens, SeedHueChromaAndTone) {
  for (const auto& g : goldens().at("schemes")) {
    // Tests the forward conversion alone, without the solver, hence the much tighter tolerance.
    const Hct hct = Hct::fromArgb(parseHex(g.at("seed")));
    const auto& want = g.at("hct");
    EXPECT_NEAR(hct.hue(), want[0].get<double>(), 1e-6) << g.at("name");
    EXPECT_NEAR(hct.chroma(), want[1].get<double>(), 1e-6) << g.at("name");
    EXPECT_NEAR(hct.tone(), want[2].get<double>(), 1e-6) << g.at("name");
  }
}

TEST(HctSolverGoldens, GridOfHueChromaTone) {
  const auto& grid = goldens().at("solver");
  // A nearly empty grid would let the loop pass without testing much.
  ASSERT_GT(grid.size(), 1000u);
  for (const auto& row : grid) {
    const double h = row[0], c = row[1], t = row[2];
    const Argb want = parseHex(row[3]);
    // Asks the solver directly, so a failure here points to it rather than to the scheme's tones.
    const Argb got = solveHct(h, c, t);
    EXPECT_LE(channelDistance(got, want), 1)
        << "h " << h << " c " << c << " t " << t << ": got " << hex(got) << ", want " << hex(want);
  }
}

}  // namespace
}  // namespace oskelu::theme
