// Multi-level DWT and its inverse: the length rule and the layout of the output and length
// arrays (against the one-level bank chained by hand), round trips over depths, pairs, modes
// and phases, codes in the order checked, and out of memory.
#include "wavelet/dwt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

const FilterBankPair& Db4() {
  static const FilterBankPair pair = test::OrthogonalPair("db4", test::DaubechiesLowpass(2));
  return pair;
}

// Ninety-nine samples are not enough here; with 4 taps, extension 3 and phase 0 the lengths traced
// from 100 are 52, 28, 16 and 10, so four levels hold 10 + 10 + 16 + 28 + 52 = 116 coefficients.
TEST(DWT, HundredSamplesFourLevelsLayout) {
  std::mt19937_64 rng(21);
  const auto x = RandomSignal(100, rng);
  const FilterBankPair& f = Db4();
  const int total = 116;  // 10 + 10 + 16 + 28 + 52
  // The output array is three slots longer than the total and filled with -5, so the check below
  // shows that DWT writes its coefficients flush against the end and leaves the front slots alone.
  std::vector<double> out(total + 3, -5.0);
  // The length array has room for eight entries though four levels need only six (levels + 2); the
  // two leading -9 entries show that lengths are also packed at the end.
  std::vector<int32_t> lengths(6 + 2, -9);
  ASSERT_EQ(DWT(x.data(), 100, f.lo.data(), 4, f.hi.data(), 4, nullptr, nullptr, 4, ExtPeriodic, 0,
                out.data(), total + 3, lengths.data(), 8),
            0);
  // Layout: deepest approximation length, then detail lengths from coarsest to finest, then the
  // signal length.
  EXPECT_EQ(lengths, (std::vector<int32_t>{-9, -9, 10, 10, 16, 28, 52, 100}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], -5.0);  // in front of the approximation

  // The same levels chained through the one-level bank.
  std::vector<double> approx = x, expected;
  std::vector<std::vector<double>> details;
  // Each pass filters the previous approximation once, keeps the detail and hands the new
  // approximation to the next pass, which is what four levels of DWT should reproduce.
  for (int level = 0; level < 4; ++level) {
    const int k = int(AnalysisLength(int(approx.size()), 3, 0));
    std::vector<double> a(k), d(k);
    ASSERT_EQ(AnalysisFilterBank(approx.data(), int(approx.size()), f.lo.data(), 4, f.hi.data(), 4,
                                 nullptr, nullptr, ExtPeriodic, 0, a.data(), k, d.data(), k),
              0);
    details.push_back(d);
    approx = a;
  }
  expected = approx;
  // Expected layout: final approximation first, then details from level 3 (coarsest) back to level
  // 0 (finest).
  for (int level = 3; level >= 0; --level) {
    expected.insert(expected.end(), details[level].begin(), details[level].end());
  }
  EXPECT_EQ(std::vector<double>(out.begin() + 3, out.end()), expected);

  std::vector<double> back(100);
  // Only the part DWT filled is passed back: coefficients from offset 3 and the six lengths from
  // offset 2.
  ASSERT_EQ(invDWT(out.data() + 3, total, lengths.data() + 2, 6, f.synLo.data(), 4, f.synHi.data(),
                   4, 0, back.data(), 100),
            0);
  for (int i = 0; i < 100; ++i) EXPECT_NEAR(back[i], x[i], 1e-12) << i;
}

// Lengths of every level; the total of the coefficients.
std::vector<int32_t> LevelLengths(int n, int extension, int p, int levels, int* total) {
  // Mirrors DWT's length layout: entry levels + 1 is n, entry levels + 1 - j is level j's length,
  // and entry 0 repeats the deepest length. For n 8, extension 3, phase 0 and 3 levels this gives
  // {4, 4, 5, 6, 8} with total 19.
  std::vector<int32_t> lengths(levels + 2);
  lengths[levels + 1] = n;
  *total = 0;
  int64_t m = n;
  for (int j = 1; j <= levels; ++j) {
    m = AnalysisLength(m, extension, p);
    lengths[levels + 1 - j] = int32_t(m);
    *total += int(m);
  }
  lengths[0] = int32_t(m);
  *total += int(m);
  return lengths;
}

