// Analysis step of the filter bank: against its closed form on the extended signal, the
// extension seen through the bank, output sizes, codes in the order checked, out of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "core/source/extension.h"
#include "tests/wavelet/wavelet_filters.h"
#include "tests/wavelet/wavelet_testing.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using test::FilterBankPair;
using test::RandomSignal;

// Builds xbar as one vector: the left extension, then x, then the right extension, each of length
// extension. In user mode the caller's arrays are used as they are; in every other mode
// ExtendBoundaries fills them and must return 0.
std::vector<double> Extended(const std::vector<double>& x, int extension, int mode,
                             const std::vector<double>& userLeft,
                             const std::vector<double>& userRight) {
  const int n = int(x.size());
  std::vector<double> left(extension), right(extension);
  if (mode == ExtUser) {
    left = userLeft;
    right = userRight;
  } else {
    EXPECT_EQ(ExtendBoundaries(x.data(), n, mode, extension, left.data(), right.data()), 0);
  }
  std::vector<double> all(left);
  all.insert(all.end(), x.begin(), x.end());
  all.insert(all.end(), right.begin(), right.end());
  return all;
}

// out[k] = sum_j h~[j] · xbar(2k + p - j), k = 0 .. ceil((n + L - p)/2) - 1.
TEST(AnalysisFilterBank, IsTheClosedFormOnTheExtendedSignal) {
  std::mt19937_64 rng(17);
  const std::pair<int, int> lengths[] = {{4, 4}, {5, 5}, {9, 7}, {2, 6}, {1, 1}, {3, 8}};
  for (auto [nLo, nHi] : lengths) {
    const auto lo = RandomSignal(nLo, rng), hi = RandomSignal(nHi, rng);
    // The reference sums use the aligned filters loA and hiA of the common length m, so L in the
    // closed form is m - 1.
    const int m = CommonFilterLength(nLo, nHi), extension = m - 1;
    std::vector<double> loA(m), hiA(m);
    AlignFilterPair(lo.data(), nLo, hi.data(), nHi, loA.data(), hiA.data(), m);
    for (int mode = 0; mode <= 6; ++mode) {
      // Short signals are laid out whole; long ones are read in place between their two ends.
      for (int n : {1, 2, 3, 4, 11, 40, 41, 100, 101}) {
        // These are the same minimum lengths CodesInTheOrderChecked expects: linear needs two
        // samples and quadratic three.
        if ((mode == ExtLinear && n < 2) || (mode == ExtQuadratic && n < 3)) continue;
        const auto x = RandomSignal(n, rng);
        const auto userLeft = RandomSignal(extension, rng),
                   userRight = RandomSignal(extension, rng);
        const auto xbar = Extended(x, extension, mode, userLeft, userRight);
        for (int phase : {0, 1, 2, 5}) {
          SCOPED_TRACE(::testing::Message() << nLo << "/" << nHi << " mode " << mode << " n " << n
                                            << " phase " << phase);
          // Only the parity of the phase enters the reference, so phases 2 and 5 must give the
          // same outputs as 0 and 1.
          const int p = phase % 2;
          // K = ceil((n + L - p) / 2) in integer arithmetic; for n = 11, L = 4, p = 1 it gives (11
          // + 4 - 1 + 1) / 2 = 7.
          const int k = (n + extension - p + 1) / 2;
          // Two extra slots filled with 9.0 show whether the bank overwrites capacity past K with
          // zeros.
          std::vector<double> outLo(k + 2, 9.0), outHi(k + 2, 9.0);
          ASSERT_EQ(AnalysisFilterBank(x.data(), n, lo.data(), nLo, hi.data(), nHi, userLeft.data(),
                                       userRight.data(), mode, phase, outLo.data(), k + 2,
                                       outHi.data(), k + 2),
                    0);
          for (int i = 0; i < k; ++i) {
            double refLo = 0.0, refHi = 0.0, magLo = 0.0, magHi = 0.0;
            for (int j = 0; j < m; ++j) {
              // xbar's index 0 is t = -L, hence the added extension. For i = 0 and j = m - 1 the
              // index is at least 0. Since 2K <= n + L - p + 1, the largest index is at most n +
              // 2L - 1, the last entry.
              const double v = xbar[2 * i + p - j + extension];  // xbar(2i + p - j)
              refLo += loA[j] * v;
              refHi += hiA[j] * v;
              // The tolerance scales with the sum of absolute products, so sums that nearly cancel
              // are not held to a bound tighter than rounding allows.
              magLo += std::abs(loA[j] * v);
              magHi += std::abs(hiA[j] * v);
            }
            EXPECT_LE(std::abs(outLo[i] - refLo), 1e-14 * magLo) << i;
            EXPECT_LE(std::abs(outHi[i] - refHi), 1e-14 * magHi) << i;
          }
          // These check the first padding slot of the lowpass output and the second of the
          // highpass one.
          EXPECT_EQ(outLo[k], 0.0);  // entries beyond K are set to 0
          EXPECT_EQ(outHi[k + 1], 0.0);
        }
      }
    }
  }
}

