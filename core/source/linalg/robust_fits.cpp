// Robust fits by iteratively reweighted least squares. Each round turns the residuals of the
// previous fit into weights and refits; outliers end with small (absolute residual) or zero
// (bisquare) weight.
#include "core/source/linalg/robust_fits.h"

#if defined(ZEL_CORE_VARIANT_CHIRPA)

#include <cmath>
#include <cstring>

#include "core/source/linalg/least_squares.h"
#include "core/source/linalg/products.h"
#include "core/source/linalg/pseudo_inverse.h"
#include "core/source/memory/allocation.h"
#include "core/source/sorting.h"

namespace zel {
namespace {

constexpr double kDefaultTolerance = 1e-4;
constexpr double kDeltaFraction = 0.01;    // delta = this fraction of the median |residual|
constexpr double kDeltaFloor = 1e-7;       // delta when that median is 0
constexpr double kLeverageCap = 0.9999;    // keeps 1 - h away from 0
constexpr double kMadToSigma = 0.6745;     // median |N(0,1)|: MAD / 0.6745 estimates sigma
constexpr double kBisquareTuning = 4.685;  // 95 % efficiency at the normal distribution

double ToleranceOrDefault(double tolerance) {
  return tolerance > 0.0 ? tolerance : kDefaultTolerance;
}

// Mean absolute residual sum |(y_i - fitted_i) * w_i| / m (w_i = 1 without weights).
double MeanAbsoluteResidual(const double* y, const double* fitted, const double* w, std::size_t m) {
  double sum = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double r = y[i] - fitted[i];
    sum += std::fabs(w != nullptr ? r * w[i] : r);
  }
  return sum / static_cast<double>(m);
}

}  // namespace

Status LeastAbsoluteResidualFit(const double* H, std::int32_t m, std::int32_t n, const double* y,
                                const double* w, double* c, double* fitted, double* residual,
                                double* covariance, std::int32_t algorithm,
                                std::int32_t maxIterations, double tolerance, double minResidual) {
  if (m < n) return kTooFewObservations;
  const std::size_t rows = static_cast<std::size_t>(m > 0 ? m : 0);
  const std::size_t cols = static_cast<std::size_t>(n > 0 ? n : 0);
  auto coefficients = Buffer<double>::Allocate(cols);
  auto fit = Buffer<double>::Allocate(rows);
  auto magnitude = Buffer<double>::Allocate(rows);
  // Three weight sets rotate: the previous round's, the last round's, and the next one.
  Buffer<double> sets[3] = {Buffer<double>::Allocate(rows), Buffer<double>::Allocate(rows),
                            Buffer<double>::Allocate(rows)};
  if (!coefficients || !fit || !magnitude || !sets[0] || !sets[1] || !sets[2]) return kNoMemory;

  Status status = LinearLeastSquares(H, m, n, y, w, coefficients.data(), fit.data(), nullptr,
                                     nullptr, algorithm);
  if (status != kOk) return status;
  const double initial_measure = MeanAbsoluteResidual(y, fit.data(), w, rows);
  // The initial weights are the caller's (null: all 1).
  const double* previous = w;
  const double* last = w;
  double previous_measure = initial_measure, last_measure = initial_measure;
  double measure = initial_measure;
  const double tol = ToleranceOrDefault(tolerance);
  for (std::int32_t round = 0; round < maxIterations; ++round) {
    double* next = nullptr;
    for (Buffer<double>& set : sets) {
      if (set.data() != previous && set.data() != last) next = set.data();
    }
    for (std::size_t i = 0; i < rows; ++i) magnitude[i] = std::fabs(y[i] - fit[i]);
    double median = 0.0;
    status = Median(magnitude.data(), m, &median);
    if (status != kOk) return status;
    const double delta = median != 0.0 ? kDeltaFraction * median : kDeltaFloor;
    for (std::size_t i = 0; i < rows; ++i) {
      const double floor = std::fmax(magnitude[i], delta);
      next[i] = w != nullptr ? std::fabs(w[i] / floor) : 1.0 / floor;
    }
    status = LinearLeastSquares(H, m, n, y, next, coefficients.data(), fit.data(), nullptr, nullptr,
                                algorithm);
    if (status != kOk) return status;
    const double new_measure = MeanAbsoluteResidual(y, fit.data(), w, rows);
    previous = last;
    previous_measure = last_measure;
    last = next;
    last_measure = new_measure;
    if (std::fabs(measure - new_measure) <= tol * measure || minResidual >= measure ||
        minResidual >= new_measure) {
      break;
    }
    measure = new_measure;
  }

  // Refit with the best of the initial, previous and last weights (ties keep the earlier).
  const double* best = w;
  double best_measure = initial_measure;
  if (previous_measure < best_measure) {
    best = previous;
    best_measure = previous_measure;
  }
  if (last_measure < best_measure) best = last;
  Buffer<double> cov;
  if (covariance != nullptr) {
    cov = Buffer<double>::Allocate(std::uint64_t{cols} * cols);
    if (!cov) return kNoMemory;
  }
  status = LinearLeastSquares(H, m, n, y, best, coefficients.data(), fit.data(), nullptr,
                              cov.data(), algorithm);
  if (status != kOk) return status;
  std::memcpy(c, coefficients.data(), cols * sizeof(double));
  std::memcpy(fitted, fit.data(), rows * sizeof(double));
  if (covariance != nullptr) std::memcpy(covariance, cov.data(), cols * cols * sizeof(double));
  *residual = MeanAbsoluteResidual(y, fitted, w, rows);
  return kOk;
}

