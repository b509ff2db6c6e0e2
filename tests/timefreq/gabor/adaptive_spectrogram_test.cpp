// The adaptive spectrogram against a direct evaluation of each atom's Wigner-Ville distribution,
//   2 |c|^2 / P * exp(-alpha (t - t0)^2 - (omega - omega0 - beta (t - t0))^2 / alpha),
// on every pixel (summed over turns of the circle for the complex variant, folded for the real
// one); the peak, shape, centring and folding; the frequency zoom record; codes in order.
#include "timefreq/gabor/adaptive_spectrogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "tests/timefreq/gabor/adaptive_reference.h"
#include "timefreq/exports/chirpa.h"

namespace {

using zel::test::Atom;
using zel::test::cd;
using zel::test::HostArray;
using zel::test::kPi;

constexpr int32_t kTooShort = -42601, kBadBins = -42603, kStepNotPositive = -42611,
                  kHostFailure = -42602;

// Render takes the request by value, so the normalised zoom record comes back only through the
// returned Image. The defaults give 128/4 = 32 rows and 64 bins with the unit record {zoom 1,
// firstBin 0, binCount 0}.
struct Request {
  int32_t length = 128, timeStep = 4, bins = 64;
  FrequencyZoom zoom{1, 0, 0};
  bool real = false, centred = false;
};

// Holds what one call left behind, on failure as well as success. Pixel (row k, column j) sits at
// values[k * cols + j].
struct Image {
  int32_t code = 0, rows = 0, cols = 0;
  FrequencyZoom zoom{};
  std::vector<double> values;
};

// The image starts at 2 x 2, so the shape read afterwards is the one the call set, including the 0
// x 0 it leaves on failure.
Image Render(const std::vector<Atom>& atoms, Request q) {
  HostArray p = zel::test::ParameterArray(atoms);
  HostArray c = zel::test::CoefficientArray(atoms);
  HostArray image(10, {2, 2});
  // The real flag crosses the entry point as a pointer to a byte, so the bool is narrowed to 0 or
  // 1 first.
  const uint8_t real = q.real;
  Image r;
  r.code = ZelAdaptSpExH(p.handle(), c.handle(), q.length, q.timeStep, q.bins, &q.zoom, &real,
                         image.handle(), q.centred);
  r.rows = image.dim(0);
  r.cols = image.dim(1);
  // The call gets the record's address and normalises it in place, so this copy is the normalised
  // record.
  r.zoom = q.zoom;
  r.values = image.values<double>();
  return r;
}

// The distribution of the atoms at time tau and circle frequency omega.
double Direct(const std::vector<Atom>& atoms, double tau, double omega, double P, bool real,
              bool centred) {
  double sum = 0;
  for (const Atom& a : atoms) {
    // The peak amplitude 2|c|^2/P. For cd(1.5, -0.5) and P = 64 it is 2 * 2.5 / 64 = 0.078125.
    const double A = 2 * std::norm(a.c) / P;
    const double dt = tau - a.p.t0;
    if (real) {
      // omega0 is wrapped into [-pi, pi] by subtracting the nearest multiple of 2pi, then its sign
      // is dropped, so a frequency and its mirror share a centre. For 6.0: floor(0.955 + 0.5) = 1,
      // 6.0 - 2pi = -0.283, folded 0.283. Only the centre is folded; the chirp term beta*dt is
      // added unfolded and no turns are summed.
      const double folded =
          std::abs(a.p.omega0 - 2 * kPi * std::floor(a.p.omega0 / (2 * kPi) + 0.5));
      const double d = omega - folded - a.p.beta * dt;
      sum += A * std::exp(-a.p.alpha * dt * dt - d * d / a.p.alpha);
    } else {
      // The instantaneous frequency at tau, lowered by pi when centred so that bin 0 stands for
      // -pi.
      const double phi = a.p.omega0 + a.p.beta * dt - (centred ? kPi : 0);
      // phi can lie a turn or more outside the grid's range, so the Gaussian is added for each of
      // the nine turns -4 to 4 around the circle.
      for (int turn = -4; turn <= 4; ++turn) {
        const double d = omega + 2 * kPi * turn - phi;
        sum += A * std::exp(-a.p.alpha * dt * dt - d * d / a.p.alpha);
      }
    }
  }
  return sum;
}

// Each atom is {alpha, t0, omega0, beta} with its coefficient. The set mixes rising and falling
// chirps, an omega0 near 2pi, a negative omega0 and a frequency-wide atom with alpha 0.5.
std::vector<Atom> SomeAtoms() {
  return {{{0.01, 40.3, 0.9, 0.01}, cd(1.5, -0.5)},
          {{0.002, 90, 2.2, -0.003}, cd(0.3, 0.8)},
          {{0.05, 3.0, 6.0, 0.0}, cd(-0.7, 0.1)},
          {{0.004, 120, -2.0, 0.02}, cd(0.6, 0.6)},
          {{0.5, 60, 3.1, 0.0}, cd(2.0, 0.0)}};
}

TEST(AdaptiveSpectrogram, EqualsTheDirectEvaluation) {
  // A zoom here reads {zoom, firstBin, binCount}. The 64, 64 case gives a single row, and the 128,
  // 1 case one row per sample.
  struct Case {
    int32_t length, timeStep, bins;
    FrequencyZoom zoom;
    bool real, centred;
  } cases[] = {{128, 4, 64, {1, 0, 0}, false, false}, {128, 4, 64, {1, 0, 0}, false, true},
               {128, 4, 64, {1, 0, 0}, true, false},  {130, 3, 32, {4, 5, 50}, false, false},
               {130, 3, 32, {4, 5, 30}, true, false}, {97, 7, 16, {2, 3, 9}, false, true},
               {128, 1, 128, {1, 0, 0}, true, true},  {64, 64, 8, {3, 0, 0}, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "length " << c.length << " step " << c.timeStep << " bins " << c.bins
                 << " zoom " << c.zoom.zoom << " first " << c.zoom.firstBin << " real " << c.real
                 << " centred " << c.centred);
    Request q;
    q.length = c.length;
    q.timeStep = c.timeStep;
    q.bins = c.bins;
    q.zoom = c.zoom;
    q.real = c.real;
    q.centred = c.centred;
    const Image r = Render(SomeAtoms(), q);
    ASSERT_EQ(r.code, 0);
    // Rows are length / timeStep truncated: 130 / 3 = 43 and 97 / 7 = 13.
    ASSERT_EQ(r.rows, c.length / c.timeStep);
    // The column count follows the normalised binCount, not the requested one.
    ASSERT_EQ(r.cols, r.zoom.binCount);
    // P is the period of the refined axis, bins * zoom, rounded down to even for the real variant.
    // Both bins 32 with zoom 4 and bins 64 with zoom 1 give P = 128 in the real case.
    const double P = c.real ? 2 * ((c.bins * r.zoom.zoom) / 2) : c.bins * r.zoom.zoom;
    double err = 0, peak = 0;
    for (int32_t k = 0; k < r.rows; ++k) {
      for (int32_t j = 0; j < r.cols; ++j) {
        // Column j is refined bin firstBin + j. For the {4, 5, 50} case firstBin becomes 20, so
        // column 0 sits at 2pi * 20 / 128.
        const double omega = 2 * kPi * (r.zoom.firstBin + j) / P;
        const double ref = Direct(SomeAtoms(), k * c.timeStep, omega, P, c.real, c.centred);
        err = std::max(err, std::abs(r.values[k * r.cols + j] - ref));
        peak = std::max(peak, ref);
      }
    }
    EXPECT_GT(peak, 0);
    // The tolerance is relative to the largest reference value, so it scales with the atoms'
    // amplitudes.
    EXPECT_LE(err, 1e-14 * peak);
  }
}

// One unchirped atom centred on a grid point: the peak there is 2 |c|^2 / P, and the image is
// the product of a time profile and a frequency profile.
TEST(AdaptiveSpectrogram, OneAtomIsACentredSeparableGaussian) {
  // t0 = 40 is row 10 at step 4, and omega0 = 2pi * 10 / 64 is bin 10, so the centre falls exactly
  // on a pixel.
  const std::vector<Atom> atom = {{{0.02, 40, 2 * kPi * 10 / 64, 0.0}, cd(1, 1)}};
  const Image r = Render(atom, Request{});
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.rows, 32);
  ASSERT_EQ(r.cols, 64);
  const auto at = [&](int k, int j) { return r.values[k * r.cols + j]; };
  const auto top = std::max_element(r.values.begin(), r.values.end()) - r.values.begin();
  EXPECT_EQ(top, 10 * 64 + 10);  // time 40 = row 10, bin 10
  // |1 + i|^2 = 2 and both offsets are zero, so the peak is 2 * 2 / 64 = 0.0625.
  EXPECT_DOUBLE_EQ(at(10, 10), 2 * 2.0 / 64);
  // With beta = 0 the exponent splits into a time term plus a frequency term. So v(k, j) * v(10,
  // 10) = v(k, 10) * v(10, j) across an 11 x 11 window around the peak.
  for (int k = 5; k < 16; ++k) {
    for (int j = 5; j < 16; ++j) {
      EXPECT_NEAR(at(k, j) * at(10, 10), at(k, 10) * at(10, j), 1e-15) << k << " " << j;
    }
  }
  EXPECT_NEAR(at(9, 10), at(11, 10), 1e-15);  // symmetric about the centre
  EXPECT_NEAR(at(10, 9), at(10, 11), 1e-15);
}

