// One level of the two-channel filter bank: analysis splits an extended signal into a lowpass
// (approximation) and a highpass (detail) half-rate sequence, synthesis merges two such
// sequences back. The multi-level transforms and packets iterate these.
#pragma once

#include <cstdint>

#include "wavelet/codes.h"

namespace zel::wav {

// K = ceil((n + L - p) / 2): coefficients per branch of analysing n samples (p = phase mod 2).
[[nodiscard]] constexpr std::int64_t AnalysisLength(std::int64_t n, std::int32_t extension,
                                                    std::int32_t p) {
  const std::int64_t span = n + extension - p;
  return span <= 0 ? 0 : (span + 1) / 2;
}

// 2m + p - L: samples that one branch of m coefficients synthesises (may be <= 0).
[[nodiscard]] constexpr std::int64_t SynthesisLength(std::int64_t m, std::int32_t extension,
                                                     std::int32_t p) {
  return 2 * m + p - extension;
}

// Analysis with the pair (lo, hi): for each branch with aligned filter h~ of M = L + 1 taps,
//   out[k] = sum_{j=0}^{M-1} h~[j] · xbar(2k + p - j),   k = 0 .. K-1,
// xbar the signal extended by L samples on each side in the given mode (mode 4: leftExt and
// rightExt as they are). Entries of an output beyond K are set to 0; at most nOutLow / nOutHigh
// values are written. Codes, in the order checked:
//   kBadLength        n <= 0;
//   kBadFilterLength  nLo <= 0 or nHi <= 0;
//   kNegativePhase    phase < 0;
//   kNoMemory         working buffers;
//   kBadLength        mode 4 without both extension arrays, mode 5 with n < 2, mode 6 with n < 3;
//   kBadExtensionMode mode outside 0..6.
[[nodiscard]] Status Analyse(const double* x, std::int32_t n, const double* lo, std::int32_t nLo,
                             const double* hi, std::int32_t nHi, const double* leftExt,
                             const double* rightExt, std::int32_t mode, std::int32_t phase,
                             double* outLow, std::int32_t nOutLow, double* outHigh,
                             std::int32_t nOutHigh);

// Synthesis with the pair (lo, hi) into out, which receives N = min(2 nA, 2 nD) + p - L values:
//   out[i] = sum_j lo~[j] · ua(i + L - p - j) + sum_j hi~[j] · ud(i + L - p - j),
// ua, ud the approximation and detail with a zero inserted after each coefficient; with a limit,
// only the first min(N, limit) samples are written. Codes, in the order checked (nothing is
// written on failure):
//   kBadLength       nA, nD, nLo or nHi <= 0;
//   kNegativePhase   phase < 0;
//   kLengthMismatch  2 nA + p - L <= 0 or 2 nD + p - L <= 0;
//   kNoMemory        the aligned filters.
[[nodiscard]] Status Synthesise(const double* approx, std::int32_t nA, const double* detail,
                                std::int32_t nD, const double* lo, std::int32_t nLo,
                                const double* hi, std::int32_t nHi, std::int32_t phase, double* out,
                                std::int64_t limit = INT64_MAX);

}  // namespace zel::wav
