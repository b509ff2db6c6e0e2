// Detrend: the trend is exactly the coarse approximation reconstructed alone; a polynomial trend
// plus a tone comes back as the tone; the depth rule and the factor's end points; codes; out of
// memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/source/extension.h"
#include "tests/support/fault_injection.h"
#include "tests/wavelet/wavelet_filters.h"
#include "wavelet/denoise.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using test::FilterBankPair;
using Values = std::vector<double>;

struct Pairs {
  FilterBankPair f;
  CoeffMox analysis, synthesis;
  explicit Pairs(FilterBankPair pair) : f(std::move(pair)) {
    analysis = {f.lo.data(), int32_t(f.lo.size()), f.hi.data(), int32_t(f.hi.size())};
    synthesis = {f.synLo.data(), int32_t(f.synLo.size()), f.synHi.data(), int32_t(f.synHi.size())};
  }
};

// Daubechies with 4 vanishing moments (8 taps): its details vanish on cubics.
Pairs& Db8Taps() {
  static Pairs pairs(test::OrthogonalPair("db8", test::DaubechiesLowpass(4)));
  return pairs;
}

constexpr double kPi = 3.14159265358979323846;

Values Quadratic(int n) {
  Values p(n);
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / n;
    p[i] = 3.0 - 2.0 * t + 5.0 * t * t;
  }
  return p;
}

// 0.4 cycles per sample: deep inside the finest detail band (0.25 .. 0.5).
Values Tone(int n) {
  Values s(n);
  for (int i = 0; i < n; ++i) s[i] = 0.5 * std::sin(2 * kPi * 0.4 * i + 0.3);
  return s;
}

TEST(Detrend, TrendIsTheCoarseApproximationAlone) {
  Pairs& p = Db8Taps();
  const int n = 1024;
  Values x = Quadratic(n), tone = Tone(n);
  for (int i = 0; i < n; ++i) x[i] += tone[i];
  for (int mode : {int(ExtZero), int(ExtSymmetric), int(ExtPeriodic), int(ExtQuadratic)}) {
    for (int phase : {0, 1, -3}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " phase " << phase);
      Values detrended(n), trend(n);
      ASSERT_EQ(Detrend(x.data(), n, 0.5, mode, nullptr, nullptr, &p.analysis, &p.synthesis, phase,
                        detrended.data(), trend.data()),
                0);
      // The same by hand: 5 levels (log2 1024 * 0.5), details zeroed, reconstructed; a negative
      // phase counts as 0.
      const int p2 = phase >= 0 ? phase % 2 : 0, levels = 5;
      const int total = int(DecompositionTotal(n, 7, p2, levels));
      Values w(total), expected(n);
      std::vector<int32_t> lengths(levels + 2);
      ASSERT_EQ(DWT(x.data(), n, p.f.lo.data(), 8, p.f.hi.data(), 8, nullptr, nullptr, levels, mode,
                    p2, w.data(), total, lengths.data(), levels + 2),
                0);
      std::fill(w.begin() + lengths[0], w.end(), 0.0);
      ASSERT_EQ(invDWT(w.data(), total, lengths.data(), levels + 2, p.f.synLo.data(), 8,
                       p.f.synHi.data(), 8, p2, expected.data(), n),
                0);
      EXPECT_EQ(trend, expected);
      for (int i = 0; i < n; ++i) EXPECT_EQ(detrended[i], x[i] - trend[i]) << i;
    }
  }
}

// A quadratic extended as a parabola stays one at every level, so its details vanish and it is
// all trend; the tone lies in the finest details, away from the coarse band, and comes back as
// the detrended signal. Near the ends the tone's own parabola extension leaks into the trend, so
// the comparison keeps clear of them by the reach of five levels of 8 taps.
TEST(Detrend, PolynomialTrendPlusToneGivesTheTone) {
  Pairs& p = Db8Taps();
  const int n = 1024;
  const Values quadratic = Quadratic(n), tone = Tone(n);
  Values alone(n), trend(n);
  ASSERT_EQ(Detrend(quadratic.data(), n, 0.5, ExtQuadratic, nullptr, nullptr, &p.analysis,
                    &p.synthesis, 0, alone.data(), trend.data()),
            0);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(trend[i], quadratic[i], 1e-9) << i;
    EXPECT_NEAR(alone[i], 0.0, 1e-9) << i;
  }
  Values x(n), detrended(n);
  for (int i = 0; i < n; ++i) x[i] = quadratic[i] + tone[i];
  for (int mode : {int(ExtQuadratic), int(ExtSymmetric)}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(Detrend(x.data(), n, 0.5, mode, nullptr, nullptr, &p.analysis, &p.synthesis, 0,
                      detrended.data(), trend.data()),
              0);
    double worst = 0.0;
    const int margin = 7 * 32;
    for (int i = margin; i < n - margin; ++i) {
      worst = std::max(worst, std::abs(detrended[i] - tone[i]));
    }
    EXPECT_LT(worst, 1e-3);
    RecordProperty(mode == ExtQuadratic ? "tone_error_quadratic" : "tone_error_symmetric",
                   std::to_string(worst));
  }
}

