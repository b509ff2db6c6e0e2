// The radix kernels against direct DFTs in long double: every shape of every radix, with
// strides, several transforms per call, in place (twiddle kernels) and out of place, and the
// two twiddle kernels as the stage that merges p spectra of length m into one of length p*m;
// the kernel tables of every level the processor runs.
#include "fft/kernels/kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <vector>

#include "tests/fft/vector_levels.h"

namespace zel::fft {
namespace {

using Complex = std::complex<long double>;

constexpr int kRadices[] = {2,  3,  4,  5,  7,  8,  9,  10, 11, 13, 14,
                            16, 17, 18, 19, 29, 31, 32, 37, 41, 43};
constexpr double kTolerance = 1e-15;    // relative rms error
constexpr double kSentinel = -12345.0;  // fills the gaps between strided elements

// e^(-2 pi i num/den) with the angle reduced first, so large products stay exact.
Complex UnitRoot(long long num, long long den) {
  num %= den;
  if (num < 0) num += den;
  const long double angle = -2.0L * 3.141592653589793238462643383279502884L * num / den;
  return {std::cos(angle), std::sin(angle)};
}

std::vector<Complex> DirectDft(const std::vector<Complex>& x) {
  const long long n = static_cast<long long>(x.size());
  std::vector<Complex> roots(x.size()), y(x.size());
  for (long long j = 0; j < n; ++j) roots[j] = UnitRoot(j, n);
  for (long long k = 0; k < n; ++k) {
    Complex sum = 0;
    for (long long j = 0; j < n; ++j) sum += x[j] * roots[j * k % n];
    y[k] = sum;
  }
  return y;
}

// The halfcomplex packing of the spectrum of a real sequence of length n.
std::vector<long double> Halfcomplex(const std::vector<Complex>& spectrum) {
  const std::size_t n = spectrum.size();
  std::vector<long double> packed(n);
  for (std::size_t k = 0; k <= n / 2; ++k) packed[k] = spectrum[k].real();
  for (std::size_t k = 1; k <= (n - 1) / 2; ++k) packed[n - k] = spectrum[k].imag();
  return packed;
}

class ErrorMeter {
 public:
  void Add(Complex got, Complex want) {
    error_ += std::norm(got - want);
    size_ += std::norm(want);
  }
  double Relative() const { return static_cast<double>(std::sqrt(error_ / size_)); }

 private:
  long double error_ = 0;
  long double size_ = 0;
};

// Elements between the strided ones must keep the sentinel.
void ExpectGapsUntouched(const std::vector<double>& v, std::ptrdiff_t stride) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (static_cast<std::ptrdiff_t>(i) % stride != 0) {
      ASSERT_EQ(v[i], kSentinel) << "at " << i;
    }
  }
}

std::vector<double> RandomDoubles(std::size_t n, unsigned seed) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = uniform(engine);
  return v;
}

// Twiddle tables as the plan stores them, e^(-2 pi i rj/(pm)) for column j = 1..m-1, row
// r = 1..p-1: at (j-1)(p-1) + (r-1), or in the four-lane layout for columns j = 0..m-1 at
// (j-l)(p-1) + (r-1)*4 + l, l = j % 4 (the last group of four columns padded).
struct TwiddleTable {
  std::vector<double> cos, sin;
  TwiddleTable(int p, int m, bool fourLane = false) {
    const std::size_t groups = static_cast<std::size_t>((m + 3) / 4);
    const std::size_t size =
        fourLane ? groups * 4 * (p - 1) : static_cast<std::size_t>((p - 1) * (m - 1));
    cos.assign(size + 1, 0.0);  // one more keeps data() valid when m = 1
    sin.assign(size + 1, 0.0);
    for (int j = fourLane ? 0 : 1; j < m; ++j) {
      const int l = j % 4;
      for (int r = 1; r < p; ++r) {
        const Complex w = UnitRoot(static_cast<long long>(r) * j, static_cast<long long>(p) * m);
        const int at = fourLane ? (j - l) * (p - 1) + (r - 1) * 4 + l : (j - 1) * (p - 1) + (r - 1);
        cos[at] = static_cast<double>(w.real());
        sin[at] = static_cast<double>(w.imag());
      }
    }
  }
};

