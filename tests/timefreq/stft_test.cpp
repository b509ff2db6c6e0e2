// Plain and reassigned spectrograms through their entry points, against the direct sums
// |sum_m x[iH+m] w[m] e^(-2 pi i k m/N)|^2 / N.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/analysis_fixtures.h"
#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"

namespace {

using Complex = std::complex<double>;
using zel::test::HostArray;

// Result codes the entry points return for a reference that is not an analysis object, a signal
// shorter than the window, and a refused window length, step or bin count.
constexpr int32_t kNotAnalysisObject = -42642, kSignalTooShort = -42601, kBadSettings = -42619;

using Ref = zel::test::ObjectRef;

// Equal seeds give equal vectors; the plain test relies on this to rebuild the same window from
// seed 99 for the direct sums.
std::vector<double> Random(size_t n, unsigned seed) {
  return zel::test::RandomNormal(n, seed);
}

using zel::test::Hann;

// When complex is set, values holds interleaved real and imaginary parts, so a signal of len
// samples has 2 * len doubles, as DirectSpectrogram reads them.
HostArray Signal(const std::vector<double>& values, bool complex) {
  return zel::test::SignalArray(values, complex);
}

// A window array and the settings record that points to it.
struct Settings {
  // A host array of kind 10 that holds the window's doubles; its length is the window length L.
  HostArray window;
  STFTSettings record;
  Settings(const std::vector<double>& w, int32_t H, int32_t N)
      : window(10, {static_cast<int32_t>(w.size())}) {
    std::copy(w.begin(), w.end(), window.data<double>());
    // The record refers to this object's window by handle, so it is usable only while this
    // Settings lives; a temporary passed to Compute lives until that call returns.
    record = STFTSettings{window.handle(), H, N};
  }
};

// Power spectrogram by the direct sums, in long double: F rows of N/2 (real) or N columns.
std::vector<double> DirectSpectrogram(const std::vector<double>& x, bool complex,
                                      const std::vector<double>& w, int32_t H, int32_t N) {
  // Counts complex samples, not doubles: 200 interleaved values make 100 samples.
  const int64_t len = complex ? x.size() / 2 : x.size();
  // F counts the frames that fit wholly inside the signal, e.g. L 16, H 4, len 100 gives (100 -
  // 16) / 4 + 1 = 22; a real signal keeps only columns 0 to N/2 - 1.
  const int64_t L = w.size(), F = (len - L) / H + 1, cols = complex ? N : N / 2;
  std::vector<double> S(F * cols);
  for (int64_t i = 0; i < F; ++i) {
    for (int64_t k = 0; k < cols; ++k) {
      std::complex<long double> sum = 0;
      for (int64_t m = 0; m < L; ++m) {
        const int64_t j = i * H + m;
        const std::complex<long double> v =
            complex ? std::complex<long double>(x[2 * j], x[2 * j + 1]) : x[j];
        // Reducing k * m modulo N keeps the angle within one turn, so a window longer than N folds
        // onto the same N frequencies without losing precision in the long double product.
        const long double angle = -2 * std::numbers::pi_v<long double> * ((k * m) % N) / N;
        sum += v * static_cast<long double>(w[m]) * std::polar(1.0L, angle);
      }
      // Dividing by N matches the scaling of the entry points' power values.
      S[i * cols + k] = static_cast<double>(std::norm(sum) / N);
    }
  }
  return S;
}

// Runs one entry point on a fresh object and reads back its real matrix from slot 0; on a nonzero
// code it returns an empty vector and leaves rows and cols untouched.
std::vector<double> Compute(bool complex, bool reassign, const std::vector<double>& x,
                            const Settings& s, int32_t* code, int32_t* rows = nullptr,
                            int32_t* cols = nullptr) {
  Ref ref;
  HostArray signal = Signal(x, complex);
  const uint8_t flag = reassign ? 1 : 0;
  *code = complex ? ZelCxSTFTSpH(ref.value, signal.handle(), &s.record, &flag)
                  : ZelReSTFTSpH(ref.value, signal.handle(), &s.record, &flag);
  // Both outputs start empty, kind 10 for doubles and kind 13 for complex values, and ZelGetDataH
  // resizes them.
  HostArray realOut(10, {0, 0}), complexOut(13, {0, 0});
  if (*code != 0) return {};
  EXPECT_EQ(ZelGetDataH(ref.value, 0, realOut.handle(), complexOut.handle()), 0);
  if (rows) *rows = realOut.dim(0);
  if (cols) *cols = realOut.dim(1);
  return realOut.values<double>();
}

// Returns 0 for an empty vector, which the zero-signal test pairs with a non-empty check.
double MaxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

double Total(const std::vector<double>& v) {
  double t = 0;
  for (double x : v) t += x;
  return t;
}

// The cases include a step longer than the window (L 64, H 80) and windows longer than N (L 50, N
// 16), where the sum wraps m modulo N.
TEST(Spectrogram, PlainEqualsTheDirectSums) {
  struct Case {
    int32_t L, H, N, len;
  } cases[] = {{16, 4, 32, 100}, {32, 8, 32, 100}, {50, 7, 16, 130}, {64, 80, 32, 300},
               {5, 9, 8, 41},    {1, 1, 4, 10},    {33, 1, 64, 40},  {200, 33, 64, 420}};
  for (bool complex : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (complex ? "complex" : "real") << " L " << c.L << " H "
                                        << c.H << " N " << c.N);
      const auto x = Random((complex ? 2 : 1) * c.len, c.L + c.N);
      Settings s(Random(c.L, 99), c.H, c.N);
      int32_t code, rows, cols;
      const auto S = Compute(complex, false, x, s, &code, &rows, &cols);
      ASSERT_EQ(code, 0);
      const auto ref = DirectSpectrogram(x, complex, Random(c.L, 99), c.H, c.N);
      // For L 16, H 4, len 100 this is 22 rows.
      EXPECT_EQ(rows, (c.len - c.L) / c.H + 1);
      EXPECT_EQ(cols, complex ? c.N : c.N / 2);
      ASSERT_EQ(S.size(), ref.size());
      double err = 0;
      for (size_t j = 0; j < S.size(); ++j) err = std::max(err, std::abs(S[j] - ref[j]));
      // The error bound is relative to the largest direct value, so it scales with the random
      // signal's power.
      EXPECT_LE(err, 1e-12 * MaxAbs(ref));
    }
  }
}

