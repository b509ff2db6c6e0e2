// Polynomial fit on the observation matrix of powers
//   H[i] = (1, x_i, x_i^2, ..., x_i^p),  p = min(order, 25),
// solved by least squares (or, in libchirpa, a robust fit). Held coefficients drop their
// columns and their terms are subtracted from y first; powers above 25 are never fitted.
#include "core/source/linalg/polynomial_fit.h"

#include <cmath>
#include <cstring>

#include "core/source/linalg/least_squares.h"
#include "core/source/linalg/robust_fits.h"
#include "core/source/memory/allocation.h"

namespace zel {
namespace {

// Groups the robust-fit inputs. The non-libchirpa build always passes {kFitLeastSquares, 0.0, 0},
// so only plain least squares runs there.
struct RobustSettings {
  std::int32_t method;
  double tolerance;
  std::int32_t max_iterations;
};

// Solves H c = y (m x n) with the chosen method; fitted (m) and mse are always produced.
Status Solve(const double* h, std::int32_t m, std::int32_t n, const double* y, const double* w,
             std::int32_t algorithm, const RobustSettings& robust, double* c, double* fitted,
             double* mse) {
#if defined(ZEL_CORE_VARIANT_CHIRPA)
  // This path sets minResidual to 0.0, so only the tolerance test or max_iterations ends its loop.
  // The mse slot receives its mean absolute residual, not a squared error.
  if (robust.method == kFitLeastAbsoluteResidual) {
    return LeastAbsoluteResidualFit(h, m, n, y, w, c, fitted, mse, nullptr, algorithm,
                                    robust.max_iterations, robust.tolerance, 0.0);
  }
  if (robust.method == kFitBisquare) {
    // A local copy is needed because BisquareFit writes the number of refits back through this
    // pointer. That count is dropped here.
    std::int32_t iterations = robust.max_iterations;
    return BisquareFit(h, m, n, y, w, c, fitted, mse, nullptr, algorithm, &iterations,
                       robust.tolerance);
  }
#else
  (void)robust;
#endif
  // No covariance is formed.
  return LinearLeastSquares(h, m, n, y, w, c, fitted, mse, nullptr, algorithm);
}

Status FitPolynomial(double* x, const double* y, const double* w, std::int32_t count,
                     std::int32_t order, std::int32_t algorithm, const std::int32_t* fixedIndices,
                     const double* fixedValues, std::int32_t fixedCount, double* fitted,
                     double* coefficients, double* mse, const RobustSettings& robust) {
  if (fixedCount < 0 || order < 0) return kNegativePolynomialOrder;
  // fixedCount counts every entry, including repeated or out-of-range indices. When fewer real
  // holds remain, the solver's own m < n check can still return kTooFewObservations.
  if (static_cast<std::int64_t>(order) - fixedCount >= count || count < 1) {
    return kTooFewObservations;
  }
  // Checked in both builds, before anything is allocated or written.
  if (robust.method < kFitLeastSquares || robust.method > kFitBisquare) return kBadTableChoice;
  const std::size_t rows = static_cast<std::size_t>(count);
  const std::size_t terms = static_cast<std::size_t>(order) + 1;
  // For example, order 30 gives terms = 31 but fitted_terms = 26. Powers 26..30 are only ever held
  // or returned as 0.
  const std::size_t fitted_terms =
      static_cast<std::size_t>(order < kMaxFittedPower ? order : kMaxFittedPower) + 1;
  // Writing over x works because each x[i] is read before fitted[i] replaces it: per row in the
  // Horner loop, or after every row in the memcpy.
  if (fitted == nullptr) fitted = x;

  // held[j] != 0: coefficient j is given, in value[j].
  auto held = Buffer<unsigned char>::Zeroed(terms);
  auto value = Buffer<double>::Zeroed(terms);
  if (!held || !value) return kNoMemory;
  bool any_held = false;
  for (std::int32_t i = 0; i < fixedCount; ++i) {
    const std::int32_t j = fixedIndices[i];
    // Out-of-range indices are skipped. For a repeated index, the later value wins.
    if (j < 0 || j > order) continue;
    held[j] = 1;
    value[j] = fixedValues[i];
    any_held = true;
  }
  std::size_t free_terms = 0;
  // Held powers above 25 take no column, yet they still enter the known sum below.
  for (std::size_t j = 0; j < fitted_terms; ++j) free_terms += held[j] ? 0 : 1;

  auto h = Buffer<double>::Allocate(std::uint64_t{rows} * free_terms);
  auto target = Buffer<double>::Allocate(rows);  // y less the held terms
  auto solved = Buffer<double>::Zeroed(free_terms);
  auto fit = Buffer<double>::Allocate(rows);
  if (!h || !target || !solved || !fit) return kNoMemory;
  for (std::size_t i = 0; i < rows; ++i) {
    double power = 1.0, known = 0.0;
    std::size_t column = 0;
    // For each row, power runs through x_i^0..x_i^order. For example, with order 2 and coefficient
    // 1 held at 3, the row is (1, x_i^2) and the target is y_i - 3 x_i.
    for (std::size_t j = 0; j < terms; ++j) {
      if (held[j]) {
        known += value[j] * power;
      } else if (j < fitted_terms) {
        h[i * free_terms + column++] = power;
      }
      power *= x[i];
    }
    target[i] = y[i] - known;
  }

  double error = 0.0;
  // When every fitted power is held, nothing is solved. solved stays zero and error is recomputed
  // below, since any_held is then true.
  if (free_terms > 0) {
    const Status status =
        Solve(h.data(), count, static_cast<std::int32_t>(free_terms), target.data(), w, algorithm,
              robust, solved.data(), fit.data(), &error);
    if (status != kOk) return status;
  }
  // All order + 1 coefficients: held, fitted, or 0 past the fitted powers.
  std::size_t column = 0;
  // column walks the free coefficients in the same order as the columns of h.
  for (std::size_t j = 0; j < terms; ++j) {
    if (held[j]) {
      coefficients[j] = value[j];
    } else {
      coefficients[j] = j < fitted_terms ? solved[column++] : 0.0;
    }
  }
  // With holds, the solver's fit only models target, so fitted and mse are rebuilt from y using
  // all coefficients. For example, coefficients (1, 2, 3) at x = 2 give f = 3, then 8, then 17.
  if (any_held) {
    // Horner's rule over every coefficient, and the (weighted) mean squared error of that fit.
    double sum = 0.0;
    for (std::size_t i = 0; i < rows; ++i) {
      double f = coefficients[terms - 1];
      for (std::size_t j = terms - 1; j-- > 0;) f = f * x[i] + coefficients[j];
      const double r = y[i] - f;
      sum += (w != nullptr ? std::fabs(w[i]) : 1.0) * r * r;
      fitted[i] = f;
    }
    error = sum / static_cast<double>(rows);
  } else {
    std::memcpy(fitted, fit.data(), rows * sizeof(double));
  }
  *mse = error;
  // The outputs are already written, so kOrderCapped accompanies a complete result.
  return order > kMaxFittedPower ? kOrderCapped : kOk;
}

}  // namespace

#if defined(ZEL_CORE_VARIANT_CHIRPA)
Status PolynomialFit(double* x, const double* y, const double* w, std::int32_t count,
                     std::int32_t order, std::int32_t algorithm, const std::int32_t* fixedIndices,
                     const double* fixedValues, std::int32_t fixedCount, double* fitted,
                     double* coefficients, double* mse, std::int32_t method, double tolerance,
                     std::int32_t maxIterations) {
  // Forwards the method, tolerance and iteration limit as the robust settings.
  return FitPolynomial(x, y, w, count, order, algorithm, fixedIndices, fixedValues, fixedCount,
                       fitted, coefficients, mse, {method, tolerance, maxIterations});
}
#else
Status PolynomialFit(double* x, const double* y, const double* w, std::int32_t count,
                     std::int32_t order, std::int32_t algorithm, const std::int32_t* fixedIndices,
                     const double* fixedValues, std::int32_t fixedCount, double* fitted,
                     double* coefficients, double* mse) {
  // Fixes the method to least squares. The tolerance and limit are unused on that path.
  return FitPolynomial(x, y, w, count, order, algorithm, fixedIndices, fixedValues, fixedCount,
                       fitted, coefficients, mse, {kFitLeastSquares, 0.0, 0});
}
#endif

}  // namespace zel