// Depth 12 goes past log2 of every n tried, and modes 0 to 6 are all run at phases 0 and 1 for
// every reconstructing pair.
TEST(DWT, RoundTripsOverDepthsPairsModesAndPhases) {
  std::mt19937_64 rng(77);
  double worst = 0.0;
  for (const FilterBankPair& f : test::ReconstructingPairs()) {
    const int nLo = int(f.lo.size()), nHi = int(f.hi.size());
    // The extension length from the two filter sizes sets both the random user arrays and the
    // expected level lengths.
    const int extension = ExtensionLength(nLo, nHi);
    const auto ext = RandomSignal(extension, rng);
    for (int n : {1, 5, 64, 257}) {
      const auto x = RandomSignal(n, rng);
      for (int levels : {1, 2, 5, 12}) {
        for (int mode = 0; mode <= 6; ++mode) {
          if ((mode == ExtLinear || mode == ExtQuadratic) && n < 5) continue;
          for (int phase = 0; phase < 2; ++phase) {
            SCOPED_TRACE(::testing::Message() << f.name << " n " << n << " levels " << levels
                                              << " mode " << mode << " phase " << phase);
            int total = 0;
            const auto lengths = LevelLengths(n, extension, phase, levels, &total);
            std::vector<double> out(total);
            std::vector<int32_t> got(levels + 2);
            // The same random array serves as both user extension arrays; modes that do not read
            // them get it anyway.
            const Status code =
                DWT(x.data(), n, f.lo.data(), nLo, f.hi.data(), nHi, ext.data(), ext.data(), levels,
                    mode, phase, out.data(), total, got.data(), levels + 2);
            // Deep levels of a short signal can shrink below what the mode needs.
            if (code != 0) {
              // A failure is allowed only as kBadLength, and only for linear or quadratic
              // extrapolation or when n + extension is at most 2.
              EXPECT_EQ(code, kBadLength);
              EXPECT_TRUE(mode == ExtLinear || mode == ExtQuadratic || n + extension <= 2);
              continue;
            }
            ASSERT_EQ(got, lengths);
            std::vector<double> back(n);
            ASSERT_EQ(invDWT(out.data(), total, got.data(), levels + 2, f.synLo.data(),
                             int(f.synLo.size()), f.synHi.data(), int(f.synHi.size()), phase,
                             back.data(), n),
                      0);
            // Linear and quadratic extrapolation, level after level, lets the coefficients of
            // a short signal grow far beyond the signal; rounding grows with them.
            double largest = 1.0;
            // The error bound scales with the largest coefficient, floored at 1, so extrapolating
            // modes are judged relative to the values they produced.
            for (double v : out) largest = std::max(largest, std::abs(v));
            for (int i = 0; i < n; ++i) {
              worst = std::max(worst, std::abs(back[i] - x[i]) / largest);
              ASSERT_LE(std::abs(back[i] - x[i]), 1e-12 * largest) << i << " largest " << largest;
            }
          }
        }
      }
    }
  }
  // The worst relative error over all cases is recorded as a test property.
  char text[32];
  std::snprintf(text, sizeof text, "%.2e", worst);
  RecordProperty("worst_error", text);
}

// Each case is valid in every check that comes before the one it breaks, so the returned code
// shows the order of the checks. Zero filter length with phase -1 returns kBadFilterLength, for
// example, so the filter is checked before the phase.
TEST(DWT, CodesInTheOrderChecked) {
  const double x[] = {1, 2, 3, 4, 5, 6, 7, 8}, f[] = {0.5, 0.5, 0.5, 0.5};
  double out[40];
  int32_t lengths[8];
  struct Case {
    const char* what;
    int n, nLo, phase, levels, mode, nOut, lengthCount, code;
  } cases[] = {
      {"empty signal first", 0, 0, -1, 0, 9, 40, 8, kBadLength},
      {"filter before phase", 8, 0, -1, 0, 0, 40, 8, kBadFilterLength},
      {"phase before levels", 8, 4, -1, 0, 0, 40, 8, kNegativePhase},
      {"levels 0", 8, 4, 0, 0, 0, 40, 8, kBadLevels},
      {"negative levels", 8, 4, 0, -3, 0, 40, 8, kBadLevels},
      {"length array too short", 8, 4, 0, 3, 0, 40, 4, kBadLength},
      {"length array just long enough", 8, 4, 0, 3, 0, 40, 5, kOk},
      // 8 samples, L = 3, p = 0: K = 6, 5, 4: details 15, approximation 4, total 19.
      {"output one short of the total", 8, 4, 0, 3, 0, 18, 5, kBadLength},
      {"output exactly the total", 8, 4, 0, 3, 0, 19, 5, kOk},
      {"output short of the first detail before the mode", 8, 4, 0, 3, 9, 5, 5, kBadLength},
      {"bad mode", 8, 4, 0, 3, 9, 40, 5, kBadExtensionMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the lowpass length varies here; the highpass length is always 4, and both filters use
    // the same four taps.
    EXPECT_EQ(DWT(x, c.n, f, c.nLo, f, 4, nullptr, nullptr, c.levels, c.mode, c.phase, out, c.nOut,
                  lengths, c.lengthCount),
              c.code);
  }
}

// As with DWT, each case breaks one more check than the one before, so a zero length, a starved
// level, short coefficients and an oversized nOut are reached in that order.
TEST(InvDWT, CodesInTheOrderChecked) {
  const double c[40] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  const double f[] = {0.5, 0.5, 0.5, 0.5};
  double out[40];
  const int32_t good[] = {4, 4, 5, 6, 8};  // 19 coefficients, rebuilds 2·4 - 3 = 5, 7, 9 -> 8
  const int32_t zero[] = {4, 0, 5, 6, 8};
  const int32_t starved[] = {4, 1, 5, 6, 8};  // 2·1 - 3 <= 0 samples at the first level
  struct Case {
    const char* what;
    int nCoeffs;
    const int32_t* lengths;
    int lengthCount, nLo, phase, nOut, code;
  } cases[] = {
      {"no coefficients", 0, good, 5, 0, -1, 8, kBadLength},
      {"no lengths", 19, good, 0, 0, -1, 8, kBadLength},
      {"filter before phase", 19, good, 5, 0, -1, 8, kBadFilterLength},
      {"negative phase", 19, good, 5, 4, -1, 8, kNegativePhase},
      {"two lengths: no level", 19, good, 2, 4, 0, 4, kBadLength},
      {"a zero length", 19, zero, 5, 4, 0, 8, kBadLength},
      {"a level that rebuilds nothing", 19, starved, 5, 4, 0, 8, kBadLength},
      {"lengths beyond the coefficients", 18, good, 5, 4, 0, 8, kBadLength},
      {"nOut beyond the rebuilt samples", 19, good, 5, 4, 0, 10, kBadLength},
      {"nOut exactly the rebuilt samples", 19, good, 5, 4, 0, 9, kOk},
      {"nOut the signal length", 19, good, 5, 4, 0, 8, kOk},
      {"negative nOut", 19, good, 5, 4, 0, -1, kBadLength},
  };
  // nOut may lie anywhere from the signal length (8) up to the rebuilt count (9); 10 and negative
  // values are refused.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(invDWT(c, k.nCoeffs, k.lengths, k.lengthCount, f, k.nLo, f, 4, k.phase, out, k.nOut),
              k.code);
  }
}

