// Correlation kernels of the continuous wavelet transform: a filter slid over a zero-padded
// signal, many outputs at once.
#pragma once

#include <cstdint>

namespace zel::wav {

// Samples that xs must hold (as zeros) on each side of its non-zero part.
inline constexpr std::int64_t kCorrelationPad = 64;

// Steps up to this one run polyphase (see Correlate); longer ones one dot product per output.
inline constexpr std::int32_t kLongestPolyphaseStep = 16;

// Doubles of working space that Correlate needs for count outputs of a filter of taps taps.
[[nodiscard]] constexpr std::int64_t CorrelationScratch(std::int64_t count, std::int64_t taps,
                                                        std::int32_t step) {
  if (step <= 1 || step > kLongestPolyphaseStep) return 0;
  // One phase of the signal, one phase of the filter, one row of partial results.
  return (count + taps + 2 * kCorrelationPad + 2) + (taps + 1) + count;
}

// y[i] = sum_{m=0}^{taps-1} d[m] · xs[i·step + m], i = 0 .. count-1, where xs[t] is known to be 0
// outside [nonZeroFrom, nonZeroTo); terms that can only meet those zeros are skipped, so xs is
// read only from nonZeroFrom - kCorrelationPad to nonZeroTo + kCorrelationPad (nonZeroFrom >= 0,
// count >= 0). A step s > 1
// splits the sum by the tap's residue r = m mod s into s unit-step correlations of the phases
//   y[i] = sum_r sum_q d[s q + r] · xs[s (i + q) + r],
// each of about count + taps/s samples and taps/s taps, in `scratch` (CorrelationScratch
// doubles).
void Correlate(const double* d, std::int64_t taps, const double* xs, std::int64_t nonZeroFrom,
               std::int64_t nonZeroTo, std::int32_t step, std::int64_t count, double* y,
               double* scratch);

// The unit-step correlation with the widest kernel the processor has, or with the portable one
// (which tests compare it with).
enum class CorrelationKernel { kBest, kPortable };
void CorrelateUnitStepWith(CorrelationKernel choice, const double* d, std::int64_t taps,
                           const double* xs, std::int64_t nonZeroFrom, std::int64_t nonZeroTo,
                           std::int64_t count, double* y);

}  // namespace zel::wav
