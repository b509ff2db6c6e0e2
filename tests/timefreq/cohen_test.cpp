// Cohen-class distributions through their entry points: host kernels against the direct
// ambiguity-domain smoothing, the kernels that reduce to the Wigner-Ville distribution or to the
// plain cone taper, the cross-term suppression of Choi-Williams, codes, records, sizes and
// out-of-memory runs.
#include "timefreq/stft/cohen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "core/source/memory/allocation.h"
#include "core/source/power_of_two.h"
#include "tests/support/analysis_fixtures.h"
#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "tests/timefreq/quadratic_reference.h"
#include "timefreq/exports/chirpa.h"

namespace {

using zel::test::HostArray;
using zel::test::LComplex;

constexpr int32_t kSignalTooShort = -42601, kBadBins = -42603, kStepNotPowerOfTwo = -42612,
                  kBadKernel = -42618, kNotAnalysisObject = -42642;

using Ref = zel::test::ObjectRef;

enum class Path { kComplex, kReal, kAnalytic };

const char* Name(Path p) {
  return p == Path::kComplex ? "complex" : p == Path::kReal ? "real" : "analytic";
}

std::vector<double> Random(size_t n, unsigned seed, double lo = -2, double hi = 2) {
  return zel::test::RandomUniform(n, seed, lo, hi);
}

using zel::test::Samples;

HostArray Signal(const std::vector<double>& values, bool complex) {
  return zel::test::SignalArray(values, complex);
}

struct Result {
  int32_t code = 0, rows = 0, cols = 0;
  ZelOrvoParams params{};
  std::vector<double> values;
};

Result Read(uintptr_t ref, int32_t code) {
  Result r;
  r.code = code;
  EXPECT_EQ(ZelGetParamH(ref, 0, &r.rows, &r.cols, &r.params), 0);
  if (code != 0 || r.rows * r.cols == 0) return r;
  HostArray realOut(10, {0, 0}), complexOut(13, {0, 0});
  EXPECT_EQ(ZelGetDataH(ref, 0, realOut.handle(), complexOut.handle()), 0);
  r.values = realOut.values<double>();
  return r;
}

int32_t CallHostKernel(uintptr_t ref, Path path, HostArrayHandle signal, HostArrayHandle kernel,
                       int32_t H) {
  const uint8_t analytic = path == Path::kAnalytic;
  return path == Path::kComplex ? ZelCxCohenH(ref, signal, kernel, H)
                                : ZelReCohenH(ref, signal, kernel, H, &analytic);
}

int32_t CallGenerated(uintptr_t ref, Path path, HostArrayHandle signal, double alpha, int32_t N,
                      int32_t H, bool cone) {
  const uint8_t analytic = path == Path::kAnalytic, coneFlag = cone;
  return path == Path::kComplex ? ZelCxConeAndCWDH(ref, signal, alpha, N, H, &coneFlag)
                                : ZelReConeAndCWDH(ref, signal, alpha, N, H, &analytic, &coneFlag);
}

Result HostKernel(Path path, const std::vector<double>& x, int32_t rows, int32_t cols,
                  const std::vector<double>& kernel, int32_t H) {
  Ref ref;
  HostArray signal = Signal(x, path == Path::kComplex);
  HostArray K = zel::test::DoubleMatrix(rows, cols, kernel);
  return Read(ref.value, CallHostKernel(ref.value, path, signal.handle(), K.handle(), H));
}

Result Generated(Path path, const std::vector<double>& x, double alpha, int32_t N, int32_t H,
                 bool cone) {
  Ref ref;
  HostArray signal = Signal(x, path == Path::kComplex);
  return Read(ref.value, CallGenerated(ref.value, path, signal.handle(), alpha, N, H, cone));
}

Result WVD(Path path, const std::vector<double>& x, int32_t N, int32_t H) {
  Ref ref;
  HostArray signal = Signal(x, path == Path::kComplex);
  const uint8_t analytic = path == Path::kAnalytic;
  return Read(ref.value, path == Path::kComplex
                             ? ZelCxWVDH(ref.value, signal.handle(), N, H)
                             : ZelReWVDH(ref.value, signal.handle(), N, H, &analytic));
}

double MaxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

double MaxDifference(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double m = 0;
  for (size_t j = 0; j < std::min(a.size(), b.size()); ++j) m = std::max(m, std::abs(a[j] - b[j]));
  return m;
}

// The cone taper exp(-a i^2) sin(u)/u, u = (k - D/2) i pi/D, mirrored about the centre column.
std::vector<double> ConeTaper(int32_t N, int32_t D) {
  std::vector<double> K(static_cast<size_t>(N) * D);
  for (int32_t i = 0; i < N; ++i) {
    for (int32_t k = 0; k < D; ++k) {
      const int32_t m = k <= D / 2 ? k - D / 2 : D / 2 - (D - k);  // mirror: |k - D/2| alike
      const double u = static_cast<double>(m) * i * std::numbers::pi / D;
      K[static_cast<size_t>(i) * D + k] = u == 0 ? 1.0 : std::sin(u) / u;
    }
  }
  return K;
}

const Path kPaths[] = {Path::kComplex, Path::kReal, Path::kAnalytic};

TEST(Cohen, HostKernelEqualsTheDirectSmoothing) {
  struct Case {
    int32_t len, H, N;
  } cases[] = {{64, 4, 16}, {50, 2, 8}, {37, 1, 4}, {16, 16, 8}, {1, 1, 2}, {100, 8, 32}};
  for (Path path : kPaths) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << Name(path) << " len " << c.len << " H " << c.H << " N " << c.N);
      const bool complex = path == Path::kComplex;
      const auto D = static_cast<int32_t>(zel::test::Pow2AtLeast(c.H * (c.len / c.H)));
      const auto x = Random((complex ? 2 : 1) * c.len, c.len + c.N);
      const auto kernel = Random(static_cast<size_t>(c.N) * D, c.H, 0, 1);
      const Result r = HostKernel(path, x, c.N, D, kernel, c.H);
      ASSERT_EQ(r.code, 0);
      EXPECT_EQ(r.rows, c.len / c.H);
      EXPECT_EQ(r.cols, complex ? c.N : c.N / 2);
      const auto ref = zel::test::DirectCohen(Samples(x, complex), complex, path == Path::kAnalytic,
                                              kernel, c.N, c.H);
      EXPECT_LE(MaxDifference(r.values, ref), 1e-12 * MaxAbs(ref));
    }
  }
}

