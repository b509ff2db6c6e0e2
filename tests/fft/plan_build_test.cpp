// Plan building: the factorisation (preference list, trial division, ascending order, kinds),
// the kernel entry points copied into the plan, and every table against exact values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <vector>

#include "fft/plan.h"
#include "tests/fft/vector_levels.h"

namespace zel::fft {
namespace {

// cos and sin of 2 pi m/g in extended precision.
struct Root {
  ExtendedReal c, s;
};
Root ExactRoot(std::int64_t m, std::int64_t g) {
  Root w;
  RootOfUnity(m, g, &w.c, &w.s);
  return w;
}
Root operator*(const Root& a, const Root& b) {
  return {a.c * b.c - a.s * b.s, a.c * b.s + a.s * b.c};
}

// |table - exact| for a table entry.
double Gap(double table, const ExtendedReal& exact) {
  return std::fabs(static_cast<double>(table - exact));
}

// e^(2 pi i m/g) for every m < g, without a sine and cosine per m: the product of an entry of
// a coarse table (m rounded down to a multiple of the block) and one of a fine table.
class RootTable {
 public:
  explicit RootTable(std::int64_t g) : g_(g) {
    while (block_ * block_ < g) ++block_;
    for (std::int64_t u = 0; u * block_ < g; ++u) coarse_.push_back(ExactRoot(u * block_, g));
    for (std::int64_t v = 0; v < block_; ++v) fine_.push_back(ExactRoot(v, g));
  }
  Root operator()(std::int64_t m) const {
    m %= g_;
    return coarse_[m / block_] * fine_[m % block_];
  }

