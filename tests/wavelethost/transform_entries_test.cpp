// The host entry points of the 2-D banks, the CWT, the scaling functions and denoising: results
// equal to the wavelet core's own functions on the same data, the wrapper's codes in order with
// every output emptied, and host resize failures mapped.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "tests/wavelet/wavelet_filters.h"
#include "wavelet/wavra.h"
#include "wavelethost/wavrahost.h"

namespace {

using zel::test::HostArray;

HostArray Doubles(const std::vector<double>& values) {
  HostArray a(10, {static_cast<int32_t>(values.size())});
  for (size_t i = 0; i < values.size(); ++i) a.data<double>()[i] = values[i];
  return a;
}

// Two-dimensional type-10 array whose cells, in storage order, are all different and not constant.
// The seed varies the content between images.
HostArray Image(int32_t rows, int32_t columns, double seed) {
  HostArray a(10, {rows, columns});
  for (int32_t i = 0; i < rows * columns; ++i)
    a.data<double>()[i] = std::sin(seed * (i + 1)) + 0.1 * i;
  return a;
}

// Product of the first dims extents. It is 0 as soon as any extent is 0, which is how an emptied
// output is recognised.
int64_t Cells(const HostArray& a, int dims) {
  int64_t n = 1;
  for (int d = 0; d < dims; ++d) n *= a.dim(d);
  return n;
}

// A copy each time: the core's records take the taps by non-const pointer.
zel::test::FilterBankPair Db2() {
  static const auto pair = zel::test::OrthogonalPair("db2", zel::test::DaubechiesLowpass(2));
  return pair;
}

TEST(TransformEntries, AnalysisAndSynthesis2DAgreeWithTheCoreAndRoundTrip) {
  HostArray image = Image(5, 8, 0.7), lo = Doubles(Db2().lo), hi = Doubles(Db2().hi);
  // Every output starts at 0 x 0, so the 4 x 6 sizes checked below must have been set by the
  // wrapper.
  HostArray outs[4] = {HostArray(10, {0, 0}), HostArray(10, {0, 0}), HostArray(10, {0, 0}),
                       HostArray(10, {0, 0})};
  ASSERT_EQ(
      ZelAnalysisFilterBank2DH(image.handle(), lo.handle(), hi.handle(), 2, 0, outs[0].handle(),
                               outs[1].handle(), outs[2].handle(), outs[3].handle()),
      0);
  // 4-tap filters (L = 3), phase 0: ceil((3 + 5)/2) x ceil((3 + 8)/2).
  std::vector<double> core[4];
  for (auto& c : core) c.assign(4 * 6, 0.0);
  // Each Db2() temporary lives until the end of this full expression, so the data() pointers stay
  // valid for the whole call. The mode and phase are the same as in the host call, 2 and 0.
  ASSERT_EQ(AnalysisFilterBank2D(image.data<double>(), 5, 8, Db2().lo.data(), 4, Db2().hi.data(), 4,
                                 2, 0, core[0].data(), 4, 6, core[1].data(), 4, 6, core[2].data(),
                                 4, 6, core[3].data(), 4, 6),
            0);
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(outs[k].dim(0), 4);
    ASSERT_EQ(outs[k].dim(1), 6);
    EXPECT_EQ(outs[k].values<double>(), core[k]) << k;
  }
  // Synthesis with the synthesis pair, cropped to the image analysed, returns it.
  HostArray synLo = Doubles(Db2().synLo), synHi = Doubles(Db2().synHi), back(10, {0, 0});
  // The 5 and 8 crop the full synthesis back to the analysed image. EXPECT_NEAR allows for
  // rounding across the two passes.
  ASSERT_EQ(ZelSynthesisFilterBank2DH(outs[0].handle(), outs[1].handle(), outs[2].handle(),
                                      outs[3].handle(), synLo.handle(), synHi.handle(), 0, 5, 8,
                                      back.handle()),
            0);
  ASSERT_EQ(back.dim(0), 5);
  ASSERT_EQ(back.dim(1), 8);
  const auto original = image.values<double>(), rebuilt = back.values<double>();
  for (size_t i = 0; i < original.size(); ++i) EXPECT_NEAR(rebuilt[i], original[i], 1e-12) << i;
}