// Output arrays of different sizes: each branch writes min(its size, K) values, then zeros.
TEST(AnalysisFilterBank, BranchesOfDifferentOutputSizes) {
  std::mt19937_64 rng(23);
  const auto x = RandomSignal(90, rng), lo = RandomSignal(7, rng), hi = RandomSignal(9, rng);
  const int k = int(AnalysisLength(90, 9, 1));  // 50
  std::vector<double> fullLo(k), fullHi(k);
  ASSERT_EQ(AnalysisFilterBank(x.data(), 90, lo.data(), 7, hi.data(), 9, nullptr, nullptr,
                               ExtSymmetric, 1, fullLo.data(), k, fullHi.data(), k),
            0);
  // The cases are lowpass short with highpass long, lowpass long with a 4-entry highpass, and an
  // empty lowpass.
  for (auto [nLow, nHigh] : {std::pair{k - 30, k + 3}, std::pair{k + 2, 4}, std::pair{0, k}}) {
    SCOPED_TRACE(::testing::Message() << nLow << " / " << nHigh);
    // One extra slot holding 7.0 past each stated size must stay untouched, which shows the bank
    // writes no further than the size it is given.
    std::vector<double> a(nLow + 1, 7.0), d(nHigh + 1, 7.0);
    ASSERT_EQ(AnalysisFilterBank(x.data(), 90, lo.data(), 7, hi.data(), 9, nullptr, nullptr,
                                 ExtSymmetric, 1, a.data(), nLow, d.data(), nHigh),
              0);
    for (int i = 0; i < nLow; ++i) EXPECT_EQ(a[i], i < k ? fullLo[i] : 0.0) << i;
    for (int i = 0; i < nHigh; ++i) EXPECT_EQ(d[i], i < k ? fullHi[i] : 0.0) << i;
    EXPECT_EQ(a[nLow], 7.0);
    EXPECT_EQ(d[nHigh], 7.0);
  }
}

// xbar(t) for t = -L .. n + L - 1 read back through the bank: a lowpass with its single tap in
// the last slot gives xbar(2k + p - L), a highpass with it in slot 0 gives xbar(2k + p).
std::vector<double> ExtensionThroughBank(const std::vector<double>& x, int taps, int mode) {
  const int n = int(x.size()), extension = taps - 1;
  std::vector<double> lo(taps, 0.0), hi(taps, 0.0);
  lo[taps - 1] = 1.0;
  hi[0] = 1.0;
  std::map<int, double> seen;
  // Phase 0 yields the even t and phase 1 the odd t. The lowpass reaches down to t = -L and the
  // highpass up to n + L - 1, so together they cover every t in that range.
  for (int p = 0; p < 2; ++p) {
    const int k = (n + extension - p + 1) / 2;
    std::vector<double> a(k), d(k);
    EXPECT_EQ(AnalysisFilterBank(x.data(), n, lo.data(), taps, hi.data(), taps, nullptr, nullptr,
                                 mode, p, a.data(), k, d.data(), k),
              0);
    for (int i = 0; i < k; ++i) {
      // Where both branches produce the same t they must agree, and the map simply keeps the later
      // write; map::at below throws if any t was never produced.
      seen[2 * i + p - extension] = a[i];
      seen[2 * i + p] = d[i];
    }
  }
  std::vector<double> xbar;
  for (int t = -extension; t <= n + extension - 1; ++t) xbar.push_back(seen.at(t));
  return xbar;
}

