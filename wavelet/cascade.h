// Scaling function and wavelet of a two-channel filter bank by the cascade algorithm: J
// iterations of the two-scale relation c(t) <- sum_k h[k] c(2t - k) on a grid of spacing 2^-J,
// started from the lowpass filter upsampled onto that grid, then one application of the
// highpass filter.
#pragma once

#include <cstdint>

#include "wavelet/codes.h"
#include "wavelet/wavra.h"

namespace zel::wav {

// With n = max(nh, ng) taps (the longer filter at slot 0, the shorter at (longer - shorter)/2),
// d = 2^J and N = d·(n - 1): phi and psi receive N samples each (caller-sized), *phiLength =
// *psiLength = N and *spacing = 1/d. Codes, in the order checked (nothing written on failure):
//   kBadIterations    J <= 0;
//   kBadFilterLength  no record, highpass without taps (or array), then lowpass likewise;
//   kBadIterations    a grid of more than 2^31 - 1 samples (J >= 31 always);
//   kNoMemory         the working buffers.
[[nodiscard]] Status CascadeFunctions(const CoeffMox* pair, std::int32_t iterations, double* phi,
                                      std::int32_t* phiLength, double* psi, std::int32_t* psiLength,
                                      double* spacing);

}  // namespace zel::wav
