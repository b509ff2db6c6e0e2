// Interpolation filter against zero insertion followed by a direct convolution; its exact
// length rule, the polyphase evaluation, and argument checks.
#include "wavelet/interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/wavelet/wavelet_testing.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using test::RandomSignal;

// u = x with factor - 1 zeros after each sample (n·f values); y = u * h in full; the outputs are
// y[i + nH - 1 - p] for i = 0 .. n·f + p - nH.
void Direct(const std::vector<double>& x, const std::vector<double>& h, int factor, int p,
            std::vector<double>* out, std::vector<double>* scale) {
  const int n = int(x.size()), nH = int(h.size());
  std::vector<double> u(n * factor, 0.0);
  for (int k = 0; k < n; ++k) u[k * factor] = x[k];
  const int count = n * factor + p - nH + 1;
  out->assign(std::max(count, 0), 0.0);
  scale->assign(std::max(count, 0), 0.0);
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < nH; ++j) {
      const int t = i + nH - 1 - p - j;
      if (t >= 0 && t < n * factor) {
        (*out)[i] += h[j] * u[t];
        (*scale)[i] += std::abs(h[j] * u[t]);
      }
    }
}

TEST(InterpolationFilter, EqualsZeroInsertionThenConvolution) {
  std::mt19937_64 rng(5);
  for (int factor = 1; factor <= 7; ++factor) {
    for (int nH : {1, 2, 3, 4, 7, 10, 16}) {
      for (int n : {1, 2, 3, 9, 40}) {
        const auto x = RandomSignal(n, rng), h = RandomSignal(nH, rng);
        for (int phase = 0; phase < 2 * factor; ++phase) {
          const int p = phase % factor;
          const int count = n * factor + p - nH + 1;
          if (count < 0) continue;  // the filter is longer than the zero-stuffed signal
          SCOPED_TRACE(::testing::Message()
                       << "f " << factor << " nH " << nH << " n " << n << " phase " << phase);
          std::vector<double> ref, scale;
          Direct(x, h, factor, p, &ref, &scale);
          std::vector<double> out(count + 1, 99.0);
          ASSERT_EQ(
              InterpolationFilter(x.data(), n, h.data(), nH, factor, phase, out.data(), count), 0);
          for (int i = 0; i < count; ++i) {
            ASSERT_LE(std::abs(out[i] - ref[i]), 1e-14 * scale[i] + 1e-300) << i;
          }
          EXPECT_EQ(out[count], 99.0);
        }
      }
    }
  }
}

// An infinite tap shows which outputs multiplied it: a product with an inserted zero would be
// NaN. Polyphase evaluation lets tap j meet only the outputs of its own phase.
TEST(InterpolationFilter, NeverMultipliesByTheInsertedZeros) {
  const double x[] = {1.0, -2.0, 0.5, 3.0, 1.5};
  for (int factor = 2; factor <= 5; ++factor) {
    for (int phase = 0; phase < factor; ++phase) {
      SCOPED_TRACE(::testing::Message() << "f " << factor << " phase " << phase);
      std::vector<double> h(2 * factor + 1, 0.25);
      const int infiniteTap = 3;
      h[infiniteTap] = std::numeric_limits<double>::infinity();
      const int nH = int(h.size());
      const int count = 5 * factor + phase - nH + 1;
      std::vector<double> out(count);
      ASSERT_EQ(InterpolationFilter(x, 5, h.data(), nH, factor, phase, out.data(), count), 0);
      for (int i = 0; i < count; ++i) {
        const int t = i + nH - 1 - phase;  // position in the stuffed signal of tap 0
        const bool meetsSample = (t - infiniteTap) % factor == 0 && t - infiniteTap >= 0;
        EXPECT_FALSE(std::isnan(out[i])) << i;
        EXPECT_EQ(std::isinf(out[i]), meetsSample) << i;
      }
    }
  }
}

TEST(InterpolationFilter, LengthRuleAndRefusals) {
  const double x[] = {1, 2, 3}, h[] = {1, 2, 3, 4};
  struct Case {
    const char* what;
    int n, nH, factor, phase, nOut, code;
  } cases[] = {
      {"exact count", 3, 4, 2, 1, 4, kOk},  // 3·2 + 1 - 4 + 1
      {"one short", 3, 4, 2, 1, 3, kLengthMismatch},
      {"one over", 3, 4, 2, 1, 5, kLengthMismatch},
      {"phase wraps", 3, 4, 2, 3, 4, kOk},
      {"empty signal", 0, 4, 2, 0, 0, kBadLength},
      {"empty filter", 3, 0, 2, 0, 7, kBadLength},
      {"empty signal before bad count", 0, 4, 2, 0, 9, kBadLength},
      {"factor 0", 3, 4, 0, 0, 0, kBadLength},
      {"negative phase", 3, 4, 2, -1, 3, kBadLength},
      {"count of exactly 0", 1, 3, 2, 0, 0, kOk},    // 1·2 + 0 - 3 + 1
      {"count below 0", 1, 4, 2, 0, 0, kBadLength},  // 1·2 + 0 - 4 + 1 = -1
      {"count below 0, matched", 1, 4, 2, 0, -1, kBadLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double out[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(InterpolationFilter(x, c.n, h, c.nH, c.factor, c.phase, out, c.nOut), c.code);
    const int written = c.code == kOk ? c.nOut : 0;
    for (int i = written; i < 8; ++i) EXPECT_EQ(out[i], 7.0) << i;
  }
}

TEST(InterpolationFilter, AllocatesNothing) {
  const double x[] = {1, 2, 3, 4}, h[] = {0.5, 0.25, 0.125};
  double out[8];
  const auto last = test::FailEachAllocation(
      [&] { return InterpolationFilter(x, 4, h, 3, 2, 0, out, 6); }, kNoMemory, [](long) {});
  EXPECT_EQ(last.code, kOk);
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_EQ(last.failingRuns, 0);
}

}  // namespace
}  // namespace zel::wav