TEST(TransformEntries, SynthesisFromOneSubImageUsesZerosForTheOthers) {
  HostArray sub1 = Image(4, 6, 0.3), none(10, {0, 0}), lo = Doubles(Db2().synLo),
            hi = Doubles(Db2().synHi), out(10, {0, 0});
  // Phase 1 and a crop of 0 x 0 return the full size. Giving the core explicit zero sub-images of
  // 4 x 6 shows the wrapper treats the three 0 x 0 inputs as zeros of sub1's size.
  ASSERT_EQ(ZelSynthesisFilterBank2DH(sub1.handle(), none.handle(), none.handle(), none.handle(),
                                      lo.handle(), hi.handle(), 1, 0, 0, out.handle()),
            0);
  // Full size: 2R - L + p = 8 - 3 + 1 by 12 - 3 + 1.
  ASSERT_EQ(out.dim(0), 6);
  ASSERT_EQ(out.dim(1), 10);
  // 24 = 4 x 6, one sub-image of zeros. 60 = 6 x 10, the full output.
  const std::vector<double> zeros(24, 0.0);
  std::vector<double> core(60);
  ASSERT_EQ(SynthesisFilterBank2D(sub1.data<double>(), 4, 6, zeros.data(), 4, 6, zeros.data(), 4, 6,
                                  zeros.data(), 4, 6, Db2().synLo.data(), 4, Db2().synHi.data(), 4,
                                  1, core.data(), 6, 10),
            0);
  EXPECT_EQ(out.values<double>(), core);
}

