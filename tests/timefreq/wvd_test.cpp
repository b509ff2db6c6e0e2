// The Wigner-Ville distribution through its entry points, against the direct sums over the lag
// products of the interpolated or analytic signal; the interpolations on their own; codes,
// records and out-of-memory runs.
#include "timefreq/stft/wvd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/analysis_fixtures.h"
#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "tests/timefreq/quadratic_reference.h"
#include "timefreq/exports/chirpa.h"

namespace {

using zel::test::HostArray;
using zel::test::LComplex;

// Codes compared against what the WVD entry points return; CodesInOrderAndTheObjectUntouched shows
// which input yields each one when several are wrong at once.
constexpr int32_t kSignalTooShort = -42601, kBadBins = -42603, kStepNotPositive = -42611,
                  kNotAnalysisObject = -42642;

using Ref = zel::test::ObjectRef;

// kReal and kAnalytic both go through ZelReWVDH and differ only in the analytic flag; kComplex
// goes through ZelCxWVDH, which takes no flag.
enum class Path { kComplex, kReal, kAnalytic };

// Used only to label trace messages.
const char* Name(Path p) {
  return p == Path::kComplex ? "complex" : p == Path::kReal ? "real" : "analytic";
}

// len samples (interleaved re, im for the complex path).
std::vector<double> Random(size_t n, unsigned seed) {
  return zel::test::RandomNormal(n, seed);
}

using zel::test::Samples;

HostArray Signal(const std::vector<double>& values, bool complex) {
  return zel::test::SignalArray(values, complex);
}

// The flag is passed by pointer and is 1 only for kAnalytic, so a kComplex call never reads it.
int32_t CallWVD(uintptr_t ref, Path path, HostArrayHandle signal, int32_t N, int32_t H) {
  const uint8_t analytic = path == Path::kAnalytic;
  return path == Path::kComplex ? ZelCxWVDH(ref, signal, N, H)
                                : ZelReWVDH(ref, signal, N, H, &analytic);
}

// Holds the call's code, the shape and record read back afterwards, and the real output values,
// which stay empty when the call failed or the matrix has no cells.
struct Result {
  int32_t code = 0, rows = 0, cols = 0;
  ZelOrvoParams params{};
  std::vector<double> values;
};

// A fresh Ref per call keeps earlier results out of the record. The parameters are read even after
// a failing call, so callers can check what the object holds.
Result Compute(Path path, const std::vector<double>& x, int32_t N, int32_t H) {
  Ref ref;
  HostArray signal = Signal(x, path == Path::kComplex);
  Result r;
  r.code = CallWVD(ref.value, path, signal.handle(), N, H);
  EXPECT_EQ(ZelGetParamH(ref.value, 0, &r.rows, &r.cols, &r.params), 0);
  if (r.code != 0 || r.rows * r.cols == 0) return r;
  // The distribution is read from the real output only; complexOut is passed to ZelGetDataH but
  // never read here.
  HostArray realOut(10, {0, 0}), complexOut(13, {0, 0});
  EXPECT_EQ(ZelGetDataH(ref.value, 0, realOut.handle(), complexOut.handle()), 0);
  r.values = realOut.values<double>();
  return r;
}

double MaxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

// Compares only the shared prefix, while the EXPECT reports any length mismatch.
double MaxDifference(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double m = 0;
  for (size_t j = 0; j < std::min(a.size(), b.size()); ++j) m = std::max(m, std::abs(a[j] - b[j]));
  return m;
}

// Expected shape is len/H rows by integer division (37/3 gives 12; 20 with H 30 gives 0) and N
// columns for a complex signal, N/2 for a real one. Zero-row cases stop after the shape check,
// since there is nothing to compare.
TEST(WignerVille, EveryPathEqualsTheDirectSums) {
  struct Case {
    int32_t len, N, H;
  } cases[] = {{1, 4, 1},    {2, 2, 1},  {7, 8, 1},    {37, 16, 3},  {64, 32, 4},
               {100, 64, 1}, {50, 2, 2}, {33, 128, 5}, {20, 16, 30}, {129, 8, 2}};
  for (Path path : {Path::kComplex, Path::kReal, Path::kAnalytic}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << Name(path) << " len " << c.len << " N " << c.N << " H " << c.H);
      const bool complex = path == Path::kComplex;
      // The seed varies with len and N so each case gets a different signal.
      const auto x = Random((complex ? 2 : 1) * c.len, 7 * c.len + c.N);
      const Result r = Compute(path, x, c.N, c.H);
      ASSERT_EQ(r.code, 0);
      EXPECT_EQ(r.rows, c.len / c.H);
      EXPECT_EQ(r.cols, complex ? c.N : c.N / 2);
      const auto ref =
          zel::test::DirectWVD(Samples(x, complex), complex, path == Path::kAnalytic, c.N, c.H);
      if (r.rows == 0) continue;
      EXPECT_LE(MaxDifference(r.values, ref), 1e-12 * MaxAbs(ref));
    }
  }
}

