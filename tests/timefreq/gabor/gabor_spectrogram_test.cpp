// The Gabor spectrogram through its entry point: against a direct evaluation of its definition
// (pair terms with closed-form Gaussian kernels, summed in long double), the incremental mode
// against fresh computations, the codes in their order with the output's failure state, and the
// out-of-memory paths.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <utility>
#include <vector>

#include "core/source/cpu_features.h"
#include "tests/support/analysis_fixtures.h"
#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/host/analysis_object.h"

namespace {

using Complex = std::complex<double>;
using LComplex = std::complex<long double>;
using zel::test::HostArray;
using Ref = zel::test::ObjectRef;

constexpr long double kPi = std::numbers::pi_v<long double>;
constexpr int32_t kNotAnalysisObject = -42642, kEmpty = -42601, kBadSettings = -42619,
                  kNegativeOrder = -42613, kNoUsableData = -42643, kVariance = -42617,
                  kBinRange = -42620, kResolution = -42621, kObjectNoMemory = -42641,
                  kNoMemory = -20001;

// Stores R x N coefficients of the given kind (2 complex, 3 packed Hermitian rows, whose
// Hermitian part is what is kept) with time step dM, and returns them as complex rows.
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

struct Geometry {
  int32_t R, N, dM;
  double variance;  // <= 0: the default
  int32_t order;
  bool centred;
  double tx, fy;
  int32_t firstBin, binCount;
};

int32_t Up(double x) {
  return std::max(1, static_cast<int32_t>(std::ceil(x)));
}
int32_t Down(double x) {
  return std::max(1, static_cast<int32_t>(std::floor(1 / x)));
}

// Whether the pair of bins k, k + u (modulo N) is kept: it may cross bin 0 but not bin h = N/2.
bool Kept(int64_t k, int64_t u, int64_t h) {
  if (u <= 0) return (k >= h || k + u >= -h) && (k + u >= h || k <= h);
  return (k + u < h || k >= h) && (k <= h || k + u <= 3 * h);
}

// The definition on the refined grid: R tUp rows (time r dM/tUp) of N fUp bins (frequency
// 2 pi l/(N fUp), halves exchanged when centred), the sum over the pairs (m, k), (m + i, k + u)
// with i > 0, or i = 0 and u >= 0, and distance i + |u| in [lo, hi], of
//   w Re[conj(C[m][k]) C[m+i][k+u] e^(i pi dM u (2m+i)/N) F(omega - pi (2k+u)/N) G(t - (m+i/2)dM)]
// with F the 2 pi-periodic exp(-s2 phi^2) e^(-i dM i phi), G(tau) = exp(-tau^2/s2)
// e^(2 pi i u tau/N), w = 1/2 for the (0, 0) terms, all times 4 dM^2/(N^3 fUp).
std::vector<long double> Definition(const std::vector<Complex>& C, int32_t R, int32_t N, int32_t dM,
                                    long double s2, int32_t lo, int32_t hi, bool centred,
                                    int32_t tUp, int32_t fUp) {
  const int32_t rows = R * tUp, fine = N * fUp;
  std::vector<LComplex> sum(static_cast<size_t>(rows) * fine);
  hi = std::min(hi, std::min(R, N) - 1);
  std::vector<LComplex> F(fine), G(rows);
  // the periods of the frequency Gaussian within 10 standard deviations
  const int wraps = static_cast<int>(std::ceil(10 / std::sqrt(2 * s2) / (2 * kPi))) + 1;
  for (int32_t i = 0; i <= hi; ++i) {
    for (int32_t u = -hi; u <= hi; ++u) {
      const int32_t d = i + std::abs(u);
      if (d < lo || d > hi || (i == 0 && u < 0)) continue;
      const long double w = i == 0 && u == 0 ? 0.5L : 1.0L;
      for (int32_t m = 0; m + i < R; ++m) {
        for (int32_t t = 0; t < rows; ++t) {
          const long double tau = static_cast<long double>(t) * dM / tUp - (m + i / 2.0L) * dM;
          G[t] = std::exp(-tau * tau / s2) * std::polar(1.0L, 2 * kPi * u * tau / N);
        }
        for (int32_t k = 0; k < N; ++k) {
          if (!Kept(k, u, N / 2)) continue;
          const Complex a = C[static_cast<size_t>(m) * N + k];
          const Complex b = C[static_cast<size_t>(m + i) * N + ((k + u) % N + N) % N];
          const LComplex amplitude =
              w * LComplex(std::conj(a) * b) * std::polar(1.0L, kPi * dM * u * (2.0L * m + i) / N);
          for (int32_t l = 0; l < fine; ++l) {
            F[l] = 0;
            for (int z = -wraps; z <= wraps; ++z) {
              const long double phi = 2 * kPi * l / fine - kPi * (2 * k + u) / N + 2 * kPi * z;
              F[l] += std::exp(-s2 * phi * phi) * std::polar(1.0L, -dM * i * phi);
            }
          }
          for (int32_t t = 0; t < rows; ++t) {
            const LComplex at = amplitude * G[t];
            for (int32_t l = 0; l < fine; ++l) sum[static_cast<size_t>(t) * fine + l] += at * F[l];
          }
        }
      }
    }
  }
  const long double scale = 4.0L * dM * dM / (static_cast<long double>(N) * N * N * fUp);
  std::vector<long double> image(sum.size());
  const int32_t half = fine / 2;
  for (int32_t t = 0; t < rows; ++t) {
    for (int32_t l = 0; l < fine; ++l) {
      int32_t from = l;
      if (centred && l < 2 * half) from = l < half ? l + half : l - half;
      image[static_cast<size_t>(t) * fine + l] =
          scale * sum[static_cast<size_t>(t) * fine + from].real();
    }
  }
  return image;
}

// What the entry point keeps of the refined grid: every tDown-th row and fDown-th bin of the
// chosen range, times fDown.
std::vector<double> Expected(const std::vector<Complex>& C, int32_t kind, const Geometry& g,
                             int32_t lo, int32_t hi, int32_t* rows, int32_t* cols) {
  const int32_t tUp = Up(g.tx), tDown = Down(g.tx), fUp = Up(g.fy), fDown = Down(g.fy);
  const long double s2 = g.variance > 0 ? g.variance : (g.dM * g.N / 2) / 3.141592653589793L;
  const auto full = Definition(C, g.R, g.N, g.dM, s2, lo, hi, g.centred, tUp, fUp);
  const int32_t A = (kind == 2 ? g.N : g.N / 2) * fUp / fDown;
  const int32_t first = g.firstBin < 0 || g.firstBin >= A ? 0 : g.firstBin;
  const int32_t count = g.binCount <= 0 ? A - first : std::min(g.binCount, A - first);
  *rows = g.R * tUp / tDown;
  *cols = count;
  std::vector<double> out;
  for (int32_t r = 0; r < *rows; ++r) {
    for (int32_t c = 0; c < count; ++c) {
      out.push_back(static_cast<double>(
          fDown * full[static_cast<size_t>(r) * tDown * g.N * fUp + fDown * (first + c)]));
    }
  }
  return out;
}

// Every vector level this processor runs, each forced in turn while the object lives.
std::vector<zel::VectorLevel> VectorLevels() {
  std::vector<zel::VectorLevel> levels{zel::VectorLevel::kScalar};
  if (zel::DetectedVectorLevel() != zel::VectorLevel::kScalar) {
    levels.push_back(zel::DetectedVectorLevel());
  }
  return levels;
}
struct ForcedLevel {
  explicit ForcedLevel(zel::VectorLevel level) { zel::ForceVectorLevel(level); }
  ~ForcedLevel() { zel::ClearForcedVectorLevel(); }
  ForcedLevel(const ForcedLevel&) = delete;
  ForcedLevel& operator=(const ForcedLevel&) = delete;
};

int32_t Spectrogram(uintptr_t coefficients, const Geometry& g, uint8_t* recompute,
                    uintptr_t* output) {
  return ZelGaborSpH(coefficients, g.centred ? 1 : 0, g.variance, g.order, g.tx, g.fy, g.firstBin,
                     g.binCount, recompute, output);
}

std::vector<double> Image(uintptr_t ref, int32_t* rows, int32_t* cols) {
  HostArray re(10, {0, 0}), cx(13, {0, 0});
  EXPECT_EQ(ZelGetDataH(ref, 0, re.handle(), cx.handle()), 0);
  *rows = re.dim(0);
  *cols = re.dim(1);
  return re.values<double>();
}

int32_t RowsOf(uintptr_t ref) {
  int32_t rows = -1, cols = -1;
  EXPECT_EQ(ZelGetSizeH(ref, &rows, &cols), 0);
  return rows + cols;  // 0 only for an empty 0 x 0 matrix
}

double MaxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

double RelativeDifference(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double m = 0;
  for (size_t j = 0; j < std::min(a.size(), b.size()); ++j) m = std::max(m, std::abs(a[j] - b[j]));
  return m / std::max(MaxAbs(b), 1e-300);
}

TEST(GaborSpectrogram, EqualsTheDefinition) {
  const Geometry cases[] = {
      // R  N  dM  var  D  centred tx    fy    first count
      {6, 8, 2, 0, 0, false, 1, 1, 0, 0},        // order 0, default variance
      {6, 8, 2, 0, 1, false, 1, 1, 0, 0},        // order 1
      {6, 8, 2, 0, 2, true, 1, 1, 0, 0},         // order 2, centred
      {5, 8, 4, 3.5, 4, false, 1, 1, 0, 0},      // higher order, own variance
      {4, 4, 1, 1.0, 5, true, 1, 1, 0, 0},       // order above min(R, N) - 1 = 3
      {6, 8, 2, 0, 2, false, 2.5, 1, 0, 0},      // time refined by 3
      {6, 8, 2, 0, 2, true, 0.25, 1, 0, 0},      // every fourth row
      {6, 8, 2, 0, 2, false, 1, 2, 0, 0},        // frequency refined by 2
      {6, 8, 2, 0, 1, true, 2, 3, 5, 7},         // both refined, a bin range
      {6, 8, 2, 0, 2, false, 1, 0.5, 1, 2},      // every second bin, a bin range
      {6, 8, 2, 0, 2, true, 1, 1, 3, 0},         // all bins from 3
      {6, 8, 2, 0, 1, false, 1, 1, 99, 3},       // firstBin outside: from 0
      {7, 16, 4, 6.0, 3, true, 1.5, 1.5, 2, 9},  // everything at once
      {3, 2, 1, 0.7, 2, false, 1, 1, 0, 0},      // two bins: the Nyquist rule at h = 1
      // rows enough for several blocks of the direct engine and its accumulators to slide
      {75, 8, 2, 0, 3, true, 1, 1, 0, 0},
      {70, 4, 1, 0.6, 2, false, 1.5, 1, 0, 0},
      // a small variance: a frequency kernel wider than the axis, applied by transforms
      {4, 16, 1, 0.05, 2, false, 1, 3, 0, 0},
      {5, 8, 2, 0.02, 3, true, 2, 1, 3, 9},
  };
  for (const zel::VectorLevel level : VectorLevels()) {
    const ForcedLevel forced(level);
    for (int32_t kind : {2, 3}) {
      for (const Geometry& g : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "level " << static_cast<int>(level) << " kind " << kind << " R " << g.R
                     << " N " << g.N << " dM " << g.dM << " D " << g.order << " centred "
                     << g.centred << " tx " << g.tx << " fy " << g.fy << " bins " << g.firstBin
                     << "+" << g.binCount);
        Ref coefficients;
        const auto C =
            StoreCoefficients(coefficients.value, kind, g.R, g.N, g.dM, g.R * g.N + kind);
        uintptr_t output = 0;
        uint8_t recompute = 0;
        ASSERT_EQ(Spectrogram(coefficients.value, g, &recompute, &output), 0);
        EXPECT_EQ(recompute, 1);
        int32_t rows, cols, expectedRows, expectedCols;
        const auto image = Image(output, &rows, &cols);
        const auto expected = Expected(C, kind, g, 0, g.order, &expectedRows, &expectedCols);
        EXPECT_EQ(rows, expectedRows);
        EXPECT_EQ(cols, expectedCols);
        EXPECT_LE(RelativeDifference(image, expected), 1e-12);

        ZelOrvoParams p;
        int32_t r, c;
        ASSERT_EQ(ZelGetParamH(output, 0, &r, &c, &p), 0);
        EXPECT_EQ(p.kind, 1);
        EXPECT_EQ(p.signalLength, g.R * g.dM);
        EXPECT_EQ(p.timeStep, g.dM * Down(g.tx) / Up(g.tx));
        EXPECT_EQ(p.frequencyBins, g.N * Up(g.fy) / Down(g.fy));
        const int32_t A = (kind == 2 ? g.N : g.N / 2) * Up(g.fy) / Down(g.fy);
        EXPECT_EQ(p.firstFrequencyIndex, g.firstBin < 0 || g.firstBin >= A ? 0 : g.firstBin);
        ASSERT_EQ(ZelDisposeRefH(output), 0);
      }
    }
  }
}