// The {4, 0, 12, 3} case expects kSignalTooShort, so the length check comes before the step and
// bin checks.
TEST(Spectrogram, SettingsAreCheckedInOrderBeforeTheObjectIsTouched) {
  struct Case {
    int32_t L, H, N, len, expected;
  } cases[] = {
      {0, 1, 8, 10, kBadSettings},  {4, 1, 8, 3, kSignalTooShort},  {4, 0, 8, 10, kBadSettings},
      {4, -1, 8, 10, kBadSettings}, {4, 1, 12, 10, kBadSettings},   {4, 1, 0, 10, kBadSettings},
      {4, 1, -8, 10, kBadSettings}, {4, 0, 12, 3, kSignalTooShort}, {4, 1, 8, 4, 0},
  };
  for (bool complex : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << "L " << c.L << " H " << c.H << " N " << c.N << " len " << c.len);
      Ref ref;
      HostArray before = zel::test::DoubleMatrix(1, 2, {7, 8});
      // The second field is read back as signalLength; its value 2 shows that a refused call left
      // the stored matrix alone.
      const int32_t info[7] = {0, 2, 1, 1, 2, 0, -1};
      ASSERT_EQ(ZelSetDataH(ref.value, 0, before.handle(), nullptr, info), 0);
      HostArray signal = Signal(std::vector<double>((complex ? 2 : 1) * c.len, 1.0), complex);
      // With L 0 the window is empty; max keeps the vector size non-negative for any case.
      Settings s(std::vector<double>(std::max(c.L, 0), 1.0), c.H, c.N);
      const uint8_t plain = 0;
      const int32_t code = complex ? ZelCxSTFTSpH(ref.value, signal.handle(), &s.record, &plain)
                                   : ZelReSTFTSpH(ref.value, signal.handle(), &s.record, &plain);
      EXPECT_EQ(code, c.expected);
      // A reference that is not an object is reported first, whatever the settings.
      EXPECT_EQ(ZelReSTFTSpH(0, signal.handle(), &s.record, &plain), kNotAnalysisObject);
      int32_t rows, cols;
      ZelOrvoParams p;
      ASSERT_EQ(ZelGetParamH(ref.value, 0, &rows, &cols, &p), 0);
      if (c.expected != 0) {
        EXPECT_EQ(p.signalLength, 2);  // untouched
        EXPECT_EQ(cols, 2);
      } else {
        // The signal length 4 equals the window length 4, so (4 - 4) / 1 + 1 = 1 frame.
        EXPECT_EQ(rows, 1);  // exactly one frame
        // The real case keeps N/2 = 4 columns and the complex case keeps all N = 8.
        EXPECT_EQ(cols, complex ? 8 : 4);
        EXPECT_EQ(p.kind, 1);
        EXPECT_EQ(p.signalLength, 4);
        EXPECT_EQ(p.frequencyBins, 8);
        EXPECT_EQ(p.timeStep, 1);
        EXPECT_EQ(p.firstFrequencyIndex, 0);
      }
    }
  }
}