// Unit-amplitude tone in bin k0 with H = 1, so row j is time j.
TEST(WignerVille, ComplexToneLandsInItsBinInsideTheSignal) {
  constexpr int32_t len = 256, N = 32;
  for (int32_t k0 : {0, 3, 17, 31}) {
    SCOPED_TRACE(k0);
    std::vector<double> x(2 * len);
    for (int32_t n = 0; n < len; ++n) {
      x[2 * n] = std::cos(2 * std::numbers::pi * k0 * n / N);
      x[2 * n + 1] = std::sin(2 * std::numbers::pi * k0 * n / N);
    }
    const Result r = Compute(Path::kComplex, x, N, 1);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.cols, N);
    // Every lag of rows N/2 .. len - N/2 reaches only samples inside the signal, where the lag
    // products are e^(2 pi i k0 l/N) for l = -(N-1) .. N-1: (2N - 1)/N in bin k0, -1/N elsewhere.
    for (int32_t j = N / 2; j < len - N / 2; ++j) {
      // Rows are stored one after another, N values each.
      const double* row = r.values.data() + j * N;
      const auto peak = std::max_element(row, row + N) - row;
      ASSERT_EQ(peak, k0) << "row " << j;
      for (int32_t k = 0; k < N; ++k) {
        // With N = 32 the peak is 63/32 = 1.96875 and every other bin is -1/32 = -0.03125.
        EXPECT_NEAR(row[k], k == k0 ? (2.0 * N - 1) / N : -1.0 / N, 1e-12) << j << " " << k;
      }
    }
  }
}

// At time 0 only the lag-0 product lies inside the signal, so every column of row 0 holds the same
// constant.
TEST(WignerVille, RowZeroHoldsOnlyTheLagZeroTerm) {
  for (Path path : {Path::kComplex, Path::kReal, Path::kAnalytic}) {
    SCOPED_TRACE(Name(path));
    const bool complex = path == Path::kComplex;
    const auto x = Random((complex ? 2 : 1) * 40, 3);
    const Result r = Compute(path, x, 16, 2);
    ASSERT_EQ(r.code, 0);
    double lag0;  // |signal at time 0|^2, over the number of lags
    // The analytic path divides by 8, half of N = 16, while the complex and real paths divide by
    // 16.
    if (path == Path::kAnalytic) {
      lag0 = static_cast<double>(std::norm(zel::test::Analytic(Samples(x, false))[0]) / 8);
    } else {
      lag0 = (complex ? x[0] * x[0] + x[1] * x[1] : x[0] * x[0]) / 16;
    }
    for (int32_t k = 0; k < r.cols; ++k) EXPECT_NEAR(r.values[k], lag0, 1e-14 * lag0) << k;
  }
}

