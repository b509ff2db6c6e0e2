// Scaling and wavelet functions by the cascade: small cases worked by hand, the alignment of
// pairs of unequal lengths, the shape of PyWavelets' wavefun (numbers in data/pywt_wavefun.txt,
// made by data/make_pywt_wavefun.py), sizes, codes in the order checked, out of memory. Run under
// AddressSanitizer, the grid buffer of exactly N samples shows that the start's last tap, at
// t = n - 1, is not written past it.
#include "wavelet/cascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fault_injection.h"
#include "tests/wavelet/wavelet_testing.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using test::RandomSignal;
using Values = std::vector<double>;

struct Functions {
  Values phi, psi;
  int32_t phiLength = -1, psiLength = -1;
  double spacing = -1.0;
  Status code = 0;
};

// Outputs sized to exactly `room` samples, so that the sanitizer sees any write past N.
Functions Cascade(Values lo, Values hi, int iterations, std::size_t room) {
  Functions f;
  f.phi.assign(room, 7.0);
  f.psi.assign(room, 7.0);
  const CoeffMox pair{lo.data(), int32_t(lo.size()), hi.data(), int32_t(hi.size())};
  f.code = MotherWavScaling(&pair, iterations, f.phi.data(), &f.phiLength, f.psi.data(),
                            &f.psiLength, &f.spacing);
  return f;
}

// J = 1, two taps: d = 2, N = 2, c = (h0, 0) (h1 falls on t = 1, outside the grid), one
// iteration gives c = (h0·h0, h1·h0), phi = c, and psi = sqrt 2·g·phi[0].
TEST(MotherWavScaling, TwoTapsOneIterationByHand) {
  const Values h = {0.75, 0.5}, g = {0.25, -1.5};
  const Functions f = Cascade(h, g, 1, 2);
  ASSERT_EQ(f.code, 0);
  EXPECT_EQ(f.phiLength, 2);
  EXPECT_EQ(f.psiLength, 2);
  EXPECT_EQ(f.spacing, 0.5);
  EXPECT_DOUBLE_EQ(f.phi[0], 0.75 * 0.75);
  EXPECT_DOUBLE_EQ(f.phi[1], 0.5 * 0.75);
  EXPECT_DOUBLE_EQ(f.psi[0], std::sqrt(2.0) * 0.25 * 0.75 * 0.75);
  EXPECT_DOUBLE_EQ(f.psi[1], std::sqrt(2.0) * -1.5 * 0.75 * 0.75);
}

// J = 2, three taps h = (1, 2, 3), worked through: d = 4, N = 8, stride d/2 = 2.
//   start    c = 1 0 0 0 2 0 0 0           (3 falls on t = 2, slot 8: not stored)
//   pass 1   m = 1 0 2 0        c[j] = sum_k h[k] m[j - 2k] = 1 0 4 0 7 0 6 0
//   pass 2   m = 1 4 7 6        c = 1 4 9 14 17 24 21 18
//   phi = (1/sqrt 2)·sqrt(2)^2·c = sqrt 2·c
//   g = (0, 1, 0): m = phi[0, 2, 4, 6], psi[j] = sqrt 2·m[j - 2] = 2·(0 0 1 9 17 21 0 0)
TEST(MotherWavScaling, ThreeTapsTwoIterationsByHand) {
  const Functions f = Cascade({1.0, 2.0, 3.0}, {0.0, 1.0, 0.0}, 2, 8);
  ASSERT_EQ(f.code, 0);
  ASSERT_EQ(f.phiLength, 8);
  const double c[] = {1, 4, 9, 14, 17, 24, 21, 18}, w[] = {0, 0, 1, 9, 17, 21, 0, 0};
  for (int j = 0; j < 8; ++j) {
    EXPECT_DOUBLE_EQ(f.phi[j], std::sqrt(2.0) * c[j]) << j;
    EXPECT_DOUBLE_EQ(f.psi[j], 2.0 * w[j]) << j;
  }
  EXPECT_EQ(f.spacing, 0.25);
}

