// Cosine-sum windows: the type table, the worked factors, every type against the closed sum
// w[n] = sum_k c_k cos(2 pi k n / N), codes in check order and out-of-memory paths.
#include "core/source/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/fault_injection.h"

namespace zel {
namespace {

constexpr std::int32_t kTypesWithCoefficients[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11};

// The table as published, decimals parsed from text (type 4 as its quotients).
TEST(GetWindowCoefficients, TableAsPublished) {
  struct Row {
    std::uint32_t type;
    std::vector<const char*> decimals;
  };
  const Row rows[] = {
      {0, {"1.0"}},
      {1, {"0.5", "0.5"}},
      {2, {"0.54", "0.46"}},
      {3, {"0.42323", "0.49755", "0.07922"}},
      {5, {"0.42", "0.5", "0.08"}},
      {6, {"0.215578948", "0.41663158", "0.277263158", "0.083578947", "0.006947368"}},
      {7, {"0.35875", "0.48829", "0.14128", "0.01168"}},
      {8,
       {"0.27105140069342415", "0.43329793923448606", "0.21812299954311062", "0.0659254463880309",
        "0.010811742098372268", "0.0007765848252250934", "1.3887217350903198e-05"}},
      {9, {"0.323215218", "0.471492057", "0.17553428", "0.028497078", "0.001261367"}},
      {11, {"0.3635819", "0.4891775", "0.1365995", "0.0106411"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    double a[kMaxWindowTerms];
    std::int32_t count = -1;
    ASSERT_EQ(GetWindowCoefficients(row.type, a, &count), kOk);
    ASSERT_EQ(count, static_cast<std::int32_t>(row.decimals.size()));
    for (std::int32_t k = 0; k < count; ++k) {
      EXPECT_EQ(a[k], std::strtod(row.decimals[static_cast<std::size_t>(k)], nullptr)) << k;
    }
  }
  double a[kMaxWindowTerms];
  std::int32_t count = -1;
  ASSERT_EQ(GetWindowCoefficients(4, a, &count), kOk);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(a[0], 7938.0 / 18608.0);
  EXPECT_EQ(a[1], 9240.0 / 18608.0);
  EXPECT_EQ(a[2], 1430.0 / 18608.0);
}

TEST(GetWindowCoefficients, TypesWithoutCoefficientsGiveZeroTerms) {
  for (std::uint32_t type : {10u, 12u, 13u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(type);
    double a[kMaxWindowTerms] = {-1, -1, -1, -1, -1, -1, -1};
    std::int32_t count = -1;
    EXPECT_EQ(GetWindowCoefficients(type, a, &count), kOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(a[0], -1);
  }
}

// The factors of a window: the window applied to ones.
std::vector<double> Factors(std::int32_t type, std::int32_t n, std::int32_t normalise) {
  std::vector<double> w(static_cast<std::size_t>(n), 1.0);
  EXPECT_EQ(ApplyWindow(w.data(), n, type, normalise), kOk);
  return w;
}

TEST(ApplyWindow, WorkedFactors) {
  struct Case {
    std::int32_t type, n, normalise;
    std::vector<double> factors;
  };
  const Case cases[] = {
      {1, 4, 0, {0, 0.5, 1, 0.5}},
      {1, 4, 1, {0, 1, 2, 1}},
      {2, 2, 0, {0.08, 1.0}},
      {2, 2, 1, {0.08 / 0.54, 1.0 / 0.54}},
      // Hanning, N = 5: 0.5 - 0.5 cos(2 pi n / 5); pairs (1, 4) and (2, 3), no middle sample.
      {1,
       5,
       0,
       {0, 0.34549150281252627, 0.9045084971874737, 0.9045084971874737, 0.34549150281252627}},
      // Blackman, N = 3: 0.42 - 0.5 cos(2 pi n / 3) + 0.08 cos(4 pi n / 3).
      {5, 3, 0, {0.0, 0.63, 0.63}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "type " << c.type << ", N " << c.n << ", normalise " << c.normalise);
    const std::vector<double> w = Factors(c.type, c.n, c.normalise);
    for (std::size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], c.factors[i], 1e-15) << i;
  }
}

TEST(ApplyWindow, SingleSampleAndRectangularLeaveDataAsTheyAre) {
  for (std::int32_t type : kTypesWithCoefficients) {
    for (std::int32_t normalise : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "type " << type << ", normalise " << normalise);
      double one = -3.75;
      ASSERT_EQ(ApplyWindow(&one, 1, type, normalise), kOk);
      EXPECT_EQ(one, -3.75);
    }
  }
  std::vector<double> data = {1.5, -2, 1e300, -0.0, 7};
  const std::vector<double> before = data;
  ASSERT_EQ(ApplyWindow(data.data(), 5, 0, 1), kOk);
  ASSERT_EQ(ApplyWindow(data.data(), 5, 0, 0), kOk);
  for (std::size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(std::signbit(data[i]), std::signbit(before[i]));
    EXPECT_EQ(data[i], before[i]);
  }
}

// Closed cosine sum, each term's angle reduced mod N in integers.
double ClosedSum(const double* a, std::int32_t terms, std::int32_t normalise, std::int64_t n,
                 std::int64_t length) {
  const double d = normalise ? a[0] : 1.0;
  double w = 0;
  for (std::int32_t k = 0; k < terms; ++k) {
    const double c = (k % 2 ? -a[k] : a[k]) / d;
    w += c * std::cos(2 * std::numbers::pi * static_cast<double>((k * n) % length) /
                      static_cast<double>(length));
  }
  return w;
}

// Every type, every length 1..70, and lengths up to 2^16 of every shape (odd, even, prime,
// power of two and its neighbours): the generated window stays within 1e-13 of the closed sum,
// and the data are multiplied by it sample by sample.
TEST(ApplyWindow, EveryTypeMatchesClosedCosineSum) {
  std::vector<std::int32_t> lengths;
  for (std::int32_t n = 1; n <= 70; ++n) lengths.push_back(n);
  for (std::int32_t n : {127, 128, 129, 1000, 1021, 4096, 10007, 32769, 65535, 65536}) {
    lengths.push_back(n);
  }
  for (std::int32_t type : kTypesWithCoefficients) {
    double a[kMaxWindowTerms];
    std::int32_t terms = 0;
    ASSERT_EQ(GetWindowCoefficients(static_cast<std::uint32_t>(type), a, &terms), kOk);
    for (std::int32_t n : lengths) {
      for (std::int32_t normalise : {0, 1}) {
        SCOPED_TRACE(::testing::Message()
                     << "type " << type << ", N " << n << ", normalise " << normalise);
        std::vector<double> data(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) data[static_cast<std::size_t>(i)] = 1.0 + (i % 7);
        ASSERT_EQ(ApplyWindow(data.data(), n, type, normalise), kOk);
        double worst = 0;
        std::int32_t worst_at = 0;
        for (std::int32_t i = (n == 1 ? 1 : 0); i < n; ++i) {  // N = 1 is left as it is
          const double want = ClosedSum(a, terms, normalise, i, n) * (1.0 + (i % 7));
          const double err = std::abs(data[static_cast<std::size_t>(i)] - want) / (1.0 + (i % 7));
          if (err > worst) {
            worst = err;
            worst_at = i;
          }
        }
        ASSERT_LE(worst, 1e-13) << "at sample " << worst_at;
      }
    }
  }
}

// The recurrence's drift at a length far beyond the ones above; too slow for every run
// (--gtest_also_run_disabled_tests runs it).
TEST(ApplyWindow, DISABLED_DriftAtTwoToTheTwentieth) {
  const std::int32_t n = 1 << 20;
  double worst = 0;
  for (std::int32_t type : kTypesWithCoefficients) {
    double a[kMaxWindowTerms];
    std::int32_t terms = 0;
    ASSERT_EQ(GetWindowCoefficients(static_cast<std::uint32_t>(type), a, &terms), kOk);
    const std::vector<double> w = Factors(type, n, 0);
    for (std::int32_t i = 0; i < n; ++i) {
      worst =
          std::max(worst, std::abs(w[static_cast<std::size_t>(i)] - ClosedSum(a, terms, 0, i, n)));
    }
  }
  RecordProperty("worst_error", ::testing::PrintToString(worst));
  EXPECT_LE(worst, 1e-13);
}

// Periodic symmetry w[N-n] = w[n] holds exactly (one value serves both samples), and the
// normalised window has mean 1 over a period once N exceeds the highest harmonic.
TEST(ApplyWindow, SymmetricAndNormalisedToUnitMean) {
  for (std::int32_t type : kTypesWithCoefficients) {
    for (std::int32_t n : {8, 9, 64, 101, 4096}) {
      SCOPED_TRACE(::testing::Message() << "type " << type << ", N " << n);
      const std::vector<double> w = Factors(type, n, 0);
      for (std::int32_t i = 1; i < n; ++i) {
        ASSERT_EQ(w[static_cast<std::size_t>(i)], w[static_cast<std::size_t>(n - i)]) << i;
      }
      const std::vector<double> normalised = Factors(type, n, 1);
      double sum = 0;
      for (double v : normalised) sum += v;
      EXPECT_NEAR(sum / n, 1.0, 1e-13);
    }
  }
}

TEST(ApplyCosineSumWindow, CustomCoefficients) {
  // K = 1 with a_0 != 1 scales every sample but the single-sample case.
  const double half = 0.5;
  std::vector<double> data = {2, 4, 6};
  ASSERT_EQ(ApplyCosineSumWindow(data.data(), 3, &half, 1, 0), kOk);
  EXPECT_EQ(data, (std::vector<double>{1, 2, 3}));
  ASSERT_EQ(ApplyCosineSumWindow(data.data(), 3, &half, 1, 1), kOk);  // normalised: factor 1
  EXPECT_EQ(data, (std::vector<double>{1, 2, 3}));
  // More terms than any table entry: 8 harmonics, N = 20, against the closed sum.
  const double a[8] = {0.3, 0.25, 0.2, 0.1, 0.07, 0.05, 0.02, 0.01};
  std::vector<double> w(20, 1.0);
  ASSERT_EQ(ApplyCosineSumWindow(w.data(), 20, a, 8, 1), kOk);
  for (std::int32_t i = 0; i < 20; ++i) {
    EXPECT_NEAR(w[static_cast<std::size_t>(i)], ClosedSum(a, 8, 1, i, 20), 1e-14) << i;
  }
}

// Each row: arguments -> the code of the first check that fails; data untouched.
TEST(ApplyCosineSumWindow, CodesInCheckOrder) {
  struct Case {
    const char* what;
    std::int32_t n, terms, normalise;
    double a0;
    Status code;
  };
  const Case cases[] = {
      {"N 0", 0, 2, 0, 0.5, kSizeNotPositive},
      {"N negative, no terms", -3, 0, 0, 0.5, kSizeNotPositive},
      {"N 1 before the term count", 1, 0, 0, 0.5, kOk},
      {"no terms", 4, 0, 0, 0.5, kSizeNotPositive},
      {"negative terms", 4, -2, 0, 0.5, kSizeNotPositive},
      {"normalising by a_0 = 0", 4, 2, 1, 0.0, kBadTableChoice},
      {"normalising by a_0 = inf", 4, 2, 1, INFINITY, kBadTableChoice},
      {"a_0 = 0 without normalising", 4, 2, 0, 0.0, kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double a[2] = {c.a0, 0.5};
    double data[4] = {1, 2, 3, 4};
    EXPECT_EQ(ApplyCosineSumWindow(data, c.n, a, c.terms, c.normalise), c.code);
    if (c.code != kOk || c.n == 1) {
      EXPECT_EQ(data[0], 1);
      EXPECT_EQ(data[1], 2);
      EXPECT_EQ(data[2], 3);
      EXPECT_EQ(data[3], 4);
    }
  }
}

TEST(ApplyWindow, CodesInCheckOrder) {
  struct Case {
    std::int32_t n, type;
    Status code;
  };
  const Case cases[] = {
      {0, 1, kSizeNotPositive},        {-1, 10, kSizeNotPositive},  // length before type
      {4, 10, kBadTableChoice},        {4, 12, kBadTableChoice},   {4, -1, kBadTableChoice},
      {4, INT32_MAX, kBadTableChoice}, {1, 10, kBadTableChoice},  // a single sample still needs a
                                                                  // known type
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "N " << c.n << ", type " << c.type);
    double data[4] = {1, 2, 3, 4};
    EXPECT_EQ(ApplyWindow(data, c.n, c.type, 0), c.code);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[1], 2);
    EXPECT_EQ(data[2], 3);
    EXPECT_EQ(data[3], 4);
  }
}

// The phasor scratch is the one allocation: its failure leaves the data untouched.
TEST(ApplyWindow, AllocationFailureLeavesDataAndLeaksNothing) {
  std::vector<double> data;
  const auto last = test::FailEachAllocation(
      [&] {
        data.assign(33, 2.0);
        return ApplyWindow(data.data(), 33, 8, 1);
      },
      kNoMemory, [&](long k) { EXPECT_EQ(data, std::vector<double>(33, 2.0)) << k; });
  ASSERT_EQ(last.code, kOk);
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_EQ(last.failingRuns, 1);
  std::vector<double> want(33, 2.0);
  ASSERT_EQ(ApplyWindow(want.data(), 33, 8, 1), kOk);
  EXPECT_EQ(data, want);
  EXPECT_NE(data[16], 2.0);
}

}  // namespace
}  // namespace zel
