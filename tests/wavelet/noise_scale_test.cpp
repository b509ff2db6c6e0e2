// The noise scale: radix selection against the numerical core's Median (sort and pick) over
// sizes on both sides of the sorting and bucket-counting cut-offs, ties, zeros, subnormals,
// infinities and a middle pair in two octaves; NaN.
#include "wavelet/noise_scale.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/source/sorting.h"

namespace zel::wav {
namespace {

using Values = std::vector<double>;

double CoreMedianOfMagnitudes(const Values& d) {
  Values a(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) a[i] = std::fabs(d[i]);
  double median = 0.0;
  EXPECT_EQ(Median(a.data(), int32_t(a.size()), &median), 0);
  return median;
}

TEST(NoiseScale, SameMedianAsTheCore) {
  std::mt19937_64 rng(8);
  std::normal_distribution<double> gauss;
  std::uniform_int_distribution<int> small(-3, 3);
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double inf = std::numeric_limits<double>::infinity();
  int checked = 0;
  for (int n : {1, 2, 3, 63, 64, 65, 100, 101, 1000, 4097, 50000, 50001}) {
    for (int kind = 0; kind < 6; ++kind) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " kind " << kind);
      Values d(n);
      for (int i = 0; i < n; ++i) {
        switch (kind) {
          case 0:
            d[i] = gauss(rng);
            break;  // noise
          case 1:
            d[i] = small(rng);
            break;  // heavy ties, zeros, signs
          case 2:
            d[i] = i % 3 ? 0.0 : -0.0;
            break;  // all zero
          case 3:
            d[i] = gauss(rng) * std::pow(10.0, small(rng) * 100);
            break;  // wide range
          case 4:
            d[i] = i % 5 == 0 ? inf : i % 5 == 1 ? tiny * (i % 7) : gauss(rng);
            break;
          case 5:
            d[i] = i % 2 ? -1.0 : 3.0;
            break;  // the middle pair of an even count parts between octaves
        }
      }
      Values scratch(n, -1.0);
      double sigma = -1.0;
      ASSERT_EQ(NoiseScale(d.data(), n, scratch.data(), &sigma), 0);
      EXPECT_EQ(sigma, CoreMedianOfMagnitudes(d) / 0.6745);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 72);
}

// Both ranks of a pair, where they part in a late digit or share every bit.
TEST(NoiseScale, PairsOfRanks) {
  Values a;
  for (int i = 0; i < 200; ++i) a.push_back(1.0 + i * 1e-15);  // differ in the last bits only
  for (int r : {0, 57, 99, 198}) {
    Values work = a;
    double at = 0, next = 0;
    SelectNonNegative(work.data(), 200, r, true, &at, &next);
    EXPECT_EQ(at, a[r]);
    EXPECT_EQ(next, a[r + 1]);
  }
  Values same(300, 2.5);
  double at = 0, next = 0;
  SelectNonNegative(same.data(), 300, 149, true, &at, &next);
  EXPECT_EQ(at, 2.5);
  EXPECT_EQ(next, 2.5);
}

// A short level and long ones (counted by buckets first), with NaN of either sign and payload,
// alone or beside infinities.
TEST(NoiseScale, NaNRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const double quiet = std::numeric_limits<double>::quiet_NaN();
  const double largePayload = std::bit_cast<double>(std::uint64_t{0x7FFFFFFFFFFFFFFF});
  const double smallPayload = std::bit_cast<double>(std::uint64_t{0xFFF0000000000001});
  struct Case {
    int n;
    double nan;
    bool withInfinity;
  };
  for (const Case& c :
       {Case{4, quiet, false}, Case{5000, quiet, false}, Case{5000, -largePayload, false},
        Case{5000, smallPayload, true}, Case{5001, largePayload, true}}) {
    SCOPED_TRACE(::testing::Message() << "n " << c.n << " infinity " << c.withInfinity);
    Values d(c.n), scratch(c.n);
    for (int i = 0; i < c.n; ++i) d[i] = std::sin(i + 1.0);
    if (c.withInfinity) d[1] = -inf;
    d[c.n / 2] = c.nan;
    double sigma = -1.0;
    EXPECT_EQ(NoiseScale(d.data(), c.n, scratch.data(), &sigma), kNaNInData);
    EXPECT_EQ(sigma, -1.0);
  }
}

}  // namespace
}  // namespace zel::wav