TEST(TransformEntries, TwoDimensionalCodesInOrderEmptyEveryOutput) {
  HostArray image = Image(5, 8, 0.2), empty(10, {0, 0}), noTaps = Doubles({}),
            taps = Doubles(Db2().lo), small = Image(2, 3, 0.1), sub = Image(4, 6, 0.5);
  struct Case {
    const char* name;
    int32_t expected;
    std::function<int32_t(HostArrayHandle)> call;  // every output is the one array given
  };
  // Captures the handles by value and the taps by reference. The highpass is always the valid
  // taps, so only the image, lowpass, mode and phase differ between cases.
  auto analysis = [&](HostArrayHandle img, HostArrayHandle lo, int32_t mode, int32_t phase) {
    return [=, &taps](HostArrayHandle o) {
      return ZelAnalysisFilterBank2DH(img, lo, taps.handle(), mode, phase, o, o, o, o);
    };
  };
  // Each case has one more argument made valid than the case before. An empty image with an empty
  // filter, phase 2 and mode 4 gives -42201, and a valid image with the same three faults gives
  // -42218. This shows the order image, filter, phase, mode. Synthesis checks the sub-image sizes
  // before the filters, so all-empty with mode 5 gives -42225. It checks the filters before the
  // phase: an empty filter with phase 5 gives -42218. Synthesis's phase code, -42216, differs from
  // analysis's, -42215.
  const Case cases[] = {
      {"analysis: empty image", -42201, analysis(empty.handle(), noTaps.handle(), 4, 2)},
      {"analysis: empty filter", -42218, analysis(image.handle(), noTaps.handle(), 4, 2)},
      {"analysis: phase 2", -42215, analysis(image.handle(), taps.handle(), 4, 2)},
      {"analysis: phase -1", -42215, analysis(image.handle(), taps.handle(), 0, -1)},
      {"analysis: mode 4", -42204, analysis(image.handle(), taps.handle(), 4, 0)},
      {"synthesis: all empty", -42225,
       [&](HostArrayHandle o) {
         return ZelSynthesisFilterBank2DH(empty.handle(), empty.handle(), empty.handle(),
                                          empty.handle(), noTaps.handle(), noTaps.handle(), 5, 0, 0,
                                          o);
       }},
      {"synthesis: sizes differ", -42225,
       [&](HostArrayHandle o) {
         return ZelSynthesisFilterBank2DH(sub.handle(), small.handle(), empty.handle(),
                                          empty.handle(), taps.handle(), taps.handle(), 0, 0, 0, o);
       }},
      {"synthesis: empty filter", -42218,
       [&](HostArrayHandle o) {
         return ZelSynthesisFilterBank2DH(sub.handle(), empty.handle(), empty.handle(),
                                          empty.handle(), taps.handle(), noTaps.handle(), 5, 0, 0,
                                          o);
       }},
      {"synthesis: phase 2", -42216,
       [&](HostArrayHandle o) {
         return ZelSynthesisFilterBank2DH(sub.handle(), empty.handle(), empty.handle(),
                                          empty.handle(), taps.handle(), taps.handle(), 2, 0, 0, o);
       }},
      {"synthesis: too small for the filters", -42225,
       [&](HostArrayHandle o) {
         HostArrayHandle one = empty.handle();
         // A single 2 x 3 sub-image with a 12-tap highpass; the result must be -42225. The Doubles
         // temporary lives through the call.
         return ZelSynthesisFilterBank2DH(one, one, one, small.handle(), taps.handle(),
                                          Doubles(std::vector<double>(12, 1.0)).handle(), 0, 0, 0,
                                          o);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output starts as a non-empty 2 x 2, so Cells equal to 0 proves that the error path
    // emptied it.
    HostArray out = Image(2, 2, 1.0);
    EXPECT_EQ(c.call(out.handle()), c.expected);
    EXPECT_EQ(Cells(out, 2), 0);
  }
}

TEST(TransformEntries, CwtEqualsTheCoreAndCountsAStepOutsideTheSignalAsOne) {
  std::vector<double> x(40);
  for (int i = 0; i < 40; ++i) x[i] = std::sin(0.3 * i) + (i % 5) * 0.1;
  HostArray xh = Doubles(x), scales = Doubles({1.0, 2.5, 4.0});
  // The core's wavelet buffers get a capacity of 1024, and the core reports in the record how many
  // values it wrote.
  std::vector<double> core(40 * 3), grid(1024), table(1024);
  CoeffMox record{grid.data(), 1024, table.data(), 1024};
  ASSERT_EQ(
      CWT(x.data(), 40, 0, nullptr, 0, 0.0, scales.data<double>(), 3, 1, core.data(), &record), 0);
  // Steps 0, -3 and 41 (past the 40 samples) must all give the core's step-1 result.
  for (int32_t step : {1, 0, -3, 41}) {
    SCOPED_TRACE(step);
    HostArray out(10, {0, 0}), first = Doubles({}), second = Doubles({});
    HostArrayPair wavelet{first.handle(), second.handle()};
    ASSERT_EQ(ZelConWaveletTransformH(xh.handle(), 0, nullptr, scales.handle(), step, out.handle(),
                                      &wavelet),
              0);
    EXPECT_EQ(out.dim(0), 40);
    EXPECT_EQ(out.dim(1), 3);
    EXPECT_EQ(out.values<double>(), core);
    // Only the length of the first wavelet array is compared. The second is compared value by
    // value against the core's table.
    EXPECT_EQ(first.dim(0), record.firstCount);
    EXPECT_EQ(second.values<double>(),
              std::vector<double>(table.begin(), table.begin() + record.secondCount));
  }
  // The user's wavelet: no samples, or no spacing.
  HostArray samples = Doubles({0.0, 1.0, 0.0}), none = Doubles({});
  // Wavelet kind 3 uses the user's record. Zero spacing, or spacing 0.5 with no samples, must give
  // -42230 and empty both the result and the pre-filled wavelet pair.
  for (const UserWaveletRecord& user :
       {UserWaveletRecord{0, 0.0, samples.handle()}, UserWaveletRecord{0, 0.5, none.handle()}}) {
    HostArray out = Image(2, 2, 1.0), first = Doubles({1}), second = Doubles({1});
    HostArrayPair wavelet{first.handle(), second.handle()};
    EXPECT_EQ(
        ZelConWaveletTransformH(xh.handle(), 3, &user, scales.handle(), 1, out.handle(), &wavelet),
        -42230);
    EXPECT_EQ(Cells(out, 2), 0);
    EXPECT_EQ(first.dim(0), 0);
    EXPECT_EQ(second.dim(0), 0);
  }
}

TEST(TransformEntries, ScalingFunctionsEqualTheCore) {
  HostArray lo = Doubles(Db2().synLo), hi = Doubles(Db2().synHi), first(10, {0}), second(10, {0});
  const HostArrayPair filters{lo.handle(), hi.handle()};
  // Starts at -1 so the check below proves the wrapper wrote the spacing.
  double step = -1;
  ASSERT_EQ(ZelMotherWavScalingH(&filters, 5, first.handle(), second.handle(), &step), 0);
  // Capacity 3 << 5 = 96, from 4 taps (L = 3) times 2^5 iterations.
  std::vector<double> phi(3 << 5), psi(3 << 5);
  int32_t phiLength = 0, psiLength = 0;
  double spacing = 0;
  auto db2 = Db2();
  const CoeffMox pair{db2.synLo.data(), 4, db2.synHi.data(), 4};
  ASSERT_EQ(MotherWavScaling(&pair, 5, phi.data(), &phiLength, psi.data(), &psiLength, &spacing),
            0);
  EXPECT_EQ(first.values<double>(), std::vector<double>(phi.begin(), phi.begin() + phiLength));
  EXPECT_EQ(second.values<double>(), std::vector<double>(psi.begin(), psi.begin() + psiLength));
  EXPECT_EQ(step, spacing);
  // Iterations below 1, or a grid past an int32: refused, both outputs empty, the step 0.
  for (int32_t iterations : {0, 40}) {
    step = -1;
    EXPECT_EQ(ZelMotherWavScalingH(&filters, iterations, first.handle(), second.handle(), &step),
              -42217);
    EXPECT_EQ(first.dim(0), 0);
    EXPECT_EQ(second.dim(0), 0);
    EXPECT_EQ(step, 0.0);
  }
  HostArray noTaps = Doubles({});
  const HostArrayPair empty{noTaps.handle(), hi.handle()};
  // An empty lowpass together with iterations 0 gives -42218, so the filters are checked before
  // the iterations.
  EXPECT_EQ(ZelMotherWavScalingH(&empty, 0, first.handle(), second.handle(), &step), -42218);
}

TEST(TransformEntries, DenoisingEqualsTheCore) {
  std::vector<double> x(128);
  for (int i = 0; i < 128; ++i) x[i] = std::sin(0.1 * i) + 0.2 * std::cos(7.3 * i * i);
  HostArray xh = Doubles(x), lo = Doubles(Db2().lo), hi = Doubles(Db2().hi),
            synLo = Doubles(Db2().synLo), synHi = Doubles(Db2().synHi), out(10, {0});
  const HostArrayPair analysis{lo.handle(), hi.handle()}, synthesis{synLo.handle(), synHi.handle()};
  ASSERT_EQ(ZelDeNoise1DH(xh.handle(), 3, 2, 1, 1, 1, &analysis, &synthesis, 0, 0, out.handle()),
            0);
  std::vector<double> core(128);
  auto db2 = Db2();
  const CoeffMox a{db2.lo.data(), 4, db2.hi.data(), 4}, s{db2.synLo.data(), 4, db2.synHi.data(), 4};
  // The same arguments in the same order as the host call, with the filters given as core records
  // of 4 taps each.
  ASSERT_EQ(DeNoise1D(x.data(), 128, 3, 2, 1, 1, 1, &a, &s, 0, 0, core.data()), 0);
  EXPECT_EQ(out.values<double>(), core);
  HostArray noTaps = Doubles({}), empty = Doubles({});
  const HostArrayPair broken{lo.handle(), noTaps.handle()};
  struct Case {
    const char* name;
    HostArrayHandle x;
    const HostArrayPair* analysis;
    int32_t levels, phase, expected;
  } cases[] = {
      {"empty signal", empty.handle(), &broken, -1, 2, -42201},
      {"empty filter", xh.handle(), &broken, -1, 2, -42218},
      {"negative levels", xh.handle(), &analysis, -1, 2, -42212},
      {"phase 2", xh.handle(), &analysis, 3, 2, -42216},
      {"mode 4", xh.handle(), &analysis, 3, 0, -42204},
  };
  // Each case fixes one more argument than the case before. An empty signal with a broken filter,
  // levels -1 and phase 2 gives -42201, then the filter gives -42218, the levels -42212 and the
  // phase -42216. This shows the signal is checked before the filter, then the levels, then the
  // phase.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostArray o = Doubles({1, 2});
    // Mode 4 is used only in the mode case. Every other case runs with the valid mode 1, so mode
    // faults don't mask the others.
    const int32_t mode = c.expected == -42204 ? 4 : 1;
    EXPECT_EQ(
        ZelDeNoise1DH(c.x, c.levels, 2, 1, 1, mode, c.analysis, &synthesis, c.phase, 0, o.handle()),
        c.expected);
    EXPECT_EQ(o.dim(0), 0);
  }
}

// Every host resize of these entry points failing in turn: the code mapped, every output empty.
TEST(TransformEntries, HostResizeFailuresEmptyEveryOutput) {
  HostArray image = Image(5, 8, 0.4), lo = Doubles(Db2().lo), hi = Doubles(Db2().hi);
  HostArray scales = Doubles({1.0, 3.0});
  std::vector<HostArray> outs;
  // The extents are spelled as an initializer_list because emplace_back cannot forward a bare
  // braced list.
  for (int k = 0; k < 4; ++k) outs.emplace_back(10, std::initializer_list<int32_t>{0, 0});
  auto allEmpty = [&](long n) {
    for (const HostArray& o : outs) EXPECT_EQ(Cells(o, 2), 0) << n;
  };
  // The analysis runs with mode 1 and phase 1. Four runs fail with -42202, each leaving every
  // sub-image empty, before one succeeds.
  auto last = zel::test::FailEachResize(
      [&] {
        return ZelAnalysisFilterBank2DH(image.handle(), lo.handle(), hi.handle(), 1, 1,
                                        outs[0].handle(), outs[1].handle(), outs[2].handle(),
                                        outs[3].handle());
      },
      -42202, allEmpty);
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(last.failingRuns, 4);
  HostArray x = Doubles(std::vector<double>(30, 1.5)), out(10, {0, 0}), first(10, {0}),
            second(10, {0});
  HostArrayPair wavelet{first.handle(), second.handle()};
  // A CWT with wavelet kind 2 and no user record. Three runs fail, and each leaves the result and
  // both wavelet arrays empty.
  last = zel::test::FailEachResize(
      [&] {
        return ZelConWaveletTransformH(x.handle(), 2, nullptr, scales.handle(), 1, out.handle(),
                                       &wavelet);
      },
      -42202, [&](long n) { EXPECT_EQ(Cells(out, 2) + first.dim(0) + second.dim(0), 0) << n; });
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(last.failingRuns, 3);
}

// The synthesis bank's own working memory (the zeros and the full result) failing in turn.
TEST(TransformEntries, SynthesisAllocationFailuresEmptyTheOutput) {
  HostArray sub1 = Image(4, 6, 0.3), none(10, {0, 0}), lo = Doubles(Db2().synLo),
            hi = Doubles(Db2().synHi), out = Image(1, 1, 1.0);
  // The output starts as 1 x 1, so each of the two failing runs must empty it.
  const auto last = zel::test::FailEachAllocation(
      [&] {
        return ZelSynthesisFilterBank2DH(sub1.handle(), none.handle(), none.handle(), none.handle(),
                                         lo.handle(), hi.handle(), 0, 0, 0, out.handle());
      },
      -20001, [&](long n) { EXPECT_EQ(Cells(out, 2), 0) << n; });
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(last.failingRuns, 2);
}

}  // namespace