TEST(Detrend, DepthAndFactorEnds) {
  struct Case {
    int n;
    double factor;
    int depth;
  } cases[] = {
      {1024, 0.5, 5}, {1024, 0.25, 8}, {1024, 0.9, 1}, {1024, 0.96, 0},  // 0.4 rounds down
      {1024, 1.0, 0}, {1024, 2.0, 0},  {8, 0.5, 2},    {8, 1.0 / 6, 3},  // 1.5 rounds up
      {1, 0.5, 0},    {1000, 0.5, 5},                                    // 4.98
  };
  for (const Case& c : cases)
    EXPECT_EQ(TrendDepth(c.n, c.factor), c.depth) << c.n << " " << c.factor;

  const Values x = Tone(64);
  // Factor 2 is capped to 1: no level, the trend is the signal. The pairs are not looked at.
  // Factor 0, negative or NaN: no trend at all.
  struct Ends {
    double factor;
    bool allTrend;
  } ends[] = {{2.0, true},
              {1.0, true},
              {0.0, false},
              {-1.0, false},
              {std::numeric_limits<double>::quiet_NaN(), false}};
  for (const Ends& e : ends) {
    SCOPED_TRACE(e.factor);
    Values detrended(64, 7.0), trend(64, 7.0);
    ASSERT_EQ(Detrend(x.data(), 64, e.factor, 99, nullptr, nullptr, nullptr, nullptr, -1,
                      detrended.data(), trend.data()),
              0);
    EXPECT_EQ(trend, e.allTrend ? x : Values(64, 0.0));
    EXPECT_EQ(detrended, e.allTrend ? Values(64, 0.0) : x);
  }
}

TEST(Detrend, UserExtensionArrays) {
  Pairs& p = Db8Taps();
  const Values x = Tone(100), ext(7, 0.0);
  Values d1(100), t1(100), d2(100), t2(100);
  // Zero arrays in mode 4 extend as mode 0 does.
  ASSERT_EQ(Detrend(x.data(), 100, 0.5, ExtUser, ext.data(), ext.data(), &p.analysis, &p.synthesis,
                    1, d1.data(), t1.data()),
            0);
  ASSERT_EQ(Detrend(x.data(), 100, 0.5, ExtZero, nullptr, nullptr, &p.analysis, &p.synthesis, 1,
                    d2.data(), t2.data()),
            0);
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(d1, d2);
}

TEST(Detrend, Codes) {
  Pairs& p = Db8Taps();
  const CoeffMox empty{nullptr, 0, nullptr, 0};
  const Values x = Tone(64), ext(7, 0.0);
  struct Case {
    const char* what;
    int n, mode;
    const double* ext;
    const CoeffMox *analysis, *synthesis;
    int code;
  } cases[] = {
      {"n 0", 0, 99, nullptr, nullptr, nullptr, kBadLength},
      {"n negative", -5, 0, nullptr, &p.analysis, &p.synthesis, kBadLength},
      {"missing analysis pair", 64, 0, nullptr, nullptr, &p.synthesis, kBadFilterLength},
      {"missing synthesis pair", 64, 0, nullptr, &p.analysis, nullptr, kBadFilterLength},
      {"empty analysis filter", 64, 0, nullptr, &empty, &p.synthesis, kBadFilterLength},
      {"unknown mode", 64, 7, nullptr, &p.analysis, &p.synthesis, kBadExtensionMode},
      {"mode 4 without arrays", 64, 4, nullptr, &p.analysis, &p.synthesis, kBadLength},
      {"empty synthesis filter", 64, 0, nullptr, &p.analysis, &empty, kBadFilterLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Values detrended(64), trend(64);
    EXPECT_EQ(Detrend(x.data(), c.n, 0.5, c.mode, c.ext, c.ext, c.analysis, c.synthesis, 0,
                      detrended.data(), trend.data()),
              c.code);
  }
}

TEST(Detrend, OutOfMemory) {
  Pairs& p = Db8Taps();
  Values x = Quadratic(300);
  const Values tone = Tone(300);
  for (int i = 0; i < 300; ++i) x[i] += tone[i];
  Values expectedD(300), expectedT(300);
  ASSERT_EQ(Detrend(x.data(), 300, 0.4, ExtSymmetric, nullptr, nullptr, &p.analysis, &p.synthesis,
                    0, expectedD.data(), expectedT.data()),
            0);
  Values d(300), t(300);
  const auto last = zel::test::FailEachAllocation(
      [&] {
        return Detrend(x.data(), 300, 0.4, ExtSymmetric, nullptr, nullptr, &p.analysis,
                       &p.synthesis, 0, d.data(), t.data());
      },
      kNoMemory, [](long) {});
  EXPECT_EQ(last.code, 0);
  EXPECT_GE(last.failingRuns, 4);  // coefficients, lengths, DWT, invDWT
  EXPECT_EQ(d, expectedD);
  EXPECT_EQ(t, expectedT);
}

}  // namespace
}  // namespace zel::wav