// The CDF 9/7 pair has 9 analysis lowpass taps and 7 highpass taps; the synthesis pair is passed
// the other way round below.
TEST(DWT, OutOfMemoryBothDirections) {
  std::mt19937_64 rng(8);
  const auto x = RandomSignal(50, rng);
  const FilterBankPair f = test::Cdf97Pair();
  int total = 0;
  const auto lengths = LevelLengths(50, 9, 1, 3, &total);
  std::vector<double> out;
  std::vector<int32_t> got;
  // Before every run the output is refilled with 4.5 and the lengths with -9, so after an injected
  // failure the callback can compare what was written with the full result.
  const auto forward = [&](int mode) {
    out.assign(total, 4.5);
    got.assign(5, -9);
    return DWT(x.data(), 50, f.lo.data(), 9, f.hi.data(), 7, nullptr, nullptr, 3, mode, 1,
               out.data(), total, got.data(), 5);
  };
  for (int mode : {int(ExtSymmetric), int(ExtQuadratic), int(ExtWindowedSymmetric)}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(forward(mode), kOk);
    const auto want = out;
    const auto wantLengths = got;
    const auto last =
        test::FailEachAllocation([&] { return forward(mode); }, kNoMemory,
                                 [&](long n) {
                                   // After each failed allocation, the partial output and lengths
                                   // are checked against the successful run and the fill values.
                                   EXPECT_TRUE(test::OnlyFinishedLevels(out, want, 4.5)) << n;
                                   EXPECT_TRUE(test::OnlyFinishedLevels(got, wantLengths, -9)) << n;
                                 });
    // The final run, with no allocation failing, succeeds with no blocks left behind and matches
    // the first run exactly.
    EXPECT_EQ(last.code, kOk);
    EXPECT_EQ(last.blocksAdded, 0);
    EXPECT_GE(last.failingRuns, 1);
    EXPECT_EQ(out, want);
    EXPECT_EQ(got, wantLengths);
  }
  std::vector<double> back;
  const auto last = test::FailEachAllocation(
      [&] {
        // The output is refilled each run so the callback can confirm that a failed inverse leaves
        // it untouched.
        back.assign(50, 6.0);
        // The synthesis lowpass has 7 taps and the highpass 9, the reverse of the analysis sizes.
        return invDWT(out.data(), total, got.data(), 5, f.synLo.data(), 7, f.synHi.data(), 9, 1,
                      back.data(), 50);
      },
      kNoMemory, [&](long n) { EXPECT_EQ(back, std::vector<double>(50, 6.0)) << n; });
  EXPECT_EQ(last.code, kOk);
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_GE(last.failingRuns, 1);
  for (int i = 0; i < 50; ++i) EXPECT_NEAR(back[i], x[i], 1e-12);
}

}  // namespace
}  // namespace zel::wav
