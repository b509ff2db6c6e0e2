// The built-in wavelet tables against their telling values and against the wavelets' own
// properties (zero mean, symmetry, grid spacing).
#include "wavelet/builtin_wavelets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zel::wav {
namespace {

constexpr double kTell = 5e-8;

TEST(BuiltinWaveletTable, TellingValues) {
  struct Case {
    int32_t code;
    double first, middle, last;
  } cases[] = {
      {MexicanHat, -1.08228931798072e-14, 0.013563957065343857, 1.6514379111171734e-13},
      {Meyer, 9.822071660892107e-06, 0.15971526503562927, -1.2145774837268863e-16},
      {Morlet, -1.3210110116674314e-16, 0.01563251204788685, 9.34133458940778e-06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    WaveletTable t{};
    ASSERT_TRUE(BuiltinWaveletTable(c.code, &t));
    ASSERT_EQ(t.count, 1024);
    EXPECT_NEAR(t.integrated[0], c.first, kTell);
    EXPECT_NEAR(t.integrated[512], c.middle, kTell);
    EXPECT_NEAR(t.integrated[1023], c.last, kTell);
  }
}

// The minimum of T is the telling extreme. For the even wavelets, T_k + T_(1022-k) = T_1023 -
// psi(xi_1023)·delta, so the maximum mirrors it up to the (tiny, for Morlet 9e-6) total T_1023.
TEST(BuiltinWaveletTable, ExtremesOfTheIntegral) {
  struct Case {
    int32_t code;
    double magnitude;
    bool even;  // psi even: a maximum mirrors the minimum
  } cases[] = {
      {MexicanHat, 0.5260694622993469, true},
      {Meyer, 0.23724320530891418, false},
      {Morlet, 0.198188915848732, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    WaveletTable t{};
    ASSERT_TRUE(BuiltinWaveletTable(c.code, &t));
    double lowest = t.integrated[0], highest = t.integrated[0];
    for (int k = 1; k < t.count; ++k) {
      lowest = std::min(lowest, t.integrated[k]);
      highest = std::max(highest, t.integrated[k]);
    }
    EXPECT_NEAR(lowest, -c.magnitude, kTell);
    if (c.even) {
      EXPECT_NEAR(highest, c.magnitude + t.integrated[1023], kTell);
    }
  }
}

TEST(BuiltinWaveletTable, MexicanHatAroundTheOrigin) {
  WaveletTable t{};
  ASSERT_TRUE(BuiltinWaveletTable(MexicanHat, &t));
  // The running sum includes its own sample: T_512 - T_511 = psi(xi_512) · 16/1023.
  EXPECT_NEAR(t.integrated[511], 8.257194298970372e-14, kTell);
  const double xi = -8.0 + 16.0 * 512 / 1023;
  const double psi =
      2.0 / (std::sqrt(3.0) * std::pow(M_PI, 0.25)) * (1 - xi * xi) * std::exp(-xi * xi / 2);
  EXPECT_NEAR(t.integrated[512] - t.integrated[511], psi * 16.0 / 1023, 1e-15);
  // psi < 0 for |x| > 1: T falls to its minimum at x = -1 and climbs to its maximum at x = +1.
  int argmin = 0, argmax = 0;
  for (int k = 1; k < t.count; ++k) {
    if (t.integrated[k] < t.integrated[argmin]) argmin = k;
    if (t.integrated[k] > t.integrated[argmax]) argmax = k;
  }
  EXPECT_NEAR(t.grid[argmin], -1.0, 0.016);
  EXPECT_NEAR(t.grid[argmax], 1.0, 0.016);
}

TEST(BuiltinWaveletTable, GridsAsDefined) {
  WaveletTable hat{}, meyer{}, morlet{};
  ASSERT_TRUE(BuiltinWaveletTable(MexicanHat, &hat));
  ASSERT_TRUE(BuiltinWaveletTable(Meyer, &meyer));
  ASSERT_TRUE(BuiltinWaveletTable(Morlet, &morlet));
  EXPECT_EQ(hat.grid[0], -8.0);
  EXPECT_EQ(hat.grid[1], -7.9843597412109375);  // -8 + 16/1023 in single precision
  EXPECT_EQ(hat.grid[1023], 8.0);
  EXPECT_EQ(meyer.grid[0], -8.0);
  EXPECT_EQ(meyer.grid[1023], 7.984375);
  for (int k = 0; k < 1024; ++k) {
    SCOPED_TRACE(k);
    const double exact = -8.0 + 16.0 * k / 1023;
    EXPECT_EQ(hat.grid[k], double(float(exact)));
    EXPECT_EQ(morlet.grid[k], hat.grid[k]);
    EXPECT_EQ(meyer.grid[k], -8.0 + k / 64.0);
  }
}

TEST(BuiltinWaveletTable, OtherCodesHaveNoTable) {
  for (int32_t code : {-1, int32_t(UserWavelet), 4, 11}) {
    WaveletTable t{nullptr, nullptr, -5};
    EXPECT_FALSE(BuiltinWaveletTable(code, &t));
    EXPECT_EQ(t.count, -5);
  }
}

}  // namespace
}  // namespace zel::wav
