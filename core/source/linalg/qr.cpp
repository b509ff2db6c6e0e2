// QR through LAPACK. A row-major m x n matrix has the memory of the column-major n x m matrix
// A^T, and dgelqf factors that as A^T = L * Q1, so A = Q1^T * L^T: Q = Q1^T, R = L^T.
//   column j of L, from the diagonal down  ==  row j of R, from column j on.
#include "core/source/linalg/qr.h"

#include <cblas.h>

#include <algorithm>
#include <cstring>

#include "core/source/linalg/products.h"
#include "core/source/memory/allocation.h"

extern "C" {
void dgelqf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             const int* lwork, int* info);
void dorglq_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau,
             double* work, const int* lwork, int* info);
}

namespace zel {
namespace {

// Workspace size from a LAPACK query (lwork = -1), at least 1.
int QueriedSize(double answer) {
  return std::max(1, static_cast<int>(answer));
}

}  // namespace

Status QRWithoutPivot(double* A, std::int32_t m, std::int32_t n, std::int32_t economy, double* Q,
                      double* R) {
  if (m <= 0 || n <= 0) return kSizeNotPositive;
  const std::size_t rows = static_cast<std::size_t>(m);
  const std::size_t cols = static_cast<std::size_t>(n);
  if (HasNonFinite(A, rows * cols)) return kInvalidMatrixValue;
  const int r = std::min(m, n);
  const int q_rows = economy ? r : m;  // rows of Q1 = columns of Q
  const int r_rows = economy ? r : m;  // rows of R
  // A full Q1 (m x m) is generated in the same array, so its leading dimension must hold m.
  const int lda = (Q != nullptr && !economy) ? std::max(m, n) : n;

  auto lq = Buffer<double>::Zeroed(static_cast<std::uint64_t>(lda) * rows);
  auto tau = Buffer<double>::Allocate(static_cast<std::size_t>(r));
  if (!lq || !tau) return kNoMemory;
  for (std::size_t i = 0; i < rows; ++i) {
    std::memcpy(lq.data() + i * static_cast<std::size_t>(lda), A + i * cols, cols * sizeof(double));
  }

  const int lq_rows = n, lq_cols = m;
  int info = 0, lwork = -1;
  double query = 0.0;
  dgelqf_(&lq_rows, &lq_cols, lq.data(), &lda, tau.data(), &query, &lwork, &info);
  int q_lwork = 0;
  if (Q != nullptr) {
    double q_query = 0.0;
    dorglq_(&q_rows, &lq_cols, &r, lq.data(), &lda, tau.data(), &q_query, &lwork, &info);
    q_lwork = QueriedSize(q_query);
  }
  lwork = std::max(QueriedSize(query), q_lwork);
  auto work = Buffer<double>::Allocate(static_cast<std::size_t>(lwork));
  auto r_out = Buffer<double>::Allocate(static_cast<std::uint64_t>(r_rows) * cols);
  if (!work || !r_out) return kNoMemory;
  dgelqf_(&lq_rows, &lq_cols, lq.data(), &lda, tau.data(), work.data(), &lwork, &info);

  // R = L^T, zero below the diagonal and in the rows past r.
  std::memset(r_out.data(), 0, r_out.size() * sizeof(double));
  for (int j = 0; j < r; ++j) {
    const double* l_column = lq.data() + static_cast<std::size_t>(j) * lda;
    for (int c = j; c < n; ++c) r_out[static_cast<std::size_t>(j) * cols + c] = l_column[c];
  }

  if (Q != nullptr) {
    dorglq_(&q_rows, &lq_cols, &r, lq.data(), &lda, tau.data(), work.data(), &lwork, &info);
    // Q (m x q_rows) = Q1^T: row i of Q is column i of Q1, contiguous in the column-major array.
    for (int i = 0; i < m; ++i) {
      cblas_dcopy(q_rows, lq.data() + static_cast<std::size_t>(i) * lda, 1,
                  Q + static_cast<std::size_t>(i) * q_rows, 1);
    }
  }
  std::memcpy(R != nullptr ? R : A, r_out.data(), r_out.size() * sizeof(double));
  return kOk;
}

}  // namespace zel
