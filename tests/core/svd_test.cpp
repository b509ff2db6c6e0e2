// Singular value decomposition: reconstruction, orthonormality and order on random,
// rank-deficient, graded, scaled and wide matrices; agreement with LAPACK's dgesvd; the full
// forms; invalid values; the iteration limit; and out-of-memory paths.
#include "core/source/linalg/svd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/source/linalg/qr.h"
#include "core/source/memory/allocation.h"
#include "tests/support/fault_injection.h"

extern "C" void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
                        const int* lda, double* s, double* u, const int* ldu, double* vt,
                        const int* ldvt, double* work, const int* lwork, int* info);

namespace zel {
namespace {

using Matrix = std::vector<double>;  // row-major

Matrix RandomMatrix(int m, int n, std::mt19937_64& rng) {
  std::normal_distribution<double> normal;
  Matrix a(static_cast<std::size_t>(m) * n);
  for (double& x : a) x = normal(rng);
  return a;
}

// Row-major product of (m x k) and (k x n).
Matrix Multiply(const Matrix& a, const Matrix& b, int m, int k, int n) {
  Matrix c(static_cast<std::size_t>(m) * n, 0.0);
  for (int i = 0; i < m; ++i)
    for (int p = 0; p < k; ++p)
      for (int j = 0; j < n; ++j) c[i * n + j] += a[i * k + p] * b[p * n + j];
  return c;
}

// Random matrix with columns orthonormal (m x n, m >= n), from a QR factorisation.
Matrix RandomOrthonormal(int m, int n, std::mt19937_64& rng) {
  Matrix a = RandomMatrix(m, n, rng);
  Matrix q(static_cast<std::size_t>(m) * n);
  EXPECT_EQ(QRWithoutPivot(a.data(), m, n, 1, q.data(), nullptr), kOk);
  return q;
}

// U (m x r) diag(s) V^T (V n x r) - A, largest magnitude.
double ReconstructionError(const Matrix& a, const Matrix& u, const Matrix& s, const Matrix& v,
                           int m, int n, int r, int u_cols, int v_cols) {
  double worst = 0.0;
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) {
      double sum = 0.0;
      for (int k = 0; k < r; ++k) sum += u[i * u_cols + k] * s[k] * v[j * v_cols + k];
      worst = std::max(worst, std::fabs(sum - a[i * n + j]));
    }
  }
  return worst;
}

// Largest |X^T X - I| over the first cols columns of X (rows x stride).
double OrthonormalityError(const Matrix& x, int rows, int stride, int cols) {
  double worst = 0.0;
  for (int a = 0; a < cols; ++a) {
    for (int b = a; b < cols; ++b) {
      double dot = 0.0;
      for (int i = 0; i < rows; ++i) dot += x[i * stride + a] * x[i * stride + b];
      worst = std::max(worst, std::fabs(dot - (a == b ? 1.0 : 0.0)));
    }
  }
  return worst;
}

// Singular values from LAPACK, for comparison only.
Matrix LapackSingularValues(const Matrix& a, int m, int n) {
  Matrix copy = a;  // row-major m x n = column-major n x m, same singular values
  int rows = n, cols = m, lda = n, one = 1, info = 0, lwork = -1;
  Matrix s(std::min(m, n));
  double query = 0.0, dummy = 0.0;
  dgesvd_("N", "N", &rows, &cols, copy.data(), &lda, s.data(), &dummy, &one, &dummy, &one, &query,
          &lwork, &info);
  lwork = static_cast<int>(query);
  Matrix work(lwork);
  dgesvd_("N", "N", &rows, &cols, copy.data(), &lda, s.data(), &dummy, &one, &dummy, &one,
          work.data(), &lwork, &info);
  EXPECT_EQ(info, 0);
  return s;
}

enum class Kind { kRandom, kRankDeficient, kGraded };

Matrix MakeMatrix(Kind kind, int m, int n, std::mt19937_64& rng) {
  const int r = std::min(m, n);
  switch (kind) {
    case Kind::kRandom:
      return RandomMatrix(m, n, rng);
    case Kind::kRankDeficient: {  // rank r / 3
      const int k = std::max(1, r / 3);
      return Multiply(RandomMatrix(m, k, rng), RandomMatrix(k, n, rng), m, k, n);
    }
    case Kind::kGraded: {  // singular values 10^0 ... 10^-12, evenly in the exponent
      Matrix left = RandomOrthonormal(m, r, rng), right = RandomOrthonormal(n, r, rng);
      for (int k = 0; k < r; ++k) {
        const double sigma = std::pow(10.0, -12.0 * k / std::max(1, r - 1));
        for (int i = 0; i < m; ++i) left[i * r + k] *= sigma;
      }
      Matrix a(static_cast<std::size_t>(m) * n, 0.0);
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
          for (int k = 0; k < r; ++k) a[i * n + j] += left[i * r + k] * right[j * r + k];
      return a;
    }
  }
  return {};
}

