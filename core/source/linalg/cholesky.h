// Cholesky factorisation A = R^T R of a symmetric positive definite matrix, on the packed upper
// triangle, and the solver A X = B built on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/source/status.h"

namespace zel {

// Packed upper triangle, row by row: row i holds columns i..n-1, so (i, j) with j >= i is at
//   i*n - i*(i-1)/2 + (j - i).
inline std::size_t PackedIndex(std::size_t n, std::size_t i, std::size_t j) {
  return i * n - i * (i - 1) / 2 + (j - i);
}

// Replaces P (packed upper triangle of A) by the packed upper factor R with A = R^T R.
// Returns 0; kNotPositiveDefinite at once when a pivot is not positive, or at the end when
// some diagonal entry of R is below 2^-26 times the largest entry of R (ill conditioned);
// kSizeNotPositive.
[[nodiscard]] Status CholeskyDecompose(double* P, std::int32_t n);

// Solves A X = B for A (n x n, symmetric positive definite; its upper triangle is read) and
// B (n x k); X may be B. Returns 0, kSizeNotPositive, kInvalidMatrixValue (A or B),
// kNotPositiveDefinite or kNoMemory; X is written only on success.
[[nodiscard]] Status CholeskySolve(const double* A, std::int32_t n, const double* B, std::int32_t k,
                                   double* X);

}  // namespace zel