TEST(AdaptiveSpectrogram, RealVariantFoldsFrequenciesOntoTheFirstHalf) {
  Request q;
  q.real = true;
  // high is the mirror 2pi - (0.1 + 5 bins), which wraps to a negative value and folds back onto
  // low. turned is low moved two turns down. The real image keeps 64 / 2 = 32 columns.
  const Image low = Render({{{0.02, 40, 0.1 + 2 * kPi * 5 / 64, 0.0}, cd(1, 0)}}, q);
  const Image high = Render({{{0.02, 40, 2 * kPi - 0.1 - 2 * kPi * 5 / 64, 0.0}, cd(1, 0)}}, q);
  const Image turned = Render({{{0.02, 40, 0.1 + 2 * kPi * 5 / 64 - 4 * kPi, 0.0}, cd(1, 0)}}, q);
  ASSERT_EQ(low.code, 0);
  ASSERT_EQ(low.cols, 32);
  ASSERT_EQ(low.values.size(), high.values.size());
  for (size_t i = 0; i < low.values.size(); ++i) {
    EXPECT_NEAR(low.values[i], high.values[i], 1e-15);
    EXPECT_NEAR(low.values[i], turned.values[i], 1e-15);
  }
}

// When centred, bin j stands for -pi + 2pi j / 64, so -pi maps to bin 0, 0 to bin 32 and pi/2 to
// bin 48. Every atom peaks in row 10.
TEST(AdaptiveSpectrogram, CentredPutsMinusPiInBinZero) {
  Request q;
  q.centred = true;
  for (auto [omega, bin] : {std::pair{-kPi, 0}, {0.0, 32}, {kPi / 2, 48}}) {
    SCOPED_TRACE(omega);
    const Image r = Render({{{0.02, 40, omega, 0.0}, cd(1, 0)}}, q);
    ASSERT_EQ(r.code, 0);
    const auto top = std::max_element(r.values.begin(), r.values.end()) - r.values.begin();
    EXPECT_EQ(top, 10 * 64 + bin);
  }
}

