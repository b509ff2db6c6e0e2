// Robust linear fits by iteratively reweighted least squares (libchirpa's build only): least
// absolute residual, and Tukey's bisquare. Both refit LinearLeastSquares with weights that
// shrink the influence of large residuals.
#pragma once

#include <cstdint>

#include "core/source/status.h"
#include "core/source/variant.h"

#if defined(ZEL_CORE_VARIANT_CHIRPA)
namespace zel {

// Minimises the mean absolute residual: weights 1 / max(|residual_i|, delta) with delta a
// hundredth of the median absolute residual. H (m x n), y (m), w (m or null). Outputs: c (n),
// fitted (m), residual = mean absolute residual of the fit returned, covariance (n x n or null).
// Reweighting stops after maxIterations refits (none when maxIterations <= 0), when the measure
// changes by at most tolerance (1e-4 when not positive) relative, or when it is at most
// minResidual. Returns 0, kTooFewObservations, or a code of LinearLeastSquares or Median.
[[nodiscard]] Status LeastAbsoluteResidualFit(const double* H, std::int32_t m, std::int32_t n,
                                              const double* y, const double* w, double* c,
                                              double* fitted, double* residual, double* covariance,
                                              std::int32_t algorithm, std::int32_t maxIterations,
                                              double tolerance, double minResidual);

// Tukey bisquare weights (1 - u^2)^2, u = adjusted residual / (4.685 * robust scale). Outputs as
// above, with residual = the weighted mean squared error of the last fit (its weights). On entry
// *maxIterations is the refit limit; on return, the number of refits made. Returns 0 or a code
// of LinearLeastSquares, PseudoInverse or Median.
[[nodiscard]] Status BisquareFit(const double* H, std::int32_t m, std::int32_t n, const double* y,
                                 const double* w, double* c, double* fitted, double* residual,
                                 double* covariance, std::int32_t algorithm,
                                 std::int32_t* maxIterations, double tolerance);

}  // namespace zel
#endif
