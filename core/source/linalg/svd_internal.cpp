// Golub-Reinsch singular value decomposition of a tall row-major matrix:
//   A = (left reflectors) * B * (right reflectors)^T,  B upper bidiagonal (diagonal s, super e),
// then implicit-shift QR sweeps with Givens rotations drive e to zero. The sums over columns are
// taken row by row (one accumulator per column) so that the row-major storage is read in order.
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/source/linalg/svd.h"
#include "core/source/memory/allocation.h"

namespace zel {
namespace {

std::atomic<std::int32_t> g_iteration_limit{100};

// sqrt(a^2 + b^2) without overflow or destructive underflow.
double Hypot(double a, double b) {
  const double abs_a = std::fabs(a);
  const double abs_b = std::fabs(b);
  if (abs_a > abs_b) return abs_a * std::sqrt(1.0 + (b / a) * (b / a));
  if (b != 0.0) return abs_b * std::sqrt(1.0 + (a / b) * (a / b));
  return 0.0;
}

// |magnitude| with the sign of sign_of (zero counts as positive).
double WithSign(double magnitude, double sign_of) {
  return sign_of >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// x is negligible beside the norm of the bidiagonal when adding it leaves the norm unchanged.
// The test is relative to anorm, so a matrix scaled by any factor is treated alike.
bool Negligible(double x, double anorm) {
  return std::fabs(x) + anorm == anorm;
}

struct Work {
  double* u;    // m x n, reflectors, then the left singular vectors
  double* s;    // n diagonal entries, then the singular values
  double* v;    // n x n right singular vectors
  double* e;    // n superdiagonal entries, e[0] = 0
  double* acc;  // n column sums
  // U^T (n x m) and V^T (n x n) while the rotations run: a rotation of two columns of U is then
  // a rotation of two contiguous rows.
  double* ut;
  double* vt;
  std::size_t m;
  std::size_t n;
  double& U(std::size_t i, std::size_t j) { return u[i * n + j]; }
  double& V(std::size_t i, std::size_t j) { return v[i * n + j]; }
};

// Householder bidiagonalisation; returns anorm = max_i |s_i| + |e_i|.
double Bidiagonalise(Work& w) {
  const std::size_t m = w.m, n = w.n;
  double g = 0.0, scale = 0.0, anorm = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t l = i + 1;
    w.e[i] = scale * g;
    // Left reflector: zeroes column i below the diagonal.
    g = scale = 0.0;
    double sum = 0.0;
    for (std::size_t k = i; k < m; ++k) scale += std::fabs(w.U(k, i));
    if (scale != 0.0) {
      for (std::size_t k = i; k < m; ++k) {
        w.U(k, i) /= scale;
        sum += w.U(k, i) * w.U(k, i);
      }
      const double f = w.U(i, i);
      g = -WithSign(std::sqrt(sum), f);
      const double h = f * g - sum;
      w.U(i, i) = f - g;
      if (l < n) {
        for (std::size_t j = l; j < n; ++j) w.acc[j] = 0.0;
        for (std::size_t k = i; k < m; ++k) {
          const double uki = w.U(k, i);
          double* row = &w.U(k, 0);
          for (std::size_t j = l; j < n; ++j) w.acc[j] += uki * row[j];
        }
        for (std::size_t j = l; j < n; ++j) w.acc[j] /= h;
        for (std::size_t k = i; k < m; ++k) {
          const double uki = w.U(k, i);
          double* row = &w.U(k, 0);
          for (std::size_t j = l; j < n; ++j) row[j] += w.acc[j] * uki;
        }
      }
      for (std::size_t k = i; k < m; ++k) w.U(k, i) *= scale;
    }
    w.s[i] = scale * g;
    // Right reflector: zeroes row i right of the superdiagonal.
    g = scale = sum = 0.0;
    if (i + 1 != n) {
      double* row_i = &w.U(i, 0);
      for (std::size_t k = l; k < n; ++k) scale += std::fabs(row_i[k]);
      if (scale != 0.0) {
        for (std::size_t k = l; k < n; ++k) {
          row_i[k] /= scale;
          sum += row_i[k] * row_i[k];
        }
        const double f = row_i[l];
        g = -WithSign(std::sqrt(sum), f);
        const double h = f * g - sum;
        row_i[l] = f - g;
        for (std::size_t k = l; k < n; ++k) w.e[k] = row_i[k] / h;
        for (std::size_t j = l; j < m; ++j) {
          double* row_j = &w.U(j, 0);
          double dot = 0.0;
          for (std::size_t k = l; k < n; ++k) dot += row_j[k] * row_i[k];
          for (std::size_t k = l; k < n; ++k) row_j[k] += dot * w.e[k];
        }
        for (std::size_t k = l; k < n; ++k) row_i[k] *= scale;
      }
    }
    anorm = std::fmax(anorm, std::fabs(w.s[i]) + std::fabs(w.e[i]));
  }
  return anorm;
}

// V = product of the right reflectors, built from the last one back. g enters as the last
// superdiagonal factor left by Bidiagonalise (e holds scale * g per row).
void AccumulateRight(Work& w) {
  const std::size_t n = w.n;
  std::size_t l = n;
  double g = 0.0;
  for (std::size_t i = n; i-- > 0;) {
    if (i + 1 < n) {
      if (g != 0.0) {
        // Division done twice to avoid a possible underflow of u(i,l) * g.
        for (std::size_t j = l; j < n; ++j) w.V(j, i) = (w.U(i, j) / w.U(i, l)) / g;
        for (std::size_t j = l; j < n; ++j) w.acc[j] = 0.0;
        for (std::size_t k = l; k < n; ++k) {
          const double uik = w.U(i, k);
          double* row = &w.V(k, 0);
          for (std::size_t j = l; j < n; ++j) w.acc[j] += uik * row[j];
        }
        for (std::size_t k = l; k < n; ++k) {
          const double vki = w.V(k, i);
          double* row = &w.V(k, 0);
          for (std::size_t j = l; j < n; ++j) row[j] += w.acc[j] * vki;
        }
      }
      for (std::size_t j = l; j < n; ++j) w.V(i, j) = w.V(j, i) = 0.0;
    }
    w.V(i, i) = 1.0;
    g = w.e[i];
    l = i;
  }
}

// U = product of the left reflectors (first n columns), built in place from the last one back.
void AccumulateLeft(Work& w) {
  const std::size_t m = w.m, n = w.n;
  for (std::size_t i = n; i-- > 0;) {
    const std::size_t l = i + 1;
    double g = w.s[i];
    for (std::size_t j = l; j < n; ++j) w.U(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      if (l < n) {
        for (std::size_t j = l; j < n; ++j) w.acc[j] = 0.0;
        for (std::size_t k = l; k < m; ++k) {
          const double uki = w.U(k, i);
          double* row = &w.U(k, 0);
          for (std::size_t j = l; j < n; ++j) w.acc[j] += uki * row[j];
        }
        for (std::size_t j = l; j < n; ++j) w.acc[j] = (w.acc[j] / w.U(i, i)) * g;
        for (std::size_t k = i; k < m; ++k) {
          const double uki = w.U(k, i);
          double* row = &w.U(k, 0);
          for (std::size_t j = l; j < n; ++j) row[j] += w.acc[j] * uki;
        }
      }
      for (std::size_t j = i; j < m; ++j) w.U(j, i) *= g;
    } else {
      for (std::size_t j = i; j < m; ++j) w.U(j, i) = 0.0;
    }
    w.U(i, i) += 1.0;
  }
}

// Rows a and b (length count) of x: (y, z) -> (y c + z s, z c - y s), i.e. columns a and b of
// the factor whose transpose x is.
void RotateRows(double* x, std::size_t count, std::size_t a, std::size_t b, double c, double s) {
  double* row_a = x + a * count;
  double* row_b = x + b * count;
  for (std::size_t r = 0; r < count; ++r) {
    const double y = row_a[r];
    const double z = row_b[r];
    row_a[r] = y * c + z * s;
    row_b[r] = z * c - y * s;
  }
}

// to (cols x rows) = from (rows x cols) transposed.
void Transpose(const double* from, std::size_t rows, std::size_t cols, double* to) {
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < cols; ++j) to[j * rows + i] = from[i * cols + j];
  }
}

