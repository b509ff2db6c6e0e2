// Singular value decomposition A = U * diag(s) * V^T of dense row-major matrices: the
// Golub-Reinsch iteration (internalSVD) and its driver (SVD) for wide, thin and full forms.
#pragma once

#include <cstdint>

#include "core/source/status.h"

namespace zel {

// A (m x n, m >= n) = U (m x n) * diag(s) * V^T with V n x n, s largest first and non-negative.
// U may be A or null (U then overwrites A); otherwise A is left unchanged. Returns 0,
// kSvdNoConvergence or kNoMemory. Callers guarantee m >= n >= 1.
[[nodiscard]] Status internalSVD(double* A, std::int32_t m, std::int32_t n, double* U, double* s,
                                 double* V);

// Thin (full = 0) or full singular value decomposition of A (m x n), r = min(m, n):
//   thin: U m x r, s r values, V n x r;   full: U m x m, s r values, V n x n.
// U may be null in the thin form and in the full form of a wide matrix: U then overwrites A.
// Returns 0, kSizeNotPositive, kInvalidMatrixValue, kSvdNoConvergence, kNoMemory, and
// kLengthMismatch for a full form of a tall matrix asked to overwrite A (which cannot hold it).
[[nodiscard]] Status SVD(double* A, std::int32_t m, std::int32_t n, double* U, double* s, double* V,
                         std::int32_t full);

// The number of sweeps one singular value may take is limited to this process-wide setting
// minus one (the setting is 100, so 99 sweeps).
std::int32_t SvdIterationLimit();

namespace testing {
// Test-only: changes the iteration limit (values below 1 count as 1); returns the previous one.
std::int32_t SetSvdIterationLimit(std::int32_t limit);
}  // namespace testing

}  // namespace zel
