// Interpolation: insert f - 1 zeros after every sample, then filter, evaluated polyphase so
// that no tap ever meets an inserted zero.
#pragma once

#include <cstdint>

#include "wavelet/codes.h"

namespace zel::wav {

// The outputs i = 0 .. count-1 of
//   out[i] = sum_j h[j] · u[i + nH - 1 - p - j],   u[k·f] = x[k], 0 elsewhere and outside
// (0 <= p < f, count at most n·f + p - nH + 1). With accumulate the values are added to out.
void InterpolateInto(const double* x, std::int32_t n, const double* h, std::int32_t nH,
                     std::int32_t factor, std::int32_t phase, double* out, std::int64_t count,
                     bool accumulate);

// Interpolation of x by factor at phase mod factor into exactly n·f + p - nH + 1 outputs. Codes,
// in the order checked:
//   kBadLength       n <= 0 or nH <= 0; factor < 1 or phase < 0; a required count below 0
//                    (a filter longer than n·f + p + 1 taps);
//   kLengthMismatch  nOut is not the required count.
// Nothing is written on failure; a required count of 0 writes nothing and succeeds.
[[nodiscard]] Status Interpolate(const double* x, std::int32_t n, const double* h, std::int32_t nH,
                                 std::int32_t factor, std::int32_t phase, double* out,
                                 std::int32_t nOut);

}  // namespace zel::wav