// Implicit-shift QR on the bidiagonal (s, e), from the last singular value to the first.
Status Diagonalise(Work& w, double anorm, std::int32_t limit) {
  const std::size_t m = w.m, n = w.n;
  for (std::size_t k = n; k-- > 0;) {
    for (std::int32_t its = 0;; ++its) {
      // Split: the largest l <= k with e_l negligible (e_0 always is), or s_(l-1) negligible.
      bool cancel = true;
      std::size_t l = k;
      for (;; --l) {
        if (Negligible(w.e[l], anorm)) {
          cancel = false;
          break;
        }
        if (Negligible(w.s[l - 1], anorm)) break;
      }
      if (cancel) {
        // s_(l-1) is negligible: rotate e_l away against the rows below.
        const std::size_t nm = l - 1;
        double c = 0.0, sn = 1.0;
        for (std::size_t i = l; i <= k; ++i) {
          const double f = sn * w.e[i];
          w.e[i] = c * w.e[i];
          if (Negligible(f, anorm)) break;
          const double g = w.s[i];
          const double h = Hypot(f, g);
          w.s[i] = h;
          c = g / h;
          sn = -f / h;
          RotateRows(w.ut, m, nm, i, c, sn);
        }
      }
      double z = w.s[k];
      if (l == k) {
        if (z < 0.0) {
          w.s[k] = -z;
          for (std::size_t j = 0; j < n; ++j) w.vt[k * n + j] = -w.vt[k * n + j];
        }
        break;
      }
      if (its >= limit - 1) return kSvdNoConvergence;
      // Wilkinson-style shift from the trailing 2 x 2 minor.
      double x = w.s[l];
      const std::size_t nm = k - 1;
      double y = w.s[nm];
      double g = w.e[nm];
      double h = w.e[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = Hypot(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + WithSign(g, f))) - h)) / x;
      // Chase the bulge from l down to k.
      double c = 1.0, sn = 1.0;
      for (std::size_t j = l; j <= nm; ++j) {
        const std::size_t i = j + 1;
        g = w.e[i];
        y = w.s[i];
        h = sn * g;
        g = c * g;
        z = Hypot(f, h);
        w.e[j] = z;
        c = f / z;
        sn = h / z;
        f = x * c + g * sn;
        g = g * c - x * sn;
        h = y * sn;
        y *= c;
        RotateRows(w.vt, n, j, i, c, sn);
        z = Hypot(f, h);
        w.s[j] = z;
        if (z != 0.0) {
          c = f / z;
          sn = h / z;
        }
        f = c * g + sn * y;
        x = c * y - sn * g;
        RotateRows(w.ut, m, j, i, c, sn);
      }
      w.e[l] = 0.0;
      w.e[k] = f;
      w.s[k] = x;
    }
  }
  return kOk;
}

