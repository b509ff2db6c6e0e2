// LU decomposition with partial pivoting and the solvers built on it: A x = b, and back
// substitution with an upper triangular matrix.
#pragma once

#include <cstdint>

#include "core/source/status.h"

namespace zel {

// In place: P A = L U with L unit lower triangular (below the diagonal) and U on and above it.
// permutation[j] is the row exchanged with row j at step j (LAPACK-style interchange list);
// parity is +1 or -1, the sign of the permutation. Returns 0, kZeroPivotColumn (positive) when
// some pivot column is entirely zero (that column is left as it is), or kSizeNotPositive.
[[nodiscard]] Status LUDecompose(double* A, std::int32_t n, std::int32_t* permutation,
                                 std::int32_t* parity);

// Solves A x = b (A n x n, unchanged) on a copy of A; x may be b. Returns 0, kSingularMatrix,
// kSizeNotPositive or kNoMemory; x is written only on success.
[[nodiscard]] Status LUSolve(const double* A, std::int32_t n, const double* b, double* x);

// Solves R x = b for upper triangular R (n x n) by back substitution; x null solves in place in
// b. Returns 0, kSingularMatrix when a diagonal element is zero (nothing written), or
// kSizeNotPositive.
[[nodiscard]] Status SolveUpperTriangular(const double* R, double* b, std::int32_t n, double* x);

}  // namespace zel
