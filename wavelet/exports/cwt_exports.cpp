// Exported functions of the continuous wavelet transform and the cascade's scaling and wavelet
// functions.
#include <cstdint>

#include "core/source/export.h"
#include "wavelet/cascade.h"
#include "wavelet/cwt.h"
#include "wavelet/entry.h"
#include "wavelet/wavra.h"

// All eleven arguments reach ContinuousTransform as given, and the wavelet record is passed on as
// the same pointer. RunEntry turns anything thrown into kNoMemory, so only an int32 status crosses
// the export.
ZEL_EXPORT int32_t CWT(const double* x, int32_t n, int32_t waveletType, const double* userSamples,
                       int32_t userCount, double dt, const double* scales, int32_t scaleCount,
                       int32_t step, double* out, CoeffMox* wavelet) {
  return zel::wav::RunEntry([&] {
    return zel::wav::ContinuousTransform(x, n, waveletType, userSamples, userCount, dt, scales,
                                         scaleCount, step, out, wavelet);
  });
}

// The pair, the iteration count and the four output pointers go straight to CascadeFunctions. The
// spacing pointer is handed over with them.
ZEL_EXPORT int32_t MotherWavScaling(const CoeffMox* pair, int32_t iterations, double* phi,
                                    int32_t* phiLength, double* psi, int32_t* psiLength,
                                    double* spacing) {
  return zel::wav::RunEntry([&] {
    return zel::wav::CascadeFunctions(pair, iterations, phi, phiLength, psi, psiLength, spacing);
  });
}
