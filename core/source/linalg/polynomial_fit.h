// Polynomial fit y ~ sum_{j=0..order} c_j x^j by weighted least squares, optionally with some
// coefficients held at given values. libchirpa's build can fit robustly as well.
#pragma once

#include <cstdint>

#include "core/source/status.h"
#include "core/source/variant.h"

namespace zel {

// Methods of libchirpa's PolynomialFit.
enum PolynomialFitMethod : std::int32_t {
  kFitLeastSquares = 0,
  kFitLeastAbsoluteResidual = 1,
  kFitBisquare = 2,
};

// Powers above this are not fitted: their coefficients are returned as 0 with kOrderCapped.
inline constexpr std::int32_t kMaxFittedPower = 25;

// x, y, w (count each; w null = all 1). algorithm: LinearLeastSquares's code. fixedIndices and
// fixedValues (fixedCount each, or null with fixedCount 0): coefficient fixedIndices[i] is held
// at fixedValues[i] (indices outside 0..order are ignored). Outputs: fitted (count; null = over
// x), coefficients (order + 1), mse. Returns 0; kOrderCapped (positive) when order > 25;
// kNegativePolynomialOrder; kTooFewObservations when order - fixedCount >= count; kNoMemory; the
// solver's codes. Outputs are written only on success (or with the warning).
#if defined(ZEL_CORE_VARIANT_CHIRPA)
// method: kFitLeastSquares, kFitLeastAbsoluteResidual or kFitBisquare (anything else is
// kBadTableChoice); tolerance and maxIterations go to the robust fits.
[[nodiscard]] Status PolynomialFit(double* x, const double* y, const double* w, std::int32_t count,
                                   std::int32_t order, std::int32_t algorithm,
                                   const std::int32_t* fixedIndices, const double* fixedValues,
                                   std::int32_t fixedCount, double* fitted, double* coefficients,
                                   double* mse, std::int32_t method, double tolerance,
                                   std::int32_t maxIterations);
#else
[[nodiscard]] Status PolynomialFit(double* x, const double* y, const double* w, std::int32_t count,
                                   std::int32_t order, std::int32_t algorithm,
                                   const std::int32_t* fixedIndices, const double* fixedValues,
                                   std::int32_t fixedCount, double* fitted, double* coefficients,
                                   double* mse);
#endif

}  // namespace zel
