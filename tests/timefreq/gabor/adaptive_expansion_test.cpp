// The adaptive expansions against direct sums of atoms: the complex one against sum c g over all
// samples, the real one against the real part taken in the spectrum by direct DFTs and against
// 2 Re(c g); the support rule, codes in order, and out-of-memory runs.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "tests/timefreq/gabor/adaptive_reference.h"
#include "timefreq/exports/chirpa.h"

namespace {

using zel::test::Atom;
using zel::test::cd;
using zel::test::HostArray;

// kTooShort is returned for every bad length or dimension, not only for short lengths, as the
// table in CodesInTheirOrder shows. kNoMemory and kHostFailure are the codes the fault injectors
// below hand to failing allocations and resizes.
constexpr int32_t kTooShort = -42601, kNoMemory = -20001, kHostFailure = -42602;

// Six atoms whose supports run past either end of the shorter lengths (t0 = -5, and t0 = 250
// against length 37), with frequencies below and above pi and chirp rates of both signs.
std::vector<Atom> SomeAtoms() {
  return {{{0.01, 40.3, 0.9, 0.002}, cd(1.5, -0.5)}, {{0.002, 150, 2.2, -0.0007}, cd(0.3, 0.8)},
          {{0.05, 3.0, 1.4, 0.0}, cd(-0.7, 0.1)},    {{0.004, 250, 4.0, 0.001}, cd(0.6, 0.6)},
          {{0.02, -5.0, 1.0, 0.0}, cd(2.0, 0.0)},    {{0.03, 180.7, 5.5, -0.01}, cd(0, -1)}};
}

// Runs the real or complex expansion on fresh host arrays and returns the output's doubles, two
// per sample when complex, so the size follows whatever dimension the call left.
std::vector<double> Expand(const std::vector<Atom>& atoms, int32_t length, bool complex,
                           int32_t* code) {
  HostArray p = zel::test::ParameterArray(atoms);
  HostArray c = zel::test::CoefficientArray(atoms);
  // The starting dimension 3 matches no tested length, so a later size check shows that the call
  // resized the output.
  HostArray out(complex ? 13 : 10, {3});
  *code =
      (complex ? ZelCxAdaptExpanH : ZelReAdaptExpanH)(p.handle(), c.handle(), length, out.handle());
  const auto* v = out.data<double>();
  return std::vector<double>(v, v + (complex ? 2 : 1) * out.dim(0));
}

double MaxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

// The expansion cuts each atom at 9/sqrt(alpha) from t0, while the reference sums every sample. At
// that distance the Gaussian factor is exp(-81/2), about 2.6e-18, so the cut stays far under the
// 1e-13 relative bound.
TEST(AdaptiveExpansion, ComplexEqualsTheDirectSumOfAtoms) {
  for (int32_t length : {1, 37, 256, 300}) {
    SCOPED_TRACE(length);
    int32_t code = 1;
    const auto y = Expand(SomeAtoms(), length, true, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(y.size(), 2u * length);
    const auto ref = zel::test::DirectComplexSum(SomeAtoms(), length);
    double err = 0, peak = 0;
    for (int32_t n = 0; n < length; ++n) {
      err = std::max(err, std::abs(cd(y[2 * n], y[2 * n + 1]) - ref[n]));
      peak = std::max(peak, std::abs(ref[n]));
    }
    // The 1e-300 terms keep the bound positive if the reference is zero everywhere.
    EXPECT_LE(err, 1e-13 * std::max(peak, 1e-300) + 1e-300);
  }
}

TEST(AdaptiveExpansion, RealEqualsTheSpectralRealPartOfEachAtomOverItsSupport) {
  for (int32_t length : {1, 37, 256, 300}) {
    SCOPED_TRACE(length);
    int32_t code = 1;
    const auto y = Expand(SomeAtoms(), length, false, &code);
    ASSERT_EQ(code, 0);
    std::vector<double> ref(length);
    for (const Atom& a : SomeAtoms()) zel::test::AddRealExpansionAtom(a, ref);
    double err = 0;
    for (int32_t n = 0; n < length; ++n) err = std::max(err, std::abs(y[n] - ref[n]));
    // The scale never drops below 1, so for tiny references the bound is an absolute 1e-12.
    EXPECT_LE(err, 1e-12 * std::max(MaxAbs(ref), 1.0));
  }
}

// For atoms well inside (0, pi) or (pi, 2 pi) the spectral real part is 2 Re(c g); a frequency
// in the upper half keeps the other half of the spectrum and gives the same waveform.
TEST(AdaptiveExpansion, RealIsTwiceTheRealPartForAtomsAwayFromZeroAndPi) {
  const std::vector<Atom> atoms = {{{0.01, 100, 1.2, 0.001}, cd(1, 2)},
                                   {{0.005, 200, 2 * zel::test::kPi - 1.5, 0.0}, cd(-1, 0.5)}};
  int32_t code = 1;
  const auto y = Expand(atoms, 300, false, &code);
  ASSERT_EQ(code, 0);
  double err = 0;
  for (int32_t n = 0; n < 300; ++n) {
    double ref = 0;
    // 2 Re(c g) is summed over all 300 samples with no support cut, so the 1e-10 bound must absorb
    // both the cut tails and the spectral half each atom drops.
    for (const Atom& a : atoms) ref += 2 * (a.c * zel::test::Chirp(a.p, n)).real();
    err = std::max(err, std::abs(y[n] - ref));
  }
  EXPECT_LE(err, 1e-10);
}

// Parameters that cannot place an atom (alpha not positive, a value not finite) add nothing.
TEST(AdaptiveExpansion, UnplaceableAtomsAddNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Atom> atoms = SomeAtoms();
  // The last two are finite, yet they place t0 near plus or minus 1e300, far outside any sample
  // index.
  const std::vector<Atom> bad = {
      {{0.0, 10, 1, 0}, cd(1, 0)},    {{-1.0, 10, 1, 0}, cd(1, 0)},
      {{nan, 10, 1, 0}, cd(1, 0)},    {{0.1, inf, 1, 0}, cd(1, 0)},
      {{0.1, 10, nan, 0}, cd(1, 0)},  {{0.1, 10, 1, -inf}, cd(1, 0)},
      {{0.1, 1e300, 1, 0}, cd(1, 0)}, {{1e-300, -1e300, 1, 0}, cd(1, 0)}};
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex);
    int32_t code = 1;
    const auto clean = Expand(atoms, 200, complex, &code);
    ASSERT_EQ(code, 0);
    std::vector<Atom> mixed = atoms;
    // The bad atoms are inserted after the second atom, so good atoms follow them. Bitwise vector
    // equality demands that the bad ones leave every sum untouched.
    mixed.insert(mixed.begin() + 2, bad.begin(), bad.end());
    EXPECT_EQ(Expand(mixed, 200, complex, &code), clean);
    EXPECT_EQ(code, 0);
  }
}