// The expected rows are e_L | x | e_R. With L = 5 and only three samples, symmetric mirrors x once
// and then pads with zeros, while periodic keeps wrapping. Linear continues the ramp, and
// quadratic continues the squares, giving (-1)^2 = 1 and 5^2 = 25.
TEST(AnalysisFilterBank, ExtendsTheSignalByTheMode) {
  const std::vector<double> x3 = {10, 20, 30};
  struct Case {
    const char* what;
    std::vector<double> x;
    int taps, mode;
    std::vector<double> xbar;  // e_L | x | e_R
  } cases[] = {
      {"symmetric L=5 n=3", x3, 6, ExtSymmetric, {0, 0, 30, 20, 10, 10, 20, 30, 30, 20, 10, 0, 0}},
      {"periodic L=5 n=3",
       x3,
       6,
       ExtPeriodic,
       {20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20}},
      {"linear L=3 on a ramp", {1, 2, 3, 4}, 4, ExtLinear, {-2, -1, 0, 1, 2, 3, 4, 5, 6, 7}},
      {"zero L=1", {5, 6}, 2, ExtZero, {0, 5, 6, 0}},
      {"quadratic L=1 on squares", {0, 1, 4, 9, 16}, 2, ExtQuadratic, {1, 0, 1, 4, 9, 16, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = ExtensionThroughBank(c.x, c.taps, c.mode);
    ASSERT_EQ(got.size(), c.xbar.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.xbar[i], 1e-12) << i;
  }
}

// With L = 3 the left array holds t = -3, -2, -1 in that order. The lowpass gives a = xbar(-3),
// xbar(-1), xbar(1), xbar(3) = -7, -9, 2, 4, and d's last entry, xbar(6), is right[1] = 80.
TEST(AnalysisFilterBank, UserModeTakesTheCallersArraysAsTheyAre) {
  const std::vector<double> x = {1, 2, 3, 4, 5};
  const double left[] = {-7, -8, -9}, right[] = {70, 80, 90};
  std::vector<double> lo = {0, 0, 0, 1}, hi = {1, 0, 0, 0};
  double a[4], d[4];
  ASSERT_EQ(AnalysisFilterBank(x.data(), 5, lo.data(), 4, hi.data(), 4, left, right, ExtUser, 0, a,
                               4, d, 4),
            0);
  EXPECT_EQ(std::vector<double>(a, a + 4), (std::vector<double>{-7, -9, 2, 4}));  // xbar(2k-3)
  EXPECT_EQ(std::vector<double>(d, d + 4), (std::vector<double>{1, 3, 5, 80}));   // xbar(2k)
}

// Four-tap filters give L = 3, so K = ceil(19 / 2) = 10 at phase 0 and ceil(18 / 2) = 9 at phase
// 1. Synthesis then yields 17 or 16 samples, whose first 16 must give back x for each of modes 0
// to 4.
TEST(AnalysisFilterBank, SixteenSamplesThroughFourTapFilters) {
  std::mt19937_64 rng(2);
  const auto x = RandomSignal(16, rng);
  const FilterBankPair db = test::OrthogonalPair("db4", test::DaubechiesLowpass(2));
  for (int mode = 0; mode <= 4; ++mode) {
    const auto ext = RandomSignal(3, rng);
    for (int p = 0; p < 2; ++p) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " phase " << p);
      const int k = p == 0 ? 10 : 9;
      std::vector<double> a(k), d(k), y(k == 10 ? 17 : 16, 0.0);
      ASSERT_EQ(AnalysisFilterBank(x.data(), 16, db.lo.data(), 4, db.hi.data(), 4, ext.data(),
                                   ext.data(), mode, p, a.data(), k, d.data(), k),
                0);
      EXPECT_EQ(SynthesisLength(k, 3, p), int(y.size()));
      ASSERT_EQ(SynthesisFilterBank(a.data(), k, d.data(), k, db.synLo.data(), 4, db.synHi.data(),
                                    4, p, y.data()),
                0);
      for (int i = 0; i < 16; ++i) EXPECT_NEAR(y[i], x[i], 1e-13) << i;
    }
  }
}

