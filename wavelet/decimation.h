// Decimation: filter, then keep every f-th sample, computing only the samples that are kept.
#pragma once

#include <cstdint>

#include "wavelet/codes.h"

namespace zel::wav {

// The kept outputs of the full convolution of buf with h, at buffer positions p + k·f + nH - 1:
//   out[k] = sum_{i=0}^{nH-1} h[nH-1-i] · buf[p + k·f + i],   k = 0 .. count-1,
// so that every tap falls inside buf. The caller makes sure p + (count-1)·f + nH <= buffer size.
void DecimateBuffer(const double* buf, const double* h, std::int32_t nH, std::int32_t factor,
                    std::int32_t phase, double* out, std::int32_t count);

// Outputs of decimating a buffer of size samples: floor((size - nH - p) / f) + 1, 0 when
// size < nH + p.
[[nodiscard]] std::int64_t DecimatedLength(std::int64_t size, std::int32_t nH, std::int32_t factor,
                                           std::int32_t phase);

// Decimation of left | x | right by factor, starting at phase mod factor. Writes 0 into
// out[0 .. nOut-1], then min(nOut, DecimatedLength) outputs. Codes, in the order checked:
//   kBadLength   n < 1, nLeft < 0, nRight < 0 or nH < 1; factor < 1 or phase < 0;
//   kNoMemory    the working buffer can't be allocated (nothing written).
[[nodiscard]] Status Decimate(const double* x, std::int32_t n, const double* h, std::int32_t nH,
                              const double* left, std::int32_t nLeft, const double* right,
                              std::int32_t nRight, std::int32_t factor, std::int32_t phase,
                              double* out, std::int32_t nOut);

}  // namespace zel::wav
