// Continuous wavelet transform from the integrated wavelet: at scale a the running integral T of
// the mother wavelet is sampled as W[k] = T[floor(k / (a·delta))], k < L = floor(span·a) + 1, and
// the coefficient at time t is the difference of two correlations of the signal with W one
// sample apart, which is the correlation with the wavelet itself scaled to a.
#pragma once

#include <cstdint>

#include "wavelet/codes.h"
#include "wavelet/wavra.h"

namespace zel::wav {

// out (n / step rows, scaleCount columns, row-major) receives, for scale j and row i,
//   out[i][j] = -sqrt(j + 1) · (B_i - A_i),   s = i·step + E - (L_j - 1), E = max(0, (L_j - 2) / 2)
//   A_i = sum_{m < L_j} W[m] x[s + m],   B_i = sum_{m < L_j} W[m] x[s + 1 + m]   (x = 0 outside).
// wavelet receives the grid and, for the built-in wavelets, the integrated table; for the user's
// wavelet (type 3: userCount samples at spacing dt) the samples times dt. Codes, in the order
// checked (nothing written on failure):
//   kBadLength        n <= 0;
//   kBadTimeStep      step <= 0;
//   kBadWaveletType   type outside 0..3;
//   kBadLength        no wavelet record or arrays; type 3 with fewer than two samples, no
//                     samples, or dt not a positive finite number; scaleCount < 0; a scale not a
//                     positive finite number, or one whose wavelet would pass 2^31 - 1 samples;
//   kNoMemory         the working buffers.
[[nodiscard]] Status ContinuousTransform(const double* x, std::int32_t n, std::int32_t type,
                                         const double* userSamples, std::int32_t userCount,
                                         double dt, const double* scales, std::int32_t scaleCount,
                                         std::int32_t step, double* out, CoeffMox* wavelet);

}  // namespace zel::wav