// Rows are len/H (10/4 gives 2, 10/3 gives 3, 5/9 gives 0); columns are N/2 for real and analytic,
// N for complex; the record keeps kind 1 and the full N in every case.
TEST(WignerVille, ShapesAndRecords) {
  struct Case {
    Path path;
    int32_t len, N, H, rows, cols;
  } cases[] = {
      {Path::kReal, 30, 8, 1, 30, 4},     {Path::kAnalytic, 30, 8, 1, 30, 4},
      {Path::kComplex, 30, 8, 1, 30, 8},  {Path::kReal, 10, 16, 4, 2, 8},
      {Path::kComplex, 10, 16, 4, 2, 16}, {Path::kAnalytic, 10, 2, 3, 3, 1},
      {Path::kComplex, 5, 4, 9, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << Name(c.path) << " len " << c.len << " H " << c.H);
    const Result r =
        Compute(c.path, Random((c.path == Path::kComplex ? 2 : 1) * c.len, 1), c.N, c.H);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.rows, c.rows);
    EXPECT_EQ(r.cols, c.cols);
    EXPECT_EQ(r.params.kind, 1);
    EXPECT_EQ(r.params.signalLength, c.len);
    EXPECT_EQ(r.params.timeStep, c.H);
    EXPECT_EQ(r.params.frequencyBins, c.N);  // N also for a real signal
    EXPECT_EQ(r.params.firstFrequencyIndex, 0);
  }
}

// N = 1: a real signal has no columns (nothing is written); a complex one has the single bin
// holding the lag-0 term |x[jH]|^2.
TEST(WignerVille, OneBin) {
  // x holds 24 doubles: 12 complex samples for the complex path, while the real paths take only
  // its first 12 values.
  const auto x = Random(2 * 12, 5);
  for (Path path : {Path::kReal, Path::kAnalytic}) {
    const Result r = Compute(path, std::vector<double>(x.begin(), x.begin() + 12), 1, 2);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.rows, 6);
    EXPECT_EQ(r.cols, 0);
    EXPECT_EQ(r.params.frequencyBins, 1);
  }
  const Result r = Compute(Path::kComplex, x, 1, 2);
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.values.size(), 6u);
  for (int j = 0; j < 6; ++j) {
    // With H = 2, row j is time 2j, whose complex sample sits at x[4j] and x[4j + 1].
    const double power = x[4 * j] * x[4 * j] + x[4 * j + 1] * x[4 * j + 1];
    EXPECT_NEAR(r.values[j], power, 1e-14 * power);
  }
}

// A failing call leaves an object that held a result untouched: the checks come before the lock.
TEST(WignerVille, CodesInOrderAndTheObjectUntouched) {
  // Cases with two bad inputs fix the order of the checks: length 0 wins over N 6 and H 0, and N 6
  // wins over H 0, so length is checked first, then bins, then step.
  struct Case {
    int32_t len, N, H, expected;
  } cases[] = {{0, 8, 1, kSignalTooShort},   {0, 6, 0, kSignalTooShort},   {10, 0, 1, kBadBins},
               {10, 6, 1, kBadBins},         {10, -8, 1, kBadBins},        {10, 6, 0, kBadBins},
               {10, 8, 0, kStepNotPositive}, {10, 8, -4, kStepNotPositive}};
  for (Path path : {Path::kComplex, Path::kReal, Path::kAnalytic}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << Name(path) << " len " << c.len << " N " << c.N << " H " << c.H);
      const bool complex = path == Path::kComplex;
      Ref ref;
      HostArray good = Signal(Random((complex ? 2 : 1) * 20, 2), complex);
      // The first good call (len 20, N 4, H 5) leaves 4 rows and 4 or 2 columns; the failing call
      // that follows must leave exactly these.
      ASSERT_EQ(CallWVD(ref.value, path, good.handle(), 4, 5), 0);
      HostArray signal = Signal(Random((complex ? 2 : 1) * c.len, 2), complex);
      EXPECT_EQ(CallWVD(ref.value, path, signal.handle(), c.N, c.H), c.expected);
      int32_t rows, cols;
      ZelOrvoParams p;
      ASSERT_EQ(ZelGetParamH(ref.value, 0, &rows, &cols, &p), 0);
      EXPECT_EQ(rows, 4);
      EXPECT_EQ(cols, complex ? 4 : 2);
      EXPECT_EQ(p.timeStep, 5);
      EXPECT_EQ(p.signalLength, 20);
    }
  }
  // The reference is checked first.
  HostArray empty = Signal({}, false);
  const uint8_t no = 0;
  // 12345 and 0 are not analysis objects; the empty signal would otherwise give kSignalTooShort,
  // so the reference is checked first.
  EXPECT_EQ(ZelReWVDH(12345, empty.handle(), 6, 0, &no), kNotAnalysisObject);
  EXPECT_EQ(ZelCxWVDH(0, empty.handle(), 6, 0), kNotAnalysisObject);
}

