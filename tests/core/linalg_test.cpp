// Dense linear algebra apart from the SVD and the pseudo-inverse: the invalid-value check,
// products, transpose, QR, LU and triangular solves, and Cholesky.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/source/linalg/cholesky.h"
#include "core/source/linalg/lu.h"
#include "core/source/linalg/products.h"
#include "core/source/linalg/qr.h"
#include "tests/core/linalg_test_support.h"

namespace zel {
namespace {

using namespace test_support;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Each value is placed in the middle of the array {1.0, value, 2.0}, so a nonzero result over
// three values can only come from the case value.
TEST(HasNonFinite, RejectsNaNInfinitiesAndTheLargestMagnitudes) {
  struct Case {
    double value;
    std::int32_t invalid;
  };
  // The expected flags mark NaN, both infinities, DBL_MAX, -DBL_MAX, the negative literal and the
  // next double beyond it as invalid. The double just below DBL_MAX, -1e300 and zero pass.
  const Case cases[] = {
      {0.0, 0},
      {-1e300, 0},
      {std::nextafter(DBL_MAX, 0.0), 0},
      {-std::nextafter(-1.7976931348623e308, 0.0), 0},  // just above the negative bound
      {kNaN, 1},
      {kInf, 1},
      {-kInf, 1},
      {DBL_MAX, 1},
      {-DBL_MAX, 1},
      {-1.7976931348623e308, 1},
      {std::nextafter(-1.7976931348623e308, -kInf), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const double values[] = {1.0, c.value, 2.0};
    EXPECT_EQ(HasNonFinite(values, 3), c.invalid);
    EXPECT_EQ(HasNonFinite(values, 1), 0);  // only the first value is looked at
  }
  // A null pointer with a zero count reports nothing invalid, so an empty input needs no buffer.
  EXPECT_EQ(HasNonFinite(nullptr, 0), 0);
}

// Compares the library product with the long double reference Multiply from the support header.
// The shapes include small ones and some chosen around the row blocking.
TEST(MatrixProduct, MatchesAReferenceIncludingTheBlockedShape) {
  struct Shape {
    int a, b, c;
  };
  // 3100 x 300 x 4 runs in three row blocks (1530, 1530, 40); 1531 x 256 x 3 and 1531 x 300 x 2
  // are just outside the blocking conditions.
  const Shape shapes[] = {{1, 1, 1}, {5, 7, 3}, {3100, 300, 4}, {1531, 256, 3}, {1531, 300, 2}};
  // The fixed seed keeps the random matrices, and so any failure, reproducible.
  std::mt19937_64 rng(1);
  for (const Shape& s : shapes) {
    SCOPED_TRACE(::testing::Message() << s.a << " x " << s.b << " x " << s.c);
    const Matrix a = RandomMatrix(s.a, s.b, rng), b = RandomMatrix(s.b, s.c, rng);
    Matrix product(static_cast<std::size_t>(s.a) * s.c, kNaN);
    // ASSERT ends this shape on a failing status, so the comparison never reads a product that was
    // only partly written.
    ASSERT_EQ(MatrixProduct(a.data(), b.data(), s.a, s.b, s.c, product.data()), kOk);
    EXPECT_LE(MaxAbsDifference(product, Multiply(a, b, s.a, s.b, s.c)), 1e-12);
  }
}

// With an inner dimension of 0, every a × c output entry is set to NaN. A zero outer dimension
// writes nothing, and negative sizes are refused before any write.
TEST(MatrixProduct, EmptyAndNegativeSizes) {
  const Matrix a = {1, 2, 3, 4}, b = {5, 6, 7, 8};
  Matrix product(4, 9.0);
  // The 2 × 0 by 0 × 2 product still has four entries, and each of them, filled with 9.0
  // beforehand, must come back NaN.
  EXPECT_EQ(MatrixProduct(a.data(), b.data(), 2, 0, 2, product.data()), kOk);
  for (double x : product) EXPECT_TRUE(std::isnan(x));
  product.assign(4, 9.0);
  // These outputs are 0 × 2 and 2 × 0, so both calls succeed and the 9.0 fill must survive them.
  EXPECT_EQ(MatrixProduct(a.data(), b.data(), 0, 2, 2, product.data()), kOk);
  EXPECT_EQ(MatrixProduct(a.data(), b.data(), 2, 2, 0, product.data()), kOk);
  EXPECT_EQ(product, Matrix(4, 9.0));
  struct Sizes {
    int a, b, c;
  };
  // The case {0, -1, 0} shows that a negative inner size is refused even when the output would be
  // empty.
  for (const Sizes& s : {Sizes{-1, 2, 2}, Sizes{2, -1, 2}, Sizes{2, 2, -1}, Sizes{0, -1, 0}}) {
    EXPECT_EQ(MatrixProduct(a.data(), b.data(), s.a, s.b, s.c, product.data()), kNegativeSize);
  }
  // The refused calls leave the buffer as the zero-size calls left it.
  EXPECT_EQ(product, Matrix(4, 9.0));
}

// a is 2 × 3 row-major, so y0 = 1 - 2 + 6 = 5 and y1 = 4 - 5 + 12 = 11.
TEST(MatrixVectorProduct, DotProductsRowByRow) {
  const Matrix a = {1, 2, 3, 4, 5, 6};
  const double x[] = {1, -1, 2};
  double y[2] = {0, 0};
  ASSERT_EQ(MatrixVectorProduct(a.data(), 2, 3, x, y), kOk);
  EXPECT_EQ(y[0], 5.0);
  EXPECT_EQ(y[1], 11.0);
  // Negative row or column counts return kNegativeSize, while zero rows succeed with nothing to
  // compute.
  EXPECT_EQ(MatrixVectorProduct(a.data(), -1, 3, x, y), kNegativeSize);
  EXPECT_EQ(MatrixVectorProduct(a.data(), 2, -3, x, y), kNegativeSize);
  EXPECT_EQ(MatrixVectorProduct(a.data(), 0, 3, x, y), kOk);
}

// A null destination transposes in place. Unlike MatrixProduct, a zero dimension is an error here.
TEST(TransposeMatrix, OutOfPlaceInPlaceAndSizes) {
  const Matrix source = {1, 2, 3, 4, 5, 6};  // 2 x 3
  const Matrix expected = {1, 4, 2, 5, 3, 6};
  Matrix destination(6);
  // const_cast is needed because the same parameter also serves as the in-place buffer when the
  // destination is null.
  ASSERT_EQ(TransposeMatrix(const_cast<double*>(source.data()), 2, 3, destination.data()), kOk);
  EXPECT_EQ(destination, expected);
  Matrix in_place = source;
  // The in-place result is the 3 × 2 matrix with rows (1, 4), (2, 5), (3, 6), stored in the same
  // six entries.
  ASSERT_EQ(TransposeMatrix(in_place.data(), 2, 3, nullptr), kOk);
  EXPECT_EQ(in_place, expected);
  EXPECT_EQ(TransposeMatrix(in_place.data(), 0, 3, nullptr), kSizeNotPositive);
  EXPECT_EQ(TransposeMatrix(in_place.data(), 3, 0, nullptr), kSizeNotPositive);
  in_place = source;
  // The in-place path allocates. Every failing allocation must return kNoMemory with the 2 × 3
  // input intact, and reset restores the buffer before each run.
  ExpectEachAllocationFailure([&] { return TransposeMatrix(in_place.data(), 2, 3, nullptr); },
                              [&] { return in_place == source; }, [&] { in_place = source; });
}

// For an m × n matrix with r = min(m, n), the economy form gives an m × r Q and an r × n R. The
// full form gives an m × m Q and an m × n R. For example, 7 × 4 gives 7 × 4 and 4 × 4, or 7 × 7
// and 7 × 4.
TEST(QRWithoutPivot, EconomyAndFullFactorsOfTallAndWideMatrices) {
  struct Shape {
    int m, n, economy;
  };
  const Shape shapes[] = {{7, 4, 1}, {7, 4, 0}, {4, 7, 1}, {4, 7, 0},
                          {5, 5, 1}, {1, 6, 0}, {6, 1, 0}};
  std::mt19937_64 rng(2);
  for (const Shape& s : shapes) {
    SCOPED_TRACE(::testing::Message() << s.m << " x " << s.n << " economy " << s.economy);
    const int r = std::min(s.m, s.n), q_cols = s.economy ? r : s.m, r_rows = q_cols;
    const Matrix original = RandomMatrix(s.m, s.n, rng);
    Matrix a = original;
    Matrix q(static_cast<std::size_t>(s.m) * q_cols), rr(static_cast<std::size_t>(r_rows) * s.n);
    ASSERT_EQ(QRWithoutPivot(a.data(), s.m, s.n, s.economy, q.data(), rr.data()), kOk);
    // When Q and R are supplied, A is only read, and it is compared bit for bit.
    EXPECT_EQ(a, original);
    EXPECT_LE(MaxAbsDifference(Multiply(q, rr, s.m, q_cols, s.n), original), 1e-14 * 8);
    // Every entry below the diagonal of R must be exactly zero, including the extra zero rows of
    // the full R of a tall matrix.
    for (int i = 0; i < r_rows; ++i)
      for (int j = 0; j < std::min(i, s.n); ++j) EXPECT_EQ(rr[i * s.n + j], 0.0);
    // Q^T Q = I.
    for (int a_col = 0; a_col < q_cols; ++a_col) {
      for (int b_col = 0; b_col < q_cols; ++b_col) {
        double dot = 0.0;
        // Q is row-major with q_cols columns, so this is the dot product of columns a_col and
        // b_col.
        for (int i = 0; i < s.m; ++i) dot += q[i * q_cols + a_col] * q[i * q_cols + b_col];
        EXPECT_NEAR(dot, a_col == b_col ? 1.0 : 0.0, 1e-14);
      }
    }
    // Without Q, and with R written over A: the same R.
    Matrix overwritten = original;
    // With null Q and R, R lands in the leading r_rows × n entries of A. Those must equal the R of
    // the first call exactly, while any later entries are not checked.
    ASSERT_EQ(QRWithoutPivot(overwritten.data(), s.m, s.n, s.economy, nullptr, nullptr), kOk);
    EXPECT_TRUE(std::equal(rr.begin(), rr.end(), overwritten.begin()));
  }
}

TEST(QRWithoutPivot, RefusesBadSizesAndInvalidValuesAndSurvivesOutOfMemory) {
  Matrix a = {1, 2, 3, kInf}, q(4, -1.0), r(4, -1.0);
  // An infinity, and next DBL_MAX, in A is refused with kInvalidMatrixValue.
  EXPECT_EQ(QRWithoutPivot(a.data(), 2, 2, 0, q.data(), r.data()), kInvalidMatrixValue);
  a[3] = DBL_MAX;
  EXPECT_EQ(QRWithoutPivot(a.data(), 2, 2, 0, q.data(), r.data()), kInvalidMatrixValue);
  a[3] = kNaN;
  EXPECT_EQ(QRWithoutPivot(a.data(), 2, 2, 1, nullptr, nullptr), kInvalidMatrixValue);
  // A still holds NaN here, so getting kSizeNotPositive shows the size check comes before the
  // value scan.
  EXPECT_EQ(QRWithoutPivot(a.data(), 0, 2, 1, q.data(), r.data()), kSizeNotPositive);
  EXPECT_EQ(QRWithoutPivot(a.data(), 2, -2, 1, q.data(), r.data()), kSizeNotPositive);
  // None of the refused calls wrote Q or R.
  EXPECT_EQ(q, Matrix(4, -1.0));
  EXPECT_EQ(r, Matrix(4, -1.0));

  std::mt19937_64 rng(3);
  const Matrix original = RandomMatrix(6, 3, rng);
  Matrix full_q(36), full_r(18);
  // Before each run, reset replaces a, then a 2 × 2 NaN matrix, with the 6 × 3 original. Every
  // failing allocation must leave A, Q and R exactly as reset made them.
  ExpectEachAllocationFailure(
      [&] { return QRWithoutPivot(a.data(), 6, 3, 0, full_q.data(), full_r.data()); },
      [&] { return a == original && full_q == Matrix(36, -1.0) && full_r == Matrix(18, -1.0); },
      [&] {
        a = original;
        full_q.assign(36, -1.0);
        full_r.assign(18, -1.0);
      });
}

TEST(LUDecompose, FactorsWithPartialPivoting) {
  // Column 0's largest entry is in row 2: rows 0 and 2 swap first.
  Matrix a = {1, 2, 3, 2, 1, 1, 4, 1, 2};
  const Matrix original = a;
  // The -1 fill makes an unwritten permutation entry visible.
  std::int32_t permutation[3] = {-1, -1, -1}, parity = 0;
  ASSERT_EQ(LUDecompose(a.data(), 3, permutation, &parity), kOk);
  // Column 0 is (1, 2, 4), so the first pivot is 4 and the row swapped with row 0 is row 2.
  EXPECT_EQ(permutation[0], 2);
  // L U must reproduce the rows of A in the interchanged order.
  Matrix rows = original;
  // permutation[j] is the row swapped with row j at step j, so replaying the swaps in order turns
  // the rows of A into P A.
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) std::swap(rows[j * 3 + k], rows[permutation[j] * 3 + k]);
  // The factored a holds L strictly below the diagonal, with its unit diagonal implied, and U on
  // and above it.
  Matrix lower(9, 0.0), upper(9, 0.0);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (j < i)
        lower[i * 3 + j] = a[i * 3 + j];
      else
        upper[i * 3 + j] = a[i * 3 + j];
    }
    lower[i * 3 + i] = 1.0;
  }
  EXPECT_LE(MaxAbsDifference(Multiply(lower, upper, 3, 3, 3), rows), 1e-15);
  // The parity is the sign of the permutation, so the determinant is parity * prod U_jj.
  const double determinant = parity * upper[0] * upper[4] * upper[8];
  // Cofactor expansion along row 0 gives 1·1 - 2·0 + 3·(-2) = -5.
  EXPECT_NEAR(determinant, 1 * (2 - 1) - 2 * (4 - 4) + 3 * (2 - 4), 1e-14);