// The kernel tables of the level under test.
class KernelsAtLevel : public AtVectorLevel {
 protected:
  const KernelTables& Tables() const { return KernelTablesFor(GetParam()); }
};
ZEL_FFT_TEST_AT_EVERY_LEVEL(KernelsAtLevel);

TEST_P(KernelsAtLevel, ExactlyTheKernelRadicesHaveAllFourShapes) {
  for (int radix = 0; radix < kKernelTableSize; ++radix) {
    SCOPED_TRACE(radix);
    bool listed = false;
    for (int p : kRadices) listed = listed || p == radix;
    EXPECT_EQ(Tables().complex[radix] != nullptr, listed);
    EXPECT_EQ(Tables().complexTwiddle[radix] != nullptr, listed);
    EXPECT_EQ(Tables().real[radix] != nullptr, listed);
    EXPECT_EQ(Tables().realTwiddle[radix] != nullptr, listed);
  }
}

// The plain level reaches the tables every build has; on x86-64 the four-lane levels reach other
// kernels exactly at the radices with four-lane ones, and the AVX-512 level yet others (its own
// copy of them) at the same radices.
TEST_P(KernelsAtLevel, FourLaneKernelsReplaceExactlyTheirRadices) {
  constexpr int kFourLane[] = {2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 16, 32};
  bool wide = false;
#if defined(__x86_64__)
  wide = HasFourLanes(GetParam());
  if (GetParam() == VectorLevel::kAvx512) {
    const KernelTables& avx2 = KernelTablesFor(VectorLevel::kAvx2Fma);
    for (int p : kFourLane) {
      SCOPED_TRACE(p);
      EXPECT_NE(Tables().complex[p], avx2.complex[p]);
      EXPECT_NE(Tables().complexTwiddle[p], avx2.complexTwiddle[p]);
      EXPECT_NE(Tables().real[p], avx2.real[p]);
      EXPECT_NE(Tables().realTwiddle[p], avx2.realTwiddle[p]);
    }
  }
#endif
  for (int radix = 0; radix < kKernelTableSize; ++radix) {
    SCOPED_TRACE(radix);
    bool fourLane = false;
    for (int p : kFourLane) fourLane = fourLane || p == radix;
    const bool replaced = wide && fourLane;
    EXPECT_EQ(Tables().complex[radix] != kComplexKernels[radix], replaced);
    EXPECT_EQ(Tables().complexTwiddle[radix] != kComplexTwiddleKernels[radix], replaced);
    EXPECT_EQ(Tables().real[radix] != kRealKernels[radix], replaced);
    EXPECT_EQ(Tables().realTwiddle[radix] != kRealTwiddleKernels[radix], replaced);
  }
}

// Transform t reads in[t*iv + j*is] and writes out[t*ov + k*os], with ov = p*os + gap: the
// transforms of a leaf (iv = the leaf's stride, is = iv*howmany, no gap) and the same
// transform of neighbouring subproblems (iv = 1, outputs further apart).
struct LoopCase {
  std::ptrdiff_t is, os, howmany, iv, gap;
};
// On four lanes, howmany 6 and 7 end on a group of four that overlaps the one before (with
// unit and strided input), 9 and 5 on a transform alone; on two lanes they run in pairs and a
// single. Output strides other than 1 take pairs and singles throughout. Rows 256 elements
// apart or more go eight transforms at a time through a block (radices from 8), then as above:
// 8 is one block, 11 a block and an overlapping group, 13 a block, a group and a single, 17 two
// blocks and a single.
constexpr LoopCase kLoopCases[] = {
    {1, 1, 1, 1, 0},   {3, 1, 3, 1, 0},    {4, 1, 2, 2, 0},    {2, 3, 2, 1, 0},
    {12, 2, 4, 3, 0},  {7, 1, 7, 1, 0},    {18, 1, 9, 2, 0},   {8, 1, 8, 1, 5},
    {11, 1, 6, 1, 3},  {9, 2, 5, 1, 1},    {14, 1, 7, 2, 2},   {12, 1, 6, 2, 0},
    {256, 1, 8, 1, 0}, {300, 1, 11, 1, 0}, {257, 1, 13, 1, 2}, {512, 1, 17, 1, 0}};