// All ones (host kernel) and Choi-Williams with alpha <= 0 (generated) are the Wigner-Ville
// distribution at times j*H; so is the generated kernel when len is not a multiple of H and the
// lag products run past D (len 135, H 8: D = 128).
TEST(Cohen, UnitKernelsGiveTheWignerVilleDistribution) {
  struct Case {
    int32_t len, H, N;
  } cases[] = {{64, 4, 16}, {64, 1, 8}, {128, 8, 32}, {135, 8, 16}, {10, 4, 4}, {70, 64, 8}};
  for (Path path : kPaths) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << Name(path) << " len " << c.len << " H " << c.H << " N " << c.N);
      const bool complex = path == Path::kComplex;
      const auto x = Random((complex ? 2 : 1) * c.len, c.len * c.H);
      const Result wvd = WVD(path, x, c.N, c.H);
      ASSERT_EQ(wvd.code, 0);
      const double scale = MaxAbs(wvd.values);
      for (double alpha : {0.0, -2.5, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(alpha);
        const Result cw = Generated(path, x, alpha, c.N, c.H, false);
        ASSERT_EQ(cw.code, 0);
        EXPECT_LE(MaxDifference(cw.values, wvd.values), 1e-12 * scale);
      }
      const auto D = static_cast<int32_t>(zel::test::Pow2AtLeast(c.H * (c.len / c.H)));
      if (D < c.len) continue;  // a host kernel must have at least len columns
      const Result ones =
          HostKernel(path, x, c.N, D, std::vector<double>(static_cast<size_t>(c.N) * D, 1.0), c.H);
      ASSERT_EQ(ones.code, 0);
      EXPECT_LE(MaxDifference(ones.values, wvd.values), 1e-12 * scale);
    }
  }
}

