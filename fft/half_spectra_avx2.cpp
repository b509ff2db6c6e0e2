// The separation of the two half-length spectra (half_spectra.h) on four-double vectors. This
// file alone is built with AVX2 and FMA (see cmake/ZelSources.cmake); plans use it only on
// processors that have them.
#include "fft/half_spectra.h"
#include "fft/plan.h"

namespace zel::fft {

SeparateHalfSpectra WideSeparateHalfSpectra() noexcept {
#if ZEL_FFT_QUAD_LANES
  return SeparateHalfSpectraLanes<kernels::Quad>;
#else
  return nullptr;
#endif
}

}  // namespace zel::fft
