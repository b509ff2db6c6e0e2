// The adaptive transform through its entry points: the bookkeeping of the pursuit checked with
// atoms regenerated here from their returned parameters, recovery of known chirplets, the coarse
// search and refinement rules, codes in order, and out-of-memory runs.
#include "timefreq/gabor/adaptive_pursuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/analysis_fixtures.h"
#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "tests/timefreq/gabor/adaptive_reference.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/gabor/adaptive_search.h"

namespace {

using zel::test::AddComplexAtom;
using zel::test::AddRealTransformAtom;
using zel::test::Atom;
using zel::test::cd;
using zel::test::HostArray;
using zel::test::kPi;

constexpr int32_t kSignalTooShort = -42601, kNegativeAtoms = -42615, kBadMode = -20061,
                  kNoMemory = -20001, kHostFailure = -42602;

struct Settings {
  int32_t chirpMode = 0, extension = 0, maxWindow = 0;
  double refreshWidth = 0;
  int32_t iterations = -1, atomCount = 3;
};

struct Decomposition {
  explicit Decomposition(bool isComplex) : residual(isComplex ? 13 : 10, {3}), complex(isComplex) {}
  int32_t code = 0;
  double energy = -1;
  HostArray coefficients{13, {5}}, parameters{10, {7}}, residual;
  bool complex;
  // The residual's doubles (interleaved pairs when complex).
  std::vector<double> residualValues() const {
    const auto* r = residual.data<double>();
    return std::vector<double>(r, r + (complex ? 2 : 1) * residual.dim(0));
  }
  std::vector<Atom> atoms() const { return zel::test::AtomsOf(parameters, coefficients); }
};

// x: len reals, or len interleaved complex values.
int32_t Call(HostArrayHandle signal, bool complex, const Settings& s, Decomposition& d) {
  const auto f = complex ? ZelCxAdaptTransH : ZelReAdaptTransH;
  return f(signal, s.chirpMode, s.extension, s.maxWindow, s.refreshWidth, s.iterations, s.atomCount,
           &d.energy, d.coefficients.handle(), d.parameters.handle(), d.residual.handle());
}

Decomposition Decompose(const std::vector<double>& x, bool complex, const Settings& s) {
  Decomposition d(complex);
  HostArray signal = zel::test::SignalArray(x, complex);
  d.code = Call(signal.handle(), complex, s, d);
  return d;
}

double Energy(const std::vector<double>& v) {
  double e = 0;
  for (double x : v) e += x * x;
  return e;
}

// Chirplets written into a real (2 Re c g) or complex (c g) signal of len samples.
std::vector<double> Synthesise(const std::vector<Atom>& atoms, int32_t len, bool complex) {
  std::vector<double> x((complex ? 2 : 1) * len);
  for (const Atom& a : atoms) {
    for (int32_t n = 0; n < len; ++n) {
      const cd v = a.c * zel::test::Chirp(a.p, n);
      if (complex) {
        x[2 * n] += v.real();
        x[2 * n + 1] += v.imag();
      } else {
        x[n] += 2 * v.real();
      }
    }
  }
  return x;
}

// Three well-separated chirplets: (alpha, t0, omega0, beta) and coefficient.
std::vector<Atom> ThreeChirplets() {
  return {{{1.0 / 400, 200, 0.8, 0.002}, cd(1.0, 0.3)},
          {{1.0 / 900, 560, 2.0, -0.001}, cd(-0.5, 0.7)},
          {{1.0 / 225, 850, 1.3, 0.0}, cd(0.4, -0.4)}};
}

// The signal rebuilt from the returned atoms, regenerated here, plus the residual.
std::vector<double> AtomsPlusResidual(const Decomposition& d, bool complex) {
  const auto residual = d.residualValues();
  const int32_t len = d.residual.dim(0);
  std::vector<double> y(residual);
  if (complex) {
    std::vector<cd> sum(len);
    for (const Atom& a : d.atoms()) AddComplexAtom(a, sum);
    for (int32_t n = 0; n < len; ++n) {
      y[2 * n] += sum[n].real();
      y[2 * n + 1] += sum[n].imag();
    }
  } else {
    std::vector<double> sum(len);
    for (const Atom& a : d.atoms()) AddRealTransformAtom(a, sum);
    for (int32_t n = 0; n < len; ++n) y[n] += sum[n];
  }
  return y;
}

double MaxDifference(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double m = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) m = std::max(m, std::abs(a[i] - b[i]));
  return m;
}

