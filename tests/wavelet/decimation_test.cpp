// Decimation filter against a direct full-rate convolution followed by down-sampling; its
// length rule, surplus outputs, argument checks and out-of-memory path.
#include "wavelet/decimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "tests/wavelet/wavelet_testing.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using test::RandomSignal;

// Holds the expected outputs together with, for each output, the sum of the magnitudes of its
// terms.
struct Reference {
  std::vector<double> out, scale;  // scale: sum of |h·buf| per output, for a relative bound
};

// Full convolution c[t] = sum_i h[i] buf[t - i] of buf = left | x | right, then c sampled at
// t = p + k·f + nH - 1 for every k whose taps all fall inside buf.
Reference Direct(const std::vector<double>& buf, const std::vector<double>& h, int factor, int p) {
  const int size = int(buf.size()), nH = int(h.size());
  std::vector<double> full(size + nH - 1, 0.0), mag(size + nH - 1, 0.0);
  for (int t = 0; t < size + nH - 1; ++t)
    for (int i = 0; i < nH; ++i)
      if (t - i >= 0 && t - i < size) {
        full[t] += h[i] * buf[t - i];
        mag[t] += std::abs(h[i] * buf[t - i]);
      }
  Reference r;
  // Starts at the first index whose taps all lie inside buf and moves by the factor. For size 12,
  // nH = 3 and p = 1 it takes t = 3, 6 and 9, which is 3 outputs.
  for (int t = p + nH - 1; t <= size - 1; t += factor) {
    r.out.push_back(full[t]);
    r.scale.push_back(mag[t]);
  }
  return r;
}