// The rows are ordered so that each one would fail a later check too: the signal length is checked
// before the filters, the filters before the phase, the phase before the mode, and the mode before
// its minimum length.
TEST(AnalysisFilterBank, CodesInTheOrderChecked) {
  const double x[] = {1, 2, 3, 4, 5}, f[] = {1, -1, 1, -1};
  double a[8], d[8];
  struct Case {
    const char* what;
    int n, nLo, nHi, mode, phase;
    bool userArrays;
    int code;
  } cases[] = {
      {"empty signal first", 0, 0, 4, 7, -1, true, kBadLength},
      {"empty lowpass before the phase", 5, 0, 4, 0, -1, true, kBadFilterLength},
      {"empty highpass", 5, 4, -2, 0, 0, true, kBadFilterLength},
      {"negative phase before the mode", 5, 4, 4, 7, -1, true, kNegativePhase},
      {"mode 7", 5, 4, 4, 7, 0, true, kBadExtensionMode},
      {"negative mode", 5, 4, 4, -1, 0, true, kBadExtensionMode},
      {"linear with one sample", 1, 4, 4, ExtLinear, 0, true, kBadLength},
      {"quadratic with two samples", 2, 4, 4, ExtQuadratic, 1, true, kBadLength},
      {"quadratic with three samples", 3, 4, 4, ExtQuadratic, 1, true, kOk},
      {"user mode without arrays", 5, 4, 4, ExtUser, 0, false, kBadLength},
      {"user mode with arrays", 5, 4, 4, ExtUser, 0, true, kOk},
      {"user mode, one-tap filters need no arrays", 5, 1, 1, ExtUser, 0, false, kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // f has four entries, enough for the three-sample extensions that 4-tap filters need. One-tap
    // filters have L = 0, so user mode passes with null arrays.
    const double* ext = c.userArrays ? f : nullptr;
    EXPECT_EQ(AnalysisFilterBank(x, c.n, f, c.nLo, f, c.nHi, ext, ext, c.mode, c.phase, a, 8, d, 8),
              c.code);
  }
}

// One failing run and then kBadExtensionMode with no blocks added place the bank's allocation
// ahead of the rejection of mode 7.
TEST(AnalysisFilterBank, OutOfMemoryComesBeforeTheModeCheck) {
  const double x[] = {1, 2, 3, 4, 5}, f[] = {1, -1, 1, -1};
  double a[4], d[4];
  const auto last = test::FailEachAllocation(
      [&] { return AnalysisFilterBank(x, 5, f, 4, f, 4, nullptr, nullptr, 7, 0, a, 4, d, 4); },
      kNoMemory, [](long) {});
  EXPECT_EQ(last.failingRuns, 1);
  EXPECT_EQ(last.code, kBadExtensionMode);
  EXPECT_EQ(last.blocksAdded, 0);
}

TEST(AnalysisFilterBank, OutOfMemoryInEveryMode) {
  std::mt19937_64 rng(9);
  const auto x = RandomSignal(13, rng), ext = RandomSignal(5, rng);
  const FilterBankPair pair = test::SplinePair(2, 2);  // 5/3: L = 5
  for (int mode = 0; mode <= 6; ++mode) {
    SCOPED_TRACE(mode);
    std::vector<double> a, d;
    // Each call resets both outputs to 3.0, so the callback can tell whether a failed run wrote
    // anything.
    const auto call = [&] {
      a.assign(9, 3.0);
      d.assign(9, 3.0);
      return AnalysisFilterBank(x.data(), 13, pair.lo.data(), 5, pair.hi.data(), 3, ext.data(),
                                ext.data(), mode, 1, a.data(), 9, d.data(), 9);
    };
    ASSERT_EQ(call(), kOk);
    const auto wantA = a, wantD = d;
    // A run cut short by kNoMemory must leave both outputs exactly as they were before the call.
    const auto last = test::FailEachAllocation(call, kNoMemory, [&](long n) {
      EXPECT_EQ(a, std::vector<double>(9, 3.0)) << n;
      EXPECT_EQ(d, std::vector<double>(9, 3.0)) << n;
    });
    // Once no allocation is made to fail, the run succeeds with no blocks added and the same
    // outputs as the first, unhindered call.
    EXPECT_EQ(last.code, kOk);
    EXPECT_EQ(last.blocksAdded, 0);
    EXPECT_GE(last.failingRuns, 1);
    EXPECT_EQ(a, wantA);
    EXPECT_EQ(d, wantD);
  }
}

}  // namespace
}  // namespace zel::wav