// A chirp that has run far round the circle is reduced to one turn before its bins are visited:
// the call ends, and every value is finite.
TEST(AdaptiveSpectrogram, FarRunningChirpsStayOnTheCircle) {
  // With dt between -64 and 60 these betas push beta * dt many turns past the circle while the
  // products stay finite.
  for (double beta : {1e300, -1e17, 3e8}) {
    SCOPED_TRACE(beta);
    for (bool real : {false, true}) {
      Request q;
      q.real = real;
      const Image r = Render({{{0.01, 64, 1.0, beta}, cd(1, 0)}}, q);
      ASSERT_EQ(r.code, 0);
      for (double v : r.values) ASSERT_TRUE(std::isfinite(v));
    }
  }
}

// There are five parameter rows but only two coefficient rows, so the call renders two atoms and
// must match the image of the first two atoms alone.
TEST(AdaptiveSpectrogram, AtomCountIsTheShorterArray) {
  const auto atoms = SomeAtoms();
  HostArray p = zel::test::ParameterArray(atoms);
  HostArray c = zel::test::CoefficientArray({atoms[0], atoms[1]});
  HostArray image(10, {0, 0});
  FrequencyZoom zoom{1, 0, 0};
  const uint8_t real = 0;
  ASSERT_EQ(ZelAdaptSpExH(p.handle(), c.handle(), 128, 4, 64, &zoom, &real, image.handle(), 0), 0);
  const Image two = Render({atoms[0], atoms[1]}, Request{});
  EXPECT_EQ(image.values<double>(), two.values);
}