TEST(WignerVilleInterpolation, PowersOfTwo) {
  struct Case {
    int64_t n, expected;
  } cases[] = {{-5, 0}, {0, 0},       {1, 1},       {2, 2},
               {3, 4},  {1024, 1024}, {1025, 2048}, {(int64_t{1} << 31) - 1, int64_t{1} << 31}};
  // Non-positive inputs give 0, exact powers stay, others round up; 2^31 - 1 gives 2^31, which
  // needs the 64-bit result.
  for (const Case& c : cases) EXPECT_EQ(zel::NextPowerOfTwo(c.n), c.expected) << c.n;
}

// A tone that is periodic in the padded length is band-limited: its half-sample values are
// exact samples of the same tone.
TEST(WignerVilleInterpolation, PeriodicTonesAreShiftedExactly) {
  // M = 64 is already a power of two, and k = 1, 5, 31 all complete whole periods in M samples.
  constexpr int32_t M = 64;
  std::vector<double> re(M), im(M), y(2 * M), yIm(2 * M);
  for (int32_t k : {1, 5, 31}) {
    SCOPED_TRACE(k);
    const auto tone = [&](double t) { return 2 * std::numbers::pi * k * t / M; };
    for (int32_t n = 0; n < M; ++n) {
      re[n] = std::cos(tone(n));
      im[n] = std::sin(tone(n));
    }
    ASSERT_EQ(zel::tf::HalfSampleInterpolateReal(re.data(), M, y.data()), 0);
    // Output n is time n/2, so even entries repeat the input and odd entries are the half-sample
    // points.
    for (int32_t n = 0; n < 2 * M; ++n) EXPECT_NEAR(y[n], std::cos(tone(n / 2.0)), 1e-13) << n;
    ASSERT_EQ(zel::tf::HalfSampleInterpolateComplex(re.data(), im.data(), M, y.data(), yIm.data()),
              0);
    for (int32_t n = 0; n < 2 * M; ++n) {
      EXPECT_NEAR(y[n], std::cos(tone(n / 2.0)), 1e-13) << n;
      EXPECT_NEAR(yIm[n], std::sin(tone(n / 2.0)), 1e-13) << n;
    }
    // cos becomes e^(i w n)/sqrt(2) in the analytic signal.
    ASSERT_EQ(zel::tf::AnalyticSignal(re.data(), M, y.data(), yIm.data()), 0);
    for (int32_t n = 0; n < M; ++n) {
      EXPECT_NEAR(y[n], std::cos(tone(n)) / std::numbers::sqrt2, 1e-13) << n;
      EXPECT_NEAR(yIm[n], std::sin(tone(n)) / std::numbers::sqrt2, 1e-13) << n;
    }
  }
}