  // An all-zero pivot column is reported (positive) and left alone.
  Matrix singular = {0, 1, 2, 0, 3, 4, 0, 5, 6};
  // permutation[0] = 0 records that step 0 swapped nothing.
  ASSERT_EQ(LUDecompose(singular.data(), 3, permutation, &parity), kZeroPivotColumn);
  EXPECT_EQ(permutation[0], 0);
  EXPECT_EQ(LUDecompose(singular.data(), 0, permutation, &parity), kSizeNotPositive);
}

TEST(LUSolve, SolvesAndReportsSingularMatrices) {
  std::mt19937_64 rng(4);
  const int n = 12;
  const Matrix a = RandomMatrix(n, n, rng), solution = RandomMatrix(n, 1, rng);
  // b = A · solution, so the exact answer is known.
  const Matrix b = Multiply(a, solution, n, n, 1);
  Matrix x(n, 0.0);
  ASSERT_EQ(LUSolve(a.data(), n, b.data(), x.data()), kOk);
  EXPECT_LE(MaxAbsDifference(x, solution), 1e-12);
  Matrix in_place = b;  // x may be b
  // Solving over b must give the same bits as the out-of-place solve.
  ASSERT_EQ(LUSolve(a.data(), n, in_place.data(), in_place.data()), kOk);
  EXPECT_EQ(in_place, x);

  // Column 1 is all zero, so A is singular from the start.
  const Matrix zero_column = {1, 0, 2, 3, 0, 4, 5, 0, 6};
  Matrix out(3, -1.0);
  const double rhs[] = {1, 2, 3};
  // LUSolve reports kSingularMatrix for both singular inputs and writes nothing to out.
  EXPECT_EQ(LUSolve(zero_column.data(), 3, rhs, out.data()), kSingularMatrix);
  const Matrix dependent_rows = {1, 2, 3, 2, 4, 6, 1, 0, 1};  // a column becomes 0 on the way
  EXPECT_EQ(LUSolve(dependent_rows.data(), 3, rhs, out.data()), kSingularMatrix);
  EXPECT_EQ(out, Matrix(3, -1.0));
  EXPECT_EQ(LUSolve(zero_column.data(), 0, rhs, out.data()), kSizeNotPositive);
  // Each failing run must leave x at the -1 fill that reset gives it.
  ExpectEachAllocationFailure([&] { return LUSolve(a.data(), n, b.data(), x.data()); },
                              [&] { return x == Matrix(n, -1.0); }, [&] { x.assign(n, -1.0); });
}