struct AccuracyCase {
  const char* name;
  Kind kind;
  int m, n;
  double scale;  // applied to the whole matrix
};

TEST(SVD, ThinFactorsReproduceTheMatrixAndMatchLapack) {
  // Norms far from 1 check that the convergence test is relative to the matrix's size (1e-10)
  // and that nothing overflows or underflows at the ends of the range (1e-300, 1e300).
  const AccuracyCase cases[] = {
      {"random 300x200", Kind::kRandom, 300, 200, 1.0},
      {"random 200x300 wide", Kind::kRandom, 200, 300, 1.0},
      {"random 64x64", Kind::kRandom, 64, 64, 1.0},
      {"random 7x1", Kind::kRandom, 7, 1, 1.0},
      {"random 1x9 wide", Kind::kRandom, 1, 9, 1.0},
      {"rank-deficient 120x90", Kind::kRankDeficient, 120, 90, 1.0},
      {"rank-deficient 60x100 wide", Kind::kRankDeficient, 60, 100, 1.0},
      {"graded 1..1e-12 150x100", Kind::kGraded, 150, 100, 1.0},
      {"graded 1..1e-12 80x120 wide", Kind::kGraded, 80, 120, 1.0},
      {"random scaled by 1e-10 40x30", Kind::kRandom, 40, 30, 1e-10},
      {"random scaled by 1e-300 40x30", Kind::kRandom, 40, 30, 1e-300},
      {"random scaled by 1e300 30x40 wide", Kind::kRandom, 30, 40, 1e300},
  };
  std::mt19937_64 rng(20260611);
  for (const AccuracyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int r = std::min(c.m, c.n);
    Matrix a = MakeMatrix(c.kind, c.m, c.n, rng);
    for (double& x : a) x *= c.scale;
    const Matrix original = a;
    Matrix u(static_cast<std::size_t>(c.m) * r), s(r), v(static_cast<std::size_t>(c.n) * r);
    ASSERT_EQ(SVD(a.data(), c.m, c.n, u.data(), s.data(), v.data(), 0), kOk);
    EXPECT_EQ(a, original) << "A must be left alone when U is separate";
    ASSERT_GT(s[0], 0.0);
    EXPECT_LE(ReconstructionError(original, u, s, v, c.m, c.n, r, r, r) / s[0], 1e-13);
    EXPECT_LE(OrthonormalityError(u, c.m, r, r), 1e-13);
    EXPECT_LE(OrthonormalityError(v, c.n, r, r), 1e-13);
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end(), std::greater<>()));
    EXPECT_GE(s[r - 1], 0.0);
    const Matrix reference = LapackSingularValues(original, c.m, c.n);
    double worst = 0.0;
    for (int k = 0; k < r; ++k) worst = std::max(worst, std::fabs(s[k] - reference[k]));
    EXPECT_LE(worst / reference[0], 1e-13);
  }
}

TEST(SVD, FullFormsCompleteOrthonormalBases) {
  struct Shape {
    int m, n;
  };
  const Shape shapes[] = {{9, 4}, {4, 9}, {30, 1}, {1, 30}, {6, 6}, {50, 20}};
  std::mt19937_64 rng(7);
  for (const Shape& shape : shapes) {
    const int m = shape.m, n = shape.n, r = std::min(m, n);
    SCOPED_TRACE(::testing::Message() << m << " x " << n);
    const Matrix original = RandomMatrix(m, n, rng);
    Matrix a = original;
    Matrix u(static_cast<std::size_t>(m) * m), s(r), v(static_cast<std::size_t>(n) * n);
    ASSERT_EQ(SVD(a.data(), m, n, u.data(), s.data(), v.data(), 1), kOk);
    EXPECT_LE(OrthonormalityError(u, m, m, m), 1e-13);
    EXPECT_LE(OrthonormalityError(v, n, n, n), 1e-13);
    EXPECT_LE(ReconstructionError(original, u, s, v, m, n, r, m, n) / s[0], 1e-13);
    // The leading columns are the thin factors.
    Matrix thin_u(static_cast<std::size_t>(m) * r), thin_s(r),
        thin_v(static_cast<std::size_t>(n) * r);
    a = original;
    ASSERT_EQ(SVD(a.data(), m, n, thin_u.data(), thin_s.data(), thin_v.data(), 0), kOk);
    EXPECT_EQ(s, thin_s);
    for (int i = 0; i < m; ++i)
      for (int k = 0; k < r; ++k) EXPECT_NEAR(u[i * m + k], thin_u[i * r + k], 1e-14);
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < r; ++k) EXPECT_NEAR(v[j * n + k], thin_v[j * r + k], 1e-14);
  }
}

