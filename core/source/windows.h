// Cosine-sum windows by type number, multiplied into a real array in place. The window is the
// periodic one (period N, not N - 1) and is generated sample by sample by rotating phasors, so
// no window array is ever stored:
//   w[n] = sum_k c_k cos(2 pi k n / N),  c_k = (-1)^k a_k / D,  D = a_0 (normalised) or 1.
#pragma once

#include <cstdint>

#include "core/source/status.h"

namespace zel {

inline constexpr std::int32_t kMaxWindowTerms = 7;

// Coefficients a_0 .. a_(K-1) of window type `type` into coefficients[0 .. 6] and K into *count;
// K = 0 for a type without cosine-sum coefficients (10 and above 11). Always returns 0.
[[nodiscard]] Status GetWindowCoefficients(std::uint32_t type, double* coefficients,
                                           std::int32_t* count);

// data[n] *= w[n] for the K-term cosine sum given by coefficients (normalise non-zero: divided
// by a_0, so the window's mean is 1). n = 1 leaves the sample as it is (checked before the
// term count); one coefficient 1.0 is the rectangular window and leaves the data as they are.
// Returns 0; kSizeNotPositive when n <= 0 or terms <= 0; kBadTableChoice when normalising by an a_0
// that is 0 or not finite; kNoMemory when the phasor scratch can't be allocated. Data untouched on
// every failure.
[[nodiscard]] Status ApplyCosineSumWindow(double* data, std::int32_t n, const double* coefficients,
                                          std::int32_t terms, std::int32_t normalise);

// ApplyCosineSumWindow with the coefficients of window type `type`: kSizeNotPositive when
// n <= 0, kBadTableChoice for a type without coefficients (negative, 10, 12 and above).
[[nodiscard]] Status ApplyWindow(double* data, std::int32_t n, std::int32_t type,
                                 std::int32_t normalise);

}  // namespace zel