TEST(AdaptiveTransform, AtomsPlusResidualGiveTheSignalAndTheEnergyIsTheResidualsShare) {
  struct Case {
    bool complex;
    int32_t len, atoms, extension, chirpMode;
  } cases[] = {{false, 256, 6, 0, 0}, {true, 256, 6, 0, 0},  {false, 300, 4, 1, 0},
               {true, 200, 5, 2, 1},  {false, 128, 3, 3, 0}, {true, 128, 3, 5, 0},
               {false, 160, 4, 6, 1}, {true, 64, 8, 6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.complex ? "complex" : "real") << " len " << c.len
                                      << " atoms " << c.atoms << " extension " << c.extension);
    auto x = zel::test::RandomNormal((c.complex ? 2 : 1) * c.len, 11 * c.len + c.atoms);
    const auto chirps = Synthesise({{{0.01, c.len / 3.0, 1.1, 0.003}, cd(3, 1)}}, c.len, c.complex);
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.2 * x[i] + chirps[i];
    Settings s;
    s.atomCount = c.atoms;
    s.extension = c.extension;
    s.chirpMode = c.chirpMode;
    const Decomposition d = Decompose(x, c.complex, s);
    ASSERT_EQ(d.code, 0);
    ASSERT_EQ(d.residual.dim(0), c.len);
    EXPECT_EQ(d.parameters.dim(0), d.coefficients.dim(0));
    EXPECT_GE(d.parameters.dim(0), 1);
    EXPECT_LE(MaxDifference(AtomsPlusResidual(d, c.complex), x), 1e-10);
    const double share = 100 * Energy(d.residualValues()) / Energy(x);
    EXPECT_NEAR(d.energy, share, 1e-10 * share);
    EXPECT_LT(d.energy, 100);
  }
}

TEST(AdaptiveTransform, ExpansionPlusResidualGivesTheSignal) {
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex ? "complex" : "real");
    const int32_t len = 1024;
    const auto x = Synthesise(ThreeChirplets(), len, complex);
    Settings s;
    s.atomCount = 5;
    const Decomposition d = Decompose(x, complex, s);
    ASSERT_EQ(d.code, 0);
    HostArray out(complex ? 13 : 10, {0});
    const auto expand = complex ? ZelCxAdaptExpanH : ZelReAdaptExpanH;
    ASSERT_EQ(expand(d.parameters.handle(), d.coefficients.handle(), len, out.handle()), 0);
    const auto* values = out.data<double>();
    std::vector<double> y(values, values + (complex ? 2 : 1) * out.dim(0));
    const auto r = d.residualValues();
    ASSERT_EQ(y.size(), r.size());
    for (size_t i = 0; i < y.size(); ++i) y[i] += r[i];
    // The real expansion frames each atom on its own power-of-two buffer, which differs from the
    // transform's by a sample or two; the spectral real part then differs only by the atoms'
    // negligible negative-frequency content.
    EXPECT_LE(MaxDifference(y, x), 1e-9);
  }
}

