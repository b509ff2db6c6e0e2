// The two-dimensional Gabor transform and expansion through their entry points: the separable
// definition (the one-dimensional closed form down the columns, then along the rows), round
// trips with dual windows, codes, empty outputs after failures, out of memory and host failures.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tests/support/analysis_fixtures.h"
#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "tests/timefreq/gabor/gabor_testing.h"
#include "timefreq/exports/chirpa.h"

namespace {

using Complex = std::complex<double>;
using zel::test::HostArray;

// -42602, the host resize failure code, is written inline below.
constexpr int32_t kEmpty = -42601, kBadSettings = -42619, kNoMemory = -20001;

using Settings = zel::test::GaborWindowSettings;

// The separable definition, [m1][k1][m2][k2].
std::vector<Complex> Separable(const std::vector<double>& image, int H, int W,
                               const std::vector<double>& g1, int dM1, int N1,
                               const std::vector<double>& g2, int dM2, int N2) {
  // Time positions round up: H = 12 with dM1 = 4 gives 3, and H = 7 with dM1 = 8 gives 1.
  const int R1 = (H + dM1 - 1) / dM1, R2 = (W + dM2 - 1) / dM2;
  std::vector<std::vector<Complex>> columns(W);
  for (int c = 0; c < W; ++c) {
    std::vector<Complex> x(H);
    for (int r = 0; r < H; ++r) x[r] = image[r * W + c];
    // Each column transform holds R1 * N1 coefficients. Index b takes one of them from every
    // column to form a row for the second transform.
    columns[c] = zel::test::GaborClosedForm(x, g1, dM1, N1);
  }
  std::vector<Complex> out;
  for (int b = 0; b < R1 * N1; ++b) {
    std::vector<Complex> across(W);
    for (int c = 0; c < W; ++c) across[c] = columns[c][b];
    const auto row = zel::test::GaborClosedForm(across, g2, dM2, N2);
    EXPECT_EQ(row.size(), static_cast<size_t>(R2 * N2));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// A Hann of length L/2 set in the middle of L zeros; L = 16 places Hann(8) at 4 through 11.
std::vector<double> CentredHann(int32_t L) {
  std::vector<double> w(L, 0.0);
  const auto h = zel::test::Hann(L / 2);
  std::copy(h.begin(), h.end(), w.begin() + L / 4);
  return w;
}

std::vector<double> Dual(const std::vector<double>& w, int32_t dM, int32_t N, int32_t mode) {
  Settings s(w, dM, N);
  HostArray dual(10, {0});
  EXPECT_EQ(ZelFastDualH(&s.record, &mode, dual.handle()), 0);
  return dual.values<double>();
}

TEST(Gabor2D, TransformIsTheSeparableDefinition) {
  struct Case {
    int H, W, L1, dM1, N1, L2, dM2, N2;
  } cases[] = {
      {12, 9, 16, 4, 8, 8, 2, 4}, {7, 20, 32, 8, 16, 16, 4, 16}, {1, 1, 1, 1, 1, 1, 1, 1},
      {5, 3, 24, 6, 8, 4, 1, 2},  {16, 1, 8, 8, 8, 4, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.H << " x " << c.W);
    const auto image = zel::test::RandomNormal(c.H * c.W, c.H + c.W);
    const auto g1 = zel::test::RandomNormal(c.L1, 1), g2 = zel::test::RandomNormal(c.L2, 2);
    Settings first(g1, c.dM1, c.N1), second(g2, c.dM2, c.N2);
    HostArray img = zel::test::DoubleMatrix(c.H, c.W, image);
    // All four dimensions start at 0, so the shapes read afterwards are the ones the call set.
    HostArray coefficients(13, {0, 0, 0, 0});
    ASSERT_EQ(ZelDGT2DH(img.handle(), &first.record, &second.record, coefficients.handle()), 0);
    const int R1 = (c.H + c.dM1 - 1) / c.dM1, R2 = (c.W + c.dM2 - 1) / c.dM2;
    EXPECT_EQ(coefficients.dim(0), R1);
    EXPECT_EQ(coefficients.dim(1), c.N1);
    EXPECT_EQ(coefficients.dim(2), R2);
    EXPECT_EQ(coefficients.dim(3), c.N2);
    const auto got = coefficients.values<Complex>();
    const auto expected = Separable(image, c.H, c.W, g1, c.dM1, c.N1, g2, c.dM2, c.N2);
    ASSERT_EQ(got.size(), expected.size());
    // size starts at 1, so the bound is absolute when every coefficient is small.
    double err = 0, size = 1;
    for (size_t j = 0; j < got.size(); ++j) {
      err = std::max(err, std::abs(got[j] - expected[j]));
      size = std::max(size, std::abs(expected[j]));
    }
    EXPECT_LE(err, 1e-12 * size);
  }
}

TEST(Gabor2D, DualWindowsRebuildTheImage) {
  struct Case {
    int H, W, L1, dM1, N1, L2, dM2, N2, mode;
  } cases[] = {
      {32, 48, 32, 4, 16, 48, 12, 16, 0},  // mode 0: one period per dimension
      {37, 21, 32, 4, 16, 16, 4, 8, 1},
      {9, 50, 64, 8, 16, 32, 8, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.H << " x " << c.W << " mode " << c.mode);
    // Analysis uses the dual windows and synthesis the Hann windows themselves, so the pair must
    // give back the image.
    const auto w1 = CentredHann(c.L1), w2 = CentredHann(c.L2);
    Settings a1(Dual(w1, c.dM1, c.N1, c.mode), c.dM1, c.N1),
        a2(Dual(w2, c.dM2, c.N2, c.mode), c.dM2, c.N2);
    Settings s1(w1, c.dM1, c.N1), s2(w2, c.dM2, c.N2);
    const auto image = zel::test::RandomNormal(c.H * c.W, 5);
    HostArray img = zel::test::DoubleMatrix(c.H, c.W, image);
    HostArray coefficients(13, {0, 0, 0, 0}), out(10, {0, 0});
    ASSERT_EQ(ZelDGT2DH(img.handle(), &a1.record, &a2.record, coefficients.handle()), 0);
    ASSERT_EQ(ZelDGE2DH(coefficients.handle(), &s1.record, &s2.record, out.handle(), c.H, c.W), 0);
    EXPECT_EQ(out.dim(0), c.H);
    EXPECT_EQ(out.dim(1), c.W);
    const auto back = out.values<double>();
    ASSERT_EQ(back.size(), image.size());
    double err = 0;
    for (size_t j = 0; j < image.size(); ++j) err = std::max(err, std::abs(back[j] - image[j]));
    EXPECT_LE(err, 1e-12);
  }
}

TEST(Gabor2D, ExpansionPastThePaddedSizeIsZero) {
  const auto w = CentredHann(16);
  // A mode 1 dual analyses both axes; the Hann window synthesises them.
  Settings a(Dual(w, 4, 8, 1), 4, 8), s(w, 4, 8);
  const auto image = zel::test::RandomNormal(6 * 7, 9);
  HostArray img = zel::test::DoubleMatrix(6, 7, image);
  HostArray coefficients(13, {0, 0, 0, 0}), out(10, {0, 0});
  ASSERT_EQ(ZelDGT2DH(img.handle(), &a.record, &a.record, coefficients.handle()), 0);
  // R1 dM1 = 8 rows and R2 dM2 = 8 columns hold the padded image; 10 x 11 asks for more.
  ASSERT_EQ(ZelDGE2DH(coefficients.handle(), &s.record, &s.record, out.handle(), 10, 11), 0);
  const auto back = out.values<double>();
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 11; ++c) {
      // Only the first 6 x 7 samples come back as the image. The rest of the 10 x 11 output,
      // inside the padded 8 x 8 or past it, must be zero.
      const double expected = r < 6 && c < 7 ? image[r * 7 + c] : 0.0;
      EXPECT_NEAR(back[r * 11 + c], expected, 1e-12) << r << " " << c;
    }
  }
}

TEST(Gabor2D, FailuresReturnTheirCodeAndLeaveEmptyOutputs) {
  const auto w = CentredHann(16);
  // One faulty record each: 12 bins, step 0, an empty window, and step 16 against 8 bins.
  Settings good(w, 4, 8), bins12(w, 4, 12), zeroStep(w, 0, 8), noWindow({}, 4, 8), fewer(w, 16, 8);
  const auto image = zel::test::RandomNormal(6 * 7, 9);
  // none is a 0 x 7 image.
  HostArray img = zel::test::DoubleMatrix(6, 7, image), none(10, {0, 7});
  struct TransformCase {
    const char* what;
    const HostArray* image;
    const Settings *first, *second;
    int32_t code;
  } transforms[] = {
      {"empty image before settings", &none, &zeroStep, &good, kEmpty},
      {"time step 0", &img, &zeroStep, &good, kBadSettings},
      {"empty window", &img, &good, &noWindow, kBadSettings},
      {"bins not a power of two", &img, &good, &bins12, kBadSettings},
      {"fewer bins than the step", &img, &fewer, &good, kBadSettings},
  };
  for (const auto& c : transforms) {
    SCOPED_TRACE(c.what);
    // The coefficients start 1 x 1 x 1 x 1, so all-zero dimensions show the call cleared them.
    HostArray coefficients(13, {1, 1, 1, 1});
    EXPECT_EQ(
        ZelDGT2DH(c.image->handle(), &c.first->record, &c.second->record, coefficients.handle()),
        c.code);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(coefficients.dim(d), 0);
  }

  // noCoefficients has a zero third dimension and so holds no values.
  HostArray coefficients(13, {0, 0, 0, 0}), noCoefficients(13, {2, 8, 0, 8});
  ASSERT_EQ(ZelDGT2DH(img.handle(), &good.record, &good.record, coefficients.handle()), 0);
  // bins16 disagrees with the 8 bins stored along the second axis.
  Settings bins16(CentredHann(16), 4, 16);
  struct ExpansionCase {
    const char* what;
    const HostArray* coefficients;
    const Settings *first, *second;
    int32_t rows, cols, code;
  } expansions[] = {
      {"empty coefficients before settings", &noCoefficients, &zeroStep, &good, 6, 7, kEmpty},
      {"time step 0 before rows", &coefficients, &zeroStep, &good, 0, 7, kBadSettings},
      {"rows 0", &coefficients, &good, &good, 0, 7, kEmpty},
      {"columns -1", &coefficients, &good, &good, 6, -1, kEmpty},
      {"bins not those stored", &coefficients, &good, &bins16, 6, 7, kBadSettings},
      {"fewer bins than the step", &coefficients, &fewer, &good, 6, 7, kBadSettings},
  };
  for (const auto& c : expansions) {
    SCOPED_TRACE(c.what);
    HostArray out(10, {2, 2});
    EXPECT_EQ(ZelDGE2DH(c.coefficients->handle(), &c.first->record, &c.second->record, out.handle(),
                        c.rows, c.cols),
              c.code);
    EXPECT_EQ(out.dim(0), 0);
    EXPECT_EQ(out.dim(1), 0);
  }
}

TEST(Gabor2D, OutOfMemoryAndHostFailures) {
  const auto w = CentredHann(16);
  Settings s(w, 4, 8);
  HostArray img = zel::test::DoubleMatrix(6, 7, zel::test::RandomNormal(42, 3));
  HostArray coefficients(13, {0, 0, 0, 0}), out(10, {0, 0});
  auto transform = [&] {
    return ZelDGT2DH(img.handle(), &s.record, &s.record, coefficients.handle());
  };
  auto expansion = [&] {
    return ZelDGE2DH(coefficients.handle(), &s.record, &s.record, out.handle(), 6, 7);
  };
  auto emptyCoefficients = [&](long n) {
    for (int d = 0; d < 4; ++d) EXPECT_EQ(coefficients.dim(d), 0) << n;
  };
  auto emptyImage = [&](long n) {
    EXPECT_EQ(out.dim(0), 0) << n;
    EXPECT_EQ(out.dim(1), 0) << n;
  };
  auto last = zel::test::FailEachAllocation(transform, kNoMemory, emptyCoefficients);
  EXPECT_EQ(last.code, 0);
  // More than four failing runs means the transform allocated at least five times before
  // succeeding.
  EXPECT_GT(last.failingRuns, 4);
  const auto stored = coefficients.values<Complex>();
  // A 6 x 7 image with step 4 gives 2 positions per axis: 2 * 8 * 2 * 8 = 256 coefficients.
  EXPECT_EQ(stored.size(), 2u * 8 * 2 * 8);
  last = zel::test::FailEachResize(transform, -42602, emptyCoefficients);
  EXPECT_EQ(last.code, 0);
  // After the resize failures, the final successful run reproduces the same coefficients.
  EXPECT_EQ(coefficients.values<Complex>(), stored);

  last = zel::test::FailEachAllocation(expansion, kNoMemory, emptyImage);
  EXPECT_EQ(last.code, 0);
  EXPECT_GT(last.failingRuns, 4);
  // The expansion's final run restores the full 6 x 7 output.
  EXPECT_EQ(out.dim(0), 6);
  EXPECT_EQ(out.dim(1), 7);
  last = zel::test::FailEachResize(expansion, -42602, emptyImage);
  EXPECT_EQ(last.code, 0);
}

}  // namespace
