// SVD driver: checks, the wide case through the transpose, and the full form, which completes
// the thin factor to an orthonormal basis with a full QR factorisation of it.
#include "core/source/linalg/svd.h"

#include <algorithm>
#include <cstring>

#include "core/source/linalg/products.h"
#include "core/source/linalg/qr.h"
#include "core/source/memory/allocation.h"

namespace zel {
namespace {

// thin (rows x cols, orthonormal columns) -> full (rows x rows) whose first cols columns are
// thin's. Full QR of thin: thin = Q * R with R's leading block diagonal and of entries +-1, so
// column j of Q is column j of thin up to the sign of R[j][j], which is undone.
Status CompleteBasis(double* thin, std::size_t rows, std::size_t cols, double* full) {
  auto r = Buffer<double>::Allocate(std::uint64_t{rows} * cols);
  if (!r) return kNoMemory;
  const Status status = QRWithoutPivot(thin, static_cast<std::int32_t>(rows),
                                       static_cast<std::int32_t>(cols), 0, full, r.data());
  if (status != kOk) return status;
  for (std::size_t j = 0; j < cols; ++j) {
    if (r[j * cols + j] < 0.0) {
      for (std::size_t i = 0; i < rows; ++i) full[i * rows + j] = -full[i * rows + j];
    }
  }
  return kOk;
}

}  // namespace

Status SVD(double* A, std::int32_t m, std::int32_t n, double* U, double* s, double* V,
           std::int32_t full) {
  if (std::min(m, n) <= 0) return kSizeNotPositive;
  const std::size_t rows = static_cast<std::size_t>(m);
  const std::size_t cols = static_cast<std::size_t>(n);
  if (HasNonFinite(A, rows * cols)) return kInvalidMatrixValue;
  const bool complete = full != 0 && m != n;

  if (!complete) {
    if (m >= n) return internalSVD(A, m, n, U, s, V);
    // Wide: A^T (n x m) = V * diag(s) * U^T, so the roles of U and V swap.
    auto transposed = Buffer<double>::Allocate(std::uint64_t{rows} * cols);
    if (!transposed) return kNoMemory;
    const Status status = TransposeMatrix(A, m, n, transposed.data());
    if (status != kOk) return status;
    return internalSVD(transposed.data(), n, m, V, s, U != nullptr ? U : A);
  }

  // Full form of a non-square matrix: the long side's factor is completed. Everything is
  // computed in working storage first, so a failure leaves the outputs untouched.
  if (m > n && U == nullptr) return kLengthMismatch;  // a full U (m x m) does not fit in A
  const std::size_t tall = std::max(rows, cols), narrow = std::min(rows, cols);
  auto source = Buffer<double>::Allocate(std::uint64_t{rows} *
                                         cols);  // the tall orientation, then thin factor
  auto short_side = Buffer<double>::Allocate(std::uint64_t{narrow} * narrow);
  auto values = Buffer<double>::Allocate(narrow);
  auto long_side = Buffer<double>::Allocate(std::uint64_t{tall} * tall);
  if (!source || !short_side || !values || !long_side) return kNoMemory;
  Status status = kOk;
  if (m > n) {
    std::memcpy(source.data(), A, rows * cols * sizeof(double));
  } else {
    status = TransposeMatrix(A, m, n, source.data());
    if (status != kOk) return status;
  }
  status =
      internalSVD(source.data(), static_cast<std::int32_t>(tall), static_cast<std::int32_t>(narrow),
                  nullptr, values.data(), short_side.data());
  if (status != kOk) return status;
  status = CompleteBasis(source.data(), tall, narrow, long_side.data());
  if (status != kOk) return status;
  double* u_out = m > n ? long_side.data() : short_side.data();
  double* v_out = m > n ? short_side.data() : long_side.data();
  std::memcpy(U != nullptr ? U : A, u_out, rows * rows * sizeof(double));
  std::memcpy(V, v_out, cols * cols * sizeof(double));
  std::memcpy(s, values.data(), narrow * sizeof(double));
  return kOk;
}

}  // namespace zel