TEST(AdaptiveTransform, ThreeAtomsRecoverThreeKnownChirplets) {
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex ? "complex" : "real");
    const auto truth = ThreeChirplets();
    const auto x = Synthesise(truth, 1024, complex);
    Settings s;
    s.atomCount = 3;
    const Decomposition d = Decompose(x, complex, s);
    ASSERT_EQ(d.code, 0);
    const auto found = d.atoms();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_LE(d.energy, 1.0);  // at least 99 % of the energy captured
    for (const Atom& t : truth) {
      SCOPED_TRACE(t.p.t0);
      const auto match = std::min_element(found.begin(), found.end(), [&](auto& a, auto& b) {
        return std::abs(a.p.t0 - t.p.t0) < std::abs(b.p.t0 - t.p.t0);
      });
      // The refinement grid steps are b = 0.1/sqrt(alpha) in time and c = sqrt(alpha)/10 in
      // frequency at the proposing level's alpha, which lies within a factor 4 of the truth.
      const double sigma = 1 / std::sqrt(t.p.alpha);
      EXPECT_NEAR(match->p.t0, t.p.t0, 0.1 * sigma);
      EXPECT_NEAR(match->p.omega0, t.p.omega0, 0.1 / sigma);
      EXPECT_NEAR(match->p.beta, t.p.beta, 0.1 / (sigma * sigma));
      EXPECT_NEAR(match->p.alpha / t.p.alpha, 1.0, 0.1);
      // A real signal holds 2 Re(c g), whose inner product with g is c as well.
      EXPECT_NEAR(std::abs(match->c - t.c), 0, 0.05 * std::abs(t.c));
    }
  }
}

TEST(AdaptiveTransform, ChirpModeOneKeepsTheChirpRateAtZero) {
  const std::vector<Atom> chirp = {{{1.0 / 1600, 256, 1.0, 0.004}, cd(1, 0)}};
  const auto x = Synthesise(chirp, 512, true);
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Settings s;
    s.chirpMode = mode;
    s.atomCount = 4;
    const Decomposition d = Decompose(x, true, s);
    ASSERT_EQ(d.code, 0);
    const auto atoms = d.atoms();
    ASSERT_FALSE(atoms.empty());
    if (mode == 1) {
      for (const Atom& a : atoms) EXPECT_EQ(a.p.beta, 0.0);
      EXPECT_GT(atoms.size(), 1u);
    } else {
      EXPECT_NEAR(atoms[0].p.beta, 0.004, 4e-4);
    }
  }
}

// A constant needs no refinement (frequency 0), so the first atom shows the coarse proposal:
// level 0, alpha = 2 pi/(N0 h0) with h0 = N0/8, t0 = 0, omega0 = 0, beta = 0. A positive
// maxWindow becomes 2^trunc(log2(maxWindow) + 1), halved when longer than the signal (so 5 gives
// 8, whose step 1 leaves no level: the default proposal, of the same alpha); beyond twice the
// signal it counts as twice the signal.
TEST(AdaptiveTransform, LargestWindowFollowsMaxWindowAndLength) {
  struct Case {
    int32_t len, maxWindow;
    double N0;
  } cases[] = {{1000, 100, 128}, {100, 100, 64},      {1000, 0, 1024}, {1000, -3, 1024},
               {90, 5, 8},       {100, 1000000, 128}, {1000, 64, 128}, {1000, 513, 512},
               {8, 0, 8},        {1000, 7, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "len " << c.len << " maxWindow " << c.maxWindow);
    std::vector<double> x(2 * c.len);
    for (int32_t n = 0; n < c.len; ++n) x[2 * n] = 1.0;
    Settings s;
    s.maxWindow = c.maxWindow;
    s.extension = 2;
    s.atomCount = 1;
    const Decomposition d = Decompose(x, true, s);
    ASSERT_EQ(d.code, 0);
    const auto atoms = d.atoms();
    ASSERT_EQ(atoms.size(), 1u);
    EXPECT_DOUBLE_EQ(atoms[0].p.alpha, 2 * kPi / (c.N0 * (c.N0 / 8)));
    EXPECT_EQ(atoms[0].p.t0, 0.0);
    EXPECT_EQ(atoms[0].p.omega0, 0.0);
    EXPECT_EQ(atoms[0].p.beta, 0.0);
  }
}