TEST(Spectrogram, KnownSignals) {
  const int32_t N = 16;
  Settings rect(std::vector<double>(N, 1.0), 4, N);
  int32_t code;
  // A constant 1 puts N^2/N = N into bin 0 of every frame.
  const auto S = Compute(false, false, std::vector<double>(40, 1.0), rect, &code);
  ASSERT_EQ(code, 0);
  // Each row has N/2 = 8 columns, so j % 8 == 0 picks column 0; sixteen ones under a rectangular
  // window give 16^2 / 16 = 16.
  for (size_t j = 0; j < S.size(); ++j) EXPECT_NEAR(S[j], j % (N / 2) == 0 ? N : 0, 1e-12);
  // e^(+-2 pi i 3 m/N) puts everything into column 3, resp. N - 3.
  for (int sign : {1, -1}) {
    std::vector<double> x;
    for (int m = 0; m < 48; ++m) {
      x.push_back(std::cos(2 * std::numbers::pi * 3 * m / N));
      x.push_back(sign * std::sin(2 * std::numbers::pi * 3 * m / N));
    }
    const auto C = Compute(true, false, x, rect, &code);
    ASSERT_EQ(code, 0);
    const int32_t bin = sign > 0 ? 3 : N - 3;
    // The 48 samples give (48 - 16) / 4 + 1 = 9 frames of N columns, and only the tone's column
    // holds N.
    for (size_t j = 0; j < C.size(); ++j) EXPECT_NEAR(C[j], j % N == size_t(bin) ? N : 0, 1e-11);
  }
  // A zero signal gives zeros in every variant.
  for (bool complex : {false, true}) {
    for (bool reassign : {false, true}) {
      const auto Z = Compute(complex, reassign, std::vector<double>(complex ? 80 : 40, 0.0),
                             Settings(Hann(N), 4, N), &code);
      ASSERT_EQ(code, 0);
      EXPECT_EQ(MaxAbs(Z), 0.0);
      EXPECT_FALSE(Z.empty());
    }
  }
}

// N = 1 leaves N/2 = 0 columns; rows are still (10 - 4) / 2 + 1 = 4.
TEST(Spectrogram, RealSignalWithOneBinGivesNoColumns) {
  int32_t code, rows = -1, cols = -1;
  for (bool reassign : {false, true}) {
    const auto S =
        Compute(false, reassign, Random(10, 1), Settings(Hann(4), 2, 1), &code, &rows, &cols);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(cols, 0);
  }
}