TEST(DecimationFilter, EqualsFullConvolutionThenDownsampling) {
  std::mt19937_64 rng(7);
  double worst = 0.0;
  for (int factor = 1; factor <= 7; ++factor) {
    for (int nH : {1, 2, 3, 5, 8, 13}) {
      for (int n : {1, 2, 7, 31, 64}) {
        // Side lengths of 0–3 (left) and 0–4 (right) come from the loop values, so the cases are
        // fixed from run to run.
        const int nLeft = (n + nH) % 4, nRight = (3 * n + factor) % 5;
        const auto x = RandomSignal(n, rng), h = RandomSignal(nH, rng);
        const auto left = RandomSignal(nLeft, rng), right = RandomSignal(nRight, rng);
        std::vector<double> buf(left);
        buf.insert(buf.end(), x.begin(), x.end());
        buf.insert(buf.end(), right.begin(), right.end());
        for (int phase = 0; phase < 2 * factor; ++phase) {  // phases >= factor wrap
          SCOPED_TRACE(::testing::Message()
                       << "f " << factor << " nH " << nH << " n " << n << " phase " << phase);
          const Reference ref = Direct(buf, h, factor, phase % factor);
          const int nOut = int(ref.out.size());
          std::vector<double> out(nOut + 1, 99.0);  // one slot past nOut must stay untouched
          ASSERT_EQ(DecimationFilter(x.data(), n, h.data(), nH, left.data(), nLeft, right.data(),
                                     nRight, factor, phase, out.data(), nOut),
                    0);
          for (int k = 0; k < nOut; ++k) {
            const double err = std::abs(out[k] - ref.out[k]);
            // The 1e-300 lets an output whose terms are all zero pass only when it is essentially
            // zero.
            ASSERT_LE(err, 1e-14 * ref.scale[k] + 1e-300) << k;
            worst = std::max(worst, err / std::max(ref.scale[k], 1e-300));
          }
          EXPECT_EQ(out[nOut], 99.0);
        }
      }
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.2e", worst);
  RecordProperty("worst_relative_error", text);
}

TEST(DecimationFilter, SurplusOutputsAreZeroAndShortOutputsTruncate) {
  std::mt19937_64 rng(3);
  const auto x = RandomSignal(10, rng), h = RandomSignal(3, rng), left = RandomSignal(2, rng);
  // T = 2 + 10 + 0 - 3 - 1 = 8: floor(8/3) + 1 = 3 outputs at factor 3, phase 1.
  EXPECT_EQ(DecimatedLength(12, 3, 3, 1), 3);
  // Asks for 7 outputs when only 3 exist; slots 3 to 6 must come back as 0.0.
  std::vector<double> full(7, 42.0);
  ASSERT_EQ(
      DecimationFilter(x.data(), 10, h.data(), 3, left.data(), 2, nullptr, 0, 3, 1, full.data(), 7),
      0);
  for (int k = 3; k < 7; ++k) EXPECT_EQ(full[k], 0.0) << k;
  // Asking for 2 outputs writes only the first two, equal to the full run, and leaves the third
  // slot at 42.
  std::vector<double> shortOut(3, 42.0);
  ASSERT_EQ(DecimationFilter(x.data(), 10, h.data(), 3, left.data(), 2, nullptr, 0, 3, 1,
                             shortOut.data(), 2),
            0);
  EXPECT_EQ(shortOut[0], full[0]);
  EXPECT_EQ(shortOut[1], full[1]);
  EXPECT_EQ(shortOut[2], 42.0);
}

TEST(DecimationFilter, FilterLongerThanTheBufferGivesOnlyZeros) {
  const double x[] = {1, 2, 3}, h[] = {1, 1, 1, 1, 1};
  double out[4] = {5, 5, 5, 5};
  // T = 3 - 5 < 0: no tap window fits inside the buffer.
  ASSERT_EQ(DecimationFilter(x, 3, h, 5, nullptr, 0, nullptr, 0, 2, 0, out, 4), 0);
  // Every requested slot is zeroed even though no output can be formed.
  for (double v : out) EXPECT_EQ(v, 0.0);
}

TEST(DecimationFilter, RefusesBadArgumentsWritingNothing) {
  // "Empty signal before a bad factor" shows the length is checked first. A zero, negative factor
  // or a negative phase also gives kBadLength.
  const double x[] = {1, 2, 3, 4}, h[] = {1, 2}, side[] = {0, 0};
  struct Case {
    const char* what;
    int n, nH, nLeft, nRight, factor, phase, code;
  } cases[] = {
      {"empty signal", 0, 2, 0, 0, 2, 0, kBadLength},
      {"negative left", 4, 2, -1, 0, 2, 0, kBadLength},
      {"negative right", 4, 2, 0, -1, 2, 0, kBadLength},
      {"empty filter", 4, 0, 0, 0, 2, 0, kBadLength},
      {"empty signal before a bad factor", 0, 2, 0, 0, 0, 0, kBadLength},
      {"factor 0", 4, 2, 0, 0, 0, 0, kBadLength},
      {"negative factor", 4, 2, 0, 0, -2, 0, kBadLength},
      {"negative phase", 4, 2, 0, 0, 2, -1, kBadLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double out[4] = {7, 7, 7, 7};
    EXPECT_EQ(
        DecimationFilter(x, c.n, h, c.nH, side, c.nLeft, side, c.nRight, c.factor, c.phase, out, 4),
        c.code);
    for (double v : out) EXPECT_EQ(v, 7.0);
  }
}

TEST(DecimationFilter, OutOfMemoryWritesNothingAndLeaksNothing) {
  std::mt19937_64 rng(11);
  const auto x = RandomSignal(20, rng), h = RandomSignal(4, rng), left = RandomSignal(3, rng);
  std::vector<double> out;
  // The call refills the output with 5.0 each time, so a failed run can be checked for writing
  // nothing.
  const auto call = [&] {
    out.assign(9, 5.0);
    return DecimationFilter(x.data(), 20, h.data(), 4, left.data(), 3, left.data(), 3, 3, 2,
                            out.data(), 9);
  };
  ASSERT_EQ(call(), kOk);
  const auto want = out;
  const auto last = test::FailEachAllocation(
      call, kNoMemory, [&](long n) { EXPECT_EQ(out, std::vector<double>(9, 5.0)) << n; });
  EXPECT_EQ(last.code, kOk);
  // No allocated block is left over after the runs, so failing paths free what they took.
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_GE(last.failingRuns, 1);
  EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace zel::wav
