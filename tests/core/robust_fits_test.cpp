// Robust fits (libchirpa's build only): least absolute residual and bisquare recover a line
// from data with 20 % gross outliers where plain least squares does not; iteration limits;
// codes passed through; out-of-memory paths, also through the polynomial fit.
#include "core/source/linalg/robust_fits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/source/linalg/least_squares.h"
#include "core/source/linalg/polynomial_fit.h"
#include "tests/core/linalg_test_support.h"

#if defined(ZEL_CORE_VARIANT_CHIRPA)

namespace zel {
namespace {

using namespace test_support;
using Vector = std::vector<double>;
// Quiet NaN that ErrorsPassThrough writes into one observation to make both robust fits refuse the
// data.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A line y = 1 + 2x with small noise; every fifth point (20 %) is pushed up by 40 to 60.
struct LineData {
  // Fifty observations; the two-column design below gives 2 x 50 = 100 entries in h.
  int m = 50;
  // h is the row-major m x 2 design matrix (a column of ones for the intercept, then x), y holds
  // the observations and w the per-point weights.
  Vector h, y, w;
};

LineData MakeLineWithOutliers(std::mt19937_64& rng) {
  LineData d;
  std::normal_distribution<double> noise(0.0, 0.05);
  std::uniform_real_distribution<double> gross(40.0, 60.0);
  for (int i = 0; i < d.m; ++i) {
    // x runs from 0.0 to 4.9 in steps of 0.1, so the true line goes from 1 to 10.8.
    const double x = i / 10.0;
    d.h.push_back(1.0);
    d.h.push_back(x);
    // i % 5 == 2 picks i = 2, 7, ..., 47, which is ten of the fifty points.
    d.y.push_back(1.0 + 2.0 * x + noise(rng) + (i % 5 == 2 ? gross(rng) : 0.0));
    // Even indices get weight -2 and odd ones 1; the mean absolute residual checked below takes
    // |(y - fitted) * w|, so only the magnitude 2 or 1 counts there.
    d.w.push_back(i % 2 ? 1.0 : -2.0);
  }
  return d;
}

TEST(RobustFits, RecoverALineThatPlainLeastSquaresMisses) {
  std::mt19937_64 rng(99);
  const LineData d = MakeLineWithOutliers(rng);
  for (int weighted = 0; weighted <= 1; ++weighted) {
    SCOPED_TRACE(weighted ? "weighted" : "unweighted");
    // A null weight pointer selects the unweighted fit; the loop runs each fit once with and once
    // without weights.
    const double* w = weighted ? d.w.data() : nullptr;
    Vector c(2), fitted(d.m), cov(4);
    double mse = 0.0;
    ASSERT_EQ(LinearLeastSquares(d.h.data(), d.m, 2, d.y.data(), w, c.data(), fitted.data(), &mse,
                                 nullptr, 0),
              kOk);
    // Ten points raised by about 50 add roughly 10 to the mean of y, which pulls the least-squares
    // intercept far from 1.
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
      // Rebuilds the residual the call reports: the mean over all m points of the absolute
      // weighted residual.
      mean_abs += std::fabs((d.y[i] - fitted[i]) * (w ? w[i] : 1.0));
    }
    EXPECT_NEAR(residual, mean_abs / d.m, 1e-12);

    // iterations is both input and output: the refit cap going in, the number of refits used
    // coming out.
    std::int32_t iterations = 50;
    ASSERT_EQ(BisquareFit(d.h.data(), d.m, 2, d.y.data(), w, c.data(), fitted.data(), &residual,
                          cov.data(), 0, &iterations, 1e-8),
              kOk);
    EXPECT_NEAR(c[0], 1.0, 0.05);
    EXPECT_NEAR(c[1], 2.0, 0.02);
    EXPECT_GE(iterations, 1);
    EXPECT_LT(iterations, 50);
    // Without weights the noise variance is 0.05^2 = 0.0025, which sits below this bound once the
    // outliers drop out.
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
  // With a cap of 0 the count stays 0 and the coefficients match the plain fit bit for bit.
  EXPECT_EQ(iterations, 0);
  EXPECT_EQ(c, plain);
  // For the bisquare fit with no refit, the reported residual is the plain fit's mean squared
  // error.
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
  // plain_measure is the mean absolute residual of the plain line, the same measure the least
  // absolute residual fit reports.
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
  // One observation for two coefficients is refused before any output is written.
  EXPECT_EQ(LeastAbsoluteResidualFit(d.h.data(), 1, 2, d.y.data(), nullptr, c.data(), fitted.data(),
                                     &residual, nullptr, 0, 10, 0.0, 0.0),
            kTooFewObservations);
  // 9 is refused as a table choice, while 0 and 1 pass in the other tests.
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
  // After all four refusals, c, fitted and iterations still hold their sentinels.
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
  // reset puts every output back to its sentinel before each run, so unchanged can detect any
  // write made by a failing call.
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
  ExpectEachAllocationFailure(
      [&] {
        return LeastAbsoluteResidualFit(d.h.data(), d.m, 2, d.y.data(), d.w.data(), c.data(),
                                        fitted.data(), &residual, cov.data(), 0, 5, 0.0, 0.0);
      },
      unchanged, reset);
  ExpectEachAllocationFailure(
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
    ExpectEachAllocationFailure(
        [&] {
          // x and coefficients start empty; the reset lambda must run first so that x holds the 50
          // x values and coefficients has room for two entries.
          return PolynomialFit(x.data(), d.y.data(), nullptr, d.m, 1, 0, nullptr, nullptr, 0,
                               out.data(), coefficients.data(), &mse, method, 0.0, 5);
        },
        [&] { return out == Vector(d.m, -1.0) && coefficients == Vector(2, -1.0); },
        [&] {
          // xs is the x column of h, taken from the odd indices 1, 3, 5, ....
          x = xs;
          out.assign(d.m, -1.0);
          coefficients.assign(2, -1.0);
        });
  }
}

}  // namespace
}  // namespace zel

#endif  // ZEL_CORE_VARIANT_CHIRPA