// The reassigned spectrogram from its definition: A, B, C by direct sums in long double under
// h = w/sqrt(N), the time-weighted and the derivative windows, then every cell moved by the
// rounded operators (real targets above N/2 mirrored, energy off the grid dropped).
std::vector<double> DirectReassigned(const std::vector<double>& x, bool complex,
                                     const std::vector<double>& w, int32_t H, int32_t N) {
  using Cx = std::complex<long double>;
  const int64_t len = complex ? x.size() / 2 : x.size();
  const int64_t L = w.size(), n = L - 1, F = (len - L) / H + 1, cols = complex ? N : N / 2;
  std::vector<double> h(L), t(L), d(L);
  // Scaling by 1/sqrt(N) makes |A|^2 equal the plain spectrogram cell |sum|^2 / N, so an unmoved
  // cell keeps the plain value.
  for (int64_t m = 0; m < L; ++m) h[m] = w[m] * std::sqrt(1.0 / N);
  // The window weighted by each sample's distance from its centre n/2 gives B, whose ratio to A
  // gives the time offset in samples.
  for (int64_t m = 0; m < L; ++m) t[m] = h[m] * (m - n / 2.0);
  // This is the central difference of h and gives C, whose ratio to A gives the frequency offset.
  for (int64_t m = 1; m < n; ++m) d[m] = (h[m + 1] - h[m - 1]) / 2;
  d[0] = (h[n] + h[1] + (h[n] - h[0]) / n) / 2;
  d[n] = (-h[n - 1] - h[0] + (h[n] - h[0]) / n) / 2;
  long double energy = 0;
  for (double v : x) energy += static_cast<long double>(v) * v;
  // The threshold is 1e-6 times the mean energy per sample; cells at or below it stay in place.
  const long double T = 1e-6L * energy / len;
  std::vector<double> S(F * cols, 0.0);
  for (int64_t i = 0; i < F; ++i) {
    for (int64_t k = 0; k < cols; ++k) {
      Cx A = 0, B = 0, C = 0;
      for (int64_t m = 0; m < L; ++m) {
        const int64_t j = i * H + m;
        const Cx v = complex ? Cx(x[2 * j], x[2 * j + 1]) : Cx(x[j]);
        const Cx e = std::polar(1.0L, -2 * std::numbers::pi_v<long double> * ((k * m) % N) / N);
        A += v * static_cast<long double>(h[m]) * e;
        B += v * static_cast<long double>(t[m]) * e;
        C += v * static_cast<long double>(d[m]) * e;
      }
      const long double E = std::norm(A);
      int64_t ti = i, tk = k;
      // Complex cells exactly at the threshold move, but real ones need to exceed it.
      if (complex ? E >= T : E > T) {
        // The offset Re(B conj A) / E is in samples; dividing by H and rounding gives frames, e.g.
        // 6 samples at H 4 gives floor(1.5 + 0.5) = 2.
        ti += static_cast<int64_t>(std::floor((B * std::conj(A)).real() / E / H + 0.5L));
        // Im(C conj A) / E is in radians per sample; multiplying by N / 2pi converts it to bins.
        const long double dk =
            (C * std::conj(A)).imag() / E * N / (2 * std::numbers::pi_v<long double>);
        // In a real spectrogram column 0 never moves.
        const int64_t shift = !complex && k == 0 ? 0 : static_cast<int64_t>(std::floor(dk + 0.5L));
        // The double modulo keeps the target in [0, N) when k - shift is negative: k 1, shift 3, N
        // 8 gives -2, then 6.
        tk = (((k - shift) % N) + N) % N;
        // Real targets above N/2 fold back, so 6 becomes 2 for N 8. A target of exactly N/2 is not
        // folded and fails tk < cols below.
        if (!complex && tk > N / 2) tk = N - tk;
      }
      // Energy landing before frame 0, after the last frame or outside the kept columns is
      // dropped, not clamped.
      if (ti >= 0 && ti < F && tk < cols) S[ti * cols + tk] += static_cast<double>(E);
    }
  }
  return S;
}