// A shorter filter sits at (longer - shorter)/2 of the longer one's length, rounded down, and no
// rounding to an even length: the pair (6 taps, 2 taps) acts as (6 taps, 0 0 g0 g1 0 0), and
// (2, 5) as (0 h0 h1 0 0, 5 taps).
TEST(MotherWavScaling, ShorterFilterIsCentredRoundedDown) {
  std::mt19937_64 rng(12);
  struct Case {
    int nLo, nHi, offset;
  } cases[] = {{6, 2, 2}, {2, 6, 2}, {2, 5, 1}, {7, 4, 1}, {3, 3, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.nLo << "/" << k.nHi);
    const Values lo = RandomSignal(k.nLo, rng), hi = RandomSignal(k.nHi, rng);
    const int n = std::max(k.nLo, k.nHi);
    Values loPadded(n, 0.0), hiPadded(n, 0.0);
    std::copy(lo.begin(), lo.end(), loPadded.begin() + (k.nLo < n ? k.offset : 0));
    std::copy(hi.begin(), hi.end(), hiPadded.begin() + (k.nHi < n ? k.offset : 0));
    const std::size_t size = std::size_t(n - 1) << 3;
    const Functions f = Cascade(lo, hi, 3, size), padded = Cascade(loPadded, hiPadded, 3, size);
    ASSERT_EQ(f.code, 0);
    EXPECT_EQ(f.phiLength, int(size));
    EXPECT_EQ(f.phi, padded.phi);
    EXPECT_EQ(f.psi, padded.psi);
  }
}

TEST(MotherWavScaling, SizesAndSpacing) {
  struct Case {
    int taps, iterations, samples;
    double spacing;
  } cases[] = {{4, 3, 24, 0.125}, {2, 1, 2, 0.5}, {1, 4, 0, 0.0625}, {12, 10, 11264, 1.0 / 1024}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.taps << " taps, J " << k.iterations);
    const Values h(k.taps, 0.5), g(k.taps, -0.25);
    const Functions f = Cascade(h, g, k.iterations, std::size_t(k.samples));
    ASSERT_EQ(f.code, 0);
    EXPECT_EQ(f.phiLength, k.samples);
    EXPECT_EQ(f.psiLength, k.samples);
    EXPECT_EQ(f.spacing, k.spacing);
  }
}

// --- PyWavelets ---------------------------------------------------------------------------------

// The start's last tap h[n-1] sits at t = n - 1, on no grid point: it takes no part, and the
// cascade converges to the scaling function times sum(h[0 .. n-2]) / sum(h) instead of
// PyWavelets' (whose start includes it). Shape and scale, at level 9, on every 32nd sample.
TEST(MotherWavScaling, HasTheShapeOfPyWaveletsWavefun) {
  std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/tests/wavelet/data/pywt_wavefun.txt");
  ASSERT_TRUE(in.good());
  std::string word;
  int sets = 0;
  while (in >> word) {
    ASSERT_EQ(word, "wavefun");
    std::string name;
    int level = 0, taps = 0, samples = 0, stride = 0, kept = 0;
    in >> name >> level >> taps >> samples;
    Values lo(taps), hi(taps);
    for (double& v : lo) in >> v;
    for (double& v : hi) in >> v;
    in >> stride >> kept;
    Values phiRef(kept), psiRef(kept);
    for (double& v : phiRef) in >> v;
    for (double& v : psiRef) in >> v;
    SCOPED_TRACE(name);
    ++sets;

    const Functions f = Cascade(lo, hi, level, std::size_t(samples - 1));
    ASSERT_EQ(f.code, 0);
    ASSERT_EQ(f.phiLength, samples - 1);  // wavefun adds the end point t = n - 1
    const double scale =
        std::accumulate(lo.begin(), lo.end() - 1, 0.0) / std::accumulate(lo.begin(), lo.end(), 0.0);
    for (const auto& [ours, theirs, what] :
         {std::tuple{&f.phi, &phiRef, "phi"}, std::tuple{&f.psi, &psiRef, "psi"}}) {
      double dot = 0.0, self = 0.0, mine = 0.0;
      for (int k = 0; k < kept; ++k) {
        const double a = (*ours)[std::size_t(k) * stride], b = (*theirs)[k];
        dot += a * b;
        self += b * b;
        mine += a * a;
      }
      const double correlation = dot / std::sqrt(self * mine);
      EXPECT_GT(correlation, 0.999) << what;
      EXPECT_NEAR(dot / self, scale, 2e-3) << what;  // least-squares scale
    }
  }
  EXPECT_EQ(sets, 4);
}

