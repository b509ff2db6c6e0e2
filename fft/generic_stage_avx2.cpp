// The generic odd-prime DFTs on four-double vectors. This file alone is built with AVX2 and FMA
// (see cmake/ZelSources.cmake); stages use it only on processors that have them.
#include "fft/generic_dft.h"

namespace zel::fft {

#if ZEL_FFT_QUAD_LANES

bool WideGenericDFTsBuilt() noexcept {
  return true;
}

void GenericComplexDFTWide(const FFTStage& stage, std::int32_t p, const double* inRe,
                           const double* inIm, std::ptrdiff_t is, double* outRe, double* outIm,
                           std::ptrdiff_t os) noexcept {
  GenericComplexDFTLanes<kernels::Quad>(stage, p, inRe, inIm, is, outRe, outIm, os);
}

void GenericRealDFTWide(const FFTStage& stage, std::int32_t p, const double* in, std::ptrdiff_t is,
                        double* out, std::ptrdiff_t os) noexcept {
  GenericRealDFTLanes<kernels::Quad>(stage, p, in, is, out, os);
}

#else

bool WideGenericDFTsBuilt() noexcept {
  return false;
}

// Never called: stages ask WideGenericDFTsBuilt first.
void GenericComplexDFTWide(const FFTStage&, std::int32_t, const double*, const double*,
                           std::ptrdiff_t, double*, double*, std::ptrdiff_t) noexcept {}
void GenericRealDFTWide(const FFTStage&, std::int32_t, const double*, std::ptrdiff_t, double*,
                        std::ptrdiff_t) noexcept {}

#endif

}  // namespace zel::fft
