// ZelGetGraphH and its helpers: powers of every kind, decibels, the grey scale's contrast
// stretch and clipping, and the axes.
#include "timefreq/host/rendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/analysis_fixtures.h"
#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"

namespace {

using Complex = std::complex<double>;
using zel::test::HostArray;

using Ref = zel::test::ObjectRef;

// An object holding a real matrix (kind 1) with the given record fields.
void StoreReal(uintptr_t ref, int32_t rows, int32_t cols, const std::vector<double>& values,
               int32_t step = 4, int32_t bins = 16, int32_t first = 0) {
  HostArray in = zel::test::DoubleMatrix(rows, cols, values);
  const int32_t info[7] = {0, 100, 1, step, bins, first, -1};
  ASSERT_EQ(ZelSetDataH(ref, 0, in.handle(), nullptr, info), 0);
}

struct Graph {
  HostArray power{10, {1, 1}}, image{5, {1, 1}};
  double time[2] = {-1, -1}, freq[2] = {-1, -1}, value[2] = {-1, -1};
  int32_t Get(uintptr_t ref, bool noImage, bool dB = false, double top = 0, double bottom = 0,
              int32_t shift = 0) {
    const uint8_t n = noImage, d = dB;
    return ZelGetGraphH(ref, shift, &n, &d, top, bottom, power.handle(), image.handle(), time, freq,
                        value);
  }
};

TEST(Rendering, PowerMatrixOfEveryKindAndTheAxes) {
  Ref ref;
  Graph g;
  StoreReal(ref.value, 2, 3, {1, -2, 3, 4, 5, 6}, 8, 64, -32);
  ASSERT_EQ(g.Get(ref.value, true), 0);
  EXPECT_EQ(g.power.values<double>(), (std::vector<double>{1, -2, 3, 4, 5, 6}));
  EXPECT_EQ(g.image.dim(0), 0);
  EXPECT_EQ(g.image.dim(1), 0);
  EXPECT_EQ(g.time[0], 0);
  EXPECT_EQ(g.time[1], 8);
  EXPECT_EQ(g.freq[0], -0.5);
  EXPECT_EQ(g.freq[1], 1.0 / 64);
  EXPECT_EQ(g.value[0], 0);
  EXPECT_EQ(g.value[1], 1);

  // Complex: |z|^2; shift exchanges the row halves.
  HostArray cIn(13, {1, 4});
  const Complex z[4] = {{1, 1}, {2, 0}, {0, 3}, {1, 2}};
  std::copy(z, z + 4, cIn.data<Complex>());
  const int32_t info[7] = {0, 4, 2, 1, 4, 0, -1};
  ASSERT_EQ(ZelSetDataH(ref.value, 0, nullptr, cIn.handle(), info), 0);
  ASSERT_EQ(g.Get(ref.value, true, false, 0, 0, 1), 0);
  EXPECT_EQ(g.power.values<double>(), (std::vector<double>{9, 5, 2, 4}));
}

TEST(Rendering, HermitianRowsRenderTheirNonNegativeFrequencies) {
  Ref ref;
  const int32_t n = 256;
  HostArray cIn(13, {2, n});
  for (int r = 0; r < 2; ++r) {
    Complex* row = cIn.data<Complex>() + r * n;
    for (int k = 0; k <= n / 2; ++k) row[k] = Complex(k + r, k == 0 || k == n / 2 ? 0 : 0.5);
    for (int k = 1; k < n / 2; ++k) row[n - k] = std::conj(row[k]);
  }
  const int32_t info[7] = {0, 512, 3, 2, n, 0, -1};
  ASSERT_EQ(ZelSetDataH(ref.value, 0, nullptr, cIn.handle(), info), 0);
  Graph g;
  ASSERT_EQ(g.Get(ref.value, true), 0);
  ASSERT_EQ(g.power.dim(0), 2);
  ASSERT_EQ(g.power.dim(1), 128);
  const auto p = g.power.values<double>();
  EXPECT_EQ(p[0], 0.0);
  EXPECT_DOUBLE_EQ(p[5], 25 + 0.25);
  EXPECT_DOUBLE_EQ(p[128 + 127], 128 * 128 + 0.25);
}

TEST(Rendering, DecibelsSpanSeventyDecibelsBelowThePeak) {
  Ref ref;
  StoreReal(ref.value, 1, 4, {1000, 1e-5, 0, 1});
  Graph g;
  ASSERT_EQ(g.Get(ref.value, true, true), 0);
  const auto p = g.power.values<double>();
  EXPECT_DOUBLE_EQ(p[0], 30);
  EXPECT_DOUBLE_EQ(p[1], 30 - 70);  // below M/1e7: the floor
  EXPECT_DOUBLE_EQ(p[2], 30 - 70);
  EXPECT_DOUBLE_EQ(p[3], 0);
}

TEST(Rendering, GreyLevelsStretchTheRange) {
  Ref ref;
  Graph g;
  std::vector<double> ramp(256);
  for (int j = 0; j < 256; ++j) ramp[j] = 255 - j;  // the largest value first
  StoreReal(ref.value, 16, 16, ramp);
  ASSERT_EQ(g.Get(ref.value, false), 0);
  EXPECT_EQ(g.power.dim(0), 0);
  ASSERT_EQ(g.image.dim(0), 16);
  const auto levels = g.image.values<uint8_t>();
  EXPECT_EQ(levels[0], 255);  // only the maximum reaches 255
  EXPECT_EQ(levels[1], 254);
  EXPECT_EQ(levels[255], 0);
  EXPECT_DOUBLE_EQ(g.value[1], 255.0 / 256);
  EXPECT_DOUBLE_EQ(g.value[0], 255.0 / 512);
  // A constant matrix: all zeros, value axis {constant, 1}.
  StoreReal(ref.value, 2, 2, {7, 7, 7, 7});
  ASSERT_EQ(g.Get(ref.value, false, false, 0.1, 0.1), 0);
  EXPECT_EQ(g.image.values<uint8_t>(), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(g.value[0], 7);
  EXPECT_EQ(g.value[1], 1);
}

TEST(Rendering, ClippingFractionsAndOutOfRangeFractions) {
  std::vector<double> v(1000);
  for (int j = 0; j < 1000; ++j) v[j] = j;
  std::vector<uint8_t> image(1000);
  double axis[2];
  // 10 % clipped at each end: the range becomes about [100, 900).
  ASSERT_EQ(zel::tf::RenderGrey(v.data(), image.data(), 1000, axis, 0.1, 0.1), 0);
  EXPECT_EQ(image[50], 0);
  EXPECT_EQ(image[950], 255);
  // Bins of width 0.999: the bottom count of 100 is reached in bin 99, whose upper edge is 99.9;
  // the top count in bin 900, whose lower edge is 899.1.
  EXPECT_NEAR(axis[0] - axis[1] / 2, 99.9, 1e-9);
  EXPECT_NEAR(axis[0] + 255.5 * axis[1], 899.1, 1e-9);
  // bottom 0.5 leaves top 0.6 outside [0, 0.5): it counts as 0, like negative fractions.
  double axisTopIgnored[2], axisBottomOnly[2];
  ASSERT_EQ(zel::tf::RenderGrey(v.data(), image.data(), 1000, axisTopIgnored, 0.6, 0.5), 0);
  ASSERT_EQ(zel::tf::RenderGrey(v.data(), image.data(), 1000, axisBottomOnly, 0, 0.5), 0);
  EXPECT_EQ(axisTopIgnored[0], axisBottomOnly[0]);
  EXPECT_EQ(axisTopIgnored[1], axisBottomOnly[1]);
  double plain[2], negative[2];
  ASSERT_EQ(zel::tf::RenderGrey(v.data(), image.data(), 1000, plain, 0, 0), 0);
  ASSERT_EQ(zel::tf::RenderGrey(v.data(), image.data(), 1000, negative, -0.2, 1.5), 0);
  EXPECT_EQ(plain[1], negative[1]);
}

TEST(Rendering, NonFiniteValuesNeverBreakTheScale) {
  const double values[] = {NAN, INFINITY, -INFINITY, 1, 3};
  uint8_t image[5];
  double axis[2];
  ASSERT_EQ(zel::tf::RenderGrey(values, image, 5, axis, 0.2, 0.2), 0);
  EXPECT_EQ(image[0], 0);
  EXPECT_EQ(image[1], 255);
  EXPECT_EQ(image[2], 0);
  const double none[] = {NAN, INFINITY};
  ASSERT_EQ(zel::tf::RenderGrey(none, image, 2, axis, 0.9, 0), 0);
  EXPECT_EQ(image[0], 0);
  EXPECT_EQ(axis[1], 1.0);
  // More clipped values than finite ones: the bound stops at the far end of the histogram.
  ASSERT_EQ(zel::tf::RenderGrey(values, image, 5, axis, 0, 0.9), 0);
  const auto e = zel::tf::MaxMinWithIndex(values, 5);
  EXPECT_EQ(e.max, INFINITY);
  EXPECT_EQ(e.maxIndex, 1);
  EXPECT_EQ(e.min, -INFINITY);
  const double nans[] = {NAN, NAN};
  EXPECT_EQ(zel::tf::MaxMinWithIndex(nans, 2).maxIndex, -1);
  EXPECT_TRUE(std::isnan(zel::tf::MaxMinWithIndex(nans, 2).max));
  const auto r = zel::tf::FiniteRange(none, 2);
  EXPECT_EQ(r.lo, DBL_MAX);
  EXPECT_EQ(r.hi, -DBL_MAX);
}

// Finite ranges wider than DBL_MAX or narrower than the normal doubles once made the histogram's
// bin width infinite or zero and its bin index NaN, which was then used as an index.
TEST(Rendering, ExtremeRangesRenderADefinedImageOverTheTrueRange) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double lo, hi;  // the finite range
  };
  const Case cases[] = {
      {"huge span", {-1e308, 1e308}, -1e308, 1e308},
      {"widest span", {-DBL_MAX, 0, DBL_MAX}, -DBL_MAX, DBL_MAX},
      {"tiny span", {0, 1e-321}, 0, 1e-321},
      {"subnormals", {5e-324, 1e-323, 1.5e-323, 2.5e-323}, 5e-324, 2.5e-323},
      {"subnormal to normal", {-1e-310, 3e-308}, -1e-310, 3e-308},
      {"one value", {42}, 42, 42},
      {"non-finite around a huge span", {NAN, -1e308, INFINITY, 1e308, -INFINITY}, -1e308, 1e308},
      {"non-finite around a tiny span", {NAN, 0, -INFINITY, 1e-321, INFINITY}, 0, 1e-321},
  };
  const double clips[][2] = {{0, 0}, {0, 0.5}, {0.5, 0}, {0.25, 0.25}, {0.01, 0.01}, {0.9, 0}};
  for (const Case& c : cases) {
    for (const auto& clip : clips) {
      SCOPED_TRACE(::testing::Message() << c.name << ", top " << clip[0] << ", bottom " << clip[1]);
      Ref ref;
      const auto n = static_cast<int32_t>(c.values.size());
      StoreReal(ref.value, 1, n, c.values);
      Graph g;
      ASSERT_EQ(g.Get(ref.value, false, false, clip[0], clip[1]), 0);
      ASSERT_EQ(g.image.dim(0), 1);
      ASSERT_EQ(g.image.dim(1), n);
      EXPECT_TRUE(std::isfinite(g.value[0]) && std::isfinite(g.value[1]));
      EXPECT_GT(g.value[1], 0);
      const auto levels = g.image.values<uint8_t>();
      // Clipping can close the range (every level 0); otherwise +inf is above it.
      const bool collapsed =
          std::all_of(levels.begin(), levels.end(), [](uint8_t l) { return l == 0; });
      for (int32_t j = 0; j < n; ++j) {
        const double v = c.values[j];
        if (std::isnan(v) || v == -INFINITY) {
          EXPECT_EQ(levels[j], 0);
        } else if (v == INFINITY && !collapsed) {
          EXPECT_EQ(levels[j], 255);
        }
      }
      if (clip[0] != 0 || clip[1] != 0 || c.lo == c.hi) continue;
      // Unclipped: level 0 starts at the least finite value, the greatest reaches level 255,
      // and the 256 steps span the range (compared in halves, so no sum overflows; a step below
      // the subnormal spacing is rounded to it).
      const double halfSpan = c.hi / 2 - c.lo / 2;
      const double tolerance = 1e-12 * halfSpan + 256 * std::numeric_limits<double>::denorm_min();
      EXPECT_NEAR(g.value[0] - g.value[1] / 2, c.lo, tolerance);
      EXPECT_NEAR(g.value[1] * 128, halfSpan, tolerance);
      for (int32_t j = 0; j < n; ++j) {
        if (c.values[j] == c.lo) {
          EXPECT_EQ(levels[j], 0);
        } else if (c.values[j] == c.hi) {
          EXPECT_EQ(levels[j], 255);
        }
      }
    }
  }
}