TEST(AdaptiveSpectrogram, ZoomRecordIsNormalised) {
  // The table shows the normalisation rules. A zoom below 1 becomes 1. firstBin is multiplied by
  // zoom: 3 * 4 = 12. A binCount of 0 or less takes the rest of the axis: 256 - 12 = 244. A larger
  // count is clipped: 64 - 60 = 4. A firstBin outside the axis resets to bin 0 over the whole
  // axis. The real axis has P/2 bins: for {3, 10, 200} P = 192, so 96 - 30 = 66 bins remain, and
  // {2, 40} gives 80 >= 64, which resets.
  struct Case {
    int32_t bins;
    bool real;
    FrequencyZoom in, out;
  } cases[] = {
      {64, false, {0, 0, 0}, {1, 0, 64}},    {64, false, {-3, 2, 5}, {1, 2, 5}},
      {64, false, {4, 3, 10}, {4, 12, 10}},  {64, false, {4, 3, 0}, {4, 12, 244}},
      {64, false, {4, 3, -7}, {4, 12, 244}}, {64, false, {1, 60, 10}, {1, 60, 4}},
      {64, false, {1, 64, 10}, {1, 0, 64}},  {64, false, {1, -1, 5}, {1, 0, 64}},
      {64, true, {2, 40, 10}, {2, 0, 64}},   {64, true, {2, 10, 10}, {2, 20, 10}},
      {64, true, {1, 31, 1}, {1, 31, 1}},    {64, true, {1, 32, 1}, {1, 0, 32}},
      {64, true, {3, 10, 200}, {3, 30, 66}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in.zoom << " " << c.in.firstBin << " " << c.in.binCount
                                      << (c.real ? " real" : " complex"));
    Request q;
    q.bins = c.bins;
    q.real = c.real;
    q.zoom = c.in;
    const Image r = Render(SomeAtoms(), q);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.zoom.zoom, c.out.zoom);
    EXPECT_EQ(r.zoom.firstBin, c.out.firstBin);
    EXPECT_EQ(r.zoom.binCount, c.out.binCount);
    EXPECT_EQ(r.cols, c.out.binCount);
  }
  // The record is updated in place: a second call multiplies firstBin by zoom again.
  Request q;
  // After the first call the record reads {4, 12, 10}. Passing it back scales firstBin again,
  // giving 12 * 4 = 48.
  q.zoom = {4, 3, 10};
  const Image first = Render(SomeAtoms(), q);
  q.zoom = first.zoom;
  const Image second = Render(SomeAtoms(), q);
  EXPECT_EQ(second.zoom.firstBin, 48);
}

TEST(AdaptiveSpectrogram, CodesInTheirOrder) {
  // The table fixes the check order. The step is checked before the bins (step 0 with bins 3 gives
  // the step code), and the bins before the array lengths. 2^20 bins times zoom 2^12 is 2^32, past
  // int32. zoomNormalised marks the length failures, which come after the zoom 0 has been
  // rewritten to 1; earlier failures leave the record untouched.
  struct Case {
    const char* what;
    int32_t length, timeStep, bins, atoms, coefficients;
    int32_t zoom;
    int32_t code;
    bool zoomNormalised;
  } cases[] = {
      {"step 0 before bad bins", 128, 0, 3, 0, 0, 0, kStepNotPositive, false},
      {"negative step", 128, -2, 64, 5, 5, 0, kStepNotPositive, false},
      {"bins not a power of two", 128, 4, 48, 0, 0, 0, kBadBins, false},
      {"bins 0", 128, 4, 0, 5, 5, 0, kBadBins, false},
      {"no parameters", 128, 4, 64, 0, 5, 0, kTooShort, false},
      {"no coefficients", 128, 4, 64, 5, 0, 0, kTooShort, false},
      {"refined axis beyond int32", 128, 4, 1 << 20, 5, 5, 1 << 12, kBadBins, false},
      {"shorter than one step", 3, 4, 64, 5, 5, 0, kTooShort, true},
      {"negative length", -8, 4, 64, 5, 5, 0, kTooShort, true},
  };
  const auto all = SomeAtoms();
  for (bool real : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << (real ? " real" : " complex"));
      // The first c.atoms parameters and c.coefficients coefficients; a count of 0 gives an empty
      // array.
      HostArray p = zel::test::ParameterArray({all.begin(), all.begin() + c.atoms});
      HostArray k = zel::test::CoefficientArray({all.begin(), all.begin() + c.coefficients});
      HostArray image(10, {2, 2});
      FrequencyZoom zoom{c.zoom, 0, 0};
      const uint8_t realByte = real;
      EXPECT_EQ(ZelAdaptSpExH(p.handle(), k.handle(), c.length, c.timeStep, c.bins, &zoom,
                              &realByte, image.handle(), 0),
                c.code);
      // Every failure must shrink the 2 x 2 image to 0 x 0.
      EXPECT_EQ(image.dim(0), 0);
      EXPECT_EQ(image.dim(1), 0);
      EXPECT_EQ(zoom.zoom, c.zoomNormalised ? 1 : c.zoom);
    }
  }
}