TEST(GaborSpectrogram, OrderZeroIsNonNegative) {
  for (int32_t kind : {2, 3}) {
    Ref coefficients;
    StoreCoefficients(coefficients.value, kind, 16, 16, 4, 5);
    Ref output;
    for (bool centred : {false, true}) {
      uint8_t recompute = 1;
      const Geometry g{16, 16, 4, 0, 0, centred, 2, 2, 0, 0};
      ASSERT_EQ(Spectrogram(coefficients.value, g, &recompute, &output.value), 0);
      int32_t rows, cols;
      const auto image = Image(output.value, &rows, &cols);
      const double peak = MaxAbs(image);
      double lowest = 0;
      for (double v : image) lowest = std::min(lowest, v);
      EXPECT_GT(peak, 0);
      EXPECT_GE(lowest, -1e-13 * peak);
    }
  }
}

// A fresh computation of g's order on a new output object.
std::vector<double> Fresh(uintptr_t coefficients, const Geometry& g) {
  Ref out;
  uint8_t recompute = 0;
  EXPECT_EQ(Spectrogram(coefficients, g, &recompute, &out.value), 0);
  int32_t rows, cols;
  return Image(out.value, &rows, &cols);
}

TEST(GaborSpectrogram, IncrementalEqualsFresh) {
  // T(D) = (D+1)(D+2)/2: lowering from Dold to D recomputes when T(D) <= T(Dold) - T(D).
  struct Step {
    int32_t order;
    uint8_t recomputed;
  };
  const Step steps[] = {{0, 1}, {1, 0}, {2, 0}, {5, 0}, {4, 0}, {3, 0}, {1, 1},  {6, 0},
                        {2, 1}, {3, 0}, {0, 1}, {7, 0}, {7, 0}, {9, 0}, {12, 0}, {11, 0}};
  for (const zel::VectorLevel level : VectorLevels()) {
    const ForcedLevel forced(level);
    for (int32_t kind : {2, 3}) {
      Ref coefficients;
      // R = 10, N = 16: distances above 9 hold no pairs
      StoreCoefficients(coefficients.value, kind, 10, 16, 4, 11 + kind);
      Ref output;
      for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "level " << static_cast<int>(level) << " kind " << kind
                                          << " order " << step.order);
        const Geometry g{10, 16, 4, 0, step.order, true, 1.5, 2, 1, 20};
        uint8_t recompute = 0;
        ASSERT_EQ(Spectrogram(coefficients.value, g, &recompute, &output.value), 0);
        EXPECT_EQ(recompute, step.recomputed);
        int32_t rows, cols;
        const auto image = Image(output.value, &rows, &cols);
        EXPECT_LE(RelativeDifference(image, Fresh(coefficients.value, g)), 1e-12);
      }
    }
  }
}

