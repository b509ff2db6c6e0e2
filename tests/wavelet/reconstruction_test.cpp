// Perfect reconstruction through one analysis and one synthesis step over filter pairs x modes
// x phases x signal lengths 1..300, the filter pairs' own identities, and the case that cannot
// reconstruct (equal odd lengths).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/source/extension.h"
#include "tests/wavelet/wavelet_filters.h"
#include "tests/wavelet/wavelet_testing.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using test::FilterBankPair;
using test::RandomSignal;
using test::Taps;

// ---- the filter pairs themselves -----------------------------------------------------------

TEST(TestFilters, DaubechiesAndFriendsAreOrthonormalWithTheirVanishingMoments) {
  const double r3 = std::sqrt(3.0), norm = 4.0 * std::sqrt(2.0);
  const Taps db4 = test::DaubechiesLowpass(2);
  const Taps published = {(1 + r3) / norm, (3 + r3) / norm, (3 - r3) / norm, (1 - r3) / norm};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(db4[i], published[i], 1e-15);

  struct Case {
    const char* name;
    Taps h;
    int moments;
  } cases[] = {
      {"db2", test::DaubechiesLowpass(1), 1},      {"db6", test::DaubechiesLowpass(3), 3},
      {"db8", test::DaubechiesLowpass(4), 4},      {"db10", test::DaubechiesLowpass(5), 5},
      {"la8", test::LeastAsymmetricLowpass(4), 4}, {"la10", test::LeastAsymmetricLowpass(5), 5},
      {"coiflet6", test::Coiflet6(), 2},           {"coiflet12", test::Coiflet12(), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int m = int(c.h.size());
    for (int shift = 0; shift < m; shift += 2) {
      double dot = 0.0;
      for (int n = 0; n + shift < m; ++n) dot += c.h[n] * c.h[n + shift];
      EXPECT_NEAR(dot, shift == 0 ? 1.0 : 0.0, 1e-13) << shift;
    }
    for (int k = 0; k < c.moments; ++k) {
      double moment = 0.0;
      for (int n = 0; n < m; ++n) moment += (n % 2 ? -1.0 : 1.0) * std::pow(n, k) * c.h[n];
      EXPECT_NEAR(moment, 0.0, 1e-10 * std::pow(m, k)) << "moment " << k;
    }
  }
  // The 12-tap coiflet meets all of its defining conditions, scaling moments included.
  for (double r : test::CoifletConditions(test::Coiflet12())) EXPECT_NEAR(r, 0.0, 1e-14);
  // The least-asymmetric choice differs from the minimum-phase one.
  EXPECT_GT(std::abs(test::LeastAsymmetricLowpass(4)[0] - test::DaubechiesLowpass(4)[0]), 1e-3);
}

// ---- perfect reconstruction ------------------------------------------------------------------

// Largest |y[i] - x[i]| over the first n samples after analysis then synthesis; -1 on a code.
double RoundTripError(const FilterBankPair& f, const std::vector<double>& x, int mode, int phase,
                      const std::vector<double>& ext, int* code) {
  const int n = int(x.size()), nLo = int(f.lo.size()), nHi = int(f.hi.size());
  const int extension = ExtensionLength(nLo, nHi), p = phase % 2;
  const int k = int(AnalysisLength(n, extension, p));
  std::vector<double> a(k), d(k);
  *code = AnalysisFilterBank(x.data(), n, f.lo.data(), nLo, f.hi.data(), nHi, ext.data(),
                             ext.data(), mode, phase, a.data(), k, d.data(), k);
  if (*code != 0) return -1.0;
  const int length = int(SynthesisLength(k, extension, p));
  EXPECT_EQ(length, (n + extension - p) % 2 ? n + 1 : n);
  std::vector<double> y(std::max(length, 1));
  *code = SynthesisFilterBank(a.data(), k, d.data(), k, f.synLo.data(), int(f.synLo.size()),
                              f.synHi.data(), int(f.synHi.size()), phase, y.data());
  if (*code != 0) return -1.0;
  double worst = 0.0;
  for (int i = 0; i < n; ++i) worst = std::max(worst, std::abs(y[i] - x[i]));
  return worst;
}

TEST(FilterBank, PerfectReconstructionEveryPairModePhaseAndLength) {
  std::mt19937_64 rng(1234);
  std::vector<double> signal = RandomSignal(300, rng);
  for (const FilterBankPair& f : test::ReconstructingPairs()) {
    SCOPED_TRACE(f.name);
    const int extension = ExtensionLength(int(f.lo.size()), int(f.hi.size()));
    const auto ext = RandomSignal(extension, rng);
    double worst = 0.0;
    for (int mode = 0; mode <= 6; ++mode) {
      for (int phase = 0; phase < 2; ++phase) {
        for (int n = 1; n <= 300; ++n) {
          const std::vector<double> x(signal.begin(), signal.begin() + n);
          int code = 0;
          const double err = RoundTripError(f, x, mode, phase, ext, &code);
          const int expected = (mode == ExtLinear && n < 2) || (mode == ExtQuadratic && n < 3);
          ASSERT_EQ(code, expected) << "mode " << mode << " phase " << phase << " n " << n;
          if (code == 0) {
            ASSERT_LE(err, 1e-12) << "mode " << mode << " phase " << phase << " n " << n;
            worst = std::max(worst, err);
          }
        }
      }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2e", worst);
    RecordProperty(f.name, text);
  }
}

// Equal odd lengths give an even L = M - 1. With symmetric filters the aligned product filter
// P = G0~ H0~ is centred on slot L, and the bank's distortion P(z) - P(-z) keeps only the odd
// powers of z^-1: it can never be the pure delay 2 z^-L that reconstruction needs, whichever
// sign the highpass filters carry. The 5/3 pair padded to 5/5 shows it; the same pair at its
// own lengths (M = 6, L = 5) reconstructs.
TEST(FilterBank, EqualOddLengthsCannotReconstruct) {
  const FilterBankPair own = test::SplinePair(2, 2);
  ASSERT_EQ(own.lo.size(), 5u);
  ASSERT_EQ(own.synLo.size(), 3u);
  const Taps g0 = {0, own.synLo[0], own.synLo[1], own.synLo[2], 0};
  std::mt19937_64 rng(4);
  const auto x = RandomSignal(40, rng);
  for (double sign : {1.0, -1.0}) {
    SCOPED_TRACE(sign);
    FilterBankPair padded{"5/3 padded to 5/5", own.lo, Taps(5), g0, Taps(5)};
    for (int n = 0; n < 5; ++n) {
      padded.hi[n] = sign * (n % 2 ? -1.0 : 1.0) * g0[n];
      padded.synHi[n] = -sign * (n % 2 ? -1.0 : 1.0) * own.lo[n];
    }
    // The distortion's coefficient at z^-L = z^-4 is 0: an even power cancels in P(z) - P(-z).
    std::vector<double> distortion(9, 0.0);
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j)
        distortion[i + j] += padded.synLo[i] * padded.lo[j] + padded.synHi[i] * padded.hi[j];
    EXPECT_NEAR(distortion[4], 0.0, 1e-15);
    int code = 0;
    for (int phase = 0; phase < 2; ++phase) {
      EXPECT_GT(RoundTripError(padded, x, ExtPeriodic, phase, {0, 0, 0, 0}, &code), 0.1);
      EXPECT_EQ(code, 0);
    }
  }
  int code = 0;
  EXPECT_LT(RoundTripError(own, x, ExtPeriodic, 0, {}, &code), 1e-13);
}

}  // namespace
}  // namespace zel::wav
