// Dual (analysis) windows of a synthesis window on a Gabor lattice. For every phase i < dM the
// dual samples g[i + k dM], k < K = L/dM, are the minimum-norm least-squares solution of
//
//   sum_k w~[(i + j N + k dM) mod L'] g[i + k dM] = delta_j / dM,   j < J,
//
// with singular values at or below 1e-10 dropped. Mode 0 takes the window circularly (L' = L,
// J = L/N); mode 1 takes it as zero outside its L samples, with shifts of both signs (L' = 2L - N,
// J = 2L/N - 1). The mode-0 dual is the canonical dual of the frame, scaled by N/dM.
#pragma once

#include <cstdint>

#include "timefreq/host/codes.h"

namespace zel::tf {

inline constexpr std::int32_t kDualCircular = 0;  // mode 0
inline constexpr std::int32_t kDualLinear = 1;    // mode 1
inline constexpr double kDualTolerance = 1e-10;   // absolute threshold on singular values

// Reads L window samples, writes L dual samples. Checks in this order: dM >= 1 and N a positive
// power of two (19); L >= 1 a multiple of dM and N (1); N >= dM (19); mode 0 or 1
// (kBadTableChoice). Mode 0 runs the Zak-domain factorisation, mode 1 the per-phase
// pseudo-inverse. Then kInvalidMatrixValue for a window holding NaN or infinity, the codes of
// PseudoInverse, or kNoMemory. The dual is not defined after a failure.
[[nodiscard]] Status GaborDualWindow(const double* window, std::int32_t L, std::int32_t dM,
                                     std::int32_t N, std::int32_t mode, double* dual);

// The per-phase pseudo-inverse of the J x K system, either mode; no argument checks.
[[nodiscard]] Status GaborDualWindowBySVD(const double* window, std::int32_t L, std::int32_t dM,
                                          std::int32_t N, std::int32_t mode, double* dual);

// Mode 0 only, through the Zak-domain block decomposition of each phase's system; the same
// minimum-norm solution as GaborDualWindowBySVD in mode 0. No argument checks.
[[nodiscard]] Status GaborDualWindowByZak(const double* window, std::int32_t L, std::int32_t dM,
                                          std::int32_t N, double* dual);

}  // namespace zel::tf