TEST(ReassignedSpectrogram, MatchesTheDefinitionCellByCell) {
  struct Case {
    int32_t L, H, N;
  } cases[] = {{16, 4, 32}, {32, 8, 32}, {48, 5, 16}, {7, 3, 8}};
  for (bool complex : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (complex ? "complex" : "real") << " L=" << c.L
                                        << " H=" << c.H << " N=" << c.N);
      const auto x = Random((complex ? 2 : 1) * 160, 11 + c.L);
      Settings s(Hann(c.L), c.H, c.N);
      int32_t code;
      const auto R = Compute(complex, true, x, s, &code);
      ASSERT_EQ(code, 0);
      const auto want = DirectReassigned(x, complex, Hann(c.L), c.H, c.N);
      ASSERT_EQ(R.size(), want.size());
      const double scale = MaxAbs(want);
      // ASSERT stops at the first cell that differs, and that cell's index is printed.
      for (size_t j = 0; j < R.size(); ++j) ASSERT_NEAR(R[j], want[j], 1e-9 * scale) << j;
    }
  }
}

TEST(ReassignedSpectrogram, StationaryToneKeepsItsEnergyInItsBin) {
  const int32_t N = 64, L = 64, H = 8, bin = 10;
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex ? "complex" : "real");
    std::vector<double> x;
    for (int m = 0; m < 1024; ++m) {
      const double phase = 2 * std::numbers::pi * bin * m / N + 0.3;
      x.push_back(std::cos(phase));
      if (complex) x.push_back(std::sin(phase));
    }
    Settings s(Hann(L), H, N);
    int32_t code, rows, cols;
    const auto R = Compute(complex, true, x, s, &code, &rows, &cols);
    ASSERT_EQ(code, 0);
    const auto P = Compute(complex, false, x, s, &code);
    ASSERT_EQ(code, 0);
    // Everything in the tone's column; nothing leaves the grid, so the totals agree.
    double inBin = 0;
    // The rows are (1024 - 64) / 8 + 1 = 121 frames, and column 10 is the tone's exact bin.
    for (int32_t i = 0; i < rows; ++i) inBin += R[i * cols + bin];
    EXPECT_NEAR(inBin, Total(R), 1e-9 * Total(R));
    EXPECT_NEAR(Total(R), Total(P), 1e-9 * Total(P));
  }
}

TEST(ReassignedSpectrogram, ChirpEnergyIsConcentratedAndImpulseEnergyMayLeaveTheGrid) {
  const int32_t N = 64, L = 48, H = 4;
  // A linear chirp: the reassigned cells are sharper, so the largest cell holds more.
  std::vector<double> chirp;
  for (int m = 0; m < 800; ++m) chirp.push_back(std::cos(std::numbers::pi * 0.3 * m * m / 800));
  Settings s(Hann(L), H, N);
  int32_t code;
  const auto R = Compute(false, true, chirp, s, &code);
  ASSERT_EQ(code, 0);
  const auto P = Compute(false, false, chirp, s, &code);
  // The plain spectrogram smears the chirp across neighbouring cells, while reassignment gathers
  // them, so the peak cell is more than doubled.
  EXPECT_GT(MaxAbs(R), 2 * MaxAbs(P));
  // An impulse near the start: frames after it see it early and move its energy before frame 0,
  // where it is dropped.
  std::vector<double> impulse(200, 0.0);
  // The impulse sits at sample 2, and every frame covering it starts at or before sample 2.
  impulse[2] = 1.0;
  const auto Ri = Compute(false, true, impulse, s, &code);
  ASSERT_EQ(code, 0);
  const auto Pi = Compute(false, false, impulse, s, &code);
  EXPECT_LT(Total(Ri), Total(Pi));
}