// On the benchmark's lattice (dM = 16, N = 64, real coefficients) with long rows and many
// taps, every vector level gives the same images, fresh and incremental, to rounding.
TEST(GaborSpectrogram, VectorLevelsAgree) {
  Ref coefficients;
  StoreCoefficients(coefficients.value, 3, 40, 64, 16, 61);
  std::vector<double> fresh[2][2], stepped[2][2];  // [level][centred]
  const auto levels = VectorLevels();
  for (size_t l = 0; l < levels.size(); ++l) {
    const ForcedLevel forced(levels[l]);
    for (const int centred : {0, 1}) {
      Geometry g{40, 64, 16, 0, 4, centred == 1, 1, 1, 0, 0};
      fresh[l][centred] = Fresh(coefficients.value, g);
      Ref output;
      g.order = 3;
      uint8_t recompute = 0;
      ASSERT_EQ(Spectrogram(coefficients.value, g, &recompute, &output.value), 0);
      g.order = 4;
      recompute = 0;
      ASSERT_EQ(Spectrogram(coefficients.value, g, &recompute, &output.value), 0);
      EXPECT_EQ(recompute, 0);
      int32_t rows, cols;
      stepped[l][centred] = Image(output.value, &rows, &cols);
      EXPECT_LE(RelativeDifference(stepped[l][centred], fresh[l][centred]), 1e-13);
      if (l > 0) {
        EXPECT_LE(RelativeDifference(fresh[l][centred], fresh[0][centred]), 1e-13);
        EXPECT_LE(RelativeDifference(stepped[l][centred], stepped[0][centred]), 1e-13);
      }
    }
  }
}

