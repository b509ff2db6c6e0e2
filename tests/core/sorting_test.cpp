// SortDoubles and Median against a reference ordering, NaN placement, and each build's median
// (quickselect in libchirpa's core, sorting in libwavra's).
#include "core/source/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/source/introsort.h"
#include "core/source/memory/allocation.h"
#include "core/source/variant.h"
#include "tests/support/fault_injection.h"

namespace zel {
namespace {

constexpr std::uint64_t kQuietNaNBits = 0x7FF8000000000000;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::uint64_t Bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

// A NaN with a payload and the sign bit set: the sort must not keep either.
double SignallingNegativeNaN() {
  return std::bit_cast<double>(std::uint64_t{0xFFF0000000000123});
}

// Checks `sorted` is: k quiet NaNs, then the non-NaN elements of `original` in the requested
// order (as a multiset, compared against std::sort).
void ExpectSortedLike(const std::vector<double>& original, const double* sorted, bool descending) {
  std::vector<double> numbers;
  for (double v : original) {
    if (!std::isnan(v)) numbers.push_back(v);
  }
  const std::size_t nans = original.size() - numbers.size();
  for (std::size_t i = 0; i < nans; ++i) {
    ASSERT_EQ(Bits(sorted[i]), kQuietNaNBits) << "position " << i;
  }
  if (descending) {
    std::sort(numbers.begin(), numbers.end(), std::greater<>());
  } else {
    std::sort(numbers.begin(), numbers.end());
  }
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    ASSERT_EQ(sorted[nans + i], numbers[i]) << "position " << nans + i;
  }
}

TEST(SortDoubles, NaNsFirstThenNumbersInEitherOrder) {
  const std::vector<double> input = {3, kNaN, 1, SignallingNegativeNaN(), 2};
  std::vector<double> up = input;
  ASSERT_EQ(SortDoubles(up.data(), 5, 0, nullptr), kOk);
  ExpectSortedLike(input, up.data(), false);
  EXPECT_EQ(up[2], 1);
  EXPECT_EQ(up[4], 3);

  std::vector<double> down = input;
  ASSERT_EQ(SortDoubles(down.data(), 5, 1, nullptr), kOk);
  ExpectSortedLike(input, down.data(), true);
  EXPECT_EQ(down[2], 3);
  EXPECT_EQ(down[4], 1);
}

TEST(SortDoubles, LeadingAndAllNaNsBecomeQuietNaN) {
  std::vector<double> leading = {SignallingNegativeNaN(), -kNaN, 5, kNaN, -1};
  ASSERT_EQ(SortDoubles(leading.data(), 5, 0, nullptr), kOk);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Bits(leading[i]), kQuietNaNBits) << i;
  EXPECT_EQ(leading[3], -1);
  EXPECT_EQ(leading[4], 5);

  std::vector<double> all(40, SignallingNegativeNaN());
  ASSERT_EQ(SortDoubles(all.data(), 40, 1, nullptr), kOk);
  for (double v : all) EXPECT_EQ(Bits(v), kQuietNaNBits);
}

TEST(SortDoubles, OutOfPlaceLeavesInputAndCountOneCopies) {
  const std::vector<double> input = {4, -2, kNaN, 8, 0};
  std::vector<double> values = input;
  std::vector<double> out(5, -99);
  ASSERT_EQ(SortDoubles(values.data(), 5, 0, out.data()), kOk);
  ExpectSortedLike(input, out.data(), false);
  for (std::size_t i = 0; i < input.size(); ++i) EXPECT_EQ(Bits(values[i]), Bits(input[i])) << i;

  double one = 7.5;
  double one_out = 0;
  ASSERT_EQ(SortDoubles(&one, 1, 0, &one_out), kOk);
  EXPECT_EQ(one_out, 7.5);
  EXPECT_EQ(one, 7.5);
  ASSERT_EQ(SortDoubles(&one, 1, 1, nullptr), kOk);
  EXPECT_EQ(one, 7.5);

  // out == values sorts in place.
  std::vector<double> same = input;
  ASSERT_EQ(SortDoubles(same.data(), 5, 1, same.data()), kOk);
  ExpectSortedLike(input, same.data(), true);
}

TEST(SortDoubles, NonPositiveCountIsRefusedAndWritesNothing) {
  double v[2] = {2, 1};
  double out[2] = {-1, -1};
  for (std::int32_t count : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(SortDoubles(v, count, 0, out), kSizeNotPositive);
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(out[0], -1);
  }
}