TEST(SolveUpperTriangular, BackSubstitutionAndZeroDiagonal) {
  const Matrix r = {2, 1, -1, 0, 4, 2, 0, 0, 8};
  Matrix b = {1 * 2 + 2 * 1 - 3, 2 * 4 + 3 * 2, 3 * 8};  // solution (1, 2, 3)
  Matrix x(3, 0.0);
  // Back substitution from the bottom gives x2 = 24 / 8 = 3, x1 = (14 - 2·3) / 4 = 2 and x0 = (1 -
  // 2 + 3) / 2 = 1. Every step is exact in binary, hence EXPECT_EQ.
  ASSERT_EQ(SolveUpperTriangular(r.data(), b.data(), 3, x.data()), kOk);
  EXPECT_EQ(x, (Matrix{1, 2, 3}));
  // A null x writes the solution over b.
  ASSERT_EQ(SolveUpperTriangular(r.data(), b.data(), 3, nullptr), kOk);
  EXPECT_EQ(b, (Matrix{1, 2, 3}));
  Matrix zero_diagonal = r;
  zero_diagonal[4] = 0.0;
  Matrix untouched = {5, 6, 7};
  // A zero diagonal entry returns kSingularMatrix before any entry of b is written.
  EXPECT_EQ(SolveUpperTriangular(zero_diagonal.data(), untouched.data(), 3, nullptr),
            kSingularMatrix);
  EXPECT_EQ(untouched, (Matrix{5, 6, 7}));
  EXPECT_EQ(SolveUpperTriangular(r.data(), b.data(), 0, nullptr), kSizeNotPositive);
}

