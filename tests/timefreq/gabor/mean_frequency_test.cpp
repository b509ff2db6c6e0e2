// The mean instantaneous frequency of the Gabor spectrogram through its entry point: against a
// direct evaluation of its moments (pair sums, time kernels summed without transforms, in long
// double), on tones and a linear chirp, where the time marginal vanishes, the resolution
// factor, the codes in their order and the out-of-memory and host-resize failures.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tests/support/analysis_fixtures.h"
#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"

namespace {

using Complex = std::complex<double>;
using LComplex = std::complex<long double>;
using zel::test::HostArray;
using Ref = zel::test::ObjectRef;

constexpr long double kPi = std::numbers::pi_v<long double>;
constexpr int32_t kNotAnalysisObject = -42642, kEmpty = -42601, kBadSettings = -42619,
                  kNegativeOrder = -42613, kNoUsableData = -42643, kVariance = -42617,
                  kResolution = -42621, kNoMemory = -20001;

std::vector<Complex> StoreCoefficients(uintptr_t ref, int32_t kind, int32_t R, int32_t N,
                                       int32_t dM, unsigned seed) {
  const auto values = zel::test::RandomNormal(2 * static_cast<size_t>(R) * N, seed);
  HostArray re(10, {0, 0}), cx(13, {R, N});
  std::copy(values.begin(), values.end(), cx.data<double>());
  const int32_t info[7] = {0, R * dM, kind, dM, N, 0, -1};
  EXPECT_EQ(ZelSetDataH(ref, 0, re.handle(), cx.handle(), info), 0);
  HostArray outRe(10, {0, 0}), outCx(13, {0, 0});
  EXPECT_EQ(ZelGetDataH(ref, 0, outRe.handle(), outCx.handle()), 0);
  return outCx.values<Complex>();
}

int64_t Mod(int64_t a, int64_t n) {
  return ((a % n) + n) % n;
}

// The moments at time index t (time t dM/tUp), t < tUp (R - 1). For time distance j and signed
// bin distance i (j = 0: i = 0 ... D; j > 0: |i| <= D - j) and row m, the products
// z_s = C[m+j][1+h+s] conj(C[m][1+h+s-i]), h = floor(i/2), s < N/2 - 1 - floor(|i|/2), at the
// midpoint frequencies w_s = (s + 1 or 1/2) 2 pi/N, give
//   M0 = f e^(i th) sum z_s,  M1 = f e^(i th) sum z_s (w_s - i dM j/(2 s2)),
// f = exp(-(dM j)^2/(4 s2)), th = 2 pi i dM (m + j/2)/N, weighted by the time kernel
// exp(-tau^2/s2) e^(2 pi i i tau/N), tau = t dM/tUp - m dM - floor(j dM/2). Same-bin pairs (i = 0)
// add the DC products f Re(C[m][0] conj(C[m+j][0])) to the zeroth moment with half the kernel,
// and at j = 0 every term counts half once more. The moments are the real parts of the sums.
void Moments(const std::vector<Complex>& C, int32_t R, int32_t N, int32_t dM, long double s2,
             int32_t D, int32_t tUp, int32_t t, long double* first, long double* zeroth) {
  D = std::min(D, std::min(N, R) - 1);
  LComplex S = 0, P = 0;
  for (int32_t j = 0; j <= D; ++j) {
    for (int32_t i = j == 0 ? 0 : -(D - j); i <= D - j; ++i) {
      const long double f = std::exp(-(1.0L * dM * j) * (1.0L * dM * j) / (4 * s2));
      const int32_t h = static_cast<int32_t>(std::floor(i / 2.0));
      const long double v = i % 2 != 0 ? 0.5L : 1.0L;
      const int32_t K = N / 2 - 1 - std::abs(i) / 2;
      const long double weight = j == 0 ? 0.5L : 1.0L;
      for (int32_t m = 0; m + j < R; ++m) {
        const long double tau = 1.0L * t * dM / tUp - 1.0L * m * dM - (j * dM / 2);
        const LComplex g = std::exp(-tau * tau / s2) * std::polar(1.0L, 2 * kPi * i * tau / N);
        const LComplex phase = f * std::polar(1.0L, 2 * kPi * i * dM * (m + j / 2.0L) / N);
        LComplex m0 = 0, m1 = 0;
        for (int32_t s = 0; s < K; ++s) {
          const LComplex z =
              LComplex(C[static_cast<size_t>(m + j) * N + Mod(1 + h + s, N)]) *
              LComplex(std::conj(C[static_cast<size_t>(m) * N + Mod(1 + h + s - i, N)]));
          m0 += z;
          m1 += z * LComplex((v + s) * 2 * kPi / N, -1.0L * dM * j / (2 * s2));
        }
        const long double w = i == 0 ? weight : 1.0L;
        S += w * m1 * phase * g;
        P += w * m0 * phase * g;
        if (i == 0) {
          const long double d = f * (LComplex(C[static_cast<size_t>(m) * N]) *
                                     LComplex(std::conj(C[static_cast<size_t>(m + j) * N])))
                                        .real();
          P += 0.5L * weight * d * g;
        }
      }
    }
  }
  *first = S.real();
  *zeroth = P.real();
}

std::vector<double> Mif(uintptr_t ref, double variance, int32_t order, double tx, int32_t* code) {
  HostArray out(10, {3});
  *code = ZelMIFOfGaborSpH(ref, variance, order, tx, out.handle());
  return out.values<double>();
}

TEST(MeanFrequency, EqualsTheMomentsOfTheDefinition) {
  struct Case {
    int32_t kind, R, N, dM;
    double variance;
    int32_t order;
    double tx;
  } cases[] = {
      {2, 8, 8, 2, 0, 0, 1},    {3, 8, 8, 2, 0, 1, 1},   {2, 8, 8, 2, 0, 3, 1},
      {3, 9, 16, 4, 5.0, 2, 1}, {2, 6, 8, 1, 2.0, 3, 1}, {3, 7, 8, 2, 0, 2, 3},
      {2, 7, 8, 2, 0, 9, 2},    {3, 5, 4, 2, 1.5, 2, 1}, {2, 6, 8, 2, 0, 2, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " R " << c.R << " N " << c.N << " dM "
                                      << c.dM << " D " << c.order << " tx " << c.tx);
    Ref coefficients;
    const auto C = StoreCoefficients(coefficients.value, c.kind, c.R, c.N, c.dM, c.R + c.N);
    int32_t code;
    const auto mif = Mif(coefficients.value, c.variance, c.order, c.tx, &code);
    ASSERT_EQ(code, 0);
    const int32_t tUp = std::max(1, static_cast<int32_t>(std::ceil(c.tx)));
    const int32_t tDown = std::max(1, static_cast<int32_t>(std::floor(1 / c.tx)));
    ASSERT_EQ(mif.size(), static_cast<size_t>(tUp * (c.R - 1) / tDown));
    const long double s2 = c.variance > 0 ? c.variance : (c.dM * c.N / 2) / 3.141592653589793L;
    for (size_t k = 0; k < mif.size(); ++k) {
      long double first, zeroth;
      Moments(C, c.R, c.N, c.dM, s2, c.order, tUp, static_cast<int32_t>(k) * tDown, &first,
              &zeroth);
      const double expected = static_cast<double>(first / zeroth);
      EXPECT_NEAR(mif[k], expected, 1e-10 * std::max(1.0, std::abs(expected))) << k;
    }
  }
}

// The kind-3 coefficients of a real signal: ceil(len/dM) rows of N bins, a Gaussian window.
void Analyse(uintptr_t ref, const std::vector<double>& x, int32_t dM, int32_t N, int32_t L) {
  std::vector<double> w(L);
  for (int32_t n = 0; n < L; ++n) {
    const double t = n - L / 2.0;
    w[n] = std::exp(-std::numbers::pi * t * t / (dM * N));
  }
  HostArray window = zel::test::SignalArray(w, false), signal = zel::test::SignalArray(x, false);
  const GaborSettings settings{window.handle(), dM, N};
  ASSERT_EQ(ZelReDGTH(ref, signal.handle(), &settings), 0);
}

TEST(MeanFrequency, FollowsTonesAndALinearChirp) {
  const int32_t len = 1024, dM = 8, N = 64, L = 128;
  struct Case {
    const char* what;
    double start, end;  // radians per sample at the first and the last sample
    double tolerance;
  } cases[] = {
      {"tone on bin 10", 2 * std::numbers::pi * 10 / N, 2 * std::numbers::pi * 10 / N, 1e-6},
      {"tone between bins", 2 * std::numbers::pi * 13.37 / N, 2 * std::numbers::pi * 13.37 / N,
       1e-3},
      {"linear chirp", 0.5, 2.2, 0.01},
  };
  for (const Case& c : cases) {
    std::vector<double> x(len);
    const double rate = (c.end - c.start) / len;
    for (int32_t n = 0; n < len; ++n) x[n] = std::cos(c.start * n + rate * n * n / 2);
    Ref coefficients;
    Analyse(coefficients.value, x, dM, N, L);
    for (int32_t order : {0, 1, 2, 4}) {
      SCOPED_TRACE(::testing::Message() << c.what << " order " << order);
      int32_t code;
      const auto mif = Mif(coefficients.value, 0, order, 1, &code);
      ASSERT_EQ(code, 0);
      ASSERT_EQ(mif.size(), static_cast<size_t>(len / dM - 1));
      double worst = 0;
      for (size_t k = mif.size() / 8; k < 7 * mif.size() / 8; ++k) {
        const double expected = c.start + rate * static_cast<double>(k) * dM;
        worst = std::max(worst, std::abs(mif[k] - expected));
      }
      EXPECT_LT(worst, c.tolerance);
    }
  }
}

TEST(MeanFrequency, NaNWhereTheMarginalVanishes) {
  // all coefficients zero: no time has a frequency
  Ref zero;
  {
    HostArray re(10, {0, 0}), cx(13, {6, 8});
    std::fill(cx.data<double>(), cx.data<double>() + 2 * 6 * 8, 0.0);
    const int32_t info[7] = {0, 12, 2, 2, 8, 0, -1};
    ASSERT_EQ(ZelSetDataH(zero.value, 0, re.handle(), cx.handle(), info), 0);
  }
  int32_t code;
  const auto none = Mif(zero.value, 0, 2, 1, &code);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(none.size(), 5u);
  for (double v : none) EXPECT_TRUE(std::isnan(v));
  // a tone in the first eighth of a long signal: silence far from it has no frequency, while
  // the tone keeps its own
  const int32_t len = 2048, dM = 8, N = 32;
  std::vector<double> x(len, 0.0);
  for (int32_t n = 0; n < len / 8; ++n) x[n] = std::cos(2 * std::numbers::pi * 5 * n / N);
  Ref part;
  Analyse(part.value, x, dM, N, 64);
  const auto mif = Mif(part.value, 0, 1, 1, &code);
  ASSERT_EQ(code, 0);
  EXPECT_NEAR(mif[len / 16 / dM], 2 * std::numbers::pi * 5 / N, 1e-3);
  EXPECT_TRUE(std::isnan(mif[mif.size() / 2]));
  // (the transform takes the signal as periodic: the last rows see the tone again)
  EXPECT_TRUE(std::isnan(mif[mif.size() - 20]));
}

TEST(MeanFrequency, ResolutionFactor) {
  Ref coefficients;
  StoreCoefficients(coefficients.value, 3, 12, 16, 4, 9);
  int32_t code;
  const auto plain = Mif(coefficients.value, 0, 2, 1, &code);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(plain.size(), 11u);
  // tx = 3: three values per time step, every third on the plain curve's times
  const auto fine = Mif(coefficients.value, 0, 2, 3, &code);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(fine.size(), 33u);
  for (size_t k = 0; k < plain.size(); ++k) EXPECT_NEAR(fine[3 * k], plain[k], 1e-12) << k;
  // tx = 0.5: every second value; tx = 0.3: every third
  for (auto [tx, step] : {std::pair{0.5, 2}, std::pair{0.3, 3}}) {
    const auto coarse = Mif(coefficients.value, 0, 2, tx, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(coarse.size(), 11u / step);
    for (size_t k = 0; k < coarse.size(); ++k) EXPECT_EQ(coarse[k], plain[step * k]) << k;
  }
  // one row: no time between rows, an empty curve
  Ref single;
  StoreCoefficients(single.value, 2, 1, 8, 2, 1);
  EXPECT_EQ(Mif(single.value, 0, 0, 1, &code).size(), 0u);
  EXPECT_EQ(code, 0);
}

TEST(MeanFrequency, CodesInTheirOrder) {
  Ref good, badStep, realKind, noRows, oddBins, zeroVariance;
  StoreCoefficients(good.value, 3, 4, 8, 2, 1);
  StoreCoefficients(badStep.value, 2, 4, 8, 3, 1);
  {
    HostArray re = zel::test::DoubleMatrix(2, 2, {1, 2, 3, 4}), cx(13, {0, 0});
    const int32_t info[7] = {0, 4, 1, 2, 2, 0, -1};
    ASSERT_EQ(ZelSetDataH(realKind.value, 0, re.handle(), cx.handle(), info), 0);
  }
  {
    HostArray re(10, {0, 0}), cx(13, {0, 0});
    const int32_t info[7] = {0, 4, 2, 2, 8, 0, -1};
    ASSERT_EQ(ZelSetDataH(noRows.value, 0, re.handle(), cx.handle(), info), 0);
  }
  StoreCoefficients(oddBins.value, 2, 4, 6, 2, 1);
  StoreCoefficients(zeroVariance.value, 2, 4, 1, 1, 1);  // default floor(1/2)/pi = 0
  struct Case {
    const char* what;
    uintptr_t ref;
    double tx;
    int32_t order;
    int32_t code;
  } cases[] = {
      {"not an object, before everything", 8, 0, -1, kNotAnalysisObject},
      {"tx zero before the order", good.value, 0, -1, kResolution},
      {"tx not a number", good.value, std::nan(""), 0, kResolution},
      {"negative order", good.value, 1, -1, kNegativeOrder},
      {"time step 3 before the kind", badStep.value, 1, 0, kBadSettings},
      {"kind 1", realKind.value, 1, 0, kNoUsableData},
      {"no rows", noRows.value, 1, 0, kEmpty},
      {"bins not a power of two", oddBins.value, 1, 0, kEmpty},
      {"default variance zero", zeroVariance.value, 1, 0, kVariance},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostArray out(10, {3});
    EXPECT_EQ(ZelMIFOfGaborSpH(c.ref, 0, c.order, c.tx, out.handle()), c.code);
    EXPECT_EQ(out.dim(0), 0);  // the curve is emptied on every failure
  }
}

TEST(MeanFrequency, OutOfMemoryAndHostFailures) {
  for (int32_t kind : {2, 3}) {
    SCOPED_TRACE(kind);
    Ref coefficients;
    StoreCoefficients(coefficients.value, kind, 8, 8, 2, 61);
    HostArray out(10, {3});
    auto call = [&] { return ZelMIFOfGaborSpH(coefficients.value, 0, 2, 2, out.handle()); };
    auto empty = [&](long n) { EXPECT_EQ(out.dim(0), 0) << n; };
    const auto last = zel::test::FailEachAllocation(call, kNoMemory, empty);
    EXPECT_EQ(last.code, 0);
    EXPECT_GT(last.failingRuns, 3);
    EXPECT_EQ(out.dim(0), 14);
    const auto resized = zel::test::FailEachResize(call, -42602, empty);
    EXPECT_EQ(resized.code, 0);
    EXPECT_EQ(resized.failingRuns, 1);
  }
}

}  // namespace