TEST(WignerVilleInterpolation, EdgeLengthsAndFailuresAreReported) {
  // A single sample fills both output slots; lengths 0 and -1 return 1 rather than a memory code.
  const double x[1] = {2.5};
  double y[2] = {0, 0}, yIm[2] = {0, 0};
  ASSERT_EQ(zel::tf::HalfSampleInterpolateReal(x, 1, y), 0);
  EXPECT_EQ(y[0], 2.5);
  EXPECT_EQ(y[1], 2.5);
  EXPECT_EQ(zel::tf::HalfSampleInterpolateReal(x, 0, y), 1);
  EXPECT_EQ(zel::tf::HalfSampleInterpolateComplex(x, x, -1, y, yIm), 1);
  EXPECT_EQ(zel::tf::AnalyticSignal(x, 0, y, yIm), 1);
  // Every allocation inside (buffers and plans) failing is reported, never skipped, and the
  // outputs are written only once everything has been computed.
  const auto signal = Random(20, 4);
  // which selects the real interpolation, the complex interpolation or the analytic signal; each
  // runs once without injected failures to give want.
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    const auto call = [&](double* out, double* outIm) {
      return which == 0   ? zel::tf::HalfSampleInterpolateReal(signal.data(), 20, out)
             : which == 1 ? zel::tf::HalfSampleInterpolateComplex(signal.data(), signal.data(), 20,
                                                                  out, outIm)
                          : zel::tf::AnalyticSignal(signal.data(), 20, out, outIm);
    };
    // The -7 fill shows whether a failing run wrote anything.
    std::vector<double> want(40, -7.0), wantIm(40, -7.0);
    ASSERT_EQ(call(want.data(), wantIm.data()), 0);
    std::vector<double> out(40, -7.0), outIm(40, -7.0);
    // Each failing run must return kNoMemory with both outputs still all -7; last describes the
    // run that succeeded.
    const auto last = zel::test::FailEachAllocation(
        [&] { return call(out.data(), outIm.data()); }, zel::kNoMemory,
        [&](long n) {
          EXPECT_EQ(out, std::vector<double>(40, -7.0)) << n;
          EXPECT_EQ(outIm, std::vector<double>(40, -7.0)) << n;
        });
    EXPECT_EQ(last.code, 0);
    // The successful run leaves no extra allocated block behind.
    EXPECT_EQ(last.blocksAdded, 0);
    EXPECT_GE(last.failingRuns, 2);  // the work buffer and the plan at least
    EXPECT_EQ(out, want);
    EXPECT_EQ(outIm, wantIm);
  }
}

// Each failing run must return the site's code and leave the object as sites.ExpectFailed checks
// it, against the baseline of length 50 stored beforehand.
TEST(WignerVille, AllocationFailuresLeaveTheObjectEmptyAndLeakNothing) {
  for (Path path : {Path::kComplex, Path::kReal, Path::kAnalytic}) {
    SCOPED_TRACE(Name(path));
    const bool complex = path == Path::kComplex;
    const auto x = Random((complex ? 2 : 1) * 50, 8);
    Ref ref;
    HostArray signal = Signal(x, complex);
    zel::test::StoreBaseline(ref.value);
    // A complex signal is split into its parts before the object is locked.
    const zel::test::TransformSites sites{complex ? 1 : 0};
    const auto last = zel::test::FailEachAllocation(
        [&] { return CallWVD(ref.value, path, signal.handle(), 16, 3); },
        [&](long n) { return sites.Code(n); },
        [&](long n) { sites.ExpectFailed(ref.value, n, 50); });
    EXPECT_EQ(last.code, 0);
    EXPECT_EQ(last.blocksAdded, 1);  // the matrix
    EXPECT_GT(last.failingRuns, 3);
    HostArray realOut(10, {0, 0}), complexOut(13, {0, 0});
    ASSERT_EQ(ZelGetDataH(ref.value, 0, realOut.handle(), complexOut.handle()), 0);
    // After the failures, the object holds what a fresh call on a clean object computes.
    EXPECT_EQ(realOut.values<double>(), Compute(path, x, 16, 3).values);
  }
}

}  // namespace