TEST(Cholesky, SolvesPositiveDefiniteSystems) {
  std::mt19937_64 rng(5);
  const int n = 9, k = 3;
  const Matrix g = RandomMatrix(n, n, rng);
  Matrix gt(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) gt[j * n + i] = g[i * n + j];
  // G^T G is symmetric positive semidefinite, and adding n to the diagonal lifts every eigenvalue
  // to at least 9.
  Matrix a = Multiply(gt, g, n, n, n);
  for (int i = 0; i < n; ++i) a[i * n + i] += n;  // well conditioned
  const Matrix solution = RandomMatrix(n, k, rng), b = Multiply(a, solution, n, n, k);
  Matrix x(n * k, 0.0);
  // The system has k = 3 right-hand sides, with b and x both n × k row-major.
  ASSERT_EQ(CholeskySolve(a.data(), n, b.data(), k, x.data()), kOk);
  EXPECT_LE(MaxAbsDifference(x, solution), 1e-12);
  Matrix in_place = b;
  // Solving over b must reproduce the out-of-place result bit for bit.
  ASSERT_EQ(CholeskySolve(a.data(), n, in_place.data(), k, in_place.data()), kOk);
  EXPECT_EQ(in_place, x);
  // Only the upper triangle is read.
  Matrix upper_only = a;
  // The strictly lower triangle is filled with 1e9. An identical result shows that it is never
  // read.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) upper_only[i * n + j] = 1e9;
  ASSERT_EQ(CholeskySolve(upper_only.data(), n, b.data(), k, in_place.data()), kOk);
  EXPECT_EQ(in_place, x);
  // The packed factor: R^T R = A.
  Matrix packed;
  // The packed layout is the upper triangle row by row, n(n+1)/2 = 45 entries, which
  // CholeskyDecompose overwrites with R.
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) packed.push_back(a[i * n + j]);
  ASSERT_EQ(CholeskyDecompose(packed.data(), n), kOk);
  Matrix r(n * n, 0.0), rt(n * n, 0.0);
  // R and R^T are unpacked through PackedIndex in the same row-by-row order.
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) r[i * n + j] = rt[j * n + i] = packed[PackedIndex(n, i, j)];
  // The bound is relative to the largest entry of A.
  EXPECT_LE(MaxAbsDifference(Multiply(rt, r, n, n, n), a), 1e-12 * MaxAbs(a));
  x.assign(n * k, -1.0);
  ExpectEachAllocationFailure([&] { return CholeskySolve(a.data(), n, b.data(), k, x.data()); },
                              [&] { return x == Matrix(n * k, -1.0); },
                              [&] { x.assign(n * k, -1.0); });
}