TEST(AdaptiveSpectrogram, RendererRefusesABinRangeOutsideTheRealAxis) {
  const auto atoms = SomeAtoms();
  std::vector<double> params, coefs;
  // The renderer reads four parameters per atom, ordered alpha, t0, omega0, beta, and each
  // coefficient as an interleaved real and imaginary pair.
  for (const Atom& a : atoms) {
    params.insert(params.end(), {a.p.alpha, a.p.t0, a.p.omega0, a.p.beta});
    coefs.insert(coefs.end(), {a.c.real(), a.c.imag()});
  }
  struct Case {
    // With P = 64 the real variant needs [first, first + count) to lie within [0, 64): 60 + 4
    // passes, while 60 + 5 and first 64 fail. The complex variant accepts 60 + 5.
    int32_t rows, step;
    int64_t P;
    int32_t first, count;
    bool real;
    int32_t code;
  } cases[] = {
      {0, 4, 64, 0, 4, true, 1},   {4, 4, 64, 0, 0, true, 1},   {4, 0, 64, 0, 4, true, 11},
      {4, 4, 0, 0, 4, true, 3},    {4, 4, 64, -1, 4, true, 20}, {4, 4, 64, 64, 1, true, 20},
      {4, 4, 64, 60, 5, true, 20}, {4, 4, 64, 60, 4, true, 0},  {4, 4, 64, 60, 5, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rows << " " << c.step << " " << c.P << " " << c.first
                                      << " " << c.count << " " << c.real);
    zel::tf::AdaptiveImageGeometry g;
    g.rows = c.rows;
    g.timeStep = c.step;
    g.P = c.P;
    g.firstBin = c.first;
    g.binCount = c.count;
    g.real = c.real;
    // At least one double, so data() is non-null even when rows or count is zero.
    std::vector<double> image(std::max(1, c.rows * c.count));
    EXPECT_EQ(zel::tf::RenderAdaptiveSpectrogram(
                  params.data(), coefs.data(), static_cast<int32_t>(atoms.size()), g, image.data()),
              c.code);
  }
}

TEST(AdaptiveSpectrogram, HostResizeFailureEmptiesTheImageAndKeepsTheNormalisedZoom) {
  HostArray p = zel::test::ParameterArray(SomeAtoms());
  HostArray c = zel::test::CoefficientArray(SomeAtoms());
  HostArray image(10, {2, 2});
  FrequencyZoom zoom{};
  const uint8_t real = 1;
  // Each run fails one resize in turn, and the callback then checks the state that run left
  // behind.
  const auto run = zel::test::FailEachResize(
      [&] {
        // The record is reset before each run because the call rescales firstBin in place; a
        // second run would otherwise turn 6 into 12.
        zoom = FrequencyZoom{2, 3, 0};
        return ZelAdaptSpExH(p.handle(), c.handle(), 128, 4, 64, &zoom, &real, image.handle(), 0);
      },
      kHostFailure,
      [&](long) {
        EXPECT_EQ(image.dim(0), 0);
        EXPECT_EQ(image.dim(1), 0);
        // Real, bins 64 and zoom 2 give P = 128 with a 64-bin half axis: firstBin 3 * 2 = 6 and
        // binCount 64 - 6 = 58, already set when the resize fails.
        EXPECT_EQ(zoom.firstBin, 6);
        EXPECT_EQ(zoom.binCount, 58);
      });
  EXPECT_EQ(run.code, 0);
  // A run fails for each resize attempt, so a count of one means the call resizes exactly once.
  EXPECT_EQ(run.failingRuns, 1);
  // The renderer takes no working memory of its own.
  const auto memory = zel::test::FailEachAllocation(
      [&] {
        return ZelAdaptSpExH(p.handle(), c.handle(), 128, 4, 64, &zoom, &real, image.handle(), 0);
      },
      -20001, [](long) {});
  EXPECT_EQ(memory.code, 0);
  // No failing runs means no allocation was seen to fail.
  EXPECT_EQ(memory.failingRuns, 0);
}

}  // namespace
