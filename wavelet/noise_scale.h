// The noise scale of a level of wavelet coefficients: the median absolute value, which the few
// large coefficients that carry the signal barely move, turned into a Gaussian standard
// deviation.
#pragma once

#include <cstdint>

#include "wavelet/codes.h"

namespace zel::wav {

// median(|d|) / 0.6745 for the m >= 1 values of d, with the median as the numerical core defines
// it (the middle value; for even m the midpoint of the two middle values). scratch holds m
// doubles. kNaNInData (sigma untouched) when d holds NaN.
[[nodiscard]] Status NoiseScale(const double* d, std::int32_t m, double* scratch, double* sigma);

// The values of sorted ranks r and r + 1 (r + 1 < n), or of rank r alone (both outputs the same)
// when pair is false, of n non-negative doubles (not NaN); a is reordered.
void SelectNonNegative(double* a, std::int64_t n, std::int64_t r, bool pair, double* atRank,
                       double* atNext);

}  // namespace zel::wav