Status BisquareFit(const double* H, std::int32_t m, std::int32_t n, const double* y,
                   const double* w, double* c, double* fitted, double* residual, double* covariance,
                   std::int32_t algorithm, std::int32_t* maxIterations, double tolerance) {
  if (m < n) return kTooFewObservations;
  const std::size_t rows = static_cast<std::size_t>(m > 0 ? m : 0);
  const std::size_t cols = static_cast<std::size_t>(n > 0 ? n : 0);
  auto coefficients = Buffer<double>::Allocate(cols);
  auto previous = Buffer<double>::Allocate(cols);
  auto fit = Buffer<double>::Allocate(rows);
  auto adjust = Buffer<double>::Allocate(rows);    // q_i, the leverage adjustment
  auto adjusted = Buffer<double>::Allocate(rows);  // r_i
  auto spread = Buffer<double>::Allocate(rows);    // |r_i - mu| or |r_i|
  auto weights = Buffer<double>::Allocate(rows);
  auto normal = Buffer<double>::Zeroed(std::uint64_t{cols} * cols);
  auto inverse = Buffer<double>::Allocate(std::uint64_t{cols} * cols);
  Buffer<double> cov;
  if (covariance != nullptr) cov = Buffer<double>::Allocate(std::uint64_t{cols} * cols);
  if (!coefficients || !previous || !fit || !adjust || !adjusted || !spread || !weights ||
      !normal || !inverse || (covariance != nullptr && !cov)) {
    return kNoMemory;
  }
  double mse = 0.0;
  Status status = LinearLeastSquares(H, m, n, y, w, coefficients.data(), fit.data(), &mse,
                                     cov.data(), algorithm);
  if (status != kOk) return status;

  // Leverages h_i = H_i (H^T H)^+ H_i^T, the diagonal of the hat matrix.
  for (std::size_t i = 0; i < rows; ++i) {
    const double* row = H + i * cols;
    for (std::size_t j = 0; j < cols; ++j)
      for (std::size_t k = 0; k < cols; ++k) normal[j * cols + k] += row[j] * row[k];
  }
  status = PseudoInverse(normal.data(), n, n, -1.0, inverse.data());
  if (status != kOk) return status;
  for (std::size_t i = 0; i < rows; ++i) {
    const double* row = H + i * cols;
    double leverage = 0.0;
    for (std::size_t j = 0; j < cols; ++j) {
      double sum = 0.0;
      for (std::size_t k = 0; k < cols; ++k) sum += inverse[j * cols + k] * row[k];
      leverage += row[j] * sum;
    }
    leverage = std::fmin(leverage, kLeverageCap);
    adjust[i] = std::sqrt((w != nullptr ? std::fabs(w[i]) : 1.0) / (1.0 - leverage));
  }

  const double tol = ToleranceOrDefault(tolerance);
  const std::int32_t limit = *maxIterations;
  std::int32_t refits = 0;
  while (refits < limit) {
    double largest_spread = 0.0, mu = 0.0, sigma = 0.0;
    for (std::size_t i = 0; i < rows; ++i) adjusted[i] = (y[i] - fit[i]) * adjust[i];
    status = Median(adjusted.data(), m, &mu);
    if (status != kOk) return status;
    for (std::size_t i = 0; i < rows; ++i) {
      spread[i] = std::fabs(adjusted[i] - mu);
      largest_spread = std::fmax(largest_spread, spread[i]);
    }
    // The scale is measured about the median, or about 0 when every residual lies on the
    // median's side of 0; residuals are then taken about that same centre, so that a line
    // pulled off by outliers does not turn the offset of the good points into zero weights.
    double centre = mu;
    if (largest_spread <= std::fabs(mu)) {
      centre = 0.0;
      for (std::size_t i = 0; i < rows; ++i) spread[i] = std::fabs(adjusted[i]);
    }
    status = Median(spread.data(), m, &sigma);
    if (status != kOk) return status;
    if (sigma == 0.0) {
      for (std::size_t i = 0; i < rows; ++i) sigma += spread[i];
      sigma /= static_cast<double>(rows);
      if (sigma == 0.0) break;
    }
    std::int32_t zero_weights = 0;
    for (std::size_t i = 0; i < rows; ++i) {
      const double u = (adjusted[i] - centre) * kMadToSigma / (kBisquareTuning * sigma);
      weights[i] = std::fabs(u) < 1.0 ? (1.0 - u * u) * (1.0 - u * u) : 0.0;
      if (weights[i] == 0.0) ++zero_weights;
    }
    // Too few points left with weight to determine n coefficients.
    if (zero_weights >= m - n) break;
    if (w != nullptr) {
      for (std::size_t i = 0; i < rows; ++i) weights[i] *= std::fabs(w[i]);
    }
    std::memcpy(previous.data(), coefficients.data(), cols * sizeof(double));
    status = LinearLeastSquares(H, m, n, y, weights.data(), coefficients.data(), fit.data(), &mse,
                                cov.data(), algorithm);
    if (status != kOk) return status;
    ++refits;
    bool settled = true;
    for (std::size_t j = 0; j < cols; ++j) {
      if (std::fabs(coefficients[j] - previous[j]) > tol * std::fabs(coefficients[j])) {
        settled = false;
      }
    }
    if (settled) break;
  }
  std::memcpy(c, coefficients.data(), cols * sizeof(double));
  std::memcpy(fitted, fit.data(), rows * sizeof(double));
  if (covariance != nullptr) std::memcpy(covariance, cov.data(), cols * cols * sizeof(double));
  *residual = mse;
  *maxIterations = refits;
  return kOk;
}

}  // namespace zel

#endif