// --- Codes, memory ------------------------------------------------------------------------------

TEST(MotherWavScaling, CodesInTheOrderCheckedWritingNothing) {
  double h[] = {0.5, 0.5, 0.5, 0.5};
  struct Case {
    const char* what;
    int nLo, nHi, iterations;
    bool record, loArray;
    Status code;
  } cases[] = {
      {"J 0 first", 0, 0, 0, false, true, kBadIterations},
      {"negative J", 4, 4, -2, true, true, kBadIterations},
      {"no record", 4, 4, 3, false, true, kBadFilterLength},
      {"empty highpass before lowpass", 0, 0, 3, true, false, kBadFilterLength},
      {"negative lowpass", -1, 4, 3, true, true, kBadFilterLength},
      {"lowpass without array", 4, 4, 3, true, false, kBadFilterLength},
      {"J 31", 4, 4, 31, true, true, kBadIterations},
      {"grid past 2^31 - 1: 3 << 30", 4, 4, 30, true, true, kBadIterations},
      {"fits: 1 << 30 is not past", 2, 2, 30, true, true, kNoMemory},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.code == kNoMemory) testing::FailAllocation(1);  // do not really allocate 8 GiB
    double phi[4] = {7, 7, 7, 7}, psi[4] = {7, 7, 7, 7}, spacing = 7.0;
    int32_t phiLength = 7, psiLength = 7;
    const CoeffMox pair{k.loArray ? h : nullptr, k.nLo, h, k.nHi};
    EXPECT_EQ(MotherWavScaling(k.record ? &pair : nullptr, k.iterations, phi, &phiLength, psi,
                               &psiLength, &spacing),
              k.code);
    testing::ClearAllocationFailure();
    for (double v : phi) EXPECT_EQ(v, 7.0);
    for (double v : psi) EXPECT_EQ(v, 7.0);
    EXPECT_EQ(spacing, 7.0);
    EXPECT_EQ(phiLength, 7);
    EXPECT_EQ(psiLength, 7);
  }
}

TEST(MotherWavScaling, OutOfMemoryWritesNothing) {
  const Values h = {0.48, 0.84, 0.22, -0.13}, g = {-0.13, -0.22, 0.84, -0.48};
  const Functions expected = Cascade(h, g, 4, 48);
  ASSERT_EQ(expected.code, 0);
  Functions f;
  const auto last = test::FailEachAllocation(
      [&] {
        f = Cascade(h, g, 4, 48);
        return f.code;
      },
      kNoMemory,
      [&](long n) {
        for (double v : f.phi) ASSERT_EQ(v, 7.0) << n;
        for (double v : f.psi) ASSERT_EQ(v, 7.0) << n;
        EXPECT_EQ(f.phiLength, -1);
        EXPECT_EQ(f.spacing, -1.0);
      });
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(last.failingRuns, 2);
  EXPECT_EQ(f.phi, expected.phi);
  EXPECT_EQ(f.psi, expected.psi);
}

}  // namespace
}  // namespace zel::wav
