// The generic odd-prime stage on its own: direct DFTs of 23 and 47 points, complex and real,
// with strides, against the extended-precision reference; and both primes as the two generic stages
// of one plan (1081 = 23*47). At every vector level: the outputs come in vectors of neighbours,
// with a partial vector at the end.
#include <gtest/gtest.h>

#include <vector>

#include "fft/plan.h"
#include "tests/fft/fft_reference.h"
#include "tests/fft/vector_levels.h"

namespace zel::fft {
namespace {

using reference::LongComplex;

// GetParam() is the vector level under test; the macro at the end of the file runs every test here
// once per level.
class GenericStage : public AtVectorLevel {};

TEST_P(GenericStage, ComplexAndRealDFTsMatchTheReference) {
  for (std::int32_t p : {23, 47}) {
    // With stride 3 only every third element of the input and output vectors is used; the unused
    // input slots stay zero from construction.
    for (std::ptrdiff_t stride : {1, 3}) {
      SCOPED_TRACE(p);
      SCOPED_TRACE(stride);
      FFTPlan* plan = AcquireFFTPlan(p);
      ASSERT_NE(plan, nullptr);
      // A prime of 23 or 47 becomes one generic factor, so stages[0] carries the tables that the
      // direct DFTs read.
      ASSERT_EQ(plan->kinds[0], kGenericFactor);
      const FFTStage& stage = *plan->stages[0];
      const std::vector<double> re = reference::RandomSignal(p, 31u);
      const std::vector<double> im = reference::RandomSignal(p, 32u);
      std::vector<double> inRe(p * stride), inIm(p * stride);
      std::vector<LongComplex> x(p);
      for (std::int32_t j = 0; j < p; ++j) {
        inRe[j * stride] = re[j];
        inIm[j * stride] = im[j];
        x[j] = {re[j], im[j]};
      }
      // The strided outputs are copied into packedRe and packedIm so they line up index for index
      // with the reference spectrum of the dense signal.
      std::vector<double> outRe(p * stride), outIm(p * stride), packedRe(p), packedIm(p);
      GenericComplexDFT(stage, p, inRe.data(), inIm.data(), stride, outRe.data(), outIm.data(),
                        stride);
      for (std::int32_t k = 0; k < p; ++k) {
        packedRe[k] = outRe[k * stride];
        packedIm[k] = outIm[k * stride];
      }
      EXPECT_LE(reference::RelativeRmsError(packedRe.data(), packedIm.data(),
                                            reference::ComplexDFT(x, -1)),
                1e-15);

      // The real DFT reads only the real parts from the same strided input and overwrites outRe,
      // whose complex result has already been checked; the halfcomplex output is compared with
      // RealDFT(re).
      GenericRealDFT(stage, p, inRe.data(), stride, outRe.data(), stride);
      for (std::int32_t k = 0; k < p; ++k) packedRe[k] = outRe[k * stride];
      EXPECT_LE(reference::RelativeRmsError(packedRe.data(), reference::RealDFT(re)), 1e-15);
      ReleaseFFTPlan(plan);
    }
  }
}

// An impulse at j gives e^(-2 pi i jk/p) at every k: checks each output index separately.
TEST_P(GenericStage, ImpulsesGiveSingleRoots) {
  for (std::int32_t p : {23, 47}) {
    SCOPED_TRACE(p);
    FFTPlan* plan = AcquireFFTPlan(p);
    ASSERT_NE(plan, nullptr);
    const GenericDFTs* wide = WideGenericDFTs();
    // The stage points at the wide generic tables only when the level has four lanes; at other
    // levels either there are no wide tables or the stage holds different ones.
    EXPECT_EQ(wide != nullptr && plan->stages[0]->genericDFTs == wide, HasFourLanes(GetParam()));
    const FFTStage& stage = *plan->stages[0];
    for (std::int32_t j = 0; j < p; ++j) {
      SCOPED_TRACE(j);
      std::vector<double> re(p, 0.0), im(p, 0.0), outRe(p), outIm(p);
      // For an impulse at j, output k is cos - i sin of 2 pi jk/p, so the imaginary part is
      // checked against the negated sine; jk is at most 46 * 46 = 2116.
      re[j] = 1.0;
      GenericComplexDFT(stage, p, re.data(), im.data(), 1, outRe.data(), outIm.data(), 1);
      for (std::int32_t k = 0; k < p; ++k) {
        ExtendedReal c, s;
        RootOfUnity(j * k, p, &c, &s);
        EXPECT_NEAR(outRe[k], static_cast<double>(c), 1e-15);
        EXPECT_NEAR(outIm[k], -static_cast<double>(s), 1e-15);
      }
    }
    ReleaseFFTPlan(plan);
  }
}

TEST_P(GenericStage, TwoGenericStagesOf1081) {
  const std::int32_t n = 1081;
  FFTPlan* plan = AcquireFFTPlan(n);
  ASSERT_NE(plan, nullptr);
  // 1081 = 23 * 47 gives two factors, both generic, so the complex and real transforms below pass
  // through both generic stages.
  ASSERT_EQ(plan->factorCount, 2);
  EXPECT_EQ(plan->kinds[0], kGenericFactor);
  EXPECT_EQ(plan->kinds[1], kGenericFactor);
  const std::vector<double> re = reference::RandomSignal(n, 41u);
  const std::vector<double> im = reference::RandomSignal(n, 42u);
  std::vector<LongComplex> x(n);
  for (std::int32_t j = 0; j < n; ++j) x[j] = {re[j], im[j]};
  std::vector<double> outRe(n), outIm(n), spectrum(n);
  ASSERT_EQ(ComplexFFT(plan, re.data(), im.data(), outRe.data(), outIm.data(), 1, 1, n), kOk);
  EXPECT_LE(reference::RelativeRmsError(outRe.data(), outIm.data(), reference::ComplexDFT(x, -1)),
            1e-15);
  ASSERT_EQ(RealFFT(plan, re.data(), spectrum.data(), 1, 1, n), kOk);
  EXPECT_LE(reference::RelativeRmsError(spectrum.data(), reference::RealDFT(re)), 1e-15);
  ReleaseFFTPlan(plan);
}

ZEL_FFT_TEST_AT_EVERY_LEVEL(GenericStage);

}  // namespace
}  // namespace zel::fft
