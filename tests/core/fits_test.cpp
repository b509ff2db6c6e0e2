// Linear least squares: agreement of the seven algorithms, the thresholds of the SVD
// algorithms, independent optional outputs, error codes in check order, out-of-memory paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "core/source/linalg/least_squares.h"
#include "tests/core/linalg_test_support.h"

namespace zel {
namespace {

using namespace test_support;
using Vector = std::vector<double>;
// Placed into H or y to check that invalid values are reported.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A well-conditioned weighted problem: m x n random H, y = H c0 + noise, weights in [0.5, 2]
// with some negative (only |w| counts).
struct Problem {
  // h is row-major m by n, with element (i, j) at i * n + j.
  int m, n;
  Vector h, y, w;
};

// Draws H and the true coefficients from a normal distribution. Noise is added only when m > n, so
// a square problem has an exact solution. Every third weight (i = 0, 3, 6, ...) is negative.
Problem MakeProblem(int m, int n, std::mt19937_64& rng) {
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> weight(0.5, 2.0);
  Problem p{m, n, Vector(m * n), Vector(m), Vector(m)};
  Vector c0(n);
  for (double& v : p.h) v = normal(rng);
  for (double& v : c0) v = normal(rng);
  for (int i = 0; i < m; ++i) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) sum += p.h[i * n + j] * c0[j];
    p.y[i] = sum + (m > n ? 0.1 * normal(rng) : 0.0);
    p.w[i] = (i % 3 == 0 ? -1.0 : 1.0) * weight(rng);
  }
  return p;
}

TEST(LinearLeastSquares, AllAlgorithmsAgreeOnWellConditionedProblems) {
  struct Case {
    const char* name;
    int m, n;
    bool weighted;
  };
  const Case cases[] = {
      {"square 6x6", 6, 6, false},
      {"tall 40x5", 40, 5, false},
      {"tall weighted 40x5", 40, 5, true},
      {"one coefficient 9x1", 9, 1, true},
  };
  // A single generator serves all cases in order, so each problem depends on the cases before it.
  std::mt19937_64 rng(42);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Problem p = MakeProblem(c.m, c.n, rng);
    const double* w = c.weighted ? p.w.data() : nullptr;
    Vector reference_c, reference_fit, reference_cov;
    double reference_mse = 0.0;
    // Algorithm 0's results become the reference, and algorithms 1 to 6 must match them.
    for (std::int32_t algorithm = 0; algorithm <= 6; ++algorithm) {
      SCOPED_TRACE(algorithm);
      Vector coef(c.n), fit(c.m), cov(c.n * c.n);
      // -1 is a sentinel; a valid mean squared error is never negative.
      double mse = -1.0;
      ASSERT_EQ(LinearLeastSquares(p.h.data(), c.m, c.n, p.y.data(), w, coef.data(), fit.data(),
                                   &mse, cov.data(), algorithm),
                kOk);
      if (algorithm == 0) {
        reference_c = coef;
        reference_fit = fit;
        reference_cov = cov;
        reference_mse = mse;
        // The fitted values are H c, and the mean squared error is that of the fit.
        double sum = 0.0;
        for (int i = 0; i < c.m; ++i) {
          double value = 0.0;
          for (int j = 0; j < c.n; ++j) value += p.h[i * c.n + j] * coef[j];
          EXPECT_NEAR(fit[i], value, 1e-12 * (1.0 + std::fabs(value)));
          // Only |w| weights a residual, which matches the negative weights MakeProblem draws.
          sum += (w ? std::fabs(w[i]) : 1.0) * (p.y[i] - value) * (p.y[i] - value);
        }
        // The weighted sum of squared residuals is divided by m, not by m - n.
        EXPECT_NEAR(mse, sum / c.m, 1e-12);
        if (c.m == c.n) {
          // With as many rows as columns and no noise, the fit reproduces y.
          EXPECT_LE(RelativeDifference(fit, p.y), 1e-12);  // square: solves H c = y
        }
        continue;
      }
      EXPECT_LE(RelativeDifference(coef, reference_c), 1e-10);
      EXPECT_LE(RelativeDifference(fit, reference_fit), 1e-10);
      EXPECT_LE(RelativeDifference(cov, reference_cov), 1e-10);
      // The absolute tolerance grows with the error when the error exceeds 1.
      EXPECT_NEAR(mse, reference_mse, 1e-10 * std::max(1.0, reference_mse));
    }
  }
}

