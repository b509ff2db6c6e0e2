// Moore-Penrose pseudo-inverse through the thin singular value decomposition.
#pragma once

#include <cstdint>

#include "core/source/status.h"

namespace zel {

// destination (n x m) = A^+ for A (m x n): V * diag(1/s_i for s_i > tolerance, else 0) * U^T.
// A negative tolerance asks for the default max(m, n) * s_0 * epsilon; a tolerance >= 0 is an
// absolute threshold. A null destination writes the result over A (which holds m*n values either
// way). Returns 0, kSizeNotPositive, the codes of SVD, or kNoMemory; nothing is written on failure.
[[nodiscard]] Status PseudoInverse(double* A, std::int32_t m, std::int32_t n, double tolerance,
                                   double* destination);

}  // namespace zel
