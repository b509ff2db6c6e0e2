// Synthesis step of the filter bank: the sum of two interpolations, its output length, codes in
// the order checked, out of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tests/wavelet/wavelet_testing.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using test::RandomSignal;

// The cases follow the function's order of checks. Phase -1 alongside empty lengths still yields
// kBadLength, so lengths are checked before phase. The length rule is 2·n + phase%2 - extension >
// 0, with extension 3 for the 4-tap and 5 for the 6-tap filters here. Every failing case must
// leave all eight 4s in out.
TEST(SynthesisFilterBank, CodesInTheOrderCheckedWritingNothing) {
  const double c[] = {1, 2, 3, 4}, f[] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  struct Case {
    const char* what;
    int nA, nD, nLo, nHi, phase, code;
  } cases[] = {
      {"empty approximation", 0, 4, 4, 4, -1, kBadLength},
      {"empty detail", 4, 0, 4, 4, 0, kBadLength},
      {"empty filter (code 1 here)", 4, 4, 0, 4, -1, kBadLength},
      {"negative phase", 4, 4, 4, 4, -1, kNegativePhase},
      {"approximation too short: 2·1 + 0 <= 3", 1, 4, 4, 4, 0, kLengthMismatch},
      {"detail too short: 2·2 + 0 <= 5", 4, 2, 6, 6, 0, kLengthMismatch},
      {"just long enough: 2·2 + 1 - 3", 2, 2, 4, 4, 1, kOk},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    double out[8] = {4, 4, 4, 4, 4, 4, 4, 4};
    EXPECT_EQ(SynthesisFilterBank(c, k.nA, c, k.nD, f, k.nLo, f, k.nHi, k.phase, out), k.code);
    if (k.code != kOk) {
      for (double v : out) EXPECT_EQ(v, 4.0);
    }
  }
}

// Synthesis is the sum of two interpolations by 2 of the aligned filters (any filters, not only
// reconstructing ones), over the shorter branch's length.
TEST(SynthesisFilterBank, IsTheSumOfTwoInterpolations) {
  std::mt19937_64 rng(29);
  const std::pair<int, int> lengths[] = {{1, 1}, {2, 2},  {4, 4},   {5, 5}, {3, 6},
                                         {9, 7}, {2, 10}, {21, 21}, {25, 4}};
  for (auto [nLo, nHi] : lengths) {
    const auto lo = RandomSignal(nLo, rng), hi = RandomSignal(nHi, rng);
    // The reference interpolations use the aligned filters of common length m, while
    // SynthesisFilterBank is given the raw filters and must align them itself.
    const int m = CommonFilterLength(nLo, nHi), extension = m - 1;
    std::vector<double> loA(m), hiA(m);
    AlignFilterPair(lo.data(), nLo, hi.data(), nHi, loA.data(), hiA.data(), m);
    for (auto [nA, nD] : {std::pair{30, 30}, std::pair{31, 45}, std::pair{60, 29}}) {
      const auto a = RandomSignal(nA, rng), d = RandomSignal(nD, rng);
      // Phase 4 checks that only phase % 2 matters: p is 0, as for phase 0.
      for (int phase : {0, 1, 4}) {
        SCOPED_TRACE(::testing::Message()
                     << nLo << "/" << nHi << " nA " << nA << " nD " << nD << " phase " << phase);
        const int p = phase % 2;
        // Each branch's length follows the same rule. For example, nA 31, nD 45 and phase 1 give
        // na = 63 - extension and nd = 91 - extension. The shorter approximation branch then sets
        // count.
        const int na = 2 * nA + p - extension, nd = 2 * nD + p - extension;
        std::vector<double> fromA(na), fromD(nd);
        ASSERT_EQ(InterpolationFilter(a.data(), nA, loA.data(), m, 2, p, fromA.data(), na), 0);
        ASSERT_EQ(InterpolationFilter(d.data(), nD, hiA.data(), m, 2, p, fromD.data(), nd), 0);
        const int count = std::min(na, nd);
        // The slot after count keeps 5.0 only if synthesis writes no more than the shorter branch.
        std::vector<double> out(count + 1, 5.0);
        ASSERT_EQ(SynthesisFilterBank(a.data(), nA, d.data(), nD, lo.data(), nLo, hi.data(), nHi,
                                      phase, out.data()),
                  0);
        for (int i = 0; i < count; ++i) {
          // The tolerance scales with the two summands, since adding them rounds relative to their
          // size.
          EXPECT_NEAR(out[i], fromA[i] + fromD[i],
                      1e-14 * (1 + std::abs(fromA[i]) + std::abs(fromD[i])))
              << i;
        }
        EXPECT_EQ(out[count], 5.0);
      }
    }
  }
}

// With 4-tap filters the extension is 3. The approximation branch gives 2·6 - 3 = 9 samples and
// the detail branch 2·3 - 3 = 3, so only out[0..2] may change.
TEST(SynthesisFilterBank, WritesTheShorterBranchLengthOnly) {
  const double a[] = {1, 2, 3, 4, 5, 6}, d[] = {1, 1, 1}, f[] = {1, 2, 3, 4};
  double out[12];
  std::fill(out, out + 12, 8.0);
  // min(2·6, 2·3) + 0 - 3 = 3 samples.
  ASSERT_EQ(SynthesisFilterBank(a, 6, d, 3, f, 4, f, 4, 0, out), 0);
  for (int i = 3; i < 12; ++i) EXPECT_EQ(out[i], 8.0) << i;
}

// The 5- and 3-tap filters differ in length, so alignment is needed. The lambda refills out with
// 2.0 before each run, and after every failed run the callback checks that nothing was written.
// The helper must record at least one failing run, end with kOk and report blocksAdded 0. The
// final output must equal that of a plain call.
TEST(SynthesisFilterBank, OutOfMemoryWritesNothing) {
  const double c[] = {1, 2, 3, 4, 5}, f[] = {1, 2, 3, 4, 5};
  const double g[] = {1, 2, 3};
  std::vector<double> out;
  const auto last = test::FailEachAllocation(
      [&] {
        out.assign(6, 2.0);
        return SynthesisFilterBank(c, 5, c, 5, f, 5, g, 3, 1, out.data());
      },
      kNoMemory, [&](long n) { EXPECT_EQ(out, std::vector<double>(6, 2.0)) << n; });
  EXPECT_EQ(last.code, kOk);
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_GE(last.failingRuns, 1);
  std::vector<double> want(6, 2.0);
  ASSERT_EQ(SynthesisFilterBank(c, 5, c, 5, f, 5, g, 3, 1, want.data()), kOk);
  EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace zel::wav
