// Least squares by three routes:
//   normal equations (4, 5):  (H^T W H) c = H^T W y, W = diag(|w_i|)
//   QR (1, 2, 3):             W^1/2 H = Q R,  R c = Q^T W^1/2 y
//   SVD (0, 6):               W^1/2 H = U S V^T,  c = sum_{s_i > tau} (u_i . W^1/2 y / s_i) v_i
// Results are built in working storage and copied out at the end.
#include "core/source/linalg/least_squares.h"

#include <cmath>
#include <cstring>

#include "core/source/linalg/cholesky.h"
#include "core/source/linalg/lu.h"
#include "core/source/linalg/products.h"
#include "core/source/linalg/pseudo_inverse.h"
#include "core/source/linalg/qr.h"
#include "core/source/linalg/svd.h"
#include "core/source/memory/allocation.h"

namespace zel {
namespace {

constexpr double kEpsilon = 2.220446049250313e-16;  // spacing of doubles at 1

struct Problem {
  const double* H;
  const double* y;
  const double* w;
  std::size_t m;
  std::size_t n;
  double Weight(std::size_t i) const { return w != nullptr ? std::fabs(w[i]) : 1.0; }
};

// Algorithms 4 and 5. covariance (n x n) or null.
Status SolveNormalEquations(const Problem& p, std::int32_t algorithm, double* c,
                            double* covariance) {
  const std::size_t n = p.n;
  auto normal = Buffer<double>::Zeroed(std::uint64_t{n} * n);
  auto rhs = Buffer<double>::Zeroed(n);
  if (!normal || !rhs) return kNoMemory;
  for (std::size_t i = 0; i < p.m; ++i) {
    const double* row = p.H + i * n;
    const double weight = p.Weight(i);
    for (std::size_t j = 0; j < n; ++j) {
      const double weighted = weight * row[j];
      for (std::size_t k = 0; k < n; ++k) normal[j * n + k] += weighted * row[k];
      rhs[j] += weighted * p.y[i];
    }
  }
  const std::int32_t size = static_cast<std::int32_t>(n);
  const Status status = algorithm == kLeastSquaresNormalLu
                            ? LUSolve(normal.data(), size, rhs.data(), c)
                            : CholeskySolve(normal.data(), size, rhs.data(), 1, c);
  if (status != kOk || covariance == nullptr) return status;
  return PseudoInverse(normal.data(), size, size, -1.0, covariance);
}

// Algorithms 1-3 on the scaled problem (hs over which R is written, ys).
Status SolveByQr(double* hs, const double* ys, std::size_t m, std::size_t n, double* c,
                 double* covariance) {
  auto q = Buffer<double>::Allocate(std::uint64_t{m} * n);
  auto qty = Buffer<double>::Zeroed(n);
  if (!q || !qty) return kNoMemory;
  const std::int32_t size = static_cast<std::int32_t>(n);
  Status status = QRWithoutPivot(hs, static_cast<std::int32_t>(m), size, 1, q.data(), nullptr);
  if (status != kOk) return status;
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < n; ++j) qty[j] += q[i * n + j] * ys[i];
  }
  status = SolveUpperTriangular(hs, qty.data(), size, c);
  if (status != kOk || covariance == nullptr) return status;
  // R^T R = H^T W H; its pseudo-inverse is the covariance.
  auto rtr = Buffer<double>::Zeroed(std::uint64_t{n} * n);
  if (!rtr) return kNoMemory;
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t k = 0; k < n; ++k) {
      double sum = 0.0;
      for (std::size_t i = 0; i <= (j < k ? j : k); ++i) sum += hs[i * n + j] * hs[i * n + k];
      rtr[j * n + k] = sum;
    }
  }
  return PseudoInverse(rtr.data(), size, size, -1.0, covariance);
}

