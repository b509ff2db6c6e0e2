// Crout (left-looking) LU with partial pivoting: column j is first brought up to date with the
// columns before it, then its pivot is chosen, so each column is touched once.
//   step j:  a[i][j] -= sum_{k < min(i,j)} L[i][k] * U[k][j]   (all rows i)
//            pivot = first row i >= j of largest |a[i][j]|; swap rows; divide below by it
#include "core/source/linalg/lu.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/source/memory/allocation.h"

namespace zel {

Status LUDecompose(double* A, std::int32_t n, std::int32_t* permutation, std::int32_t* parity) {
  if (n <= 0) return kSizeNotPositive;
  const std::size_t size = static_cast<std::size_t>(n);
  auto at = [A, size](std::size_t i, std::size_t j) -> double& { return A[i * size + j]; };
  Status result = kOk;
  std::int32_t sign = 1;
  for (std::size_t j = 0; j < size; ++j) permutation[j] = static_cast<std::int32_t>(j);
  for (std::size_t j = 0; j < size; ++j) {
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t top = i < j ? i : j;
      double sum = at(i, j);
      for (std::size_t k = 0; k < top; ++k) sum -= at(i, k) * at(k, j);
      at(i, j) = sum;
    }
    std::size_t pivot = j;
    double largest = std::fabs(at(j, j));
    for (std::size_t i = j + 1; i < size; ++i) {
      if (std::fabs(at(i, j)) > largest) {
        largest = std::fabs(at(i, j));
        pivot = i;
      }
    }
    if (largest == 0.0) {
      result = kZeroPivotColumn;
      continue;
    }
    if (pivot != j) {
      for (std::size_t k = 0; k < size; ++k) std::swap(at(j, k), at(pivot, k));
      sign = -sign;
    }
    permutation[j] = static_cast<std::int32_t>(pivot);
    const double diagonal = at(j, j);
    for (std::size_t i = j + 1; i < size; ++i) at(i, j) /= diagonal;
  }
  *parity = sign;
  return result;
}

Status SolveUpperTriangular(const double* R, double* b, std::int32_t n, double* x) {
  if (n <= 0) return kSizeNotPositive;
  const std::size_t size = static_cast<std::size_t>(n);
  // Checked before anything is written, so a singular R leaves x as it was.
  for (std::size_t i = size; i-- > 0;) {
    if (R[i * size + i] == 0.0) return kSingularMatrix;
  }
  if (x == nullptr) x = b;
  if (x != b) std::memcpy(x, b, size * sizeof(double));
  for (std::size_t i = size; i-- > 0;) {
    const double* row = R + i * size;
    double sum = x[i];
    for (std::size_t k = i + 1; k < size; ++k) sum -= row[k] * x[k];
    x[i] = sum / row[i];
  }
  return kOk;
}

Status LUSolve(const double* A, std::int32_t n, const double* b, double* x) {
  if (n <= 0) return kSizeNotPositive;
  const std::size_t size = static_cast<std::size_t>(n);
  auto lu = Buffer<double>::Allocate(std::uint64_t{size} * size);
  auto permutation = Buffer<std::int32_t>::Allocate(size);
  auto rhs = Buffer<double>::Allocate(size);
  if (!lu || !permutation || !rhs) return kNoMemory;
  std::memcpy(lu.data(), A, size * size * sizeof(double));
  std::int32_t parity = 1;
  const Status status = LUDecompose(lu.data(), n, permutation.data(), &parity);
  if (status == kZeroPivotColumn) return kSingularMatrix;
  if (status != kOk) return status;
  std::memcpy(rhs.data(), b, size * sizeof(double));
  for (std::size_t j = 0; j < size; ++j) std::swap(rhs[j], rhs[permutation[j]]);
  for (std::size_t i = 1; i < size; ++i) {
    const double* row = lu.data() + i * size;
    double sum = rhs[i];
    for (std::size_t k = 0; k < i; ++k) sum -= row[k] * rhs[k];
    rhs[i] = sum;
  }
  return SolveUpperTriangular(lu.data(), rhs.data(), n, x);
}

}  // namespace zel