TEST(Cohen, ConeWithoutSpreadIsThePlainTaper) {
  constexpr int32_t len = 64, H = 2, N = 16, D = 64;
  for (Path path : kPaths) {
    SCOPED_TRACE(Name(path));
    const auto x = Random((path == Path::kComplex ? 2 : 1) * len, 11);
    const Result taper = HostKernel(path, x, N, D, ConeTaper(N, D), H);
    ASSERT_EQ(taper.code, 0);
    for (double alpha : {0.0, -1.0}) {
      const Result cone = Generated(path, x, alpha, N, H, true);
      ASSERT_EQ(cone.code, 0);
      EXPECT_LE(MaxDifference(cone.values, taper.values), 1e-12 * MaxAbs(taper.values));
    }
    // A spread narrows the taper: the result moves away from it.
    const Result spread = Generated(path, x, 0.05, N, H, true);
    ASSERT_EQ(spread.code, 0);
    EXPECT_GT(MaxDifference(spread.values, taper.values), 1e-3 * MaxAbs(taper.values));
  }
}

// The generated kernels are made a lag row at a time while smoothing; handing the same kernel
// over whole, as a host kernel, must give the same distribution to the last bit.
TEST(Cohen, GeneratedRowsEqualTheWholeKernel) {
  constexpr int32_t len = 200, H = 4, N = 32;
  const int32_t D = static_cast<int32_t>(zel::NextPowerOfTwo(H * (len / H)));
  for (Path path : kPaths) {
    for (bool cone : {false, true}) {
      for (double alpha : {0.0, 0.02, 3.0}) {
        SCOPED_TRACE(::testing::Message() << Name(path) << (cone ? " cone " : " CW ") << alpha);
        const auto x = Random((path == Path::kComplex ? 2 : 1) * len, 21);
        std::vector<double> K(static_cast<size_t>(N) * D);
        ASSERT_EQ(cone ? zel::tf::ConeKernel(N, D, alpha, K.data())
                       : zel::tf::ChoiWilliamsKernel(N, D, alpha, K.data()),
                  0);
        const Result whole = HostKernel(path, x, N, D, K, H);
        const Result rows = Generated(path, x, alpha, N, H, cone);
        ASSERT_EQ(whole.code, 0);
        ASSERT_EQ(rows.code, 0);
        EXPECT_EQ(rows.values, whole.values);
      }
    }
  }
}

// Two complex tones at bins 8 and 24 of 64: the Wigner-Ville cross-term sits midway (bin 16) and
// oscillates along time with the tones' difference; Choi-Williams smooths it away along time
// while the auto-terms (no oscillation) keep their weight.
TEST(Cohen, ChoiWilliamsLowersTheCrossTerm) {
  constexpr int32_t len = 512, N = 64, k1 = 8, k2 = 24, mid = (k1 + k2) / 2;
  std::vector<double> x(2 * len);
  for (int32_t n = 0; n < len; ++n) {
    for (int32_t k : {k1, k2}) {
      x[2 * n] += std::cos(2 * std::numbers::pi * k * n / N);
      x[2 * n + 1] += std::sin(2 * std::numbers::pi * k * n / N);
    }
  }
  // Mean |cell| of the cross-term column over the mean of the auto-term columns, in the rows
  // whose lags all stay inside the signal.
  const auto crossToAuto = [&](const Result& r) {
    double cross = 0, autoTerms = 0;
    for (int32_t j = 64; j < len - 64; ++j) {
      const double* row = r.values.data() + static_cast<size_t>(j) * N;
      cross += std::abs(row[mid]);
      autoTerms += (std::abs(row[k1]) + std::abs(row[k2])) / 2;
    }
    return cross / autoTerms;
  };
  const Result wvd = WVD(Path::kComplex, x, N, 1);
  ASSERT_EQ(wvd.code, 0);
  const double wvdRatio = crossToAuto(wvd);
  for (double alpha : {0.1, 1.0}) {
    SCOPED_TRACE(alpha);
    const Result cw = Generated(Path::kComplex, x, alpha, N, 1, false);
    ASSERT_EQ(cw.code, 0);
    const double cwRatio = crossToAuto(cw);
    RecordProperty(alpha < 0.5 ? "crossToAutoCW01" : "crossToAutoCW1", std::to_string(cwRatio));
    EXPECT_LT(cwRatio, 0.1 * wvdRatio) << "WVD " << wvdRatio << " CW " << cwRatio;
  }
  RecordProperty("crossToAutoWVD", std::to_string(wvdRatio));
  EXPECT_GT(wvdRatio, 0.5);  // the cross-term is there to begin with
}