TEST(SVD, NullUOverwritesTheMatrix) {
  std::mt19937_64 rng(11);
  struct Shape {
    int m, n, full;
  };
  // Thin tall and wide, and the full form of a wide matrix (U, m x m, fits in A).
  const Shape shapes[] = {{8, 5, 0}, {5, 8, 0}, {5, 8, 1}};
  for (const Shape& shape : shapes) {
    const int m = shape.m, n = shape.n, r = std::min(m, n);
    SCOPED_TRACE(::testing::Message() << m << " x " << n << " full " << shape.full);
    const Matrix original = RandomMatrix(m, n, rng);
    Matrix a = original;
    const int v_cols = shape.full ? n : r;
    Matrix s(r), v(static_cast<std::size_t>(n) * v_cols);
    ASSERT_EQ(SVD(a.data(), m, n, nullptr, s.data(), v.data(), shape.full), kOk);
    const int u_cols = m >= n ? n : m;
    EXPECT_LE(ReconstructionError(original, a, s, v, m, n, r, u_cols, v_cols) / s[0], 1e-13);
  }
  // A full U of a tall matrix cannot be written over A.
  Matrix a = RandomMatrix(8, 5, rng), s(5), v(25);
  const Matrix before = a;
  EXPECT_EQ(SVD(a.data(), 8, 5, nullptr, s.data(), v.data(), 1), kLengthMismatch);
  EXPECT_EQ(a, before);
}

TEST(SVD, SmallExamples) {
  {
    double a[] = {-3.0}, u = 0.0, s = 0.0, v = 0.0;
    ASSERT_EQ(SVD(a, 1, 1, &u, &s, &v, 0), kOk);
    EXPECT_DOUBLE_EQ(s, 3.0);
    EXPECT_DOUBLE_EQ(u * v, -1.0);
  }
  {
    // Wide 2 x 3: U 2 x 2, s 2, V 3 x 2.
    const Matrix original = {1, 2, 3, 4, 5, 6};
    Matrix a = original, u(4), s(2), v(6);
    ASSERT_EQ(SVD(a.data(), 2, 3, u.data(), s.data(), v.data(), 0), kOk);
    EXPECT_LE(ReconstructionError(original, u, s, v, 2, 3, 2, 2, 2), 1e-14 * s[0]);
    // Singular values of [[1,2,3],[4,5,6]]: sqrt of the eigenvalues of A A^T = [[14,32],[32,77]].
    const double trace = 91.0, det = 14.0 * 77.0 - 32.0 * 32.0;
    const double root = std::sqrt(trace * trace / 4.0 - det);
    EXPECT_NEAR(s[0], std::sqrt(trace / 2.0 + root), 1e-14 * s[0]);
    EXPECT_NEAR(s[1], std::sqrt(trace / 2.0 - root), 1e-13 * s[0]);
  }
  {
    // diag(1, 3, 2) -> 3, 2, 1 with columns 1, 2, 0 of the identity (same sign in U and V).
    Matrix a = {1, 0, 0, 0, 3, 0, 0, 0, 2}, u(9), s(3), v(9);
    ASSERT_EQ(SVD(a.data(), 3, 3, u.data(), s.data(), v.data(), 0), kOk);
    EXPECT_EQ(s, (Matrix{3, 2, 1}));
    const int source_row[] = {1, 2, 0};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(std::fabs(u[source_row[k] * 3 + k]), 1.0);
      EXPECT_EQ(u[source_row[k] * 3 + k], v[source_row[k] * 3 + k]);
    }
  }
  {
    // The zero matrix: all singular values 0, factors still orthonormal.
    Matrix a(12, 0.0), u(12), s(3), v(9);
    ASSERT_EQ(SVD(a.data(), 4, 3, u.data(), s.data(), v.data(), 0), kOk);
    EXPECT_EQ(s, (Matrix{0, 0, 0}));
    EXPECT_LE(OrthonormalityError(u, 4, 3, 3), 1e-15);
    EXPECT_LE(OrthonormalityError(v, 3, 3, 3), 1e-15);
  }
}

TEST(SVD, RefusesBadSizesAndInvalidValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double bad_values[] = {nan, inf, -inf, DBL_MAX, -DBL_MAX, -1.7976931348623e308};
  for (double bad : bad_values) {
    SCOPED_TRACE(bad);
    for (int full = 0; full <= 1; ++full) {
      Matrix a = {1, 2, 3, 4, bad, 6}, u(9, -7.0), s(2, -7.0), v(9, -7.0);
      EXPECT_EQ(SVD(a.data(), 3, 2, u.data(), s.data(), v.data(), full), kInvalidMatrixValue);
      EXPECT_EQ(SVD(a.data(), 2, 3, u.data(), s.data(), v.data(), full), kInvalidMatrixValue);
      EXPECT_EQ(u, Matrix(9, -7.0));
      EXPECT_EQ(s, Matrix(2, -7.0));
    }
  }
  // The largest finite value below DBL_MAX is accepted.
  Matrix a = {std::nextafter(DBL_MAX, 0.0) / 4.0, 0.0, 0.0, 1.0}, u(4), s(2), v(4);
  EXPECT_EQ(SVD(a.data(), 2, 2, u.data(), s.data(), v.data(), 0), kOk);
  EXPECT_EQ(s[0], a[0]);
  EXPECT_EQ(s[1], 1.0);
  struct SizeCase {
    int m, n;
  };
  for (const SizeCase& c : {SizeCase{0, 3}, SizeCase{3, 0}, SizeCase{-1, 2}, SizeCase{2, -5}}) {
    EXPECT_EQ(SVD(a.data(), c.m, c.n, u.data(), s.data(), v.data(), 0), kSizeNotPositive);
  }
}

// Restores the process-wide iteration limit when a test ends.
class IterationLimit {
 public:
  explicit IterationLimit(std::int32_t limit) : previous_(testing::SetSvdIterationLimit(limit)) {}
  ~IterationLimit() { (void)testing::SetSvdIterationLimit(previous_); }

 private:
  std::int32_t previous_;
};

TEST(SVD, IterationLimitIsHonoured) {
  EXPECT_EQ(SvdIterationLimit(), 100);
  std::mt19937_64 rng(3);
  const Matrix original = RandomMatrix(20, 12, rng);
  Matrix u(240), s(12), v(144);
  {
    // A limit of 1 allows no sweep: only an already diagonal matrix gets through.
    IterationLimit limit(1);
    Matrix a = original;
    EXPECT_EQ(SVD(a.data(), 20, 12, u.data(), s.data(), v.data(), 0), kSvdNoConvergence);
    Matrix diagonal = {2, 0, 0, -5, 0, 0};
    EXPECT_EQ(SVD(diagonal.data(), 3, 2, u.data(), s.data(), v.data(), 0), kOk);
    EXPECT_EQ(s[0], 5.0);
  }
  {
    // One sweep per value is not enough for a random matrix; a few are.
    IterationLimit limit(2);
    Matrix a = original;
    EXPECT_EQ(SVD(a.data(), 20, 12, u.data(), s.data(), v.data(), 0), kSvdNoConvergence);
  }
  {
    IterationLimit limit(8);
    Matrix a = original;
    EXPECT_EQ(SVD(a.data(), 20, 12, u.data(), s.data(), v.data(), 0), kOk);
    EXPECT_LE(ReconstructionError(original, u, s, v, 20, 12, 12, 12, 12) / s[0], 1e-13);
  }
}

TEST(SVD, OutOfMemoryLeavesNothingBehind) {
  struct Shape {
    int m, n, full;
  };
  const Shape shapes[] = {{6, 4, 0}, {4, 6, 0}, {6, 4, 1}, {4, 6, 1}};
  std::mt19937_64 rng(5);
  for (const Shape& shape : shapes) {
    const int m = shape.m, n = shape.n, r = std::min(m, n);
    SCOPED_TRACE(::testing::Message() << m << " x " << n << " full " << shape.full);
    const Matrix original = RandomMatrix(m, n, rng);
    const std::size_t u_size = static_cast<std::size_t>(m) * (shape.full ? m : r);
    const std::size_t v_size = static_cast<std::size_t>(n) * (shape.full ? n : r);
    Matrix a, u, s, v;
    const auto last = test::FailEachAllocation(
        [&] {
          a = original;
          u.assign(u_size, -1.0);
          s.assign(r, -1.0);
          v.assign(v_size, -1.0);
          return SVD(a.data(), m, n, u.data(), s.data(), v.data(), shape.full);
        },
        kNoMemory,
        [&](long k) {
          EXPECT_EQ(a, original) << k;
          EXPECT_EQ(u, Matrix(u_size, -1.0)) << k;
          EXPECT_EQ(s, Matrix(r, -1.0)) << k;
          EXPECT_EQ(v, Matrix(v_size, -1.0)) << k;
        });
    EXPECT_EQ(last.code, kOk);
    EXPECT_EQ(last.blocksAdded, 0);
    EXPECT_GE(last.failingRuns, 1);
    Matrix a2 = original, u2(u_size, -1.0), s2(r, -1.0), v2(v_size, -1.0);
    ASSERT_EQ(SVD(a2.data(), m, n, u2.data(), s2.data(), v2.data(), shape.full), kOk);
    EXPECT_EQ(u, u2);
    EXPECT_EQ(s, s2);
    EXPECT_EQ(v, v2);
  }
}

}  // namespace
}  // namespace zel