TEST(AdaptiveExpansion, CodesInTheirOrder) {
  struct Case {
    const char* what;
    int32_t length, paramDim, coefDim;
    int32_t code;
  } cases[] = {
      {"length 0", 0, 3, 3, kTooShort},
      {"negative length before bad dimensions", -4, -1, 3, kTooShort},
      {"negative parameter dimension", 10, -1, 3, kTooShort},
      {"negative coefficient dimension", 10, 3, -2, kTooShort},
      {"no atoms", 10, 0, 3, kTooShort},
      {"fewer coefficients than atoms", 10, 3, 2, kTooShort},
      {"more coefficients than atoms", 10, 2, 3, 0},
  };
  for (bool complex : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (complex ? "complex " : "real ") << c.what);
      const std::vector<Atom> all = SomeAtoms();
      // Three atoms are used. The dimension words of both arrays are then overwritten with the
      // case's values while the data stays.
      const std::vector<Atom> atoms(all.begin(), all.begin() + 3);
      HostArray p = zel::test::ParameterArray(atoms);
      HostArray k = zel::test::CoefficientArray(atoms);
      *static_cast<int32_t*>(*p.handle()) = c.paramDim;
      *static_cast<int32_t*>(*k.handle()) = c.coefDim;
      HostArray out(complex ? 13 : 10, {4});
      const int32_t code = (complex ? ZelCxAdaptExpanH : ZelReAdaptExpanH)(p.handle(), k.handle(),
                                                                           c.length, out.handle());
      EXPECT_EQ(code, c.code);
      // A failing call leaves the output empty; a success sizes it to the length, even when
      // coefficients outnumber atoms.
      EXPECT_EQ(out.dim(0), c.code == 0 ? c.length : 0);
    }
  }
}

TEST(AdaptiveExpansion, FailuresEmptyTheOutput) {
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex ? "complex" : "real");
    HostArray p = zel::test::ParameterArray(SomeAtoms());
    HostArray c = zel::test::CoefficientArray(SomeAtoms());
    HostArray out(complex ? 13 : 10, {4});
    const auto call = [&] {
      return (complex ? ZelCxAdaptExpanH : ZelReAdaptExpanH)(p.handle(), c.handle(), 300,
                                                             out.handle());
    };
    // The check ignores its argument and requires an empty output.
    const auto check = [&](long) { EXPECT_EQ(out.dim(0), 0); };
    const auto memory = zel::test::FailEachAllocation(call, kNoMemory, check);
    EXPECT_EQ(memory.code, 0);
    EXPECT_GE(memory.failingRuns, 1);
    // Exactly one failing run under resize faults shows that the call resizes the output once; the
    // final run succeeds and leaves 300 samples.
    const auto resize = zel::test::FailEachResize(call, kHostFailure, check);
    EXPECT_EQ(resize.code, 0);
    EXPECT_EQ(resize.failingRuns, 1);
    EXPECT_EQ(out.dim(0), 300);
  }
}

}  // namespace
