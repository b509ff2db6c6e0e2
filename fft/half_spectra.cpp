// The separation of the two half-length spectra (half_spectra.h) on the portable vectors.
#include "fft/half_spectra.h"

#include "fft/plan.h"

namespace zel::fft {

SeparateHalfSpectra PortableSeparateHalfSpectra() noexcept {
#if ZEL_FFT_PAIRED_LANES
  return SeparateHalfSpectraLanes<kernels::Pair>;
#else
  return SeparateHalfSpectraLanes<double>;
#endif
}

}  // namespace zel::fft