// Power-of-two exponent that brings the largest magnitude of the matrix near 1 when it lies so
// far out that squares in the shift computation would overflow or underflow (2^+-400 squared is
// still a normal double), else 0. Scaling by a power of two is exact.
int RangeExponent(const double* a, std::size_t count) {
  constexpr double kHigh = 0x1p+400, kLow = 0x1p-400;
  double largest = 0.0;
  for (std::size_t i = 0; i < count; ++i) largest = std::fmax(largest, std::fabs(a[i]));
  if (largest == 0.0 || (largest <= kHigh && largest >= kLow)) return 0;
  int exponent = 0;
  std::frexp(largest, &exponent);
  return exponent;
}

// Exchange sort into non-increasing order, carrying the columns of U and V along.
void SortDescending(Work& w) {
  const std::size_t m = w.m, n = w.n;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (w.s[j] > w.s[i]) {
        const double t = w.s[i];
        w.s[i] = w.s[j];
        w.s[j] = t;
        for (std::size_t r = 0; r < m; ++r) std::swap(w.ut[i * m + r], w.ut[j * m + r]);
        for (std::size_t r = 0; r < n; ++r) std::swap(w.vt[i * n + r], w.vt[j * n + r]);
      }
    }
  }
}

}  // namespace

std::int32_t SvdIterationLimit() {
  return g_iteration_limit.load(std::memory_order_relaxed);
}

namespace testing {
std::int32_t SetSvdIterationLimit(std::int32_t limit) {
  return g_iteration_limit.exchange(limit < 1 ? 1 : limit, std::memory_order_relaxed);
}
}  // namespace testing

Status internalSVD(double* A, std::int32_t m, std::int32_t n, double* U, double* s, double* V) {
  const std::size_t rows = static_cast<std::size_t>(m);
  const std::size_t cols = static_cast<std::size_t>(n);
  // One work block: e (n), the column sums (n), U^T (n x m) and V^T (n x n).
  auto work = Buffer<double>::Allocate(2 * std::uint64_t{cols} + std::uint64_t{cols} * rows +
                                       std::uint64_t{cols} * cols);
  if (!work) return kNoMemory;
  if (U == nullptr) U = A;
  if (U != A) std::memcpy(U, A, rows * cols * sizeof(double));
  const int exponent = RangeExponent(U, rows * cols);
  if (exponent != 0) {
    for (std::size_t i = 0; i < rows * cols; ++i) U[i] = std::ldexp(U[i], -exponent);
  }
  double* block = work.data();
  Work w{U,    s,   V, block, block + cols, block + 2 * cols, block + 2 * cols + cols * rows,
         rows, cols};
  const double anorm = Bidiagonalise(w);
  AccumulateRight(w);
  AccumulateLeft(w);
  Transpose(U, rows, cols, w.ut);
  Transpose(V, cols, cols, w.vt);
  const Status status = Diagonalise(w, anorm, SvdIterationLimit());
  if (status == kOk) SortDescending(w);
  Transpose(w.ut, cols, rows, U);
  Transpose(w.vt, cols, cols, V);
  if (status != kOk) return status;
  if (exponent != 0) {
    for (std::size_t i = 0; i < cols; ++i) s[i] = std::ldexp(s[i], exponent);
  }
  return kOk;
}

}  // namespace zel