TEST(Rendering, HistogramBinsStayInsideTheTableForAnyRange) {
  std::vector<int64_t> counts(zel::tf::kHistogramBins + 2, -7);
  const double values[] = {-1e308, 0, 1e308, 1e-321, NAN, INFINITY};
  zel::tf::ValueHistogram(values, 6, -1e308, 1e308, counts.data() + 1);
  EXPECT_EQ(counts.front(), -7);
  EXPECT_EQ(counts.back(), -7);
  EXPECT_EQ(counts[1], 1);                                // -1e308
  EXPECT_EQ(counts[1 + zel::tf::kHistogramBins / 2], 2);  // 0 and 1e-321
  EXPECT_EQ(counts[zel::tf::kHistogramBins], 1);          // 1e308
  zel::tf::ValueHistogram(values, 6, 0, 1e-321, counts.data() + 1);
  EXPECT_EQ(counts[1], 2);                        // -1e308 clamps to the first bin, 0 is in it
  EXPECT_EQ(counts[zel::tf::kHistogramBins], 2);  // 1e-321 and 1e308
  EXPECT_EQ(counts.front(), -7);
  EXPECT_EQ(counts.back(), -7);
}

// A Wigner-Ville distribution of a loud signal: its values span more than DBL_MAX.
TEST(Rendering, LoudWignerVilleRendersWithClipping) {
  std::vector<double> x(2000);
  for (int n = 0; n < 2000; ++n) {
    x[n] = 7.75e153 * (std::sin(2 * M_PI * 64 * n / 512) + std::sin(2 * M_PI * 128 * n / 512));
  }
  HostArray signal = zel::test::SignalArray(x, false);
  Ref ref;
  const uint8_t analytic = 0;
  ASSERT_EQ(ZelReWVDH(ref.value, signal.handle(), 512, 16, &analytic), 0);
  Graph g;
  ASSERT_EQ(g.Get(ref.value, false, false, 0.01, 0), 0);
  EXPECT_GT(g.image.dim(0), 0);
  EXPECT_TRUE(std::isfinite(g.value[0]) && std::isfinite(g.value[1]));
  const auto levels = g.image.values<uint8_t>();
  EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 255);
}