// Algorithms 0 and 6 on the scaled problem (hs, over which U is written, ys).
Status SolveBySvd(double* hs, const double* ys, std::size_t m, std::size_t n, bool threshold,
                  double* c, double* covariance) {
  auto s = Buffer<double>::Allocate(n);
  auto v = Buffer<double>::Allocate(std::uint64_t{n} * n);
  auto g = Buffer<double>::Zeroed(n);
  if (!s || !v || !g) return kNoMemory;
  const Status status = SVD(hs, static_cast<std::int32_t>(m), static_cast<std::int32_t>(n), nullptr,
                            s.data(), v.data(), 0);
  if (status != kOk) return status;
  const double tau = threshold ? static_cast<double>(m) * s[0] * kEpsilon : 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t k = 0; k < n; ++k) g[k] += hs[i * n + k] * ys[i];  // g = U^T ys
  }
  for (std::size_t j = 0; j < n; ++j) c[j] = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    if (!(s[k] > tau)) continue;
    const double factor = g[k] / s[k];
    for (std::size_t j = 0; j < n; ++j) c[j] += factor * v[j * n + k];
  }
  if (covariance != nullptr) {
    // V diag(1 / s^2) V^T over the kept singular values.
    for (std::size_t a = 0; a < n; ++a) {
      for (std::size_t b = 0; b < n; ++b) {
        double sum = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
          if (s[k] > tau) sum += v[a * n + k] * v[b * n + k] / (s[k] * s[k]);
        }
        covariance[a * n + b] = sum;
      }
    }
  }
  return kOk;
}

}  // namespace

Status LinearLeastSquares(const double* H, std::int32_t m, std::int32_t n, const double* y,
                          const double* w, double* c, double* fitted, double* mse,
                          double* covariance, std::int32_t algorithm) {
  if (n < 1) return kTooFewCoefficients;
  if (m < n) return kTooFewObservations;
  if (algorithm < 0 || algorithm > kLeastSquaresSvdThreshold) return kBadTableChoice;
  const Problem p{H, y, w, static_cast<std::size_t>(m), static_cast<std::size_t>(n)};
  auto solution = Buffer<double>::Allocate(p.n);
  Buffer<double> cov;
  if (covariance != nullptr) cov = Buffer<double>::Allocate(std::uint64_t{p.n} * p.n);
  if (!solution || (covariance != nullptr && !cov)) return kNoMemory;

  Status status = kOk;
  if (algorithm == kLeastSquaresNormalLu || algorithm == kLeastSquaresNormalCholesky) {
    status = SolveNormalEquations(p, algorithm, solution.data(), cov.data());
  } else {
    // Rows scaled by sqrt|w_i|, so that plain least squares on them is the weighted problem.
    auto hs = Buffer<double>::Allocate(std::uint64_t{p.m} * p.n);
    auto ys = Buffer<double>::Allocate(p.m);
    if (!hs || !ys) return kNoMemory;
    for (std::size_t i = 0; i < p.m; ++i) {
      const double root = w != nullptr ? std::sqrt(std::fabs(w[i])) : 1.0;
      for (std::size_t j = 0; j < p.n; ++j)
        hs[i * p.n + j] = w != nullptr ? root * H[i * p.n + j] : H[i * p.n + j];
      ys[i] = w != nullptr ? root * y[i] : y[i];
    }
    if (algorithm == kLeastSquaresSvd || algorithm == kLeastSquaresSvdThreshold) {
      status = SolveBySvd(hs.data(), ys.data(), p.m, p.n, algorithm == kLeastSquaresSvdThreshold,
                          solution.data(), cov.data());
    } else {
      status = SolveByQr(hs.data(), ys.data(), p.m, p.n, solution.data(), cov.data());
    }
  }
  if (status != kOk) return status;

  std::memcpy(c, solution.data(), p.n * sizeof(double));
  if (covariance != nullptr) std::memcpy(covariance, cov.data(), p.n * p.n * sizeof(double));
  if (fitted != nullptr || mse != nullptr) {
    double sum = 0.0;
    for (std::size_t i = 0; i < p.m; ++i) {
      const double* row = H + i * p.n;
      double value = 0.0;
      for (std::size_t j = 0; j < p.n; ++j) value += row[j] * solution[j];
      const double residual = y[i] - value;
      sum += p.Weight(i) * residual * residual;
      if (fitted != nullptr) fitted[i] = value;
    }
    if (mse != nullptr) *mse = sum / static_cast<double>(p.m);
  }
  return kOk;
}

}  // namespace zel