TEST(GaborSpectrogram, IdenticalCallLeavesTheImageAlone) {
  Ref coefficients;
  StoreCoefficients(coefficients.value, 2, 8, 8, 2, 3);
  Ref output;
  const Geometry g{8, 8, 2, 0, 3, false, 1, 1, 0, 0};
  uint8_t recompute = 0;
  ASSERT_EQ(Spectrogram(coefficients.value, g, &recompute, &output.value), 0);
  int32_t rows, cols;
  const auto first = Image(output.value, &rows, &cols);
  // The same order again returns at once: even other coefficients do not enter.
  Ref other;
  StoreCoefficients(other.value, 2, 8, 8, 2, 4);
  for (uintptr_t source : {coefficients.value, other.value}) {
    recompute = 0;
    ASSERT_EQ(Spectrogram(source, g, &recompute, &output.value), 0);
    EXPECT_EQ(recompute, 0);
    EXPECT_EQ(Image(output.value, &rows, &cols), first);
  }
  // Forcing recomputes, and gives the same image to rounding.
  recompute = 1;
  ASSERT_EQ(Spectrogram(coefficients.value, g, &recompute, &output.value), 0);
  EXPECT_EQ(recompute, 1);
  EXPECT_LE(RelativeDifference(Image(output.value, &rows, &cols), first), 1e-14);
}

