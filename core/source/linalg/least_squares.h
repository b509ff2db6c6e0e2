// Weighted linear least squares: minimise sum_i |w_i| * (y_i - (H c)_i)^2 over c, by one of
// seven algorithm codes (normal equations, QR or SVD).
#pragma once

#include <cstdint>

#include "core/source/status.h"

namespace zel {

// Algorithm codes of LinearLeastSquares.
enum LeastSquaresAlgorithm : std::int32_t {
  kLeastSquaresSvd = 0,  // SVD, only exactly zero singular values ignored
  kLeastSquaresQr = 1,   // 1, 2 and 3: QR of the scaled observation matrix
  kLeastSquaresQrAlt = 2,
  kLeastSquaresQrAlt2 = 3,
  kLeastSquaresNormalLu = 4,        // normal equations by LU
  kLeastSquaresNormalCholesky = 5,  // normal equations by Cholesky
  kLeastSquaresSvdThreshold = 6,    // SVD ignoring s_i <= m * s_0 * epsilon
};

// H (m x n), y (m), w (m weights or null = all 1). Outputs: c (n); optional fitted (m) = H c,
// mse = sum |w_i| (y_i - fitted_i)^2 / m, covariance (n x n). Returns 0, kTooFewCoefficients
// (n < 1), kTooFewObservations (m < n), kBadTableChoice (algorithm outside 0..6), or the code of
// the routine that failed; outputs are written only on success.
[[nodiscard]] Status LinearLeastSquares(const double* H, std::int32_t m, std::int32_t n,
                                        const double* y, const double* w, double* c, double* fitted,
                                        double* mse, double* covariance, std::int32_t algorithm);

}  // namespace zel