struct LoopLayout {
  LoopCase c;
  int p;
  std::ptrdiff_t ov() const { return p * c.os + c.gap; }
  std::ptrdiff_t In(std::ptrdiff_t t, int j) const { return t * c.iv + j * c.is; }
  std::ptrdiff_t Out(std::ptrdiff_t t, int k) const { return t * ov() + k * c.os; }
  std::size_t InSize() const { return static_cast<std::size_t>(In(c.howmany - 1, p - 1) + 1); }
  std::size_t OutSize() const { return static_cast<std::size_t>(Out(c.howmany, 0)); }
  // Every element the kernel must not write keeps the sentinel.
  void ExpectOnlyOutputsWritten(const std::vector<double>& out) const {
    std::vector<bool> written(out.size());
    for (std::ptrdiff_t t = 0; t < c.howmany; ++t) {
      for (int k = 0; k < p; ++k) written[static_cast<std::size_t>(Out(t, k))] = true;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (!written[i]) {
        ASSERT_EQ(out[i], kSentinel) << "at " << i;
      }
    }
  }
};

testing::Message Describe(const LoopLayout& l) {
  return testing::Message() << "p=" << l.p << " is=" << l.c.is << " os=" << l.c.os
                            << " howmany=" << l.c.howmany << " iv=" << l.c.iv << " ov=" << l.ov();
}

TEST_P(KernelsAtLevel, ComplexKernelTransformsAreTheDirectDft) {
  for (int p : kRadices) {
    for (const LoopCase& c : kLoopCases) {
      const LoopLayout layout{c, p};
      SCOPED_TRACE(Describe(layout));
      const std::vector<double> inRe = RandomDoubles(layout.InSize(), 1 + p);
      const std::vector<double> inIm = RandomDoubles(layout.InSize(), 100 + p);
      std::vector<double> outRe(layout.OutSize(), kSentinel), outIm(outRe.size(), kSentinel);
      Tables().complex[p](inRe.data(), inIm.data(), outRe.data(), outIm.data(), c.is, c.os,
                          c.howmany, c.iv, layout.ov());
      ErrorMeter meter;
      for (std::ptrdiff_t t = 0; t < c.howmany; ++t) {
        std::vector<Complex> x(p);
        for (int j = 0; j < p; ++j) x[j] = {inRe[layout.In(t, j)], inIm[layout.In(t, j)]};
        const std::vector<Complex> want = DirectDft(x);
        for (int k = 0; k < p; ++k) {
          meter.Add({outRe[layout.Out(t, k)], outIm[layout.Out(t, k)]}, want[k]);
        }
      }
      EXPECT_LT(meter.Relative(), kTolerance);
      layout.ExpectOnlyOutputsWritten(outRe);
      layout.ExpectOnlyOutputsWritten(outIm);
    }
  }
}

