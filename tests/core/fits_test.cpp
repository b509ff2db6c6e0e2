// Least-squares and polynomial fits: agreement of the seven algorithms, the thresholds of the
// SVD algorithms, error codes, the polynomial fit with held coefficients and capped orders,
// the robust fits against gross outliers (libchirpa's build), and out-of-memory paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "core/source/linalg/least_squares.h"
#include "core/source/linalg/polynomial_fit.h"
#include "core/source/linalg/robust_fits.h"
#include "core/source/memory/allocation.h"

namespace zel {
namespace {

using Vector = std::vector<double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

double RelativeDifference(const Vector& a, const Vector& b) {
  double diff = 0.0, scale = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff = std::max(diff, std::fabs(a[i] - b[i]));
    scale = std::max(scale, std::fabs(b[i]));
  }
  return diff / scale;
}

// Runs call with the k-th allocation failing, k = 1, 2, ... until no failure fires; each failing
// run must return kNoMemory, leak nothing and leave the outputs as unchanged() says.
void DriveAllocationFailures(const std::function<Status()>& call,
                             const std::function<bool()>& unchanged,
                             const std::function<void()>& reset) {
  for (long k = 1;; ++k) {
    reset();
    const long live = testing::LiveAllocations();
    testing::FailAllocation(k);
    const Status status = call();
    const bool fired = testing::AllocationFailureFired();
    testing::ClearAllocationFailure();
    EXPECT_EQ(testing::LiveAllocations(), live) << "allocation " << k;
    if (!fired) {
      EXPECT_GE(status, kOk);
      return;
    }
    ASSERT_EQ(status, kNoMemory) << "allocation " << k;
    EXPECT_TRUE(unchanged()) << "allocation " << k;
  }
}

// A well-conditioned weighted problem: m x n random H, y = H c0 + noise, weights in [0.5, 2]
// with some negative (only |w| counts).
struct Problem {
  int m, n;
  Vector h, y, w;
};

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
  std::mt19937_64 rng(42);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Problem p = MakeProblem(c.m, c.n, rng);
    const double* w = c.weighted ? p.w.data() : nullptr;
    Vector reference_c, reference_fit, reference_cov;
    double reference_mse = 0.0;
    for (std::int32_t algorithm = 0; algorithm <= 6; ++algorithm) {
      SCOPED_TRACE(algorithm);
      Vector coef(c.n), fit(c.m), cov(c.n * c.n);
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
          sum += (w ? std::fabs(w[i]) : 1.0) * (p.y[i] - value) * (p.y[i] - value);
        }
        EXPECT_NEAR(mse, sum / c.m, 1e-12);
        if (c.m == c.n) {
          EXPECT_LE(RelativeDifference(fit, p.y), 1e-12);  // square: solves H c = y
        }
        continue;
      }
      EXPECT_LE(RelativeDifference(coef, reference_c), 1e-10);
      EXPECT_LE(RelativeDifference(fit, reference_fit), 1e-10);
      EXPECT_LE(RelativeDifference(cov, reference_cov), 1e-10);
      EXPECT_NEAR(mse, reference_mse, 1e-10 * std::max(1.0, reference_mse));
    }
  }
}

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
  const Vector y = {2, 5, 6, 9};  // = 2 * column 0 + column 2, up to the tiny difference
  Vector c6(3), c0(3);
  ASSERT_EQ(LinearLeastSquares(h.data(), 4, 3, y.data(), nullptr, c6.data(), nullptr, nullptr,
                               nullptr, 6),
            kOk);
  EXPECT_NEAR(c6[0], 1.0, 1e-9);
  EXPECT_NEAR(c6[1], 1.0, 1e-9);
  EXPECT_NEAR(c6[2], 1.0, 1e-9);
  ASSERT_EQ(LinearLeastSquares(h.data(), 4, 3, y.data(), nullptr, c0.data(), nullptr, nullptr,
                               nullptr, 0),
            kOk);
  EXPECT_GT(std::fabs(c0[0] - c0[1]), 1.0);
  // An exactly zero column gives an exactly zero singular value, which both ignore.
  const Vector zero_column = {1, 0, 2, 0, 3, 0};
  const Vector y2 = {2, 4, 6};
  for (std::int32_t algorithm : {0, 6}) {
    Vector c(2, -1.0);
    ASSERT_EQ(LinearLeastSquares(zero_column.data(), 3, 2, y2.data(), nullptr, c.data(), nullptr,
                                 nullptr, nullptr, algorithm),
              kOk);
    EXPECT_NEAR(c[0], 2.0, 1e-14);
    EXPECT_EQ(c[1], 0.0);
  }
}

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
    Vector coef(3, -1.0), fit(4, -1.0);
    double mse = -1.0;
    EXPECT_EQ(LinearLeastSquares(c.h, c.m, c.n, c.y, nullptr, coef.data(), fit.data(), &mse,
                                 nullptr, c.algorithm),
              c.expected);
    EXPECT_EQ(coef, Vector(3, -1.0));
    EXPECT_EQ(fit, Vector(4, -1.0));
    EXPECT_EQ(mse, -1.0);
  }
}