TEST(Cohen, RecordsAndColumns) {
  constexpr int32_t len = 64, H = 4;
  const auto x = Random(2 * len, 2);
  const std::vector<double> real(x.begin(), x.begin() + len);
  // Host kernels report the stored columns as frequency bins; generated ones N.
  const Result host = HostKernel(Path::kReal, real, 256, 64, std::vector<double>(256 * 64, 1), H);
  ASSERT_EQ(host.code, 0);
  EXPECT_EQ(host.cols, 128);
  EXPECT_EQ(host.params.frequencyBins, 128);
  const Result gen = Generated(Path::kReal, real, 0.5, 256, H, false);
  ASSERT_EQ(gen.code, 0);
  EXPECT_EQ(gen.cols, 128);
  EXPECT_EQ(gen.params.frequencyBins, 256);
  const Result cxHost = HostKernel(Path::kComplex, x, 8, 64, std::vector<double>(8 * 64, 1), H);
  ASSERT_EQ(cxHost.code, 0);
  EXPECT_EQ(cxHost.cols, 8);
  EXPECT_EQ(cxHost.params.frequencyBins, 8);
  const Result cxGen = Generated(Path::kComplex, x, 0.5, 8, H, true);
  ASSERT_EQ(cxGen.code, 0);
  EXPECT_EQ(cxGen.cols, 8);
  EXPECT_EQ(cxGen.params.frequencyBins, 8);
  for (const Result* r : {&host, &gen, &cxHost, &cxGen}) {
    EXPECT_EQ(r->rows, len / H);
    EXPECT_EQ(r->params.kind, 1);
    EXPECT_EQ(r->params.signalLength, len);
    EXPECT_EQ(r->params.timeStep, H);
    EXPECT_EQ(r->params.firstFrequencyIndex, 0);
  }
  // One lag row: a real signal has no columns and nothing is written.
  for (Path path : {Path::kReal, Path::kAnalytic}) {
    const Result one = HostKernel(path, real, 1, 64, std::vector<double>(64, 1), H);
    EXPECT_EQ(one.code, 0);
    EXPECT_EQ(one.rows, len / H);
    EXPECT_EQ(one.cols, 0);
    const Result oneGen = Generated(path, real, 0, 1, H, false);
    EXPECT_EQ(oneGen.code, 0);
    EXPECT_EQ(oneGen.cols, 0);
    EXPECT_EQ(oneGen.params.frequencyBins, 1);
  }
}

// Settings come before the reference: a bad setting is reported even for an invalid one, and a
// failure before the lock leaves a live object as it was.
TEST(Cohen, HostKernelCodesInOrder) {
  struct Case {
    int32_t len, H, rows, cols, expected;
  } cases[] = {
      {0, 3, 3, 3, kSignalTooShort},       {64, 3, 3, 3, kStepNotPowerOfTwo},
      {64, 0, 16, 64, kStepNotPowerOfTwo}, {64, -4, 16, 64, kStepNotPowerOfTwo},
      {64, 4, 3, 32, kBadKernel},          {64, 4, 0, 64, kBadKernel},
      {64, 4, 16, 32, kBadKernel},         {64, 4, 16, 48, kBadKernel},
      {64, 4, 16, 0, kBadKernel},          {40, 8, 16, 32, kBadKernel},
  };
  for (Path path : kPaths) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << Name(path) << " len " << c.len << " H " << c.H
                                        << " kernel " << c.rows << " x " << c.cols);
      const bool complex = path == Path::kComplex;
      HostArray signal = Signal(Random((complex ? 2 : 1) * c.len, 1), complex);
      HostArray K = zel::test::DoubleMatrix(c.rows, c.cols, {});
      EXPECT_EQ(CallHostKernel(0xdead0, path, signal.handle(), K.handle(), c.H), c.expected);
      Ref ref;
      HostArray good = Signal(Random((complex ? 2 : 1) * 8, 2), complex);
      HostArray goodK = zel::test::DoubleMatrix(4, 8, std::vector<double>(32, 1));
      ASSERT_EQ(CallHostKernel(ref.value, path, good.handle(), goodK.handle(), 2), 0);
      EXPECT_EQ(CallHostKernel(ref.value, path, signal.handle(), K.handle(), c.H), c.expected);
      const Result after = Read(ref.value, 0);
      EXPECT_EQ(after.rows, 4);
      EXPECT_EQ(after.params.signalLength, 8);
    }
    // Valid settings with an invalid reference.
    HostArray signal =
        Signal(Random((path == Path::kComplex ? 2 : 1) * 8, 1), path == Path::kComplex);
    HostArray K = zel::test::DoubleMatrix(4, 8, std::vector<double>(32, 1));
    EXPECT_EQ(CallHostKernel(0xdead0, path, signal.handle(), K.handle(), 2), kNotAnalysisObject);
  }
}