TEST_P(KernelsAtLevel, RealKernelTransformsAreTheHalfcomplexDirectDft) {
  for (int p : kRadices) {
    for (const LoopCase& c : kLoopCases) {
      const LoopLayout layout{c, p};
      SCOPED_TRACE(Describe(layout));
      const std::vector<double> in = RandomDoubles(layout.InSize(), 200 + p);
      std::vector<double> out(layout.OutSize(), kSentinel);
      Tables().real[p](in.data(), out.data(), c.is, c.os, c.howmany, c.iv, layout.ov());
      ErrorMeter meter;
      for (std::ptrdiff_t t = 0; t < c.howmany; ++t) {
        std::vector<Complex> x(p);
        for (int j = 0; j < p; ++j) x[j] = in[layout.In(t, j)];
        const std::vector<long double> want = Halfcomplex(DirectDft(x));
        for (int k = 0; k < p; ++k) meter.Add(out[layout.Out(t, k)], want[k]);
      }
      EXPECT_LT(meter.Relative(), kTolerance);
      layout.ExpectOnlyOutputsWritten(out);
    }
  }
}

// 11 and 18 take the four-column paths of both stages as well as their remainders.
constexpr int kColumnCounts[] = {1, 2, 3, 4, 5, 8, 11, 18};
constexpr std::ptrdiff_t kStrides[] = {1, 2};

// The stage merges the m-point spectra of the p decimated sequences x[r + p*j] (block r at
// r*m) into the spectrum of x itself, of length g = p*m; with m = 1 it is the body in place.
TEST_P(KernelsAtLevel, ComplexTwiddleKernelMergesDecimatedSpectraIntoTheFullSpectrum) {
  for (int p : kRadices) {
    for (int m : kColumnCounts) {
      for (std::ptrdiff_t s : kStrides) {
        SCOPED_TRACE(testing::Message() << "p=" << p << " m=" << m << " s=" << s);
        const int g = p * m;
        const std::vector<double> xr = RandomDoubles(g, 300 + g);
        const std::vector<double> xi = RandomDoubles(g, 400 + g);
        std::vector<double> re(static_cast<std::size_t>(g * s), kSentinel);
        std::vector<double> im(re.size(), kSentinel);
        for (int r = 0; r < p; ++r) {
          std::vector<Complex> sub(m);
          for (int j = 0; j < m; ++j) sub[j] = {xr[r + p * j], xi[r + p * j]};
          const std::vector<Complex> spectrum = DirectDft(sub);
          for (int k = 0; k < m; ++k) {
            re[(r * m + k) * s] = static_cast<double>(spectrum[k].real());
            im[(r * m + k) * s] = static_cast<double>(spectrum[k].imag());
          }
        }
        const TwiddleTable table(p, m, Tables().fourLaneTwiddles[p]);
        Tables().complexTwiddle[p](re.data(), im.data(), table.cos.data(), table.sin.data(), s, m);
        std::vector<Complex> x(g);
        for (int j = 0; j < g; ++j) x[j] = {xr[j], xi[j]};
        const std::vector<Complex> want = DirectDft(x);
        ErrorMeter meter;
        for (int k = 0; k < g; ++k) meter.Add({re[k * s], im[k * s]}, want[k]);
        EXPECT_LT(meter.Relative(), kTolerance);
        ExpectGapsUntouched(re, s);
        ExpectGapsUntouched(im, s);
      }
    }
  }
}

// The real stage: p halfcomplex blocks of the decimated real sequences become the halfcomplex
// spectrum of x. m = 1 is column 0 alone, m = 2 adds the middle column, m = 3 one column pair,
// m = 4 and 8 pairs and the middle column.
TEST_P(KernelsAtLevel, RealTwiddleKernelMergesHalfcomplexBlocksIntoTheFullSpectrum) {
  for (int p : kRadices) {
    for (int m : kColumnCounts) {
      for (std::ptrdiff_t s : kStrides) {
        SCOPED_TRACE(testing::Message() << "p=" << p << " m=" << m << " s=" << s);
        const int g = p * m;
        const std::vector<double> signal = RandomDoubles(g, 500 + g);
        std::vector<double> data(static_cast<std::size_t>(g * s), kSentinel);
        for (int r = 0; r < p; ++r) {
          std::vector<Complex> sub(m);
          for (int j = 0; j < m; ++j) sub[j] = signal[r + p * j];
          const std::vector<long double> block = Halfcomplex(DirectDft(sub));
          for (int k = 0; k < m; ++k) data[(r * m + k) * s] = static_cast<double>(block[k]);
        }
        const TwiddleTable table(p, m, Tables().fourLaneTwiddles[p]);
        Tables().realTwiddle[p](data.data(), table.cos.data(), table.sin.data(), s, m);
        std::vector<Complex> x(signal.begin(), signal.end());
        const std::vector<long double> want = Halfcomplex(DirectDft(x));
        ErrorMeter meter;
        for (int k = 0; k < g; ++k) meter.Add(data[k * s], want[k]);
        EXPECT_LT(meter.Relative(), kTolerance);
        ExpectGapsUntouched(data, s);
      }
    }
  }
}