TEST(LinearLeastSquares, OutOfMemoryWritesNothing) {
  std::mt19937_64 rng(2);
  const Problem p = MakeProblem(10, 3, rng);
  for (std::int32_t algorithm = 0; algorithm <= 6; ++algorithm) {
    SCOPED_TRACE(algorithm);
    Vector c, fit, cov;
    double mse = 0.0;
    DriveAllocationFailures(
        [&] {
          return LinearLeastSquares(p.h.data(), 10, 3, p.y.data(), p.w.data(), c.data(), fit.data(),
                                    &mse, cov.data(), algorithm);
        },
        [&] {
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

// PolynomialFit with the least-squares method in either build.
Status FitLeastSquares(double* x, const double* y, const double* w, std::int32_t count,
                       std::int32_t order, std::int32_t algorithm, const std::int32_t* indices,
                       const double* values, std::int32_t fixed_count, double* fitted,
                       double* coefficients, double* mse) {
#if defined(ZEL_CORE_VARIANT_CHIRPA)
  return PolynomialFit(x, y, w, count, order, algorithm, indices, values, fixed_count, fitted,
                       coefficients, mse, kFitLeastSquares, 0.0, 0);
#else
  return PolynomialFit(x, y, w, count, order, algorithm, indices, values, fixed_count, fitted,
                       coefficients, mse);
#endif
}

TEST(PolynomialFit, ThreePointsGiveTheInterpolatingParabola) {
  // y = 1 - 2x + 0.5x^2 through x = -1, 0.5, 3 (and through 0, 1, 2 as the extension uses).
  const Vector abscissas[] = {{-1.0, 0.5, 3.0}, {0.0, 1.0, 2.0}};
  const Vector expected = {1.0, -2.0, 0.5};
  for (const Vector& xs : abscissas) {
    Vector y(3);
    for (int i = 0; i < 3; ++i) y[i] = 1.0 - 2.0 * xs[i] + 0.5 * xs[i] * xs[i];
    for (std::int32_t algorithm = 0; algorithm <= 6; ++algorithm) {
      SCOPED_TRACE(::testing::Message() << "x0 " << xs[0] << " algorithm " << algorithm);
      Vector x = xs, fitted(3), c(3);
      double mse = -1.0;
      ASSERT_EQ(FitLeastSquares(x.data(), y.data(), nullptr, 3, 2, algorithm, nullptr, nullptr, 0,
                                fitted.data(), c.data(), &mse),
                kOk);
      EXPECT_LE(RelativeDifference(c, expected), 1e-13);
      EXPECT_LE(RelativeDifference(fitted, y), 1e-13);
      EXPECT_LE(mse, 1e-28);
      // A null fitted array is written over x.
      ASSERT_EQ(FitLeastSquares(x.data(), y.data(), nullptr, 3, 2, algorithm, nullptr, nullptr, 0,
                                nullptr, c.data(), &mse),
                kOk);
      EXPECT_EQ(x, fitted);
    }
#if defined(ZEL_CORE_VARIANT_CHIRPA)
    for (std::int32_t method : {kFitLeastAbsoluteResidual, kFitBisquare}) {
      SCOPED_TRACE(::testing::Message() << "method " << method);
      Vector x = xs, fitted(3), c(3);
      double mse = -1.0;
      ASSERT_EQ(PolynomialFit(x.data(), y.data(), nullptr, 3, 2, 0, nullptr, nullptr, 0,
                              fitted.data(), c.data(), &mse, method, 0.0, 20),
                kOk);
      EXPECT_LE(RelativeDifference(c, expected), 1e-12);
      EXPECT_LE(mse, 1e-14);
    }
#endif
  }
}

TEST(PolynomialFit, HeldCoefficients) {
  // y = 2 + 3x - x^2 exactly; holding c0 = 2 and c2 = -1 leaves c1 = 3, and held values that
  // are wrong show up in the mean squared error of the evaluated polynomial.
  const int n = 8;
  Vector xs(n), y(n), w(n);
  for (int i = 0; i < n; ++i) {
    xs[i] = -1.0 + 0.4 * i;
    y[i] = 2.0 + 3.0 * xs[i] - xs[i] * xs[i];
    w[i] = 1.0 + i;
  }
  const std::int32_t indices[] = {0, 2, 7};  // 7 is beyond the order: ignored
  const double values[] = {2.0, -1.0, 100.0};
  Vector x = xs, fitted(n), c(3);
  double mse = -1.0;
  ASSERT_EQ(FitLeastSquares(x.data(), y.data(), w.data(), n, 2, 1, indices, values, 3,
                            fitted.data(), c.data(), &mse),
            kOk);
  EXPECT_EQ(c[0], 2.0);
  EXPECT_NEAR(c[1], 3.0, 1e-13);
  EXPECT_EQ(c[2], -1.0);
  EXPECT_LE(RelativeDifference(fitted, y), 1e-13);
  EXPECT_LE(mse, 1e-26);
  // Holding c0 at 3 instead leaves residuals -1 + (3 - c1) x, least when 3 - c1 = sum x / sum x^2;
  // the mean squared error is that of the evaluated polynomial.
  const double wrong[] = {3.0, -1.0};
  ASSERT_EQ(FitLeastSquares(x.data(), y.data(), nullptr, n, 2, 0, indices, wrong, 2, fitted.data(),
                            c.data(), &mse),
            kOk);
  double sxx = 0.0, sx = 0.0;
  for (double v : xs) {
    sxx += v * v;
    sx += v;
  }
  EXPECT_NEAR(c[1], 3.0 - sx / sxx, 1e-12);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double f = 3.0 + c[1] * xs[i] - xs[i] * xs[i];
    EXPECT_NEAR(fitted[i], f, 1e-13);
    sum += (y[i] - f) * (y[i] - f);
  }
  EXPECT_NEAR(mse, sum / n, 1e-13);
  // Every coefficient held: nothing to solve, the polynomial is evaluated.
  const std::int32_t all[] = {1, 0};
  const double all_values[] = {3.0, 2.0};
  ASSERT_EQ(FitLeastSquares(x.data(), y.data(), nullptr, n, 1, 0, all, all_values, 2, fitted.data(),
                            c.data(), &mse),
            kOk);
  EXPECT_EQ(c[0], 2.0);
  EXPECT_EQ(c[1], 3.0);
  for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(fitted[i], 2.0 + 3.0 * xs[i]);
}

TEST(PolynomialFit, OrdersAboveTwentyFiveAreCapped) {
  const int n = 60;
  Vector xs(n), y(n);
  for (int i = 0; i < n; ++i) {
    xs[i] = -1.0 + 2.0 * i / (n - 1);
    y[i] = 1.0 + xs[i] - 2.0 * xs[i] * xs[i] * xs[i];
  }
  Vector x = xs, fitted(n), c(31, -7.0);
  double mse = -1.0;
  ASSERT_EQ(FitLeastSquares(x.data(), y.data(), nullptr, n, 30, 6, nullptr, nullptr, 0,
                            fitted.data(), c.data(), &mse),
            kOrderCapped);
  for (int j = 26; j <= 30; ++j) EXPECT_EQ(c[j], 0.0);
  EXPECT_NEAR(c[0], 1.0, 1e-6);
  EXPECT_NEAR(c[3], -2.0, 1e-6);
  EXPECT_LE(RelativeDifference(fitted, y), 1e-8);
  // Held coefficients above 25 are honoured; free ones above 25 stay 0.
  Vector y_high(n);
  for (int i = 0; i < n; ++i) y_high[i] = y[i] + 0.5 * std::pow(xs[i], 28);
  const std::int32_t index[] = {28};
  const double value[] = {0.5};
  ASSERT_EQ(FitLeastSquares(x.data(), y_high.data(), nullptr, n, 30, 6, index, value, 1,
                            fitted.data(), c.data(), &mse),
            kOrderCapped);
  EXPECT_EQ(c[28], 0.5);
  EXPECT_EQ(c[26], 0.0);
  EXPECT_EQ(c[30], 0.0);
  EXPECT_NEAR(c[3], -2.0, 1e-6);
  EXPECT_LE(mse, 1e-14);
}

TEST(PolynomialFit, ErrorCodes) {
  Vector x = {0, 1, 2}, y = {1, 2, 3}, fitted(3, -1.0), c(8, -1.0);
  const std::int32_t index[] = {0};
  const double value[] = {1.0};
  double mse = -1.0;
  struct Case {
    const char* name;
    std::int32_t count, order, fixed_count, algorithm;
    Status expected;
  };
  const Case cases[] = {
      {"negative order", 3, -1, 0, 0, kNegativeOrder},
      {"negative fixed count", 3, 1, -1, 0, kNegativeOrder},
      {"order 3 through 3 points", 3, 3, 0, 0, kTooFewObservations},
      {"order 3 with one held still too many", 3, 4, 1, 0, kTooFewObservations},
      {"no points", 0, 0, 0, 0, kTooFewObservations},
      {"algorithm 7", 3, 1, 0, 7, kBadTableChoice},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(FitLeastSquares(x.data(), y.data(), nullptr, t.count, t.order, t.algorithm, index,
                              value, t.fixed_count, fitted.data(), c.data(), &mse),
              t.expected);
    EXPECT_EQ(fitted, Vector(3, -1.0));
    EXPECT_EQ(c, Vector(8, -1.0));
  }
#if defined(ZEL_CORE_VARIANT_CHIRPA)
  EXPECT_EQ(PolynomialFit(x.data(), y.data(), nullptr, 3, 1, 0, nullptr, nullptr, 0, fitted.data(),
                          c.data(), &mse, 3, 0.0, 10),
            kBadTableChoice);
#endif
}

TEST(PolynomialFit, OutOfMemoryWritesNothing) {
  const Vector xs = {0, 1, 2, 3, 4}, y = {1, 3, 2, 5, 4};
  const std::int32_t index[] = {1};
  const double value[] = {0.5};
  for (std::int32_t fixed = 0; fixed <= 1; ++fixed) {
    Vector x, fitted, c;
    double mse = 0.0;
    DriveAllocationFailures(
        [&] {
          return FitLeastSquares(x.data(), y.data(), nullptr, 5, 2, 1, index, value, fixed,
                                 fitted.data(), c.data(), &mse);
        },
        [&] { return x == xs && fitted == Vector(5, -1.0) && c == Vector(3, -1.0) && mse == -1.0; },
        [&] {
          x = xs;
          fitted.assign(5, -1.0);
          c.assign(3, -1.0);
          mse = -1.0;
        });
  }
}

#if defined(ZEL_CORE_VARIANT_CHIRPA)

// A line y = 1 + 2x with small noise; every fifth point (20 %) is pushed up by 40 to 60.
struct LineData {
  int m = 50;
  Vector h, y, w;
};

LineData MakeLineWithOutliers(std::mt19937_64& rng) {
  LineData d;
  std::normal_distribution<double> noise(0.0, 0.05);
  std::uniform_real_distribution<double> gross(40.0, 60.0);
  for (int i = 0; i < d.m; ++i) {
    const double x = i / 10.0;
    d.h.push_back(1.0);
    d.h.push_back(x);
    d.y.push_back(1.0 + 2.0 * x + noise(rng) + (i % 5 == 2 ? gross(rng) : 0.0));
    d.w.push_back(i % 2 ? 1.0 : -2.0);
  }
  return d;
}

TEST(RobustFits, RecoverALineThatPlainLeastSquaresMisses) {
  std::mt19937_64 rng(99);
  const LineData d = MakeLineWithOutliers(rng);
  for (int weighted = 0; weighted <= 1; ++weighted) {
    SCOPED_TRACE(weighted ? "weighted" : "unweighted");
    const double* w = weighted ? d.w.data() : nullptr;
    Vector c(2), fitted(d.m), cov(4);
    double mse = 0.0;
    ASSERT_EQ(LinearLeastSquares(d.h.data(), d.m, 2, d.y.data(), w, c.data(), fitted.data(), &mse,
                                 nullptr, 0),
              kOk);
    EXPECT_GT(std::fabs(c[0] - 1.0), 5.0);  // the outliers drag the line up

    double residual = -1.0;
    ASSERT_EQ(LeastAbsoluteResidualFit(d.h.data(), d.m, 2, d.y.data(), w, c.data(), fitted.data(),
                                       &residual, cov.data(), 1, 50, 1e-8, 0.0),
              kOk);
    EXPECT_NEAR(c[0], 1.0, 0.1);
    EXPECT_NEAR(c[1], 2.0, 0.05);
    double mean_abs = 0.0;
    for (int i = 0; i < d.m; ++i) {
      EXPECT_NEAR(fitted[i], c[0] + c[1] * d.h[2 * i + 1], 1e-12);
      mean_abs += std::fabs((d.y[i] - fitted[i]) * (w ? w[i] : 1.0));
    }
    EXPECT_NEAR(residual, mean_abs / d.m, 1e-12);

    std::int32_t iterations = 50;
    ASSERT_EQ(BisquareFit(d.h.data(), d.m, 2, d.y.data(), w, c.data(), fitted.data(), &residual,
                          cov.data(), 0, &iterations, 1e-8),
              kOk);
    EXPECT_NEAR(c[0], 1.0, 0.05);
    EXPECT_NEAR(c[1], 2.0, 0.02);
    EXPECT_GE(iterations, 1);
    EXPECT_LT(iterations, 50);
    EXPECT_LT(residual, 0.01);  // the outliers carry no weight in the final fit
  }
}

TEST(RobustFits, IterationLimits) {
  std::mt19937_64 rng(7);
  const LineData d = MakeLineWithOutliers(rng);
  Vector plain(2), c(2), fitted(d.m);
  double mse = 0.0, residual = 0.0;
  ASSERT_EQ(LinearLeastSquares(d.h.data(), d.m, 2, d.y.data(), nullptr, plain.data(), nullptr, &mse,
                               nullptr, 0),
            kOk);
  // No refit allowed: both return the plain least-squares line.
  std::int32_t iterations = 0;
  ASSERT_EQ(BisquareFit(d.h.data(), d.m, 2, d.y.data(), nullptr, c.data(), fitted.data(), &residual,
                        nullptr, 0, &iterations, 0.0),
            kOk);
  EXPECT_EQ(iterations, 0);
  EXPECT_EQ(c, plain);
  EXPECT_EQ(residual, mse);
  ASSERT_EQ(LeastAbsoluteResidualFit(d.h.data(), d.m, 2, d.y.data(), nullptr, c.data(),
                                     fitted.data(), &residual, nullptr, 0, 0, 0.0, 0.0),
            kOk);
  EXPECT_EQ(c, plain);
  // One refit: the count comes back as 1.
  iterations = 1;
  ASSERT_EQ(BisquareFit(d.h.data(), d.m, 2, d.y.data(), nullptr, c.data(), fitted.data(), &residual,
                        nullptr, 0, &iterations, 0.0),
            kOk);
  EXPECT_EQ(iterations, 1);
  // A minimum residual above the first measure stops after one refit, which then competes with
  // the initial fit: the result is never worse than plain least squares.
  double big_min = 1e9, lar_residual = 0.0;
  ASSERT_EQ(LeastAbsoluteResidualFit(d.h.data(), d.m, 2, d.y.data(), nullptr, c.data(),
                                     fitted.data(), &lar_residual, nullptr, 0, 100, 0.0, big_min),
            kOk);
  double plain_measure = 0.0;
  for (int i = 0; i < d.m; ++i) {
    plain_measure += std::fabs(d.y[i] - plain[0] - plain[1] * d.h[2 * i + 1]);
  }
  EXPECT_LE(lar_residual, plain_measure / d.m);
}

TEST(RobustFits, ErrorsPassThrough) {
  std::mt19937_64 rng(8);
  LineData d = MakeLineWithOutliers(rng);
  Vector c(2, -1.0), fitted(d.m, -1.0);
  double residual = -1.0;
  std::int32_t iterations = 10;
  EXPECT_EQ(LeastAbsoluteResidualFit(d.h.data(), 1, 2, d.y.data(), nullptr, c.data(), fitted.data(),
                                     &residual, nullptr, 0, 10, 0.0, 0.0),
            kTooFewObservations);
  EXPECT_EQ(BisquareFit(d.h.data(), d.m, 2, d.y.data(), nullptr, c.data(), fitted.data(), &residual,
                        nullptr, 9, &iterations, 0.0),
            kBadTableChoice);
  // NaN in y reaches the median of the residuals.
  d.y[3] = kNaN;
  EXPECT_EQ(LeastAbsoluteResidualFit(d.h.data(), d.m, 2, d.y.data(), nullptr, c.data(),
                                     fitted.data(), &residual, nullptr, 0, 10, 0.0, 0.0),
            kNaNInData);
  EXPECT_EQ(BisquareFit(d.h.data(), d.m, 2, d.y.data(), nullptr, c.data(), fitted.data(), &residual,
                        nullptr, 0, &iterations, 0.0),
            kNaNInData);
  EXPECT_EQ(c, Vector(2, -1.0));
  EXPECT_EQ(fitted, Vector(d.m, -1.0));
  EXPECT_EQ(iterations, 10);
}

TEST(RobustFits, OutOfMemoryWritesNothing) {
  std::mt19937_64 rng(9);
  const LineData d = MakeLineWithOutliers(rng);
  Vector c, fitted, cov;
  double residual = 0.0;
  std::int32_t iterations = 0;
  auto reset = [&] {
    c.assign(2, -1.0);
    fitted.assign(d.m, -1.0);
    cov.assign(4, -1.0);
    residual = -1.0;
    iterations = 5;
  };
  auto unchanged = [&] {
    return c == Vector(2, -1.0) && fitted == Vector(d.m, -1.0) && cov == Vector(4, -1.0) &&
           residual == -1.0 && iterations == 5;
  };
  DriveAllocationFailures(
      [&] {
        return LeastAbsoluteResidualFit(d.h.data(), d.m, 2, d.y.data(), d.w.data(), c.data(),
                                        fitted.data(), &residual, cov.data(), 0, 5, 0.0, 0.0);
      },
      unchanged, reset);
  DriveAllocationFailures(
      [&] {
        return BisquareFit(d.h.data(), d.m, 2, d.y.data(), d.w.data(), c.data(), fitted.data(),
                           &residual, cov.data(), 1, &iterations, 0.0);
      },
      unchanged, reset);
  for (std::int32_t method : {kFitLeastAbsoluteResidual, kFitBisquare}) {
    Vector x, out(d.m), coefficients;
    double mse = 0.0;
    Vector xs(d.m);
    for (int i = 0; i < d.m; ++i) xs[i] = d.h[2 * i + 1];
    DriveAllocationFailures(
        [&] {
          return PolynomialFit(x.data(), d.y.data(), nullptr, d.m, 1, 0, nullptr, nullptr, 0,
                               out.data(), coefficients.data(), &mse, method, 0.0, 5);
        },
        [&] { return out == Vector(d.m, -1.0) && coefficients == Vector(2, -1.0); },
        [&] {
          x = xs;
          out.assign(d.m, -1.0);
          coefficients.assign(2, -1.0);
        });
  }
}

#endif  // ZEL_CORE_VARIANT_CHIRPA

}  // namespace
}  // namespace zel