TEST(GaborSpectrogram, WhatForcesAFullComputation) {
  Ref coefficients;
  const auto C = StoreCoefficients(coefficients.value, 2, 8, 8, 2, 21);
  const Geometry base{8, 8, 2, 0, 1, false, 1, 1, 0, 0};
  struct Change {
    const char* what;
    Geometry g;
    uint8_t recomputed;
  } changes[] = {
      {"firstBin", {8, 8, 2, 0, 2, false, 1, 1, 1, 0}, 1},
      {"binCount", {8, 8, 2, 0, 2, false, 1, 1, 0, 5}, 1},
      {"tx", {8, 8, 2, 0, 2, false, 2, 1, 0, 0}, 1},
      {"fy", {8, 8, 2, 0, 2, false, 1, 2, 0, 0}, 1},
      {"binCount equal to all", {8, 8, 2, 0, 2, false, 1, 1, 0, 8}, 0},
      {"variance", {8, 8, 2, 2.5, 2, false, 1, 1, 0, 0}, 0},
      {"centred", {8, 8, 2, 0, 2, true, 1, 1, 0, 0}, 0},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    Ref output;
    uint8_t recompute = 0;
    ASSERT_EQ(Spectrogram(coefficients.value, base, &recompute, &output.value), 0);
    recompute = 0;
    ASSERT_EQ(Spectrogram(coefficients.value, change.g, &recompute, &output.value), 0);
    EXPECT_EQ(recompute, change.recomputed);
    int32_t rows, cols, er, ec;
    const auto image = Image(output.value, &rows, &cols);
    // Incremental: the stored order-1 image plus the order-2 band of the new settings.
    auto expected = Expected(C, 2, change.g, change.recomputed ? 0 : 2, 2, &er, &ec);
    if (!change.recomputed) {
      const auto stored = Expected(C, 2, base, 0, 1, &er, &ec);
      for (size_t j = 0; j < expected.size(); ++j) expected[j] += stored[j];
    }
    EXPECT_LE(RelativeDifference(image, expected), 1e-12);
  }
}

