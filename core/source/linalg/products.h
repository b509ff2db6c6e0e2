// Matrix products, the transpose and the invalid-value check shared by the linear algebra.
// Matrices are dense and row-major: element (i, j) of an m x n matrix is at i*n + j.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/source/status.h"

namespace zel {

// 1 when any value is NaN, an infinity, exactly DBL_MAX, or at most -1.7976931348623e308
// (so the largest finite magnitudes count as invalid too); 0 otherwise.
[[nodiscard]] std::int32_t HasNonFinite(const double* values, std::size_t count);

// product (a x c) = A (a x b) * B (b x c) through cblas_dgemm. a = 0 or c = 0 does nothing;
// b = 0 fills the product with quiet NaN. The product must not overlap A or B.
[[nodiscard]] Status MatrixProduct(const double* A, const double* B, std::int32_t a, std::int32_t b,
                                   std::int32_t c, double* product);

// y (m) = A (m x n) * x (n), each entry a left-to-right dot product.
[[nodiscard]] Status MatrixVectorProduct(const double* A, std::int32_t m, std::int32_t n,
                                         const double* x, double* y);

// destination (n x m) = source (m x n) transposed; a null destination transposes in place
// through a temporary copy.
[[nodiscard]] Status TransposeMatrix(double* source, std::int32_t m, std::int32_t n,
                                     double* destination);

}  // namespace zel
