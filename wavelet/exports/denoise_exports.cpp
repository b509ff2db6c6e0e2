// Exported functions of wavelet denoising and detrending.
#include <cstdint>

#include "core/source/export.h"
#include "wavelet/denoise.h"
#include "wavelet/entry.h"
#include "wavelet/wavra.h"

// All twelve arguments pass unchanged to DenoiseSignal, including coefficientSet as an int16.
// RunEntry maps any exception to kNoMemory, so the caller only ever sees a status code.
ZEL_EXPORT int32_t DeNoise1D(const double* x, int32_t n, int32_t levels, int32_t thresholdRule,
                             int32_t softOrHard, int32_t rescaling, int32_t mode,
                             const CoeffMox* analysisPair, const CoeffMox* synthesisPair,
                             int32_t phase, int16_t coefficientSet, double* out) {
  return zel::wav::RunEntry([&] {
    return zel::wav::DenoiseSignal(x, n, levels, thresholdRule, softOrHard, rescaling, mode,
                                   analysisPair, synthesisPair, phase, coefficientSet, out);
  });
}

// DetrendSignal receives both extension arrays and both filter pairs as given. It writes the
// detrended signal and the trend into the two separate output buffers.
ZEL_EXPORT int32_t Detrend(const double* x, int32_t n, double trendFactor, int32_t mode,
                           const double* leftExt, const double* rightExt,
                           const CoeffMox* analysisPair, const CoeffMox* synthesisPair,
                           int32_t phase, double* detrended, double* trend) {
  return zel::wav::RunEntry([&] {
    return zel::wav::DetrendSignal(x, n, trendFactor, mode, leftExt, rightExt, analysisPair,
                                   synthesisPair, phase, detrended, trend);
  });
}