// Long stages: the rows lie far apart, so the kernels take the columns in blocks; m is chosen
// so that whole blocks, a partial block and (for the real stage) the middle column all occur.
// The reference is the stage itself, column by column:
//   X[k + qm] = sum_r e^(-2 pi i rk/g) Y_r[k] e^(-2 pi i rq/p).
struct LongStage {
  int m;
  std::ptrdiff_t s;
};
constexpr LongStage kLongStages[] = {{263, 1}, {290, 1}, {130, 2}};

std::vector<Complex> StageReference(int p, int m, const std::vector<Complex>& y) {
  // Both factors are powers of w = e^(-2 pi i/g): w^(rk) w^(rqm) = w^(r i), i = k + qm.
  const long long g = static_cast<long long>(p) * m;
  std::vector<Complex> roots(y.size()), x(y.size());
  for (long long i = 0; i < g; ++i) roots[i] = UnitRoot(i, g);
  for (long long i = 0; i < g; ++i) {
    const long long k = i % m;
    Complex sum = 0;
    for (long long r = 0; r < p; ++r) sum += y[r * m + k] * roots[r * i % g];
    x[i] = sum;
  }
  return x;
}

TEST_P(KernelsAtLevel, ComplexTwiddleKernelLongStagesMatchTheStageFormula) {
  for (int p : kRadices) {
    for (const LongStage& c : kLongStages) {
      SCOPED_TRACE(testing::Message() << "p=" << p << " m=" << c.m << " s=" << c.s);
      const int g = p * c.m;
      const std::vector<double> yr = RandomDoubles(g, 800 + g), yi = RandomDoubles(g, 900 + g);
      std::vector<double> re(static_cast<std::size_t>(g * c.s), kSentinel);
      std::vector<double> im(re.size(), kSentinel);
      std::vector<Complex> y(g);
      for (int i = 0; i < g; ++i) {
        re[i * c.s] = yr[i];
        im[i * c.s] = yi[i];
        y[i] = {yr[i], yi[i]};
      }
      const TwiddleTable table(p, c.m, Tables().fourLaneTwiddles[p]);
      Tables().complexTwiddle[p](re.data(), im.data(), table.cos.data(), table.sin.data(), c.s,
                                 c.m);
      const std::vector<Complex> want = StageReference(p, c.m, y);
      ErrorMeter meter;
      for (int i = 0; i < g; ++i) meter.Add({re[i * c.s], im[i * c.s]}, want[i]);
      EXPECT_LT(meter.Relative(), kTolerance);
      ExpectGapsUntouched(re, c.s);
      ExpectGapsUntouched(im, c.s);
    }
  }
}

