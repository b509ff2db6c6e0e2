// Correlation kernels of the continuous wavelet transform: a filter slid over a zero-padded
// signal, many outputs at once.
#pragma once

#include <cstdint>

namespace zel::wav {

// Samples that xs must hold (as zeros) on each side of its non-zero part.
inline constexpr std::int64_t kCorrelationPad = 64;

// y[i] = sum_{m=0}^{taps-1} d[m] · xs[i·step + m], i = 0 .. count-1, where xs[t] is known to be 0
// outside [nonZeroFrom, nonZeroTo); terms that can only meet those zeros are skipped, so xs is
// read only from nonZeroFrom - kCorrelationPad to nonZeroTo + kCorrelationPad.
void Correlate(const double* d, std::int64_t taps, const double* xs, std::int64_t nonZeroFrom,
               std::int64_t nonZeroTo, std::int32_t step, std::int64_t count, double* y);

// The unit-step correlation with the widest kernel the processor has, or with the portable one
// (which tests compare it with).
enum class CorrelationKernel { kBest, kPortable };
void CorrelateUnitStepWith(CorrelationKernel choice, const double* d, std::int64_t taps,
                           const double* xs, std::int64_t nonZeroFrom, std::int64_t nonZeroTo,
                           std::int64_t count, double* y);

}  // namespace zel::wav