// len 64, H 4: D = 64. 128 columns pass the first check (at least len) and fail the smoothing's
// (other than D) after the object was reshaped: it is left empty with the new record.
TEST(Cohen, KernelWiderThanTheDopplerLengthEmptiesTheObject) {
  for (Path path : kPaths) {
    SCOPED_TRACE(Name(path));
    const bool complex = path == Path::kComplex;
    Ref ref;
    HostArray signal = Signal(Random((complex ? 2 : 1) * 64, 1), complex);
    HostArray K = zel::test::DoubleMatrix(16, 128, std::vector<double>(16 * 128, 1));
    const Result r =
        Read(ref.value, CallHostKernel(ref.value, path, signal.handle(), K.handle(), 4));
    EXPECT_EQ(r.code, kBadKernel);
    EXPECT_EQ(r.rows * r.cols, 0);
    EXPECT_EQ(r.params.kind, 1);
    EXPECT_EQ(r.params.signalLength, 64);
  }
}

TEST(Cohen, GeneratedKernelCodes) {
  struct Case {
    int32_t len, H, N, expected;
  } cases[] = {{0, 3, 6, kSignalTooShort},     {10, 3, 6, kStepNotPowerOfTwo},
               {10, 0, 8, kStepNotPowerOfTwo}, {10, 4, 6, kBadBins},
               {10, 4, 0, kBadBins},           {10, 4, -8, kBadBins}};
  for (Path path : kPaths) {
    const bool complex = path == Path::kComplex;
    for (bool cone : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << Name(path) << cone << " len " << c.len << " H " << c.H << " N " << c.N);
        HostArray signal = Signal(Random((complex ? 2 : 1) * c.len, 1), complex);
        EXPECT_EQ(CallGenerated(0xdead0, path, signal.handle(), 1, c.N, c.H, cone), c.expected);
      }
      // A time step beyond the signal leaves no Doppler bins: 18 after the object was reshaped.
      Ref ref;
      HostArray signal = Signal(Random((complex ? 2 : 1) * 10, 1), complex);
      const Result r =
          Read(ref.value, CallGenerated(ref.value, path, signal.handle(), 1, 8, 16, cone));
      EXPECT_EQ(r.code, kBadKernel);
      EXPECT_EQ(r.rows * r.cols, 0);
      EXPECT_EQ(r.params.kind, 1);
      EXPECT_EQ(r.params.timeStep, 16);
      EXPECT_EQ(CallGenerated(0xdead0, path, signal.handle(), 1, 8, 4, cone), kNotAnalysisObject);
    }
  }
}

TEST(CohenKernels, LimitsAndSymmetry) {
  constexpr int32_t N = 8, D = 16;
  std::vector<double> K(N * D);
  // An infinite spread keeps only the centre column (and all of lag row 0), without NaN.
  for (bool cone : {false, true}) {
    SCOPED_TRACE(cone);
    const double inf = std::numeric_limits<double>::infinity();
    ASSERT_EQ(cone ? zel::tf::ConeKernel(N, D, inf, K.data())
                   : zel::tf::ChoiWilliamsKernel(N, D, inf, K.data()),
              0);
    for (int32_t i = 0; i < N; ++i) {
      for (int32_t k = 0; k < D; ++k) {
        const double expected = i == 0 ? 1.0 : (k == D / 2 && !cone ? 1.0 : 0.0);
        EXPECT_EQ(K[i * D + k], expected) << i << " " << k;
      }
    }
    for (double alpha : {0.01, 0.3}) {
      ASSERT_EQ(cone ? zel::tf::ConeKernel(N, D, alpha, K.data())
                     : zel::tf::ChoiWilliamsKernel(N, D, alpha, K.data()),
                0);
      for (int32_t i = 0; i < N; ++i) {
        const double centre = cone ? std::exp(-alpha * i * i) : 1.0;
        EXPECT_NEAR(K[i * D + D / 2], centre, 1e-14 * centre);
        for (int32_t k = 1; k < D / 2; ++k) {
          EXPECT_EQ(K[i * D + D / 2 + k], K[i * D + D / 2 - k]);  // even in Doppler
          if (i > 0 && !cone) {
            EXPECT_LT(K[i * D + D / 2 + k], K[i * D + D / 2 + k - 1]);  // narrows off centre
          }
        }
      }
    }
  }
}

