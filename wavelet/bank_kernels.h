// Inner loops of the two-channel filter bank at factor 2, both branches in one pass: analysis
// reads each window of the extended signal once for the lowpass and the highpass sums, and
// synthesis runs the two polyphase streams (even and odd outputs) of both branches together.
#pragma once

#include <cstdint>

namespace zel::wav {

// For i = 0 .. count-1, with window[2i .. 2i + taps - 1] the taps samples under output i:
//   outLo[i] = sum_j loRev[j] · window[2i + j],   outHi[i] likewise with hiRev
// (loRev, hiRev: the aligned filters reversed, so that the sums run forward). outHi may be null
// for a lowpass-only run.
void AnalysisKernel(const double* window, const double* loRev, const double* hiRev,
                    std::int32_t taps, std::int64_t count, double* outLo, double* outHi);

// out[i] = sum_j lo[j] · ua(i + L - p - j) + sum_j hi[j] · ud(i + L - p - j), i < count, for
// aligned filters of taps = L + 1 values, ua / ud the approximation / detail with a zero after
// each coefficient. count must not exceed min(2 nA, 2 nD) + p - L. work holds 2·taps doubles.
void SynthesisKernel(const double* approx, const double* detail, const double* lo, const double* hi,
                     std::int32_t taps, std::int32_t p, double* out, std::int64_t count,
                     double* work);

}  // namespace zel::wav
