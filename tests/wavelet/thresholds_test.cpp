// Threshold rules against known values, and the two shrinking functions at and around the
// threshold.
#include "wavelet/thresholds.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace zel::wav {
namespace {

TEST(Thresholds, UniversalAndMinimaxKnownValues) {
  EXPECT_DOUBLE_EQ(UniversalThreshold(1000), std::sqrt(2.0 * std::log(1000.0)));
  EXPECT_NEAR(UniversalThreshold(1000), 3.7169221888498383, 1e-15);
  EXPECT_EQ(UniversalThreshold(1), 0.0);
  struct Case {
    int64_t m;
    double t;
  } minimax[] = {
      {1, 0.0},
      {32, 0.0},  // short vectors are not shrunk
      {33, 0.3936 + 0.1829 * std::log2(33.0)},
      {64, 0.3936 + 0.1829 * 6},
      {1024, 0.3936 + 0.1829 * 10},
  };
  for (const Case& c : minimax) EXPECT_DOUBLE_EQ(MinimaxThreshold(c.m), c.t) << c.m;
}

// SURE by hand for magnitudes 0.5, 1, 2, 4 (squares 0.25, 1, 4, 16; m = 4):
//   risk_0 = (4 - 2 + 0.25 + 3*0.25)/4 = 0.75    risk_1 = (4 - 4 + 1.25 + 2)/4 = 0.8125
//   risk_2 = (4 - 6 + 5.25 + 4)/4 = 1.8125       risk_3 = (4 - 8 + 21.25 + 0)/4 = 4.3125
TEST(Thresholds, SureByHand) {
  std::vector<double> a = {4, 0.5, 2, 1};
  EXPECT_EQ(SureThreshold(a.data(), 4, 1.0), 0.5);
  EXPECT_EQ(a, (std::vector<double>{0.5, 1, 2, 4}));  // sorted in place
  // The same values at noise scale 3: the same choice, returned as the coefficient itself.
  std::vector<double> scaled = {12, 1.5, 6, 3};
  EXPECT_EQ(SureThreshold(scaled.data(), 4, 3.0), 1.5);
  // Equal magnitudes: risk_k = 1 + q - 2(k+1)/m, least at the last k; every candidate is 1.
  std::vector<double> equal(5, 1.0);
  EXPECT_EQ(SureThreshold(equal.data(), 5, 1.0), 1.0);
  std::vector<double> one = {3.0};
  EXPECT_EQ(SureThreshold(one.data(), 1, 1.0), 3.0);  // risk_0 = (1 - 2 + 9)/1
  // The returned threshold is one of the magnitudes, exactly: that coefficient goes under hard
  // shrinking too, even where sqrt((d/sigma)^2) sigma would round above or below |d|.
  std::vector<double> d = {0.8694737558665713, -0.1, 0.05, 0.3, -0.02};
  std::vector<double> magnitudes = {0.8694737558665713, 0.1, 0.05, 0.3, 0.02};
  const double sigma = 0.1234567;
  const double t = SureThreshold(magnitudes.data(), 5, sigma);
  EXPECT_TRUE(t == 0.02 || t == 0.05 || t == 0.1 || t == 0.3 || t == 0.8694737558665713) << t;
  Shrink(d.data(), 5, t, false);
  for (double v : d) EXPECT_TRUE(v == 0.0 || std::abs(v) > t);
}

TEST(Thresholds, HeuristicSureChoosesByEnergy) {
  // m = 4: c = floor(log2 4)^1.5 / 2 = 2^1.5 / 2 = 1.414...; eta = (sum q - 4)/4.
  std::vector<double> quiet = {0.5, 1, 2, std::sqrt(0.5)};  // eta = 0.4375 < c: universal
  EXPECT_DOUBLE_EQ(HeuristicSureThreshold(quiet.data(), 4, 1.0), std::sqrt(2 * std::log(4.0)));
  std::vector<double> loud = {4, 0.5, 2, 1};  // eta = 4.3125 >= c: min(SURE 0.5, 1.665)
  EXPECT_EQ(HeuristicSureThreshold(loud.data(), 4, 1.0), 0.5);
  std::vector<double> loudScaled = {8, 1, 4, 2};  // the same at sigma 2, times 2
  EXPECT_EQ(HeuristicSureThreshold(loudScaled.data(), 4, 2.0), 1.0);
  std::vector<double> quietScaled = {1, 2, 4, std::sqrt(2.0)};
  EXPECT_DOUBLE_EQ(HeuristicSureThreshold(quietScaled.data(), 4, 2.0),
                   2 * std::sqrt(2 * std::log(4.0)));
  // The halvings count, not the real logarithm: m = 7 gives floor(log2 7) = 2, c = 2^1.5/sqrt 7
  // = 1.069; squares of 2.07 give eta = 1.07 >= c (SURE: all equal, sqrt 2.07), of 2.06
  // eta = 1.06 < c (universal). The real logarithm (2.807) would give c = 1.77: universal both.
  std::vector<double> above(7, std::sqrt(2.07)), below(7, std::sqrt(2.06));
  EXPECT_EQ(HeuristicSureThreshold(above.data(), 7, 1.0), std::sqrt(2.07));
  EXPECT_DOUBLE_EQ(HeuristicSureThreshold(below.data(), 7, 1.0), std::sqrt(2 * std::log(7.0)));
  // When SURE picks above the universal threshold, the universal one is kept.
  std::vector<double> big(4, std::sqrt(30.0));  // eta = 29; SURE picks sqrt 30 > 1.665
  EXPECT_DOUBLE_EQ(HeuristicSureThreshold(big.data(), 4, 1.0), std::sqrt(2 * std::log(4.0)));
}

TEST(Thresholds, ShrinkAtAndAroundTheThreshold) {
  const std::vector<double> v = {-3, -2, -1.5, 0, 1.5, 2, 3, -0.0};
  struct Case {
    bool soft;
    std::vector<double> y;
  } cases[] = {
      {true, {-1, 0, 0, 0, 0, 0, 1, 0}},   // magnitude equal to t (2) becomes 0
      {false, {-3, 0, 0, 0, 0, 0, 3, 0}},  // kept only when strictly above t
  };
  for (const Case& c : cases) {
    std::vector<double> y = v;
    Shrink(y.data(), int64_t(y.size()), 2.0, c.soft);
    EXPECT_EQ(y, c.y) << (c.soft ? "soft" : "hard");
    for (double value : y) EXPECT_FALSE(std::signbit(value) && value == 0.0);  // zeros are +0
  }
  std::vector<double> y = v;
  Shrink(y.data(), int64_t(y.size()), 0.0, true);  // t = 0 keeps every value
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(y[i], v[i]);
}

// Shrinking two values at a time gives, bit for bit, what the definition gives one value at a
// time: for odd and even counts, signed zeros, subnormals, infinities and NaN.
TEST(Thresholds, ShrinkBitForBit) {
  const double inf = std::numeric_limits<double>::infinity();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const std::vector<double> pool = {-0.0, 0.0,  tiny, -tiny, 1.0, -1.0, 2.0,  -2.0000000000000004,
                                    2.5,  -3.7, inf,  -inf,  NAN, -NAN, 1e300};
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  for (double t : {0.0, 2.0, tiny, inf}) {
    for (bool soft : {false, true}) {
      for (int n : {1, 2, 7, 64}) {
        std::vector<double> x(n);
        for (double& value : x) value = pool[pick(rng)];
        std::vector<double> got = x;
        Shrink(got.data(), n, t, soft);
        for (int i = 0; i < n; ++i) {
          const double trimmed = std::fabs(x[i]) - t;
          const double want = soft ? (trimmed > 0.0 ? std::copysign(trimmed, x[i]) : 0.0)
                                   : (std::fabs(x[i]) > t ? x[i] : 0.0);
          EXPECT_EQ(std::bit_cast<uint64_t>(got[i]), std::bit_cast<uint64_t>(want))
              << "t " << t << " soft " << soft << " n " << n << " x " << x[i];
        }
      }
    }
  }
}

}  // namespace
}  // namespace zel::wav