TEST(AdaptiveSearch, AComplexToneIsProposedAtLevelZeroInItsBin) {
  const int32_t len = 512, N0 = 128;
  for (int32_t k : {3, 17, 100}) {
    SCOPED_TRACE(k);
    std::vector<double> x(2 * len);
    for (int32_t n = 0; n < len; ++n) {
      x[2 * n] = std::cos(2 * kPi * k * n / N0);
      x[2 * n + 1] = std::sin(2 * kPi * k * n / N0);
    }
    zel::tf::ChirpletSearchTable table;
    ASSERT_EQ(table.Create(N0, len, true, 2), 0);
    ASSERT_EQ(table.Update(x.data(), 0, len - 1), 0);
    ASSERT_EQ(table.Refresh(0, len), 0);
    EXPECT_EQ(table.levelCount(), 4);  // windows 128, 64, 32, 16 (steps 16, 8, 4, 2)
    const zel::tf::Chirplet a = table.InitialAtom();
    EXPECT_DOUBLE_EQ(a.alpha, 2 * kPi / (128.0 * 16));
    EXPECT_DOUBLE_EQ(a.omega0, 2 * kPi * k / N0);
    // Every level-0 window sees the same tone, so their values tie but for rounding, and the
    // position proposed is the one that rounds largest (the first on x86-64, another on 32-bit
    // ARM, whose scalar FFT path rounds differently): a level-0 position holding the level's
    // maximum, within rounding of every other.
    const double step = 16;
    ASSERT_EQ(std::fmod(a.t0, step), 0.0);
    const auto chosen = static_cast<int64_t>(a.t0 / step);
    ASSERT_GE(chosen, 0);
    ASSERT_LT(chosen, table.positions(0));
    const double top = table.EntryValue(0, chosen);
    for (int64_t j = 0; j < table.positions(0); ++j) {
      EXPECT_LE(table.EntryValue(0, j), top) << j;
      EXPECT_NEAR(table.EntryValue(0, j), top, 1e-12 * top) << j;
    }
    for (int32_t l = 0; l < table.levelCount(); ++l) {
      EXPECT_EQ(table.positions(l), len / (N0 >> l) * 8);
    }
  }
}

TEST(AdaptiveSearch, RefreshTransformsOnlyThePositionsOverlappingTheRange) {
  const int32_t len = 1024, N0 = 64;
  auto x = zel::test::RandomNormal(len, 5);
  zel::tf::ChirpletSearchTable table;
  ASSERT_EQ(table.Create(N0, len, false, 0), 0);
  ASSERT_EQ(table.Update(x.data(), 0, len - 1), 0);
  ASSERT_EQ(table.Refresh(0, len), 0);
  std::vector<std::vector<double>> before(table.levelCount());
  for (int32_t l = 0; l < table.levelCount(); ++l) {
    for (int64_t j = 0; j < table.positions(l); ++j) before[l].push_back(table.EntryValue(l, j));
  }
  // Change samples 500 .. 520 but refresh only [500, 520]: entries whose windows reach the range
  // change, the others keep their old (now stale) values.
  for (int32_t n = 500; n <= 520; ++n) x[n] *= 10;
  ASSERT_EQ(table.Update(x.data(), 500, 520), 0);
  ASSERT_EQ(table.Refresh(500, 520), 0);
  for (int32_t l = 0; l < table.levelCount(); ++l) {
    const int32_t N = N0 >> l, h = N / 8;
    for (int64_t j = 0; j < table.positions(l); ++j) {
      const bool inside = j >= (500 - N / 2) / h && j < (520 + N / 2 + h - 1) / h;
      if (!inside) {
        EXPECT_EQ(table.EntryValue(l, j), before[l][j]) << l << " " << j;
      } else if (j * h - N / 2 + 1 <= 520 && j * h + N / 2 - 1 >= 500) {
        EXPECT_NE(table.EntryValue(l, j), before[l][j]) << l << " " << j;
      }
    }
  }
}

