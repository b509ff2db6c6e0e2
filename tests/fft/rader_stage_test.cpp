// The Rader stage on its own: DFTs of one prime-length sequence, complex and real, strided,
// with scratch of exactly the stated size (so the sanitizer build catches any overrun); and
// Rader factors inside plans, at the leaf and in a stage, with sub-plans that hold a generic
// or a Rader factor themselves.
#include <gtest/gtest.h>

#include <vector>

#include "fft/plan.h"
#include "tests/fft/fft_reference.h"
#include "tests/fft/vector_levels.h"

namespace zel::fft {
namespace {

using reference::LongComplex;

TEST(RaderStage, SingleDFTsMatchTheReference) {
  // 139: sub-plan 138 = 2*3*23 (generic); 5003: sub-plan 5002 = 2*41*61 (Rader in turn).
  for (std::int32_t p : {53, 59, 139, 1009, 5003}) {
    const std::ptrdiff_t stride = 2;
    SCOPED_TRACE(p);
    FFTPlan* plan = AcquireFFTPlan(p);
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(plan->kinds[0], kRaderFactor);
    const FFTStage& stage = *plan->stages[0];
    const std::vector<double> re = reference::RandomSignal(p, 51u);
    const std::vector<double> im = reference::RandomSignal(p, 52u);
    std::vector<double> inRe(p * stride), inIm(p * stride);
    std::vector<LongComplex> x(p);
    for (std::int32_t j = 0; j < p; ++j) {
      inRe[j * stride] = re[j];
      inIm[j * stride] = im[j];
      x[j] = {re[j], im[j]};
    }
    auto scratch = Buffer<double>::Allocate(RaderScratchSize(stage));
    ASSERT_TRUE(scratch);
    std::vector<double> outRe(p * stride), outIm(p * stride), packedRe(p), packedIm(p);
    ASSERT_EQ(RaderComplexDFT(stage, p, inRe.data(), inIm.data(), stride, outRe.data(),
                              outIm.data(), stride, scratch.data()),
              kOk);
    for (std::int32_t k = 0; k < p; ++k) {
      packedRe[k] = outRe[k * stride];
      packedIm[k] = outIm[k * stride];
    }
    const std::vector<LongComplex> spectrum = reference::ComplexDFT(x, -1);
    EXPECT_LE(reference::RelativeRmsError(packedRe.data(), packedIm.data(), spectrum), 1e-15);

    ASSERT_EQ(RaderRealDFT(stage, p, inRe.data(), stride, outRe.data(), stride, scratch.data()),
              kOk);
    for (std::int32_t k = 0; k < p; ++k) packedRe[k] = outRe[k * stride];
    EXPECT_LE(
        reference::RelativeRmsError(packedRe.data(), reference::HalfcomplexOfRealPart(spectrum)),
        1e-15);
    ReleaseFFTPlan(plan);
  }
}

// Rader factors within plans: the leaf (2*53), a stage (53*59: both), beside a generic factor
// (23*53), and a larger prime (1009), forward and inverse, complex and real.
class RaderStageAtLevel : public AtVectorLevel {};
ZEL_FFT_TEST_AT_EVERY_LEVEL(RaderStageAtLevel);

TEST_P(RaderStageAtLevel, RaderFactorsInsidePlans) {
  for (std::int32_t n : {2 * 53, 53 * 59, 23 * 53, 4 * 61 * 3, 2 * 1009}) {
    SCOPED_TRACE(n);
    FFTPlan* plan = AcquireFFTPlan(n);
    ASSERT_NE(plan, nullptr);
    const std::vector<double> re = reference::RandomSignal(n, 61u);
    const std::vector<double> im = reference::RandomSignal(n, 62u);
    std::vector<LongComplex> x(n);
    for (std::int32_t j = 0; j < n; ++j) x[j] = {re[j], im[j]};
    std::vector<double> outRe(n), outIm(n), halfcomplex(n);
    ASSERT_EQ(ComplexFFT(plan, re.data(), im.data(), outRe.data(), outIm.data(), 1, 1, n), kOk);
    const double bound = n <= 4096 ? 1e-15 : 3e-15;
    const std::vector<LongComplex> spectrum = reference::ComplexDFT(x, -1);
    EXPECT_LE(reference::RelativeRmsError(outRe.data(), outIm.data(), spectrum), bound);
    ASSERT_EQ(InverseComplexFFT(plan, re.data(), im.data(), outRe.data(), outIm.data(), 1, 1, n),
              kOk);
    EXPECT_LE(reference::RelativeRmsError(outRe.data(), outIm.data(), reference::ComplexDFT(x, +1)),
              bound);
    ASSERT_EQ(RealFFT(plan, re.data(), halfcomplex.data(), 1, 1, n), kOk);
    EXPECT_LE(
        reference::RelativeRmsError(halfcomplex.data(), reference::HalfcomplexOfRealPart(spectrum)),
        bound);
    ReleaseFFTPlan(plan);
  }
}

}  // namespace
}  // namespace zel::fft