// Choi-Williams against exp(-a i^2 theta^2) itself, over a range of spreads, many lag rows and
// Doppler bins, down to the values taken as 0.
TEST(CohenKernels, ChoiWilliamsFollowsItsFormula) {
  constexpr int32_t N = 256, D = 512;
  std::vector<double> K(static_cast<size_t>(N) * D);
  for (double alpha : {1e-6, 1e-3, 0.05, 2.0}) {
    SCOPED_TRACE(alpha);
    ASSERT_EQ(zel::tf::ChoiWilliamsKernel(N, D, alpha, K.data()), 0);
    double worst = 0;
    for (int32_t i = 0; i < N; ++i) {
      for (int32_t k = 0; k < D; ++k) {
        const int32_t m = k <= D / 2 ? k - D / 2 : D / 2 - (D - k);
        const long double theta = 2 * std::numbers::pi_v<long double> * m / D;
        const double expected = static_cast<double>(std::exp(-alpha * i * i * theta * theta));
        const double got = K[static_cast<size_t>(i) * D + k];
        if (expected < 1e-290) {
          EXPECT_LE(got, 1e-290) << i << " " << k;
        } else {
          worst = std::max(worst, std::abs(got - expected) / expected);
        }
      }
    }
    EXPECT_LE(worst, 1e-12);
  }
}

TEST(CohenSmoothing, KernelSizesAreChecked) {
  // 32 samples at step 2 (S = 16), H = 2: n = 8, D = 16.
  std::vector<double> y(32, 1.0), out(64), outIm(64), kernel(8 * 16, 1.0);
  zel::tf::StoredKernel fourRows(kernel.data(), 4, 16), narrow(kernel.data(), 8, 8),
      fits(kernel.data(), 8, 16);
  EXPECT_EQ(zel::tf::SmoothAutocorrelationComplex(y.data(), y.data(), 32, 8, 2, 2, fourRows,
                                                  out.data(), outIm.data()),
            18);  // fewer kernel rows than lags
  EXPECT_EQ(zel::tf::SmoothAutocorrelationReal(y.data(), 32, 8, 2, 2, narrow, out.data()),
            18);  // columns other than D
  EXPECT_EQ(zel::tf::SmoothAutocorrelationReal(y.data(), 32, 8, 2, 2, fits, out.data()), 0);
}

TEST(Cohen, AllocationFailuresLeaveTheObjectEmptyAndLeakNothing) {
  constexpr int32_t len = 40, H = 2, N = 8, D = 64;
  const std::vector<double> ones(N * D, 1.0);
  for (Path path : kPaths) {
    const bool complex = path == Path::kComplex;
    const auto x = Random((complex ? 2 : 1) * len, 8);
    // A complex signal is split into its parts before the object is locked.
    const zel::test::TransformSites sites{complex ? 1 : 0};
    for (int generated = 0; generated < 3; ++generated) {  // host kernel, Choi-Williams, cone
      SCOPED_TRACE(::testing::Message() << Name(path) << " " << generated);
      Ref ref;
      HostArray signal = Signal(x, complex);
      HostArray K = zel::test::DoubleMatrix(N, D, ones);
      zel::test::StoreBaseline(ref.value);
      const auto call = [&](uintptr_t into) {
        return generated == 0
                   ? CallHostKernel(into, path, signal.handle(), K.handle(), H)
                   : CallGenerated(into, path, signal.handle(), 0.3, N, H, generated == 2);
      };
      const auto last = zel::test::FailEachAllocation(
          [&] { return call(ref.value); }, [&](long n) { return sites.Code(n); },
          [&](long n) { sites.ExpectFailed(ref.value, n, len); });
      EXPECT_EQ(last.code, 0);
      EXPECT_EQ(last.blocksAdded, 1);  // the matrix
      EXPECT_GT(last.failingRuns, 3);
      Ref unfailed;
      EXPECT_EQ(Read(ref.value, 0).values, Read(unfailed.value, call(unfailed.value)).values);
    }
  }
}

}  // namespace
