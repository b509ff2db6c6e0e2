// The generic odd-prime DFTs on four-double vectors. This file alone is built with AVX2 and FMA
// (see cmake/ZelSources.cmake); stages use it only on processors that have them.
#include "fft/generic_dft.h"

namespace zel::fft {

#if ZEL_FFT_QUAD_LANES

namespace {
constexpr GenericDFTs kWideGenericDFTs{GenericComplexDFTLanes<kernels::Quad>,
                                       GenericRealDFTLanes<kernels::Quad>};
}  // namespace

const GenericDFTs* WideGenericDFTs() noexcept {
  return &kWideGenericDFTs;
}

#else

const GenericDFTs* WideGenericDFTs() noexcept {
  return nullptr;
}

#endif

}  // namespace zel::fft
