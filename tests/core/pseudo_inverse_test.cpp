// Pseudo-inverse: the four Moore-Penrose conditions on full-rank and rank-deficient matrices of
// both orientations, the tolerance rule, and failures that write nothing.
#include "core/source/linalg/pseudo_inverse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/core/linalg_test_support.h"

namespace zel {
namespace {

using namespace test_support;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The four Moore-Penrose conditions for P = A^+ (n x m): A P A = A, P A P = P, and A P and P A
// symmetric.
void ExpectMoorePenrose(const Matrix& a, const Matrix& p, int m, int n, double tolerance) {
  const Matrix ap = Multiply(a, p, m, n, m), pa = Multiply(p, a, n, m, n);
  const double scale_a = MaxAbs(a), scale_p = MaxAbs(p);
  EXPECT_LE(MaxAbsDifference(Multiply(ap, a, m, m, n), a), tolerance * scale_a);
  EXPECT_LE(MaxAbsDifference(Multiply(pa, p, n, n, m), p), tolerance * scale_p);
  double asymmetry = 0.0;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j)
      asymmetry = std::max(asymmetry, std::fabs(ap[i * m + j] - ap[j * m + i]));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      asymmetry = std::max(asymmetry, std::fabs(pa[i * n + j] - pa[j * n + i]));
  EXPECT_LE(asymmetry, tolerance);
}

TEST(PseudoInverse, SatisfiesTheMoorePenroseConditions) {
  struct Case {
    const char* name;
    int m, n, rank;
  };
  const Case cases[] = {
      {"tall full rank", 30, 12, 12}, {"wide full rank", 12, 30, 12}, {"square", 15, 15, 15},
      {"tall rank 4", 25, 10, 4},     {"wide rank 3", 8, 20, 3},      {"single column", 6, 1, 1},
  };
  std::mt19937_64 rng(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Matrix a =
        Multiply(RandomMatrix(c.m, c.rank, rng), RandomMatrix(c.rank, c.n, rng), c.m, c.rank, c.n);
    Matrix copy = a, p(static_cast<std::size_t>(c.n) * c.m);
    ASSERT_EQ(PseudoInverse(copy.data(), c.m, c.n, -1.0, p.data()), kOk);
    EXPECT_EQ(copy, a);
    ExpectMoorePenrose(a, p, c.m, c.n, 1e-12);
    // A null destination writes the n x m result over A.
    ASSERT_EQ(PseudoInverse(copy.data(), c.m, c.n, -1.0, nullptr), kOk);
    EXPECT_EQ(copy, p);
  }
}

TEST(PseudoInverse, ToleranceIsAbsoluteWhenGivenAndDefaultWhenNegative) {
  // diag(4, 1e-3, 1e-15): the default tolerance 3 * 4 * eps = 2.7e-15 drops only 1e-15.
  const Matrix a = {4, 0, 0, 0, 1e-3, 0, 0, 0, 1e-15};
  struct Case {
    double tolerance;
    Matrix diagonal;
  };
  const Case cases[] = {
      {-1.0, {0.25, 1e3, 0}},     {0.0, {0.25, 1e3, 1e15}},
      {1e-3, {0.25, 0, 0}},  // strictly greater is kept, so 1e-3 itself is dropped
      {0.999e-3, {0.25, 1e3, 0}}, {5.0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tolerance);
    Matrix copy = a, p(9, -1.0);
    ASSERT_EQ(PseudoInverse(copy.data(), 3, 3, c.tolerance, p.data()), kOk);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const double expected = i == j ? c.diagonal[i] : 0.0;
        EXPECT_NEAR(p[i * 3 + j], expected, 1e-12 * std::max(1.0, std::fabs(expected)));
      }
    }
  }
}

TEST(PseudoInverse, FailuresWriteNothing) {
  Matrix a = {1, 2, kNaN, 4}, p(4, -1.0);
  EXPECT_EQ(PseudoInverse(a.data(), 2, 2, -1.0, p.data()), kInvalidMatrixValue);
  EXPECT_EQ(PseudoInverse(a.data(), 0, 2, -1.0, p.data()), kSizeNotPositive);
  EXPECT_EQ(PseudoInverse(a.data(), 2, -1, -1.0, p.data()), kSizeNotPositive);
  EXPECT_EQ(p, Matrix(4, -1.0));
  std::mt19937_64 rng(8);
  for (int wide = 0; wide <= 1; ++wide) {
    const int m = wide ? 3 : 5, n = wide ? 5 : 3;
    const Matrix original = RandomMatrix(m, n, rng);
    Matrix in = original, out(15, -1.0);
    ExpectEachAllocationFailure([&] { return PseudoInverse(in.data(), m, n, -1.0, nullptr); },
                                [&] { return in == original; }, [&] { in = original; });
    ExpectEachAllocationFailure([&] { return PseudoInverse(in.data(), m, n, 1e-10, out.data()); },
                                [&] { return in == original && out == Matrix(15, -1.0); },
                                [&] {
                                  in = original;
                                  out.assign(15, -1.0);
                                });
  }
}

}  // namespace
}  // namespace zel