// Bounded entries are transformed only when they could win: after each of a run of changes
// (removals at the proposed atom, and new bursts elsewhere, some at the signal's start where
// the extension repeats them), the table that keeps bounds proposes exactly the atom that the
// table transforming every overlapped position proposes, while some of its entries have not
// been transformed again. The eager table refreshes the positions overlapping the changed
// samples (all positions when the extension makes far samples change too); the bounded one is
// given the same range.
TEST(AdaptiveSearch, BoundedEntriesProposeWhatFullRefreshesPropose) {
  struct Case {
    bool complex;
    int32_t mode, N0;
  };
  const int32_t len = 2048;
  for (const Case c : {Case{false, 0, 2048}, Case{true, 0, 2048}, Case{false, 0, 256},
                       Case{false, 1, 2048}, Case{true, 1, 512}, Case{false, 2, 1024}}) {
    SCOPED_TRACE(::testing::Message() << c.complex << " mode " << c.mode << " N0 " << c.N0);
    auto x = Synthesise({{{1.0 / 400, 300, 0.8, 0.002}, cd(3.0, 0.3)},
                         {{1.0 / 2500, 1100, 2.0, -0.001}, cd(-2.5, 0.7)},
                         {{1.0 / 100, 1800, 1.3, 0.0}, cd(1.4, -0.4)}},
                        len, c.complex);
    const auto noise = zel::test::RandomNormal(x.size(), 7);
    for (size_t i = 0; i < x.size(); ++i) x[i] += 0.05 * noise[i];
    zel::tf::ChirpletSearchTable eager, bounded;
    for (auto* t : {&eager, &bounded}) {
      ASSERT_EQ(t->Create(c.N0, len, c.complex, c.mode), 0);
      ASSERT_EQ(t->Update(x.data(), 0, len - 1), 0);
      ASSERT_EQ(t->Refresh(0, len), 0);
    }
    bool deferred = false;
    for (int step = 0; step < 30; ++step) {
      ASSERT_EQ(bounded.Resolve(), 0);
      const zel::tf::Chirplet a = eager.InitialAtom(), b = bounded.InitialAtom();
      ASSERT_EQ(a.alpha, b.alpha) << step;
      ASSERT_EQ(a.t0, b.t0) << step;
      ASSERT_EQ(a.omega0, b.omega0) << step;
      // Even steps take away 70 % of a Gaussian envelope of the proposed spread at the proposed
      // time; odd ones add a strong burst elsewhere (every third of them at the start), which
      // only a valid bound lets through.
      const bool add = step % 2 == 1, start = step % 6 == 5;
      const double t = start ? 2 : add ? (step * 733) % len : a.t0;
      const double sigma = start ? 5 : add ? 8.0 + step : 1 / std::sqrt(a.alpha);
      const double w = 0.3 + std::fmod(step * 0.37, 2.5);
      const int32_t first = std::max(0, static_cast<int32_t>(t - 9 * sigma));
      const int32_t last = std::min(len - 1, static_cast<int32_t>(t + 9 * sigma));
      for (int32_t n = first; n <= last; ++n) {
        const double d = n - t, e = std::exp(-d * d / (2 * sigma * sigma));
        const cd burst = (start ? 8.0 : 4.0) * e * std::polar(1.0, w * n);
        if (c.complex) {
          const cd v =
              add ? cd(x[2 * n], x[2 * n + 1]) + burst : cd(x[2 * n], x[2 * n + 1]) * (1 - 0.7 * e);
          x[2 * n] = v.real();
          x[2 * n + 1] = v.imag();
        } else {
          x[n] = add ? x[n] + burst.real() : x[n] * (1 - 0.7 * e);
        }
      }
      const double f = c.mode == 0 ? first : 0, g = c.mode == 0 ? last : len;
      ASSERT_EQ(eager.Update(x.data(), first, last), 0);
      ASSERT_EQ(eager.Refresh(f, g), 0);
      ASSERT_EQ(bounded.Update(x.data(), first, last), 0);
      bounded.Invalidate(f, g);
      for (int32_t l = 0; l < eager.levelCount(); ++l) {
        for (int64_t j = 0; j < eager.positions(l); ++j) {
          deferred = deferred || eager.EntryValue(l, j) != bounded.EntryValue(l, j);
        }
      }
    }
    EXPECT_TRUE(deferred);
  }
}