// Sizes around the insertion-sort limit and larger, data shapes that defeat naive pivots (sorted,
// reversed, organ pipe, few distinct values, all equal) and random data with NaN and infinities.
TEST(SortDoubles, MatchesReferenceOrderingOnManyShapes) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> uniform(-1e3, 1e3);
  const std::int32_t sizes[] = {2, 3, 31, 32, 33, 34, 65, 100, 1000, 4097, 20000};
  const char* shapes[] = {"random",       "sorted",    "reversed",         "organ pipe",
                          "few distinct", "all equal", "with NaN and inf", "sawtooth"};
  for (std::int32_t n : sizes) {
    for (int shape = 0; shape < 8; ++shape) {
      std::vector<double> data(static_cast<std::size_t>(n));
      for (std::int32_t i = 0; i < n; ++i) {
        switch (shape) {
          case 0:
            data[i] = uniform(rng);
            break;
          case 1:
            data[i] = i;
            break;
          case 2:
            data[i] = n - i;
            break;
          case 3:
            data[i] = std::min(i, n - i);
            break;
          case 4:
            data[i] = static_cast<double>(rng() % 3) - 1.0;
            break;
          case 5:
            data[i] = 0.25;
            break;
          case 6: {
            const auto r = rng() % 10;
            data[i] = r == 0   ? kNaN
                      : r == 1 ? std::numeric_limits<double>::infinity()
                      : r == 2 ? -std::numeric_limits<double>::infinity()
                               : uniform(rng);
            break;
          }
          default:
            data[i] = i % 17;
            break;
        }
      }
      for (int descending = 0; descending < 2; ++descending) {
        SCOPED_TRACE(::testing::Message() << "n " << n << ", " << shapes[shape]
                                          << (descending ? ", descending" : ", ascending"));
        std::vector<double> work = data;
        ASSERT_EQ(SortDoubles(work.data(), n, descending, nullptr), kOk);
        ExpectSortedLike(data, work.data(), descending != 0);
      }
    }
  }
}

// McIlroy's adversary for comparison sorts: items start as "gas" (above every value); when two
// gas items meet, one of them freezes to the next solid value, chosen so that the pivot
// candidate freezes. It answers every quicksort with near-extreme pivots, so without the depth
// budget the work would grow with n^2. The values it settled on form an input that replays the
// same comparisons.
struct Adversary {
  explicit Adversary(std::int64_t n)
      : value(static_cast<std::size_t>(n), static_cast<double>(n)), gas(static_cast<double>(n)) {}
  std::vector<double> value;  // by item number
  double gas;
  double solid = 0;
  std::size_t candidate = 0;
  long comparisons = 0;
};
struct AdversaryBefore {
  Adversary* s;
  bool operator()(double x, double y) const {
    ++s->comparisons;
    const auto ix = static_cast<std::size_t>(x), iy = static_cast<std::size_t>(y);
    if (s->value[ix] == s->gas && s->value[iy] == s->gas) {
      s->value[ix == s->candidate ? ix : iy] = s->solid++;
    }
    if (s->value[ix] == s->gas) {
      s->candidate = ix;
    } else if (s->value[iy] == s->gas) {
      s->candidate = iy;
    }
    return s->value[ix] < s->value[iy];
  }
};
struct CountingAscending {
  long* comparisons;
  bool operator()(double a, double b) const {
    ++*comparisons;
    return a < b;
  }
};