TEST(Cholesky, RefusesIndefiniteIllConditionedAndInvalidInput) {
  struct Case {
    const char* name;
    Matrix a;
    Matrix b;
    int n, k;
    Status expected;
  };
  // Indefinite [[1,2],[2,1]] has eigenvalues 3 and -1. The invalid-value cases show that B is
  // scanned as well as A.
  const Case cases[] = {
      {"indefinite [[1,2],[2,1]]", {1, 2, 2, 1}, {1, 1}, 2, 1, kNotPositiveDefinite},
      {"zero pivot", {0, 0, 0, 1}, {1, 1}, 2, 1, kNotPositiveDefinite},
      {"negative diagonal", {-4}, {1}, 1, 1, kNotPositiveDefinite},
      // Positive pivots but R[1][1] = 1e-9 below 2^-26 of R[0][0] = 1.
      {"ill conditioned", {1, 1, 1, 1 + 1e-18 + 1e-18}, {1, 1}, 2, 1, kNotPositiveDefinite},
      {"NaN in A", {4, kNaN, kNaN, 4}, {1, 1}, 2, 1, kInvalidMatrixValue},
      {"largest double in B", {4, 1, 1, 4}, {1, DBL_MAX}, 2, 1, kInvalidMatrixValue},
      {"infinity in B", {4, 1, 1, 4}, {-kInf, 1}, 2, 1, kInvalidMatrixValue},
      {"n = 0", {4}, {1}, 0, 1, kSizeNotPositive},
      {"k = 0", {4}, {1}, 1, 0, kSizeNotPositive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix x(c.b.size(), -1.0);
    EXPECT_EQ(CholeskySolve(c.a.data(), c.n, c.b.data(), c.k, x.data()), c.expected);
    // Every refused case must leave x at its -1 fill.
    EXPECT_EQ(x, Matrix(c.b.size(), -1.0));
  }
  // Ill conditioned, yet tiny against 2^-26: 1e-7 relative passes.
  Matrix barely = {1, 0, 1e-14};
  // Packed {1, 0, 1e-14} is diag(1, 1e-14), so R = diag(1, 1e-7), and 2^-26 is about 1.5e-8.
  EXPECT_EQ(CholeskyDecompose(barely.data(), 2), kOk);
  // barely has already been factored in place by the line before, and n = 0 is refused anyway.
  EXPECT_EQ(CholeskyDecompose(barely.data(), 0), kSizeNotPositive);
}

}  // namespace
}  // namespace zel
