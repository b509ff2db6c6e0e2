// Matrix products on BLAS, the transpose and the invalid-value check. The product splits very
// tall matrices into blocks of rows so that each dgemm call works on a bounded panel.
#include "core/source/linalg/products.h"

#include <cblas.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/source/memory/allocation.h"

namespace zel {
namespace {

// Products with more than this many rows (and a long inner dimension) go to dgemm in panels of
// this many rows; the last panel holds the remainder.
constexpr std::int32_t kProductBlockRows = 1530;
constexpr std::int32_t kBlockingMinInner = 256;
constexpr std::int32_t kBlockingMinColumns = 3;

// The largest double, and the negative bound below which values count as invalid.
constexpr double kLargestValid = 1.7976931348623157e308;
constexpr double kNegativeInvalidBound = -1.7976931348623e308;

}  // namespace

std::int32_t HasNonFinite(const double* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const double v = values[i];
    if (std::isnan(v) || std::isinf(v) || v == kLargestValid || v <= kNegativeInvalidBound) {
      return 1;
    }
  }
  return 0;
}

Status MatrixProduct(const double* A, const double* B, std::int32_t a, std::int32_t b,
                     std::int32_t c, double* product) {
  if (a < 0 || b < 0 || c < 0) return kNegativeSize;
  if (a == 0 || c == 0) return kOk;
  const std::size_t total = static_cast<std::size_t>(a) * static_cast<std::size_t>(c);
  if (b == 0) {
    for (std::size_t i = 0; i < total; ++i) product[i] = std::numeric_limits<double>::quiet_NaN();
    return kOk;
  }
  std::memset(product, 0, total * sizeof(double));
  const bool blocked = b > kBlockingMinInner && a > kProductBlockRows && c >= kBlockingMinColumns;
  const std::int32_t block = blocked ? kProductBlockRows : a;
  for (std::int32_t row = 0; row < a; row += block) {
    const std::int32_t rows = (a - row < block) ? a - row : block;
    cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, c, b, 1.0,
                A + static_cast<std::size_t>(row) * b, b, B, c, 0.0,
                product + static_cast<std::size_t>(row) * c, c);
  }
  return kOk;
}

Status MatrixVectorProduct(const double* A, std::int32_t m, std::int32_t n, const double* x,
                           double* y) {
  if (m < 0 || n < 0) return kNegativeSize;
  for (std::int32_t i = 0; i < m; ++i) {
    const double* row = A + static_cast<std::size_t>(i) * n;
    double sum = 0.0;
    for (std::int32_t j = 0; j < n; ++j) sum += row[j] * x[j];
    y[i] = sum;
  }
  return kOk;
}

Status TransposeMatrix(double* source, std::int32_t m, std::int32_t n, double* destination) {
  if (m < 1 || n < 1) return kSizeNotPositive;
  const std::size_t rows = static_cast<std::size_t>(m);
  const std::size_t cols = static_cast<std::size_t>(n);
  Buffer<double> copy;
  const double* from = source;
  if (destination == nullptr) {
    copy = Buffer<double>::Allocate(std::uint64_t{rows} * cols);
    if (!copy) return kNoMemory;
    std::memcpy(copy.data(), source, rows * cols * sizeof(double));
    from = copy.data();
    destination = source;
  }
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < cols; ++j) destination[j * rows + i] = from[i * cols + j];
  }
  return kOk;
}

}  // namespace zel