TEST(GaborSpectrogram, AnotherCoefficientObjectAddsItsBand) {
  Ref first, second;
  const auto A = StoreCoefficients(first.value, 3, 8, 8, 2, 31);
  const auto B = StoreCoefficients(second.value, 3, 8, 8, 2, 32);
  Ref output;
  uint8_t recompute = 0;
  const Geometry order0{8, 8, 2, 0, 0, false, 1, 1, 0, 0}, order2{8, 8, 2, 0, 2, false, 1, 1, 0, 0};
  ASSERT_EQ(Spectrogram(first.value, order0, &recompute, &output.value), 0);
  recompute = 0;
  ASSERT_EQ(Spectrogram(second.value, order2, &recompute, &output.value), 0);
  EXPECT_EQ(recompute, 0);
  int32_t rows, cols, er, ec;
  auto expected = Expected(A, 3, order0, 0, 0, &er, &ec);
  const auto band = Expected(B, 3, order2, 1, 2, &er, &ec);
  for (size_t j = 0; j < expected.size(); ++j) expected[j] += band[j];
  EXPECT_LE(RelativeDifference(Image(output.value, &rows, &cols), expected), 1e-12);
}

// Two tones at bins 3 and 9 of 32 (well apart): the auto terms sit at their frequencies, the
// cross term of the Wigner-Ville distribution at the midpoint bin 6. Prints the cross-term and
// auto-term levels per order.
TEST(GaborSpectrogram, CrossTermOfTwoTonesPerOrder) {
  const int32_t len = 512, L = 64, dM = 8, N = 32;
  std::vector<double> x(len);
  for (int32_t n = 0; n < len; ++n) {
    x[n] = std::cos(2 * std::numbers::pi * 3 * n / N) + std::cos(2 * std::numbers::pi * 9 * n / N);
  }
  // a Gaussian analysis window
  std::vector<double> w(L);
  for (int32_t n = 0; n < L; ++n) {
    const double t = n - L / 2.0;
    w[n] = std::exp(-std::numbers::pi * t * t / (dM * N));
  }
  HostArray window = zel::test::SignalArray(w, false);
  const GaborSettings settings{window.handle(), dM, N};
  Ref coefficients;
  HostArray signal = zel::test::SignalArray(x, false);
  ASSERT_EQ(ZelReDGTH(coefficients.value, signal.handle(), &settings), 0);
  Ref output;
  double marginalAtZero = 0, previousCross = 0, previousAuto = 0;
  for (int32_t order = 0; order <= 6; ++order) {
    uint8_t recompute = 1;
    const Geometry g{len / dM, N, dM, 0, order, false, 1, 1, 0, 0};
    ASSERT_EQ(Spectrogram(coefficients.value, g, &recompute, &output.value), 0);
    int32_t rows, cols;
    const auto image = Image(output.value, &rows, &cols);
    ASSERT_EQ(cols, N / 2);
    // over the middle rows, away from the ends: the auto term at bin 3, the time marginal (the
    // sum over the bins) and the largest magnitude at the cross term's bin 6
    double autoLevel = 0, marginal = 0, crossPeak = 0;
    int32_t counted = 0;
    for (int32_t r = rows / 4; r < 3 * rows / 4; ++r) {
      const double* row = image.data() + static_cast<size_t>(r) * cols;
      autoLevel += row[3];
      for (int32_t c = 0; c < cols; ++c) marginal += row[c];
      crossPeak = std::max(crossPeak, std::abs(row[6]));
      ++counted;
    }
    autoLevel /= counted;
    marginal /= counted;
    if (order == 0) marginalAtZero = marginal;
    std::printf("order %d: auto %.4g, marginal %.4g, cross peak %.3g, cross/auto %.3g\n", order,
                autoLevel, marginal, crossPeak, crossPeak / autoLevel);
    // Each order adds the terms of coefficients further apart along the tones: the image
    // concentrates on them (and, with redundant coefficients, gains mass) as it nears the
    // Wigner-Ville distribution of the expansion, whose cross term grows in turn.
    EXPECT_GT(autoLevel, previousAuto) << order;
    EXPECT_GT(marginal, 0.9 * marginalAtZero) << order;
    if (order == 0) {
      EXPECT_LT(crossPeak, 2e-3 * autoLevel);
    } else if (order >= 3) {
      EXPECT_GT(crossPeak, previousCross) << order;  // nearer the Wigner-Ville distribution
    }
    previousCross = crossPeak;
    previousAuto = autoLevel;
  }
}

