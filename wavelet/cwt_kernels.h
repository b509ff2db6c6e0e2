// Correlation kernels of the continuous wavelet transform: a short filter slid over a
// zero-padded signal, many outputs at once.
#pragma once

#include <cstdint>

namespace zel::wav {

// y[i] = sum_{m=0}^{taps-1} d[m] · xs[i·step + m], i = 0 .. count-1, where xs[t] is known to be 0
// outside [nonZeroFrom, nonZeroTo); terms that can only meet those zeros may be skipped, so xs
// must be readable (as zeros) from nonZeroFrom - kCorrelationPad·step to nonZeroTo +
// kCorrelationPad·step and over every index i·step + m.
inline constexpr std::int64_t kCorrelationPad = 16;
void Correlate(const double* d, std::int64_t taps, const double* xs, std::int64_t nonZeroFrom,
               std::int64_t nonZeroTo, std::int32_t step, std::int64_t count, double* y);

}  // namespace zel::wav