 private:
  std::int64_t g_;
  std::int64_t block_ = 1;
  std::vector<Root> coarse_, fine_;
};

struct PlanHolder {
  explicit PlanHolder(std::int32_t n) : plan(AcquireFFTPlan(n)) {}
  ~PlanHolder() { ReleaseFFTPlan(plan); }
  FFTPlan* plan;
};

bool IsKernelRadix(std::int32_t radix) {
  for (std::int32_t r : kRadixPreference) {
    if (r == radix) return true;
  }
  return false;
}

bool IsPrime(std::int64_t n) {
  if (n < 2) return false;
  for (std::int64_t d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return true;
}

TEST(FactoriseLength, PrefersLargeRadicesAndSortsAscending) {
  struct Case {
    std::int32_t n;
    std::vector<std::int32_t> factors;
    std::vector<std::int32_t> kinds;
  };
  const Case cases[] = {
      {1, {}, {}},
      {2, {2}, {0}},
      {12, {3, 4}, {0, 0}},
      {20, {2, 10}, {0, 0}},
      {40, {4, 10}, {0, 0}},
      {64, {2, 32}, {0, 0}},
      {100, {10, 10}, {0, 0}},
      {1000, {10, 10, 10}, {0, 0, 0}},
      {2048, {2, 32, 32}, {0, 0, 0}},
      {4096, {4, 32, 32}, {0, 0, 0}},
      {4800, {3, 10, 10, 16}, {0, 0, 0, 0}},
      {46, {2, 23}, {0, 1}},
      {106, {2, 53}, {0, 2}},
      {1081, {23, 47}, {1, 1}},
      {2209, {47, 47}, {1, 1}},
      {3127, {53, 59}, {2, 2}},
      {15015, {3, 7, 11, 13, 5}, {0, 0, 0, 0, 0}},
      {1220703125, std::vector<std::int32_t>(13, 5), std::vector<std::int32_t>(13, 0)},
      {2147483647, {2147483647}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::int32_t factors[kMaxFactors], kinds[kMaxFactors];
    const int count = FactoriseLength(c.n, factors, kinds);
    std::vector<std::int32_t> sortedExpected = c.factors;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(std::vector<std::int32_t>(factors, factors + count), sortedExpected);
    std::vector<std::int32_t> expectedKinds(count);
    for (int i = 0; i < count; ++i) {
      for (std::size_t j = 0; j < c.factors.size(); ++j) {
        if (c.factors[j] == factors[i]) expectedKinds[i] = c.kinds[j];
      }
    }
    EXPECT_EQ(std::vector<std::int32_t>(kinds, kinds + count), expectedKinds);
  }
}

// For every length up to 20000: the factors multiply to n, ascend, and have the kind their
// value calls for; no two factors with kernels could have been one preferred radix (10 = 2*5).
TEST(FactoriseLength, KindsAndProductHoldForEveryLength) {
  for (std::int32_t n = 1; n <= 20000; ++n) {
    std::int32_t factors[kMaxFactors], kinds[kMaxFactors];
    const int count = FactoriseLength(n, factors, kinds);
    std::int64_t product = 1;
    int twos = 0, fives = 0;
    for (int i = 0; i < count; ++i) {
      product *= factors[i];
      if (i > 0) {
        ASSERT_LE(factors[i - 1], factors[i]) << n;
      }
      if (IsKernelRadix(factors[i])) {
        ASSERT_EQ(kinds[i], kKernelFactor) << n;
      } else {
        ASSERT_TRUE(IsPrime(factors[i])) << n;
        ASSERT_EQ(kinds[i], factors[i] <= 49 ? kGenericFactor : kRaderFactor) << n;
      }
      twos += factors[i] == 2;
      fives += factors[i] == 5;
    }
    ASSERT_EQ(product, n);
    ASSERT_FALSE(twos > 0 && fives > 0) << n;
  }
}

// Kernel factors carry their radix's four entry points from the tables of the plan's level;
// generic and Rader factors none.
class BuildFFTPlanAtLevel : public AtVectorLevel {};
ZEL_FFT_TEST_AT_EVERY_LEVEL(BuildFFTPlanAtLevel);

TEST_P(BuildFFTPlanAtLevel, CopiesKernelEntryPointsPerFactor) {
  const KernelTables& tables = KernelTablesFor(GetParam());
  for (std::int32_t n : {4800, 106, 1081, 2 * 3 * 23, 1024 * 5}) {
    SCOPED_TRACE(n);
    PlanHolder holder(n);
    ASSERT_NE(holder.plan, nullptr);
    const FFTPlan& plan = *holder.plan;
    EXPECT_EQ(plan.level, GetParam());
    for (int i = 0; i < plan.factorCount; ++i) {
      const std::int32_t p = plan.factors[i];
      if (plan.kinds[i] == kKernelFactor) {
        EXPECT_EQ(plan.complexKernel[i], tables.complex[p]);
        EXPECT_EQ(plan.complexTwiddleKernel[i], tables.complexTwiddle[p]);
        EXPECT_EQ(plan.realKernel[i], tables.real[p]);
        EXPECT_EQ(plan.realTwiddleKernel[i], tables.realTwiddle[p]);
      } else {
        EXPECT_EQ(plan.complexKernel[i], nullptr);
        EXPECT_EQ(plan.realTwiddleKernel[i], nullptr);
      }
    }
  }
}

// Every twiddle of every stage against e^(-2 pi i r j/g) in extended precision: the table is
// rounded from an extended-precision recurrence restarted at regular intervals, so within an
// ulp of exact.
TEST(BuildFFTPlan, TwiddleTablesHoldExactRoots) {
  // The tables in the layout every level starts from (the four-lane one is checked below).
  const ScopedVectorLevel plain(VectorLevel::kScalar);
  for (std::int32_t n : {12, 1081, 4800, 3127, 1 << 16}) {
    SCOPED_TRACE(n);
    PlanHolder holder(n);
    ASSERT_NE(holder.plan, nullptr);
    const FFTPlan& plan = *holder.plan;
    std::int64_t g = n;
    for (int l = 0; l < plan.factorCount; ++l) {
      SCOPED_TRACE(l);
      const FFTStage& stage = *plan.stages[l];
      const std::int64_t p = plan.factors[l];
      const std::int64_t m = g / p;
      if (l == plan.factorCount - 1) {
        EXPECT_FALSE(stage.twiddleCos);
        break;
      }
      ASSERT_EQ(stage.twiddleCos.size(), std::size_t((p - 1) * (m - 1)));
      ASSERT_EQ(stage.twiddleSin.size(), std::size_t((p - 1) * (m - 1)));
      double worst = 0;
      for (std::int64_t j = 1; j < m; ++j) {
        for (std::int64_t r = 1; r < p; ++r) {
          const Root w = ExactRoot(r * j, g);
          const std::size_t at = std::size_t((j - 1) * (p - 1) + (r - 1));
          worst =
              std::max({worst, Gap(stage.twiddleCos[at], w.c), Gap(stage.twiddleSin[at], -w.s)});
        }
      }
      EXPECT_LE(worst, 1.2e-16);
      g = m;
    }
  }
}

// At every level, a stage whose kernels read the four-lane layout holds the plain table's values
// at (j-l)(p-1) + (r-1)*4 + l, l = j % 4, the twiddle 1 for column 0 and zeros in the padding;
// the other stages the plain table itself.
// 64 = 2 * 32 leaves the leaf two transforms; where 4 and 16 have four-lane kernels, 4 * 16
// gives it four.
TEST_P(BuildFFTPlanAtLevel, SixtyFourIsSplitForFourLanes) {
  const KernelTables& tables = KernelTablesFor(GetParam());
  const bool fourLane = tables.fourLaneTwiddles[4] && tables.fourLaneTwiddles[16];
  PlanHolder holder(64);
  ASSERT_NE(holder.plan, nullptr);
  ASSERT_EQ(holder.plan->factorCount, 2);
  EXPECT_EQ(holder.plan->factors[0], fourLane ? 4 : 2);
  EXPECT_EQ(holder.plan->factors[1], fourLane ? 16 : 32);
  EXPECT_EQ(holder.plan->complexKernel[1], tables.complex[fourLane ? 16 : 32]);
}

// Where 4, 5 and 16 have four-lane kernels, a 10 and a 32 become 4, 5 and 16, a top factor of 8
// or 16 over at least 256 points becomes 4 on top of 2 or 4, 2^15 and 2^16 run as 8 and 4
// or 8 over 32 * 32, and lengths with 14 or 18 are factorised again over four-lane radices when
// that takes no more passes; other plans and other levels keep the factorisation (with a top
// factor below 4 moved down one place).
TEST_P(BuildFFTPlanAtLevel, FourLanePlansRearrangeFactors) {
  const KernelTables& tables = KernelTablesFor(GetParam());
  const bool fourLane =
      tables.fourLaneTwiddles[4] && tables.fourLaneTwiddles[5] && tables.fourLaneTwiddles[16];
  struct Case {
    std::int32_t n;
    std::vector<std::int32_t> fourLanes;
    std::vector<std::int32_t> elsewhere;
  };
  const Case cases[] = {
      {8192, {4, 2, 32, 32}, {8, 32, 32}},
      {16384, {4, 4, 32, 32}, {16, 32, 32}},
      {1352, {8, 13, 13}, {8, 13, 13}},  // 169 points under the top factor: kept
      {2048, {32, 2, 32}, {32, 2, 32}},
      {1 << 20, {32, 32, 32, 32}, {32, 32, 32, 32}},
      {3200, {4, 5, 10, 16}, {10, 10, 32}},
      {20160, {4, 5, 7, 9, 16}, {7, 9, 10, 32}},
      {320, {4, 5, 16}, {10, 32}},
      {32768, {8, 4, 32, 32}, {32, 32, 32}},
      {65536, {8, 8, 32, 32}, {32, 2, 32, 32}},
      {1008, {7, 9, 16}, {4, 14, 18}},
      {36, {4, 9}, {2, 18}},
      {18, {18}, {18}},           // 9 * 2 would be one pass more
      {306, {17, 18}, {17, 18}},  // 17 has no four-lane kernels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    PlanHolder holder(c.n);
    ASSERT_NE(holder.plan, nullptr);
    const FFTPlan& plan = *holder.plan;
    const std::vector<std::int32_t> factors(plan.factors, plan.factors + plan.factorCount);
    EXPECT_EQ(factors, fourLane ? c.fourLanes : c.elsewhere);
    for (int i = 0; i < plan.factorCount; ++i) {
      EXPECT_EQ(plan.kinds[i], kKernelFactor);
      EXPECT_EQ(plan.complexKernel[i], tables.complex[plan.factors[i]]);
      EXPECT_EQ(plan.realTwiddleKernel[i], tables.realTwiddle[plan.factors[i]]);
    }
  }
}

// Powers of two from 2^14 to 2^19 on four lanes, and from 256 up on two, run their real
// transforms as complex ones of half the length: the plan holds the cached plan of n/2 at its
// own level, the twiddles e^(-2 pi i k/n) for k = 1..n/4-1, and the separation of its level.
TEST_P(BuildFFTPlanAtLevel, LargePowersOfTwoRunRealTransformsOnHalfLength) {
  const bool fourLane = KernelTablesFor(GetParam()).fourLaneTwiddles[4];
  struct Case {
    std::int32_t n;
    bool fourLanes;
    bool elsewhere;
  };
  const Case cases[] = {{128, false, false},     {256, false, true},    {8192, false, true},
                        {16384, true, true},     {1 << 19, true, true}, {1 << 20, false, true},
                        {3 << 10, false, false}, {1000, false, false},  {100000, false, false}};
  const SeparateHalfSpectra wide = WideSeparateHalfSpectra();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    PlanHolder holder(c.n);
    ASSERT_NE(holder.plan, nullptr);
    const FFTPlan& plan = *holder.plan;
    const bool expected = fourLane ? c.fourLanes : c.elsewhere;
    ASSERT_EQ(plan.halfPlan != nullptr, expected);
    if (!expected) continue;
    EXPECT_EQ(plan.halfPlan->length, c.n / 2);
    EXPECT_EQ(plan.halfPlan->level, GetParam());
    EXPECT_EQ(plan.separateHalfSpectra,
              HasFourLanes(GetParam()) && wide ? wide : PortableSeparateHalfSpectra());
    ASSERT_EQ(plan.halfTwiddleCos.size(), std::size_t(c.n / 4 - 1));
    for (std::int32_t k : {1, c.n / 8, c.n / 8 + 1, c.n / 4 - 1}) {
      const double angle = 2 * std::numbers::pi * k / c.n;
      EXPECT_NEAR(plan.halfTwiddleCos[k - 1], std::cos(angle), 2e-16) << k;
      EXPECT_NEAR(plan.halfTwiddleSin[k - 1], -std::sin(angle), 2e-16) << k;
    }
  }
}

TEST_P(BuildFFTPlanAtLevel, FourLaneTwiddlesAreThePlainOnesRearranged) {
  const KernelTables& tables = KernelTablesFor(GetParam());
  // Lengths the four-lane levels factorise as the plain one does.
  for (std::int32_t n : {12, 1000, 4800, 2 * 53 * 32, 1 << 20}) {
    SCOPED_TRACE(n);
    PlanHolder holder(n);
    ASSERT_NE(holder.plan, nullptr);
    FFTPlan* plain = nullptr;
    {
      const ScopedVectorLevel level(VectorLevel::kScalar);
      plain = AcquireFFTPlan(n);
    }
    ASSERT_NE(plain, nullptr);
    std::int64_t g = n;
    for (int l = 0; l + 1 < holder.plan->factorCount; ++l) {
      SCOPED_TRACE(l);
      const std::int64_t p = holder.plan->factors[l];
      const std::int64_t m = g / p;
      const FFTStage& stage = *holder.plan->stages[l];
      const FFTStage& reference = *plain->stages[l];
      const bool fourLane = holder.plan->kinds[l] == kKernelFactor && tables.fourLaneTwiddles[p];
      const std::size_t size =
          fourLane ? std::size_t((m + 3) / 4 * 4 * (p - 1)) : std::size_t((p - 1) * (m - 1));
      ASSERT_EQ(stage.twiddleCos.size(), size);
      ASSERT_EQ(stage.twiddleSin.size(), size);
      std::vector<bool> written(size, false);
      if (fourLane) {
        for (std::int64_t r = 1; r < p; ++r) {
          ASSERT_EQ(stage.twiddleCos[std::size_t((r - 1) * 4)], 1.0);
          ASSERT_EQ(stage.twiddleSin[std::size_t((r - 1) * 4)], 0.0);
          written[std::size_t((r - 1) * 4)] = true;
        }
      }
      for (std::int64_t j = 1; j < m; ++j) {
        for (std::int64_t r = 1; r < p; ++r) {
          const std::int64_t lane = j % 4;
          const std::size_t at = std::size_t(fourLane ? (j - lane) * (p - 1) + (r - 1) * 4 + lane
                                                      : (j - 1) * (p - 1) + (r - 1));
          const std::size_t from = std::size_t((j - 1) * (p - 1) + (r - 1));
          ASSERT_EQ(stage.twiddleCos[at], reference.twiddleCos[from]) << j << " " << r;
          ASSERT_EQ(stage.twiddleSin[at], reference.twiddleSin[from]) << j << " " << r;
          written[at] = true;
        }
      }
      for (std::size_t i = 0; i < size; ++i) {
        if (!written[i]) {
          ASSERT_EQ(stage.twiddleCos[i], 0.0) << i;
          ASSERT_EQ(stage.twiddleSin[i], 0.0) << i;
        }
      }
      g = m;
    }
    ReleaseFFTPlan(plain);
  }
}

TEST(FillUnitCircle, LongRunsStayOnTheCircle) {
  struct Case {
    std::int64_t r, g, count;
  };
  const Case cases[] = {
      {1, 1 << 20, (1 << 20) - 1}, {31, 1 << 20, 1 << 15}, {1, 10007, 10006}, {7, 9, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.g);
    std::vector<double> cosines(c.count), sines(c.count);
    FillUnitCircle(c.r, c.g, c.count, cosines.data(), sines.data(), 1);
    const RootTable roots(c.g);
    double worst = 0;
    for (std::int64_t j = 1; j <= c.count; ++j) {
      const Root w = roots(c.r * j);
      worst = std::max({worst, Gap(cosines[j - 1], w.c), Gap(sines[j - 1], -w.s)});
    }
    EXPECT_LE(worst, 1.2e-16);
  }
}

TEST(BuildFFTPlan, GenericTablesHoldRootsOfThePrime) {
  for (std::int32_t p : {23, 47}) {
    SCOPED_TRACE(p);
    PlanHolder holder(p);
    ASSERT_NE(holder.plan, nullptr);
    ASSERT_EQ(holder.plan->kinds[0], kGenericFactor);
    const FFTStage& stage = *holder.plan->stages[0];
    const std::int32_t half = (p - 1) / 2;
    const std::ptrdiff_t row = stage.genericRow;
    ASSERT_EQ(row % 4, 0);
    ASSERT_GE(row, half);
    ASSERT_EQ(stage.genericCos.size(), std::size_t(half * row));
    for (std::int32_t j = 1; j <= half; ++j) {
      for (std::int32_t k = 1; k <= row; ++k) {
        SCOPED_TRACE(j * 100 + k);
        const Root w = k <= half ? ExactRoot(j * k, p) : Root{0, 0};
        EXPECT_LE(Gap(stage.genericCos[(j - 1) * row + k - 1], w.c), 1.2e-16);
        EXPECT_LE(Gap(stage.genericSin[(j - 1) * row + k - 1], -w.s), 1.2e-16);
      }
    }
  }
}

// Rader tables: the scatter list is the powers of the smallest primitive root, the gather list
// their inverses, and the spectrum is the transform of the permuted roots over p-1, rounded
// once from extended precision.
TEST(BuildFFTPlan, RaderTablesFollowTheSmallestPrimitiveRoot) {
  struct Case {
    std::int32_t p, root;  // smallest primitive roots from number-theory tables
  };
  const Case cases[] = {{53, 2}, {71, 7}, {73, 5}, {109, 6}, {1009, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    PlanHolder holder(c.p);
    ASSERT_NE(holder.plan, nullptr);
    ASSERT_EQ(holder.plan->kinds[0], kRaderFactor);
    const FFTStage& stage = *holder.plan->stages[0];
    const std::int64_t p = c.p;
    ASSERT_NE(stage.raderPlan, nullptr);
    EXPECT_EQ(stage.raderPlan->length, c.p - 1);
    EXPECT_EQ(stage.raderScatterInverse[0], 0);
    EXPECT_EQ(stage.raderGather[0], 0);
    EXPECT_EQ(stage.raderGather[1], 1);
    std::vector<bool> seen(p, false);
    std::vector<std::int64_t> scatter(p, 0);  // gamma^(j-1) at j >= 1
    std::int64_t power = 1;
    for (std::int64_t j = 1; j < p; ++j) {
      scatter[j] = power;
      ASSERT_EQ(stage.raderScatterInverse[power], j - 1) << j;
      ASSERT_EQ(power * std::int64_t(stage.raderGather[j]) % p, 1) << j;
      seen[power] = true;
      power = power * c.root % p;
    }
    for (std::int64_t i = 1; i < p; ++i) EXPECT_TRUE(seen[i]) << i;
    const RootTable rootsOfP(p), kernel(p - 1);
    double worst = 0;
    for (std::int64_t k = 0; k < p - 1; ++k) {
      ExtendedReal re = 0, im = 0;
      for (std::int64_t j = 0; j < p - 1; ++j) {
        const Root w = rootsOfP(scatter[j + 1]) * kernel(j * k);
        re += w.c;
        im -= w.s;
      }
      worst = std::max({worst, Gap(stage.raderSpectrumRe[k], re / double(p - 1)),
                        Gap(stage.raderSpectrumIm[k], im / double(p - 1))});
    }
    EXPECT_LE(worst, 2.5e-17);  // one rounding of values below 0.2
  }
}

// Where p-1 has a factor of 53 or more, the convolution is zero-padded to the smallest length
// >= 2p-3 without prime factors above 7; elsewhere it is p-1 itself (generic factors included).
TEST(RaderConvolutionLength, PadsOnlyWherePMinusOneNeedsRaderAgain) {
  struct Case {
    std::int32_t p, length;
  };
  const Case cases[] = {{53, 52},     {1009, 1008},   {139, 138},    // 138 = 2*3*23
                        {167, 336},   {359, 720},     {1019, 2048},  // 166 = 2*83, ...
                        {2039, 4096}, {10007, 20160}, {797, 1600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_EQ(RaderConvolutionLength(c.p), c.length);
  }
}

// The extended-precision Rader spectrum takes lengths with prime factors up to 64 within a
// work bound of n * (sum of the prime factors) complex products: 2^27 in long double, 2^23 in
// the costlier double-double.
TEST(ExtendedDFTApplies, PrimeFactorsAndWorkBound) {
  const bool longDouble = std::is_same_v<ExtendedReal, long double>;
  struct Case {
    std::int64_t n;
    bool applies;
  };
  const Case cases[] = {
      {1, true},
      {61 * 64, true},  // 3904 * 73
      {67, false},      // a prime factor beyond 64
      {2 * 67, false},
      {std::int64_t(1) << 17, true},        // 2^17 * 34 = 4456448
      {std::int64_t(1) << 18, longDouble},  // 2^18 * 36 = 9437184 > 2^23
      {std::int64_t(1) << 21, longDouble},  // 2^21 * 42 = 88080384
      {std::int64_t(1) << 22, false},       // 2^22 * 44 > 2^27
      {0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(ExtendedDFTApplies(c.n), c.applies);
  }
}

// The padded spectrum is that of the roots placed at 0..p-2 and again at L-(p-2)..L-1 (the
// copy starting at b[1]), zero in between.
TEST(BuildFFTPlan, PaddedRaderSpectrumWrapsTheRoots) {
  const std::int64_t p = 167, length = 336;
  PlanHolder holder{std::int32_t(p)};
  ASSERT_NE(holder.plan, nullptr);
  const FFTStage& stage = *holder.plan->stages[0];
  ASSERT_EQ(stage.raderPlan->length, length);
  std::vector<std::int64_t> power(p - 1);  // gamma^j, from the bins the outputs land on
  for (std::int64_t bin = 1; bin < p; ++bin) power[stage.raderScatterInverse[bin]] = bin;
  std::vector<std::int64_t> bPower(length, 0);  // 0: zero entry, else gamma^j
  for (std::int64_t j = 0; j < p - 1; ++j) {
    bPower[j] = power[j];
    if (j > 0) bPower[length - (p - 1) + j] = bPower[j];
  }
  const RootTable rootsOfP(p), kernel(length);
  double worst = 0;
  for (std::int64_t k = 0; k < length; ++k) {
    ExtendedReal re = 0, im = 0;
    for (std::int64_t j = 0; j < length; ++j) {
      if (bPower[j] == 0) continue;
      const Root w = rootsOfP(bPower[j]) * kernel(j * k);
      re += w.c;
      im -= w.s;
    }
    worst = std::max({worst, Gap(stage.raderSpectrumRe[k], re / double(length)),
                      Gap(stage.raderSpectrumIm[k], im / double(length))});
  }
  EXPECT_LE(worst, 2.5e-17);
}

}  // namespace
}  // namespace zel::fft
