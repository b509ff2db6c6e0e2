// Row-oriented Cholesky on the packed upper triangle: row i of R comes from the pivot P[i][i]
// and row i of P, then the trailing triangle loses the outer product of that row with itself.
#include "core/source/linalg/cholesky.h"

#include <cmath>
#include <cstring>

#include "core/source/linalg/products.h"
#include "core/source/memory/allocation.h"

namespace zel {
namespace {

// A diagonal entry of R below this fraction of R's largest entry (2^-26, the square root of
// double epsilon) marks A as too ill conditioned to trust the factor.
constexpr double kConditionFloor = 1.4901161193847656e-8;

}  // namespace

Status CholeskyDecompose(double* P, std::int32_t n) {
  if (n <= 0) return kSizeNotPositive;
  const std::size_t size = static_cast<std::size_t>(n);
  Status result = kOk;
  double largest = 0.0;
  for (std::size_t i = 0; i < size; ++i) {
    double* row_i = P + PackedIndex(size, i, i);  // row_i[j - i] = P[i][j]
    const double pivot = row_i[0];
    if (!(pivot > 0.0)) return kNotPositiveDefinite;
    const double diagonal = std::sqrt(pivot);
    row_i[0] = diagonal;
    for (std::size_t j = i + 1; j < size; ++j) row_i[j - i] /= diagonal;
    for (std::size_t j = i; j < size; ++j) largest = std::fmax(largest, std::fabs(row_i[j - i]));
    for (std::size_t j = i + 1; j < size; ++j) {
      double* row_j = P + PackedIndex(size, j, j);
      const double r_ij = row_i[j - i];
      for (std::size_t k = j; k < size; ++k) row_j[k - j] -= r_ij * row_i[k - i];
    }
    for (std::size_t d = 0; d <= i; ++d) {
      if (P[PackedIndex(size, d, d)] < kConditionFloor * largest) result = kNotPositiveDefinite;
    }
  }
  return result;
}

Status CholeskySolve(const double* A, std::int32_t n, const double* B, std::int32_t k, double* X) {
  if (n <= 0 || k <= 0) return kSizeNotPositive;
  const std::size_t size = static_cast<std::size_t>(n);
  const std::size_t columns = static_cast<std::size_t>(k);
  if (HasNonFinite(A, size * size) || HasNonFinite(B, size * columns)) {
    return kInvalidMatrixValue;
  }
  auto packed = Buffer<double>::Allocate(std::uint64_t{size} * (size + 1) / 2);
  if (!packed) return kNoMemory;
  for (std::size_t i = 0; i < size; ++i) {
    std::memcpy(packed.data() + PackedIndex(size, i, i), A + i * size + i,
                (size - i) * sizeof(double));
  }
  const Status status = CholeskyDecompose(packed.data(), n);
  if (status != kOk) return status;
  if (X != B) std::memcpy(X, B, size * columns * sizeof(double));
  const double* r = packed.data();
  for (std::size_t c = 0; c < columns; ++c) {
    auto x = [X, columns, c](std::size_t i) -> double& { return X[i * columns + c]; };
    // R^T y = b: row i of R^T is column i of R.
    for (std::size_t i = 0; i < size; ++i) {
      double sum = x(i);
      for (std::size_t j = 0; j < i; ++j) sum -= r[PackedIndex(size, j, i)] * x(j);
      x(i) = sum / r[PackedIndex(size, i, i)];
    }
    // R x = y.
    for (std::size_t i = size; i-- > 0;) {
      const double* row = r + PackedIndex(size, i, i);
      double sum = x(i);
      for (std::size_t j = i + 1; j < size; ++j) sum -= row[j - i] * x(j);
      x(i) = sum / row[0];
    }
  }
  return kOk;
}

}  // namespace zel