// With L = 1 the time weight m - n/2 is zero, so no cell moves in time; the test expects every
// cell to equal the plain one.
TEST(ReassignedSpectrogram, OneSampleWindowLeavesEveryCellInPlace) {
  for (bool complex : {false, true}) {
    const auto x = Random(complex ? 60 : 30, 4);
    Settings s({0.7}, 3, 8);
    int32_t code;
    const auto R = Compute(complex, true, x, s, &code);
    ASSERT_EQ(code, 0);
    const auto P = Compute(complex, false, x, s, &code);
    ASSERT_EQ(R.size(), P.size());
    for (size_t j = 0; j < R.size(); ++j) EXPECT_NEAR(R[j], P[j], 1e-14);
  }
}

// An infinite or NaN sample makes the signal's energy, and so the threshold, non-finite: no
// finite cell reaches it, and the cells of the frames holding the sample (infinite or NaN
// energy, shifts of inf/inf) stay where they are, so the result is the plain spectrogram.
TEST(ReassignedSpectrogram, NonFiniteSamplesMoveNoEnergy) {
  for (bool complex : {false, true}) {
    for (double bad :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
      SCOPED_TRACE(::testing::Message() << (complex ? "complex" : "real") << " " << bad);
      auto x = Random(complex ? 400 : 200, 21);
      // In the complex case index 203 is the imaginary part of sample 101, the same sample as in
      // the real case.
      x[complex ? 203 : 101] = bad;
      Settings s(Hann(16), 4, 32);
      int32_t code;
      const auto R = Compute(complex, true, x, s, &code);
      ASSERT_EQ(code, 0);
      const auto P = Compute(complex, false, x, s, &code);
      ASSERT_EQ(R.size(), P.size());
      int nonFinite = 0;
      for (size_t j = 0; j < R.size(); ++j) {
        ASSERT_EQ(std::isfinite(R[j]), std::isfinite(P[j])) << j;
        if (std::isfinite(P[j])) {
          EXPECT_NEAR(R[j], P[j], 1e-12 * (1 + P[j])) << j;
        } else {
          ++nonFinite;
        }
      }
      // At least one plain cell is non-finite, so the frames holding the bad sample are actually
      // exercised.
      EXPECT_GT(nonFinite, 0);
    }
  }
}

TEST(Spectrogram, AllocationFailuresLeaveTheObjectEmptyAndLeakNothing) {
  const auto x = Random(300, 8);
  Settings s(Hann(40), 10, 32);
  const zel::test::TransformSites sites{0};  // nothing is allocated ahead of the object lock
  for (bool complex : {false, true}) {
    for (bool reassign : {false, true}) {
      SCOPED_TRACE(::testing::Message() << complex << reassign);
      Ref ref;
      HostArray signal = Signal(x, complex);
      // The object first holds a stored matrix, so each failed run can be checked against that
      // state.
      zel::test::StoreBaseline(ref.value);
      const uint8_t flag = reassign;
      const auto last = zel::test::FailEachAllocation(
          [&] {
            return complex ? ZelCxSTFTSpH(ref.value, signal.handle(), &s.record, &flag)
                           : ZelReSTFTSpH(ref.value, signal.handle(), &s.record, &flag);
          },
          [&](long n) { return sites.Code(n); },
          [&](long n) { sites.ExpectFailed(ref.value, n, complex ? 150 : 300); });
      EXPECT_EQ(last.code, 0);
      EXPECT_EQ(last.blocksAdded, 1);  // the matrix
      EXPECT_GT(last.failingRuns, 3);
      HostArray realOut(10, {0, 0}), complexOut(13, {0, 0});
      ASSERT_EQ(ZelGetDataH(ref.value, 0, realOut.handle(), complexOut.handle()), 0);
      int32_t code = -1;
      // After the failing runs, the final successful call must match a fresh computation exactly.
      EXPECT_EQ(realOut.values<double>(), Compute(complex, reassign, x, s, &code));
      EXPECT_EQ(code, 0);
    }
  }
}

}  // namespace