TEST_P(KernelsAtLevel, RealTwiddleKernelLongStagesMatchTheStageFormula) {
  for (int p : kRadices) {
    for (const LongStage& c : kLongStages) {
      SCOPED_TRACE(testing::Message() << "p=" << p << " m=" << c.m << " s=" << c.s);
      const int g = p * c.m;
      const std::vector<double> packed = RandomDoubles(g, 1000 + g);
      std::vector<double> data(static_cast<std::size_t>(g * c.s), kSentinel);
      for (int i = 0; i < g; ++i) data[i * c.s] = packed[i];
      // Block r holds the halfcomplex spectrum Y_r of some real sequence of length m.
      std::vector<Complex> y(g);
      for (int r = 0; r < p; ++r) {
        const double* block = packed.data() + r * c.m;
        for (int k = 0; k < c.m; ++k) {
          const int low = 2 * k <= c.m ? k : c.m - k;
          const long double imag = (low == 0 || 2 * low == c.m) ? 0.0L : block[c.m - low];
          y[r * c.m + k] = {block[low], low == k ? imag : -imag};
        }
      }
      const TwiddleTable table(p, c.m, Tables().fourLaneTwiddles[p]);
      Tables().realTwiddle[p](data.data(), table.cos.data(), table.sin.data(), c.s, c.m);
      const std::vector<long double> want = Halfcomplex(StageReference(p, c.m, y));
      ErrorMeter meter;
      for (int i = 0; i < g; ++i) meter.Add(data[i * c.s], want[i]);
      EXPECT_LT(meter.Relative(), kTolerance);
      ExpectGapsUntouched(data, c.s);
    }
  }
}

// Radix 2 is defined by exact formulas: the butterflies, and for even m the middle column is
// only negated in its second block. (The two-lane kernels only: the four-lane ones fuse the
// twiddle products into multiply-adds, which round differently.)
TEST(Radix2, RealStageFollowsTheButterflyFormulasExactly) {
  for (int m : {2, 4, 5, 6}) {
    SCOPED_TRACE(m);
    const std::vector<double> y = RandomDoubles(2 * m, 600 + m);
    const TwiddleTable table(2, m);
    std::vector<double> got = y;
    kRealTwiddleKernels[2](got.data(), table.cos.data(), table.sin.data(), 1, m);
    std::vector<double> want = y;
    want[0] = y[0] + y[m];
    want[m] = y[0] - y[m];
    for (int k = 1; 2 * k < m; ++k) {
      const double wc = table.cos[k - 1], ws = table.sin[k - 1];
      const double a = y[k], b = y[m - k];
      const double u = y[m + k] * wc - y[2 * m - k] * ws;
      const double v = y[m + k] * ws + y[2 * m - k] * wc;
      want[k] = a + u;
      want[m - k] = a - u;
      want[m + k] = v - b;
      want[2 * m - k] = v + b;
    }
    if (m % 2 == 0) want[m + m / 2] = -y[m + m / 2];
    for (int i = 0; i < 2 * m; ++i) EXPECT_EQ(got[i], want[i]) << i;
  }
}

TEST(Radix2, ComplexStageFollowsTheButterflyFormulasExactly) {
  const int m = 5;
  const std::vector<double> re = RandomDoubles(2 * m, 700), im = RandomDoubles(2 * m, 701);
  const TwiddleTable table(2, m);
  std::vector<double> gotRe = re, gotIm = im;
  kComplexTwiddleKernels[2](gotRe.data(), gotIm.data(), table.cos.data(), table.sin.data(), 1, m);
  for (int k = 0; k < m; ++k) {
    SCOPED_TRACE(k);
    const double wc = k == 0 ? 1.0 : table.cos[k - 1], ws = k == 0 ? 0.0 : table.sin[k - 1];
    const double tr = k == 0 ? re[m] : re[m + k] * wc - im[m + k] * ws;
    const double ti = k == 0 ? im[m] : re[m + k] * ws + im[m + k] * wc;
    EXPECT_EQ(gotRe[k], re[k] + tr);
    EXPECT_EQ(gotIm[k], im[k] + ti);
    EXPECT_EQ(gotRe[m + k], re[k] - tr);
    EXPECT_EQ(gotIm[m + k], im[k] - ti);
  }
}

}  // namespace
}  // namespace zel::fft
