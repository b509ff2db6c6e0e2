// Pseudo-inverse A^+ = V * diag(1/s) * U^T from A = U * diag(s) * V^T, inverting only the
// singular values above the tolerance (the others belong to the null space and give 0).
#include "core/source/linalg/pseudo_inverse.h"

#include <algorithm>
#include <cstring>

#include "core/source/linalg/products.h"
#include "core/source/linalg/svd.h"
#include "core/source/memory/allocation.h"

namespace zel {
namespace {

constexpr double kEpsilon = 2.220446049250313e-16;  // spacing of doubles at 1

}  // namespace

Status PseudoInverse(double* A, std::int32_t m, std::int32_t n, double tolerance,
                     double* destination) {
  if (m <= 0 || n <= 0) return kSizeNotPositive;
  const std::int32_t r = std::min(m, n);
  const std::size_t rows = static_cast<std::size_t>(m);
  const std::size_t cols = static_cast<std::size_t>(n);
  const std::size_t rank_max = static_cast<std::size_t>(r);
  auto u = Buffer<double>::Allocate(std::uint64_t{rows} * rank_max);
  auto s = Buffer<double>::Allocate(rank_max);
  auto v = Buffer<double>::Allocate(std::uint64_t{cols} * rank_max);
  auto product = Buffer<double>::Allocate(std::uint64_t{cols} * rows);
  if (!u || !s || !v || !product) return kNoMemory;
  // U is a separate array, so A is left as it is.
  Status status = SVD(A, m, n, u.data(), s.data(), v.data(), 0);
  if (status != kOk) return status;

  if (tolerance < 0.0) tolerance = static_cast<double>(std::max(m, n)) * s[0] * kEpsilon;
  for (std::size_t i = 0; i < rank_max; ++i) {
    const bool kept = s[i] > tolerance;
    for (std::size_t row = 0; row < cols; ++row) {
      double& entry = v[row * rank_max + i];
      entry = kept ? entry / s[i] : 0.0;
    }
  }
  status = TransposeMatrix(u.data(), m, r, nullptr);  // U^T, r x m
  if (status != kOk) return status;
  status = MatrixProduct(v.data(), u.data(), n, r, m, product.data());
  if (status != kOk) return status;
  std::memcpy(destination != nullptr ? destination : A, product.data(),
              rows * cols * sizeof(double));
  return kOk;
}

}  // namespace zel