// Leaving out the mean squared error or the fitted values must not change the other outputs. The
// comparisons are exact, not within a tolerance.
TEST(LinearLeastSquares, OptionalOutputsAreIndependent) {
  std::mt19937_64 rng(1);
  const Problem p = MakeProblem(12, 3, rng);
  Vector all_c(3), all_fit(12);
  double all_mse = 0.0;
  ASSERT_EQ(LinearLeastSquares(p.h.data(), 12, 3, p.y.data(), p.w.data(), all_c.data(),
                               all_fit.data(), &all_mse, nullptr, 1),
            kOk);
  Vector c(3), fit(12, -1.0);
  double mse = -1.0;
  ASSERT_EQ(LinearLeastSquares(p.h.data(), 12, 3, p.y.data(), p.w.data(), c.data(), fit.data(),
                               nullptr, nullptr, 1),
            kOk);
  // Bitwise equality: computing mse has no effect on fit.
  EXPECT_EQ(fit, all_fit);  // fitted values without the mean squared error
  ASSERT_EQ(LinearLeastSquares(p.h.data(), 12, 3, p.y.data(), p.w.data(), c.data(), nullptr, &mse,
                               nullptr, 1),
            kOk);
  EXPECT_EQ(mse, all_mse);
}

TEST(LinearLeastSquares, SvdThresholds) {
  // Columns 0 and 1 differ by 1e-17 relative: one singular value is ~1e-17 * s_0, far below
  // m * s_0 * eps. Algorithm 6 drops it and returns the minimum-norm solution, which splits
  // the weight evenly; algorithm 0 keeps it.
  const Vector h = {1, 1, 0, 2, 2 * (1 + 1e-15), 1, 3, 3, 0, 4, 4, 1};
  // y = 2 * column 0 + column 2. Any c0 + c1 = 2 with c2 = 1 fits it, up to the tiny difference
  // between the columns.
  const Vector y = {2, 5, 6, 9};  // = 2 * column 0 + column 2, up to the tiny difference
  Vector c6(3), c0(3);
  // Algorithm 6 drops the tiny singular value, so it returns the minimum-norm choice c0 = c1 = 1.
  ASSERT_EQ(LinearLeastSquares(h.data(), 4, 3, y.data(), nullptr, c6.data(), nullptr, nullptr,
                               nullptr, 6),
            kOk);
  EXPECT_NEAR(c6[0], 1.0, 1e-9);
  EXPECT_NEAR(c6[1], 1.0, 1e-9);
  EXPECT_NEAR(c6[2], 1.0, 1e-9);
  ASSERT_EQ(LinearLeastSquares(h.data(), 4, 3, y.data(), nullptr, c0.data(), nullptr, nullptr,
                               nullptr, 0),
            kOk);
  // Algorithm 0 keeps that singular value and resolves the near-tie through it, which pushes c0
  // and c1 apart by more than 1.
  EXPECT_GT(std::fabs(c0[0] - c0[1]), 1.0);
  // An exactly zero column gives an exactly zero singular value, which both ignore.
  const Vector zero_column = {1, 0, 2, 0, 3, 0};
  // y2 = 2 * column 0 exactly, so c[0] = 2.
  const Vector y2 = {2, 4, 6};
  for (std::int32_t algorithm : {0, 6}) {
    Vector c(2, -1.0);
    ASSERT_EQ(LinearLeastSquares(zero_column.data(), 3, 2, y2.data(), nullptr, c.data(), nullptr,
                                 nullptr, nullptr, algorithm),
              kOk);
    EXPECT_NEAR(c[0], 2.0, 1e-14);
    // The coefficient of the all-zero column must come out exactly 0, not merely small.
    EXPECT_EQ(c[1], 0.0);
  }
}