TEST(Rendering, FailuresEmptyBothOutputs) {
  Graph g;
  EXPECT_EQ(g.Get(0, false), -42642);
  EXPECT_EQ(g.power.dim(0), 1);  // a dead reference touches nothing
  Ref fresh;
  EXPECT_EQ(g.Get(fresh.value, false), -42643);
  EXPECT_EQ(g.power.dim(0), 0);
  EXPECT_EQ(g.image.dim(0), 0);
}

TEST(Rendering, EveryHostResizeFailureIsReturnedOrHarmless) {
  // The resizes of a call, in order: the power array (the work area of both outputs), then the
  // image, then the power array emptied once the image is made; with noImage the image emptied
  // instead. A refusal of the power array's or the image's resize ends the call with the host's
  // value (2 -> -42602) and both outputs empty; an emptying resize needs no room, and a refusal
  // of it leaves the output with sizes 0 all the same and the call successful.
  Ref ref;
  StoreReal(ref.value, 2, 2, {1, 2, 3, 4});
  for (bool noImage : {false, true}) {
    SCOPED_TRACE(noImage);
    Graph want;
    ASSERT_EQ(want.Get(ref.value, noImage), 0);
    const long emptyingAt = noImage ? 2 : 3;
    Graph g;
    const auto last = zel::test::FailEachResize(
        [&] { return g.Get(ref.value, noImage); },
        [&](long n) { return n == emptyingAt ? 0 : -42602; },
        [&](long n) {
          if (n == emptyingAt) {
            EXPECT_EQ(g.power.values<double>(), want.power.values<double>()) << n;
            EXPECT_EQ(g.image.values<uint8_t>(), want.image.values<uint8_t>()) << n;
          }
          for (const HostArray* a : {&g.power, &g.image}) {
            if (n == emptyingAt && a == (noImage ? &g.power : &g.image)) continue;
            EXPECT_EQ(a->dim(0), 0) << n;
            EXPECT_EQ(a->dim(1), 0) << n;
          }
        });
    EXPECT_EQ(last.code, 0);
    EXPECT_EQ(last.blocksAdded, 0);
    EXPECT_EQ(last.failingRuns, emptyingAt);
    EXPECT_EQ(g.power.dim(0), want.power.dim(0));
    EXPECT_EQ(g.power.values<double>(), want.power.values<double>());
    EXPECT_EQ(g.image.dim(0), want.image.dim(0));
    EXPECT_EQ(g.image.values<uint8_t>(), want.image.values<uint8_t>());
  }
}

TEST(Rendering, HistogramAllocationFailureEmptiesBothOutputs) {
  // Clipping needs the histogram, the one allocation of the call; without it there is no image
  // to show, and the call says so (-20001) with both outputs empty.
  Ref ref;
  StoreReal(ref.value, 2, 2, {1, 2, 3, 4});
  Graph want;
  ASSERT_EQ(want.Get(ref.value, false, false, 0.25, 0), 0);
  Graph g;
  const auto last =
      zel::test::FailEachAllocation([&] { return g.Get(ref.value, false, false, 0.25, 0); }, -20001,
                                    [&](long n) {
                                      EXPECT_EQ(g.image.dim(0), 0) << n;
                                      EXPECT_EQ(g.image.dim(1), 0) << n;
                                      EXPECT_EQ(g.power.dim(0), 0) << n;
                                      EXPECT_EQ(g.power.dim(1), 0) << n;
                                    });
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_EQ(last.failingRuns, 1);
  EXPECT_EQ(g.image.values<uint8_t>(), want.image.values<uint8_t>());
  EXPECT_EQ(g.value[0], want.value[0]);
  EXPECT_EQ(g.value[1], want.value[1]);
}

}  // namespace