// Against the adversary, sorting and selection both stay within a small multiple of n log2 n
// comparisons (the budget hands the hopeless ranges to heap sort), the adversary's input makes
// the same comparisons, and the public routines order it correctly.
TEST(SortDoubles, AdversarialInputStaysNLogN) {
  const std::int64_t n = 20000;
  const double n_log_n = static_cast<double>(n) * std::log2(static_cast<double>(n));
  for (int select = 0; select < 2; ++select) {
    SCOPED_TRACE(select ? "quickselect" : "introsort");
    Adversary adversary(n);
    std::vector<double> items(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
      items[static_cast<std::size_t>(i)] = static_cast<double>(i);
    if (select) {
      detail::QuickSelect(items.data(), n, n / 2, AdversaryBefore{&adversary});
    } else {
      detail::IntroSort(items.data(), 0, n - 1, n, AdversaryBefore{&adversary});
    }
    EXPECT_LE(adversary.comparisons, 8 * n_log_n);

    std::vector<double> killer = adversary.value;
    long replayed = 0;
    std::vector<double> work = killer;
    if (select) {
      detail::QuickSelect(work.data(), n, n / 2, CountingAscending{&replayed});
    } else {
      detail::IntroSort(work.data(), 0, n - 1, n, CountingAscending{&replayed});
    }
    EXPECT_EQ(replayed, adversary.comparisons);

    work = killer;
    ASSERT_EQ(SortDoubles(work.data(), static_cast<std::int32_t>(n), 0, nullptr), kOk);
    ExpectSortedLike(killer, work.data(), false);
    double median = 0;
    ASSERT_EQ(Median(killer.data(), static_cast<std::int32_t>(n), &median), kOk);
    std::vector<double> sorted = killer;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(median, (sorted[n / 2 - 1] + sorted[n / 2]) / 2);
  }
}

// Median of every permutation-independent case against the sorted reference.
double ReferenceMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

TEST(Median, SmallExamples) {
  struct Case {
    std::vector<double> values;
    double median;
  };
  const Case cases[] = {
      {{5, 1, 3}, 3},    {{4, 1, 3, 2}, 2.5}, {{-7.25}, -7.25},
      {{2, 2, 2, 2}, 2}, {{1, 9}, 5},         {{-std::numeric_limits<double>::infinity(), 1, 3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.values));
    const std::vector<double> before = c.values;
    double median = -1;
    ASSERT_EQ(Median(c.values.data(), static_cast<std::int32_t>(c.values.size()), &median), kOk);
    EXPECT_EQ(median, c.median);
    EXPECT_EQ(c.values, before);
  }
}

TEST(Median, LargeEndValuesDoNotOverflowTheMidpoint) {
  const double big = std::numeric_limits<double>::max();
  const double values[] = {big, big, big / 2, big};
  double median = 0;
  ASSERT_EQ(Median(values, 4, &median), kOk);
  EXPECT_EQ(median, big);
  const double smallest[] = {4.9406564584124654e-324, 4.9406564584124654e-324};
  ASSERT_EQ(Median(smallest, 2, &median), kOk);
  EXPECT_EQ(median, 4.9406564584124654e-324);
}

TEST(Median, NaNIsRefusedWithQuietNaN) {
  const std::vector<double> cases[] = {{1, kNaN, 2}, {kNaN}, {3, 4, 5, SignallingNegativeNaN()}};
  for (const auto& values : cases) {
    SCOPED_TRACE(::testing::PrintToString(values));
    double median = 0;
    EXPECT_EQ(Median(values.data(), static_cast<std::int32_t>(values.size()), &median), kNaNInData);
    EXPECT_EQ(Bits(median), kQuietNaNBits);
  }
}

TEST(Median, NonPositiveCountIsRefusedAndMedianUntouched) {
  const double v[1] = {1};
  double median = 42;
  EXPECT_EQ(Median(v, 0, &median), kSizeNotPositive);
  EXPECT_EQ(Median(v, -5, &median), kSizeNotPositive);
  EXPECT_EQ(median, 42);
}

TEST(Median, MatchesSortedReferenceOnRandomAndRepetitiveData) {
  std::mt19937_64 rng(777);
  std::uniform_real_distribution<double> uniform(-50, 50);
  for (std::int32_t n = 1; n <= 80; ++n) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<double> values(static_cast<std::size_t>(n));
      for (std::int32_t i = 0; i < n; ++i) {
        values[i] = shape == 0   ? uniform(rng)
                    : shape == 1 ? static_cast<double>(rng() % 4)
                    : shape == 2 ? i
                                 : n - i;
      }
      SCOPED_TRACE(::testing::Message() << "n " << n << " shape " << shape);
      const std::vector<double> before = values;
      double median = kNaN;
      ASSERT_EQ(Median(values.data(), n, &median), kOk);
      EXPECT_EQ(median, ReferenceMedian(values));
      EXPECT_EQ(values, before);
    }
  }
  std::vector<double> large(100001);
  for (double& v : large) v = uniform(rng);
  double median = kNaN;
  ASSERT_EQ(Median(large.data(), static_cast<std::int32_t>(large.size()), &median), kOk);
  EXPECT_EQ(median, ReferenceMedian(large));
}

// Out of memory: the only allocation is the working copy. libchirpa's build reports it with a
// NaN median, libwavra's leaves the median as it was; with NaN in the data libchirpa's build
// refuses before copying, libwavra's finds the NaN only after sorting the copy.
TEST(Median, AllocationFailureLeaksNothing) {
  const double values[] = {9, 3, 7, 1};
  const double with_nan[] = {9, kNaN, 7};
  double median = -1;
  const auto last = test::FailEachAllocation(
      [&] {
        median = -1;
        return Median(values, 4, &median);
      },
      kNoMemory,
      [&](long k) {
        if constexpr (kChirpaCore) {
          EXPECT_EQ(Bits(median), kQuietNaNBits) << k;
        } else {
          EXPECT_EQ(median, -1) << k;
        }
      });
  ASSERT_EQ(last.code, kOk);
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_EQ(last.failingRuns, 1);
  EXPECT_EQ(median, 5);
  // With NaN in the data the two builds part: libchirpa's refuses before it allocates.
  const auto withNaN = test::FailEachAllocation(
      [&] {
        median = -1;
        return Median(with_nan, 3, &median);
      },
      kNoMemory, [&](long k) { EXPECT_EQ(median, -1) << k; });
  if constexpr (kChirpaCore) {
    EXPECT_EQ(withNaN.failingRuns, 0);
    EXPECT_EQ(withNaN.code, kNaNInData);
    EXPECT_EQ(withNaN.blocksAdded, 0);
    EXPECT_EQ(Bits(median), kQuietNaNBits);
  } else {
    EXPECT_EQ(withNaN.failingRuns, 1);
    EXPECT_EQ(withNaN.code, kNaNInData);
    EXPECT_EQ(withNaN.blocksAdded, 0);
  }
}

}  // namespace
}  // namespace zel
