// Polynomial fit: the interpolating parabola through three points for every algorithm (and
// every method in libchirpa's build), held coefficients, orders above 25, codes, out of memory.
#include "core/source/linalg/polynomial_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/core/linalg_test_support.h"

namespace zel {
namespace {

using namespace test_support;
using Vector = std::vector<double>;

// PolynomialFit with the least-squares method in either build.
Status FitLeastSquares(double* x, const double* y, const double* w, std::int32_t count,
                       std::int32_t order, std::int32_t algorithm, const std::int32_t* indices,
                       const double* values, std::int32_t fixed_count, double* fitted,
                       double* coefficients, double* mse) {
#if defined(ZEL_CORE_VARIANT_CHIRPA)
  // In the chirpa variant, PolynomialFit takes three more arguments. This passes kFitLeastSquares
  // with zeros for the other two, so both builds run the same least-squares fit.
  return PolynomialFit(x, y, w, count, order, algorithm, indices, values, fixed_count, fitted,
                       coefficients, mse, kFitLeastSquares, 0.0, 0);
#else
  return PolynomialFit(x, y, w, count, order, algorithm, indices, values, fixed_count, fitted,
                       coefficients, mse);
#endif
}

// Three points and order 2 leave no freedom, so every algorithm must return the parabola up to
// rounding, with near-zero residuals.
TEST(PolynomialFit, ThreePointsGiveTheInterpolatingParabola) {
  // y = 1 - 2x + 0.5x^2 through x = -1, 0.5, 3 (and through 0, 1, 2 as the extension uses).
  const Vector abscissas[] = {{-1.0, 0.5, 3.0}, {0.0, 1.0, 2.0}};
  // Coefficients are in ascending powers: c0 + c1 x + c2 x^2.
  const Vector expected = {1.0, -2.0, 0.5};
  for (const Vector& xs : abscissas) {
    Vector y(3);
    // At x = -1, 0.5, 3 this gives y = 3.5, 0.125, -0.5.
    for (int i = 0; i < 3; ++i) y[i] = 1.0 - 2.0 * xs[i] + 0.5 * xs[i] * xs[i];
    // Algorithms 0 through 6 are the accepted choices, and ErrorCodes shows that 7 is refused.
    for (std::int32_t algorithm = 0; algorithm <= 6; ++algorithm) {
      SCOPED_TRACE(::testing::Message() << "x0 " << xs[0] << " algorithm " << algorithm);
      Vector x = xs, fitted(3), c(3);
      double mse = -1.0;
      ASSERT_EQ(FitLeastSquares(x.data(), y.data(), nullptr, 3, 2, algorithm, nullptr, nullptr, 0,
                                fitted.data(), c.data(), &mse),
                kOk);
      EXPECT_LE(RelativeDifference(c, expected), 1e-13);
      EXPECT_LE(RelativeDifference(fitted, y), 1e-13);
      // mse is the mean of the squared residuals, which is zero up to rounding for an interpolant.
      EXPECT_LE(mse, 1e-28);
      // A null fitted array is written over x.
      ASSERT_EQ(FitLeastSquares(x.data(), y.data(), nullptr, 3, 2, algorithm, nullptr, nullptr, 0,
                                nullptr, c.data(), &mse),
                kOk);
      // The first call had a fitted array, so it left x holding the abscissas that the second call
      // needs. The second call's fitted values then replace them.
      EXPECT_EQ(x, fitted);
    }
#if defined(ZEL_CORE_VARIANT_CHIRPA)
    // The two robust methods take 20 as the last argument, and their tolerances are looser than
    // those for least squares.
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
  // xs runs -1, -0.6, ..., 1.8 in steps of 0.4, and the weights 1 to 8 differ per point.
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
  // This call is weighted and uses algorithm 1. c0 and c2 are held, so only c1 is free, and held
  // values come back exactly as given, hence EXPECT_EQ.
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
  // Only the first two indices, {0, 2}, are held here, at c0 = 3 and c2 = -1, with no weights.
  ASSERT_EQ(FitLeastSquares(x.data(), y.data(), nullptr, n, 2, 0, indices, wrong, 2, fitted.data(),
                            c.data(), &mse),
            kOk);
  // For these xs, sum x = -8 + 0.4·28 = 3.2 and sum x^2 = 8.0, so the expected c1 is 3 - 0.4 =
  // 2.6.
  double sxx = 0.0, sx = 0.0;
  for (double v : xs) {
    sxx += v * v;
    sx += v;
  }
  EXPECT_NEAR(c[1], 3.0 - sx / sxx, 1e-12);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double f = 3.0 + c[1] * xs[i] - xs[i] * xs[i];
    // fitted comes from the polynomial with the held c0 = 3, not from the data.
    EXPECT_NEAR(fitted[i], f, 1e-13);
    sum += (y[i] - f) * (y[i] - f);
  }
  // The divisor is the point count n, with no reduction for the free coefficients.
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

// Order 30 with 60 points returns kOrderCapped and fits at most degree 25. Coefficients 26 to 30
// are set to 0 rather than left at the -7 fill.
TEST(PolynomialFit, OrdersAboveTwentyFiveAreCapped) {
  const int n = 60;
  Vector xs(n), y(n);
  for (int i = 0; i < n; ++i) {
    // The 60 points are evenly spaced on [-1, 1], and the data is the cubic 1 + x - 2x^3.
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
  // Adding 0.5 x^28 and holding c28 = 0.5 leaves exactly the cubic for the capped free part to
  // fit.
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

// Every case must return its code before writing anything to fitted or c.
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
  // A negative fixed count shares kNegativePolynomialOrder. Order 3 needs four coefficients from
  // three points, and order 4 with one held still leaves four free.
  const Case cases[] = {
      {"negative order", 3, -1, 0, 0, kNegativePolynomialOrder},
      {"negative fixed count", 3, 1, -1, 0, kNegativePolynomialOrder},
      {"order 3 through 3 points", 3, 3, 0, 0, kTooFewObservations},
      {"order 3 with one held still too many", 3, 4, 1, 0, kTooFewObservations},
      {"no points", 0, 0, 0, 0, kTooFewObservations},
      {"algorithm 7", 3, 1, 0, 7, kBadTableChoice},
  };
  // index and value are passed in every case but matter only where fixed_count is 1.
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(FitLeastSquares(x.data(), y.data(), nullptr, t.count, t.order, t.algorithm, index,
                              value, t.fixed_count, fitted.data(), c.data(), &mse),
              t.expected);
    EXPECT_EQ(fitted, Vector(3, -1.0));
    EXPECT_EQ(c, Vector(8, -1.0));
  }
#if defined(ZEL_CORE_VARIANT_CHIRPA)
  // In the chirpa variant, method 3 is refused with the same code as algorithm 7.
  EXPECT_EQ(PolynomialFit(x.data(), y.data(), nullptr, 3, 1, 0, nullptr, nullptr, 0, fitted.data(),
                          c.data(), &mse, 3, 0.0, 10),
            kBadTableChoice);
#endif
}

// This runs with no held coefficient and then with one. Every failing allocation must return
// kNoMemory and leave x, fitted, c and mse at the values reset set.
TEST(PolynomialFit, OutOfMemoryWritesNothing) {
  const Vector xs = {0, 1, 2, 3, 4}, y = {1, 3, 2, 5, 4};
  const std::int32_t index[] = {1};
  const double value[] = {0.5};
  for (std::int32_t fixed = 0; fixed <= 1; ++fixed) {
    // The vectors start empty. The call lambda reads data() only after reset has sized them.
    Vector x, fitted, c;
    double mse = 0.0;
    ExpectEachAllocationFailure(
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

}  // namespace
}  // namespace zel
