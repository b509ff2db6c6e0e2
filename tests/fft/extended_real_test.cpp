// The extended-precision type of the plan tables: the double-double arithmetic on cases with
// exact answers, its roots of unity against 200-bit values (data/roots_of_unity.txt, made by
// data/make_roots_of_unity.py), and, where long double is wider than double, the double-double
// and the long double roots against each other over many lengths.
#include "fft/extended_real.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace zel::fft {
namespace {

constexpr bool kLongDoubleIsWider = LDBL_MANT_DIG > 53;

struct RootCase {
  std::int64_t k, n;
  DoubleDouble cos, sin;  // exact to 2^-106 or better
};

std::vector<RootCase> ReadRoots() {
  std::vector<RootCase> cases;
  std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/tests/fft/data/roots_of_unity.txt");
  EXPECT_TRUE(in.good()) << "data/roots_of_unity.txt";
  std::string k, n, words[4];
  while (in >> k >> n >> words[0] >> words[1] >> words[2] >> words[3]) {
    double v[4];
    for (int i = 0; i < 4; ++i) v[i] = std::strtod(words[i].c_str(), nullptr);
    cases.push_back({std::stoll(k), std::stoll(n), DoubleDouble::FromPair(v[0], v[1]),
                     DoubleDouble::FromPair(v[2], v[3])});
  }
  return cases;
}

// |a - b| as a double; the subtraction carries both parts, so this resolves errors near 2^-106.
double Distance(const DoubleDouble& a, const DoubleDouble& b) {
  return std::fabs(static_cast<double>(a - b));
}

// TwoProd's two forms are both exact, so they must agree on every pair, also where the low
// part needs all of its bits; (2^27 + 1)^2 = 2^54 + 2^28 + 1 has low part 1.
TEST(TwoProd, SplitAndFusedFormsAreExact) {
  const SumAndError square = TwoProdSplit(134217729.0, 134217729.0);
  EXPECT_EQ(square.hi, 0x1.0000004p+54);
  EXPECT_EQ(square.lo, 1.0);
  std::mt19937_64 engine(5);
  std::uniform_real_distribution<double> mantissa(-2.0, 2.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (int i = 0; i < 10000; ++i) {
    const double a = std::ldexp(mantissa(engine), exponent(engine));
    const double b = std::ldexp(mantissa(engine), exponent(engine));
    const SumAndError split = TwoProdSplit(a, b);
    const SumAndError fused = TwoProdFma(a, b);
    ASSERT_EQ(split.hi, fused.hi) << a << " " << b;
    ASSERT_EQ(split.lo, fused.lo) << a << " " << b;
    const SumAndError chosen = TwoProd(a, b);
    ASSERT_EQ(chosen.lo, fused.lo);
  }
}

TEST(DoubleDouble, ArithmeticKeepsTheLowPart) {
  const DoubleDouble third = DoubleDouble(1) / 3.0;
  const std::int64_t big = (std::int64_t(1) << 60) + 1;
  struct Case {
    const char* what;
    DoubleDouble got;
    double hi, lo, tolerance;  // the exact value hi + lo, and how far the result may be from it
  };
  const Case cases[] = {
      // 1/3 = hi (1 + 2^-54 + 2^-108 + ...): the remainder is hi 2^-54, rounded.
      {"1/3", third, 0x1.5555555555555p-2, 0x1.5555555555555p-56, 0},
      {"integer beyond 2^53", DoubleDouble(big), 0x1p60, 1, 0},
      {"cancelling integers", DoubleDouble(big) - DoubleDouble(0x1p60), 1, 0, 0},
      {"1e16 + 1", DoubleDouble(1e16) + DoubleDouble(1.0), 1e16, 1, 0},
      {"(2^27+1)^2", DoubleDouble(134217729.0) * DoubleDouble(134217729.0), 0x1.0000004p+54, 1, 0},
      {"(1/3) * 3", third * 3, 1, 0, 0x1p-106},
      {"(1/3 + 1e-20) - 1/3", (third + 1e-20) - third, 1e-20, 0, 0x1p-105},
      {"(2^60 + 1)/3 - (2^60 - 2)/3", DoubleDouble(big) / 3.0 - DoubleDouble(big - 3) / 3.0, 1, 0,
       0x1p-45},
      {"-(1/3) * -(1/3) - 1/9", (-third) * (-third) - DoubleDouble(1) / 9.0, 0, 0, 0x1p-108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LE(Distance(c.got, DoubleDouble::FromPair(c.hi, c.lo)), c.tolerance);
    // Normalised: the low part never reaches half an ulp of the high part.
    EXPECT_EQ(c.got.hi + c.got.lo, c.got.hi);
  }
}

// Whatever ExtendedReal is on this platform, it resolves what double cannot.
TEST(ExtendedReal, CarriesMoreThanDoublePrecision) {
  const ExtendedReal one = 1;
  const ExtendedReal tiny = 0x1p-60;
  EXPECT_EQ(static_cast<double>(((one + tiny) - one) / 0x1p-60), 1.0);
}

// Within 2^-104 of the 200-bit value, and rounded to double the nearest double to it.
TEST(RootOfUnity, DoubleDoubleMatchesHighPrecisionValues) {
  const std::vector<RootCase> cases = ReadRoots();
  ASSERT_GT(cases.size(), 250u);
  double worst = 0;
  for (const RootCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.k << "/" << c.n);
    DoubleDouble cosine, sine;
    RootOfUnity(c.k, c.n, &cosine, &sine);
    worst = std::max({worst, Distance(cosine, c.cos), Distance(sine, c.sin)});
    EXPECT_EQ(static_cast<double>(cosine), c.cos.hi);
    EXPECT_EQ(static_cast<double>(sine), c.sin.hi);
  }
  EXPECT_LE(worst, 0x1p-104);
}

// The long double roots carry the rounding of 2 pi to 64 bits (up to 2.2e-19 at 2 pi) and of
// the product and the quotient that make the angle (up to 3.4e-19 each): below 1e-18, a
// hundredth of double's rounding.
TEST(RootOfUnity, LongDoubleMatchesHighPrecisionValues) {
  if (!kLongDoubleIsWider) GTEST_SKIP() << "long double is double here";
  double worst = 0;
  for (const RootCase& c : ReadRoots()) {
    long double cosine, sine;
    RootOfUnity(c.k, c.n, &cosine, &sine);
    const long double cosError = (cosine - c.cos.hi) - c.cos.lo;
    const long double sinError = (sine - c.sin.hi) - c.sin.lo;
    worst = std::max({worst, double(std::fabs(cosError)), double(std::fabs(sinError))});
  }
  EXPECT_LE(worst, 1e-18);
}

// Both kinds side by side over every k of the lengths up to 300 and samples of long lengths
// (the difference is the long double error, below 1e-18; a double-double that lost its low
// part would differ by 1e-17 and more).
TEST(RootOfUnity, DoubleDoubleAgreesWithLongDouble) {
  if (!kLongDoubleIsWider) GTEST_SKIP() << "long double is double here";
  std::vector<std::pair<std::int64_t, std::int64_t>> angles;
  for (std::int64_t n = 1; n <= 300; ++n) {
    for (std::int64_t k = 0; k < n; ++k) angles.emplace_back(k, n);
  }
  for (std::int64_t n : {std::int64_t(1) << 20, std::int64_t(10007 * 2), std::int64_t(2147483647),
                         std::int64_t(4294967294)}) {
    for (std::int64_t k = 1; k < n; k += n / 997 + 1) angles.emplace_back(k, n);
  }
  double worst = 0;
  for (const auto& [k, n] : angles) {
    DoubleDouble cosine, sine;
    RootOfUnity(k, n, &cosine, &sine);
    long double wantCos, wantSin;
    RootOfUnity(k, n, &wantCos, &wantSin);
    const long double cosError = (wantCos - cosine.hi) - cosine.lo;
    const long double sinError = (wantSin - sine.hi) - sine.lo;
    worst = std::max({worst, double(std::fabs(cosError)), double(std::fabs(sinError))});
  }
  EXPECT_LE(worst, 1e-18);
}

}  // namespace
}  // namespace zel::fft