// The cases pin the order of checks. The coefficient count is checked before the row count, the
// row count before the algorithm number, and both before numeric failures. Every failure leaves
// all outputs at their sentinels.
TEST(LinearLeastSquares, ErrorCodes) {
  const Vector h = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Vector y = {1, 2, 3, 4};
  const Vector dependent = {1, 2, 2, 4, 3, 6, 4, 8};  // rank 1, 4 x 2
  const Vector zero_column = {1, 0, 2, 0, 3, 0, 4, 0};
  const Vector with_nan = {1, 2, kNaN, 4};
  struct Case {
    const char* name;
    const double* h;
    int m, n;
    const double* y;
    std::int32_t algorithm;
    Status expected;
  };
  // The second and fourth rows pair two faults to show which one is reported first.
  const Case cases[] = {
      {"no coefficient", h.data(), 4, 0, y.data(), 0, kTooFewCoefficients},
      {"no coefficient before too few rows", h.data(), -1, 0, y.data(), 9, kTooFewCoefficients},
      {"fewer rows than columns", h.data(), 2, 3, y.data(), 0, kTooFewObservations},
      {"too few rows before algorithm", h.data(), 2, 3, y.data(), 7, kTooFewObservations},
      {"algorithm 7", h.data(), 4, 3, y.data(), 7, kBadTableChoice},
      {"algorithm -1", h.data(), 4, 3, y.data(), -1, kBadTableChoice},
      {"LU of singular normal equations", zero_column.data(), 4, 2, y.data(), 4, kSingularMatrix},
      {"QR with a zero column", zero_column.data(), 4, 2, y.data(), 1, kSingularMatrix},
      {"Cholesky of singular normal equations", dependent.data(), 4, 2, y.data(), 5,
       kNotPositiveDefinite},
      {"NaN in y through Cholesky", h.data(), 4, 1, with_nan.data(), 5, kInvalidMatrixValue},
      {"NaN in H through SVD", with_nan.data(), 4, 1, y.data(), 0, kInvalidMatrixValue},
      {"NaN in H through QR", with_nan.data(), 4, 1, y.data(), 2, kInvalidMatrixValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // coef has room for the largest n (3) and fit for the largest m (4), so the check that nothing
    // was written covers every case.
    Vector coef(3, -1.0), fit(4, -1.0);
    double mse = -1.0;
    EXPECT_EQ(LinearLeastSquares(c.h, c.m, c.n, c.y, nullptr, coef.data(), fit.data(), &mse,
                                 nullptr, c.algorithm),
              c.expected);
    // Comparing against the sentinels shows that even a late failure, such as a singular
    // factorisation, writes no partial result.
    EXPECT_EQ(coef, Vector(3, -1.0));
    EXPECT_EQ(fit, Vector(4, -1.0));
    EXPECT_EQ(mse, -1.0);
  }
}

// For each algorithm, the three lambdas are the call, a test that every output still holds its
// sentinel, and a reset that restores the sentinels. c, fit and cov start empty and get their
// sizes only from the reset.
TEST(LinearLeastSquares, OutOfMemoryWritesNothing) {
  std::mt19937_64 rng(2);
  const Problem p = MakeProblem(10, 3, rng);
  for (std::int32_t algorithm = 0; algorithm <= 6; ++algorithm) {
    SCOPED_TRACE(algorithm);
    Vector c, fit, cov;
    double mse = 0.0;
    ExpectEachAllocationFailure(
        [&] {
          return LinearLeastSquares(p.h.data(), 10, 3, p.y.data(), p.w.data(), c.data(), fit.data(),
                                    &mse, cov.data(), algorithm);
        },
        [&] {
          // All four outputs, the optional covariance included, must be untouched after a failed
          // allocation.
          return c == Vector(3, -1.0) && fit == Vector(10, -1.0) && cov == Vector(9, -1.0) &&
                 mse == -1.0;
        },
        [&] {
          c.assign(3, -1.0);
          fit.assign(10, -1.0);
          cov.assign(9, -1.0);
          mse = -1.0;
        });
  }
}

}  // namespace
}  // namespace zel