TEST(AdaptiveSearch, WindowsThatAreNoPowerOfTwoAreRefused) {
  zel::tf::ChirpletSearchTable table;
  EXPECT_EQ(table.Create(48, 100, false, 0), -20009);
  zel::tf::ChirpletSearchTable small;
  EXPECT_EQ(small.Create(4, 100, false, 0), -20009);  // step 4/8 = 0
}

TEST(AdaptiveTransform, ZeroFrequencyAtomIsNotRefined) {
  // The refinement leaves an atom at |omega0| < 1e-8 as proposed.
  const std::vector<double> x(64, 1.0);
  const zel::tf::Chirplet found{0.05, 10, 0.0, 0.0};
  const zel::tf::Chirplet r = zel::tf::RefineChirplet(x.data(), 64, false, found, 0.4, 0.02, 15, 0);
  EXPECT_EQ(r.alpha, 0.05);
  EXPECT_EQ(r.t0, 10);
  EXPECT_EQ(r.omega0, 0.0);
  EXPECT_EQ(r.beta, 0.0);
}

void ExpectFailed(const Decomposition& d) {
  EXPECT_EQ(d.energy, 0.0);
  EXPECT_EQ(d.coefficients.dim(0), 0);
  EXPECT_EQ(d.parameters.dim(0), 0);
  EXPECT_EQ(d.residual.dim(0), 0);
}

TEST(AdaptiveTransform, CodesInTheirOrder) {
  struct Case {
    int32_t len, atomCount, extension;
    int32_t code;
  } cases[] = {
      {0, 3, 0, kSignalTooShort}, {0, -1, 9, kSignalTooShort}, {16, -1, 9, kNegativeAtoms},
      {16, 2, 4, kBadMode},       {16, 2, 7, kBadMode},        {16, 2, -1, kBadMode},
      {7, 2, 9, kBadMode},        {7, 2, 0, kSignalTooShort},  {7, 0, 0, kSignalTooShort},
      {1, 1, 6, kSignalTooShort},
  };
  for (bool complex : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (complex ? "complex" : "real") << " len " << c.len
                                        << " atoms " << c.atomCount << " mode " << c.extension);
      Settings s;
      s.atomCount = c.atomCount;
      s.extension = c.extension;
      const Decomposition d =
          Decompose(zel::test::RandomNormal((complex ? 2 : 1) * c.len, 3), complex, s);
      EXPECT_EQ(d.code, c.code);
      ExpectFailed(d);
    }
  }
}

TEST(AdaptiveTransform, NoAtomsReturnTheSignalWithAllItsEnergy) {
  for (bool complex : {false, true}) {
    const auto x = zel::test::RandomNormal((complex ? 2 : 1) * 40, 9);
    Settings s;
    s.atomCount = 0;
    const Decomposition d = Decompose(x, complex, s);
    ASSERT_EQ(d.code, 0);
    EXPECT_EQ(d.residualValues(), x);
    EXPECT_EQ(d.energy, 100.0);
    EXPECT_EQ(d.coefficients.dim(0), 0);
    EXPECT_EQ(d.parameters.dim(0), 0);
  }
}