TEST(GaborSpectrogram, CodesInTheirOrder) {
  Ref good, badStep, realKind, noRows, oddBins, oneBin, zeroVariance;
  StoreCoefficients(good.value, 2, 4, 8, 2, 1);
  StoreCoefficients(badStep.value, 2, 4, 8, 3, 1);  // a time step the Gabor transform accepts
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
  StoreCoefficients(oneBin.value, 3, 4, 1, 2, 1);        // kind 3 with one bin: no positive bins
  StoreCoefficients(zeroVariance.value, 2, 4, 1, 1, 1);  // default variance floor(1/2)/pi = 0
  const uintptr_t dead = 8;                              // never an object's address
  const double nan = std::nan("");

  struct Case {
    const char* what;
    uintptr_t coefficients;
    double tx, fy;
    int32_t order;
    int32_t code;
    bool outputMade;  // whether the call gets as far as making (or emptying) the output
  } cases[] = {
      {"dead reference before everything", dead, 0, 0, -1, kNotAnalysisObject, false},
      {"tx zero", good.value, 0, 1, -1, kResolution, false},
      {"fy negative", good.value, 1, -2, 0, kResolution, false},
      {"tx not a number", good.value, nan, 1, 0, kResolution, false},
      {"negative order", good.value, 1, 1, -1, kNegativeOrder, false},
      {"time step 3 before the kind", badStep.value, 1, 1, 0, kBadSettings, true},
      {"kind 1", realKind.value, 1, 1, 0, kNoUsableData, true},
      {"no rows", noRows.value, 1, 1, 0, kEmpty, true},
      {"bins not a power of two", oddBins.value, 1, 1, 0, kEmpty, true},
      {"default variance zero", zeroVariance.value, 1, 1, 0, kVariance, true},
      {"no bins on the positive half", oneBin.value, 1, 1, 0, kBinRange, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new output (number 0) is made only once the settings pass; an existing spectrogram is
    // emptied by a failing call.
    uintptr_t made = 0;
    uint8_t recompute = 0;
    EXPECT_EQ(ZelGaborSpH(c.coefficients, 0, 0, c.order, c.tx, c.fy, 0, 0, &recompute, &made),
              c.code);
    EXPECT_EQ(made != 0, c.outputMade);
    if (made != 0) {
      EXPECT_EQ(RowsOf(made), 0);
      // the object made by the failed call is an analysis object: the next call reuses it
      const uintptr_t again = made;
      ASSERT_EQ(ZelGaborSpH(good.value, 0, 0, 1, 1, 1, 0, 0, &recompute, &made), 0);
      EXPECT_EQ(made, again);
      EXPECT_EQ(recompute, 1);
      EXPECT_EQ(ZelDisposeRefH(made), 0);
    }
    Ref existing;
    ASSERT_EQ(ZelGaborSpH(good.value, 0, 0, 1, 1, 1, 0, 0, &recompute, &existing.value), 0);
    const uintptr_t before = existing.value;
    EXPECT_EQ(
        ZelGaborSpH(c.coefficients, 0, 0, c.order, c.tx, c.fy, 0, 0, &recompute, &existing.value),
        c.code);
    EXPECT_EQ(existing.value, before);
    EXPECT_EQ(RowsOf(existing.value) == 0, c.outputMade);
  }
  // Nowhere to put the image.
  uint8_t recompute = 0;
  EXPECT_EQ(ZelGaborSpH(good.value, 0, 0, 1, 1, 1, 0, 0, &recompute, nullptr), kNotAnalysisObject);
}

TEST(GaborSpectrogram, OutputMayBeTheCoefficientObject) {
  Ref object;
  const auto C = StoreCoefficients(object.value, 2, 6, 8, 2, 41);
  const Geometry g{6, 8, 2, 0, 2, false, 1, 1, 0, 0};
  uintptr_t output = object.value;
  uint8_t recompute = 0;
  ASSERT_EQ(Spectrogram(object.value, g, &recompute, &output), 0);
  EXPECT_EQ(output, object.value);
  int32_t rows, cols, er, ec;
  EXPECT_LE(
      RelativeDifference(Image(object.value, &rows, &cols), Expected(C, 2, g, 0, 2, &er, &ec)),
      1e-12);
}

// Counts the allocations of a call by failing each in turn, without expectations.
template <class Call>
long AllocationSites(Call&& call) {
  for (long n = 1;; ++n) {
    zel::testing::FailAllocation(n);
    call();
    const bool fired = zel::testing::AllocationFailureFired();
    zel::testing::ClearAllocationFailure();
    if (!fired) return n - 1;
  }
}

TEST(GaborSpectrogram, OutOfMemory) {
  // The default variance takes the direct convolutions, the small one (a frequency kernel wider
  // than the axis) the transforms.
  for (const auto& [kind, variance] :
       {std::pair{2, 0.0}, std::pair{3, 0.0}, std::pair{2, 0.02}, std::pair{3, 0.02}}) {
    SCOPED_TRACE(::testing::Message() << "kind " << kind << " variance " << variance);
    Ref coefficients;
    const auto C = StoreCoefficients(coefficients.value, kind, 6, 8, 2, 51);
    const Geometry order1{6, 8, 2, variance, 1, false, 2, 1, 0, 0},
        order2{6, 8, 2, variance, 2, false, 2, 1, 0, 0};
    Ref output;
    // Full computations into an empty object: its state is read after each run and the matrix
    // released (Reset allocates nothing), so that a run that succeeds leaves as many live
    // blocks as one that fails. The image's storage is allocated last (-42641); every other
    // allocation (working memory, plans, the record) gives -20001.
    int32_t rows = -1;
    std::vector<double> image;
    auto full = [&] {
      uint8_t force = 1;
      const int32_t code = Spectrogram(coefficients.value, order2, &force, &output.value);
      int32_t cols;
      rows = RowsOf(output.value);
      if (code == 0) image = Image(output.value, &rows, &cols);
      zel::tf::Reset(reinterpret_cast<zel::tf::C2DArray*>(output.value), 10);
      return code;
    };
    const long sites = AllocationSites(full);
    ASSERT_GT(sites, 3);
    const auto last = zel::test::FailEachAllocation(
        full, [&](long n) { return n == sites ? kObjectNoMemory : kNoMemory; },
        [&](long n) { EXPECT_EQ(rows, 0) << n; });
    EXPECT_EQ(last.code, 0);
    EXPECT_EQ(last.failingRuns, sites);
    int32_t er, ec;
    EXPECT_LE(RelativeDifference(image, Expected(C, kind, order2, 0, 2, &er, &ec)), 1e-12);

    // An incremental step from the order-1 image fails with -20001 only and leaves the image
    // empty; the order-1 image is then made again (the failure has fired, so nothing else
    // fails) to keep the live blocks level.
    uint8_t recompute = 0;
    ASSERT_EQ(Spectrogram(coefficients.value, order1, &recompute, &output.value), 0);
    const auto step = zel::test::FailEachAllocation(
        [&] {
          uint8_t flag = 0;
          const int32_t code = Spectrogram(coefficients.value, order2, &flag, &output.value);
          if (code != 0) {
            EXPECT_EQ(RowsOf(output.value), 0);
            EXPECT_EQ(Spectrogram(coefficients.value, order1, &flag, &output.value), 0);
          }
          return code;
        },
        kNoMemory, [](long) {});
    EXPECT_EQ(step.code, 0);
    EXPECT_GT(step.failingRuns, 3);
    int32_t cols;
    EXPECT_LE(RelativeDifference(Image(output.value, &rows, &cols),
                                 Expected(C, kind, order2, 0, 2, &er, &ec)),
              1e-12);
  }
}

}  // namespace