// A signal without energy: no atom lowers the residual energy, so none is returned; the energy
// percentage is 0 (there is no residual energy), never NaN.
TEST(AdaptiveTransform, AZeroSignalGivesNoAtomsAndZeroPercent) {
  for (bool complex : {false, true}) {
    for (int32_t atoms : {0, 1, 5}) {
      SCOPED_TRACE(::testing::Message() << complex << " " << atoms);
      const std::vector<double> x((complex ? 2 : 1) * 50, 0.0);
      Settings s;
      s.atomCount = atoms;
      const Decomposition d = Decompose(x, complex, s);
      ASSERT_EQ(d.code, 0);
      EXPECT_EQ(d.energy, 0.0);
      EXPECT_EQ(d.coefficients.dim(0), 0);
      EXPECT_EQ(d.parameters.dim(0), 0);
      EXPECT_EQ(d.residualValues(), x);
    }
  }
}

// With a NaN sample the residual energy is never lower than before, so the first atom, already
// subtracted, is taken back out: no atoms, and the residual is the signal to the bit.
TEST(AdaptiveTransform, ARejectedAtomIsTakenBackOut) {
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex ? "complex" : "real");
    auto x = Synthesise(ThreeChirplets(), 1024, complex);
    x[(complex ? 2 : 1) * 1000] = std::numeric_limits<double>::quiet_NaN();
    const Decomposition d = Decompose(x, complex, Settings{});
    ASSERT_EQ(d.code, 0);
    EXPECT_EQ(d.parameters.dim(0), 0);
    EXPECT_EQ(d.coefficients.dim(0), 0);
    const auto r = d.residualValues();
    ASSERT_EQ(r.size(), x.size());
    EXPECT_EQ(std::memcmp(r.data(), x.data(), x.size() * sizeof(double)), 0);
  }
}

TEST(AdaptiveTransform, TheResidualMayBeTheSignalsOwnArray) {
  auto x = Synthesise(ThreeChirplets(), 1024, false);
  HostArray signal = zel::test::SignalArray(x, false);
  Decomposition d(false);
  const int32_t code =
      ZelReAdaptTransH(signal.handle(), 0, 0, 0, 0, -1, 3, &d.energy, d.coefficients.handle(),
                       d.parameters.handle(), signal.handle());
  ASSERT_EQ(code, 0);
  const Decomposition separate = Decompose(x, false, Settings{});
  EXPECT_EQ(signal.values<double>(), separate.residualValues());
}

TEST(AdaptiveTransform, OutOfMemoryEmptiesTheOutputs) {
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex ? "complex" : "real");
    const auto x = Synthesise({{{0.02, 30, 1.0, 0.01}, cd(1, 0)}}, 64, complex);
    for (int32_t mode : {0, 3}) {
      Decomposition d(complex);
      HostArray signal = zel::test::SignalArray(x, complex);
      Settings s;
      s.atomCount = 2;
      s.extension = mode;
      const auto last =
          zel::test::FailEachAllocation([&] { return Call(signal.handle(), complex, s, d); },
                                        kNoMemory, [&](long) { ExpectFailed(d); });
      EXPECT_EQ(last.code, 0);
      EXPECT_GT(last.failingRuns, 5);
      EXPECT_EQ(d.parameters.dim(0), 2);
    }
  }
}

TEST(AdaptiveTransform, HostResizeFailuresEmptyTheOutputs) {
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex ? "complex" : "real");
    // The zero signal stops at once, so the two shrinking resizes are met as well.
    for (bool zero : {false, true}) {
      const auto x = zero ? std::vector<double>((complex ? 2 : 1) * 64, 0.0)
                          : Synthesise({{{0.02, 30, 1.0, 0.01}, cd(1, 0)}}, 64, complex);
      Decomposition d(complex);
      HostArray signal = zel::test::SignalArray(x, complex);
      Settings s;
      s.atomCount = 2;
      const auto last =
          zel::test::FailEachResize([&] { return Call(signal.handle(), complex, s, d); },
                                    kHostFailure, [&](long) { ExpectFailed(d); });
      EXPECT_EQ(last.code, 0);
      EXPECT_EQ(last.failingRuns, zero ? 5 : 3);
    }
  }
}

}  // namespace
