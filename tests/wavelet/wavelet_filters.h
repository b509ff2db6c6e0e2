// Filter pairs for the wavelet tests, computed rather than copied: Daubechies and least-
// asymmetric filters from the spectral factorisation of the Daubechies product polynomial, and
// the spline biorthogonal pairs from splitting the same polynomial between analysis and
// synthesis. Each test that relies on them also checks the defining identities.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace zel::test {

using Complex = std::complex<double>;
using Taps = std::vector<double>;

// An analysis pair and the synthesis pair that inverts it, lowpass first in each.
struct FilterBankPair {
  std::string name;
  Taps lo, hi;        // analysis
  Taps synLo, synHi;  // synthesis
};

// Coefficients of prod (1 - r z^-1) in powers of z^-1.
inline std::vector<Complex> FromRoots(const std::vector<Complex>& roots) {
  std::vector<Complex> poly{1.0};
  for (const Complex& r : roots) {
    poly.push_back(0.0);
    for (std::size_t k = poly.size() - 1; k > 0; --k) poly[k] -= r * poly[k - 1];
  }
  return poly;
}

inline std::vector<Complex> Multiply(const std::vector<Complex>& a, const std::vector<Complex>& b) {
  std::vector<Complex> c(a.size() + b.size() - 1, 0.0);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
  return c;
}

// Roots of sum_k c[k] y^k (c.back() != 0) by the Weierstrass (Durand-Kerner) iteration, then
// polished by Newton steps.
inline std::vector<Complex> PolynomialRoots(const std::vector<double>& c) {
  const std::size_t degree = c.size() - 1;
  std::vector<Complex> roots(degree);
  for (std::size_t i = 0; i < degree; ++i) roots[i] = std::pow(Complex(0.4, 0.9), double(i));
  auto eval = [&](Complex y) {
    Complex v = 0.0;
    for (std::size_t k = c.size(); k-- > 0;) v = v * y + c[k];
    return v;
  };
  auto derivative = [&](Complex y) {
    Complex v = 0.0;
    for (std::size_t k = c.size(); k-- > 1;) v = v * y + double(k) * c[k];
    return v;
  };
  for (int iter = 0; iter < 500; ++iter) {
    for (std::size_t i = 0; i < degree; ++i) {
      Complex denom = c.back();
      for (std::size_t j = 0; j < degree; ++j)
        if (j != i) denom *= roots[i] - roots[j];
      roots[i] -= eval(roots[i]) / denom;
    }
  }
  for (Complex& r : roots)
    for (int iter = 0; iter < 5; ++iter) r -= eval(r) / derivative(r);
  return roots;
}

// Q(y) = sum_{k<N} C(N-1+k, k) y^k: with P(y) = (1-y)^N Q(y), P(y) + P(1-y) = 1, where
// y = (1 - cos w) / 2 = (2 - z - 1/z) / 4.
inline std::vector<double> DaubechiesQ(int vanishing) {
  std::vector<double> q(vanishing);
  for (int k = 0; k < vanishing; ++k) {
    double binom = 1.0;
    for (int i = 1; i <= k; ++i) binom = binom * (vanishing - 1 + i) / i;
    q[k] = binom;
  }
  return q;
}

// z-domain zero of a y-domain root: z + 1/z = 2 - 4y; returns the zero inside the unit circle.
inline Complex InnerZero(Complex y) {
  const Complex b = 1.0 - 2.0 * y;
  Complex z = b + std::sqrt(b * b - 1.0);
  return std::abs(z) <= 1.0 ? z : 1.0 / z;
}

inline Taps RealTaps(const std::vector<Complex>& poly, double sum) {
  Taps h(poly.size());
  double total = 0.0;
  for (std::size_t i = 0; i < poly.size(); ++i) total += (h[i] = poly[i].real());
  for (double& v : h) v *= sum / total;
  return h;
}

// Orthogonal lowpass with `vanishing` zeros at pi (2·vanishing taps, sum sqrt 2). Each y-root of
// Q contributes one zero z or its mirror 1/z; mirrorMask picks the mirror for the roots
// (complex pairs counted once) whose bit is set.
inline Taps OrthogonalLowpass(int vanishing, unsigned mirrorMask) {
  std::vector<Complex> zeros(vanishing, Complex(-1.0, 0.0));
  if (vanishing > 1) {
    const std::vector<Complex> yRoots = PolynomialRoots(DaubechiesQ(vanishing));
    unsigned bit = 0;
    for (const Complex& y : yRoots) {
      if (y.imag() < -1e-9) continue;  // the conjugate follows its partner
      const bool mirror = (mirrorMask >> bit++) & 1u;
      Complex z = InnerZero(y);
      if (mirror) z = 1.0 / z;
      zeros.push_back(z);
      if (y.imag() > 1e-9) zeros.push_back(std::conj(z));
    }
  }
  return RealTaps(FromRoots(zeros), std::sqrt(2.0));
}

inline Taps Reversed(Taps h) {
  return Taps(h.rbegin(), h.rend());
}

// Minimum-phase Daubechies filter of 2·vanishing taps.
inline Taps DaubechiesLowpass(int vanishing) {
  return OrthogonalLowpass(vanishing, 0u);
}

// The most nearly symmetric of the orthogonal filters of the same length (least squared
// difference from its own reversal): the least-asymmetric family.
inline Taps LeastAsymmetricLowpass(int vanishing) {
  Taps best;
  double bestAsymmetry = 1e300;
  const unsigned choices = 1u << vanishing;  // more than the root groups need
  for (unsigned mask = 0; mask < choices; ++mask) {
    const Taps h = OrthogonalLowpass(vanishing, mask);
    const Taps r = Reversed(h);
    double asym = 0.0;
    for (std::size_t i = 0; i < h.size(); ++i) asym += (h[i] - r[i]) * (h[i] - r[i]);
    if (asym < bestAsymmetry) {
      bestAsymmetry = asym;
      best = h;
    }
  }
  return best;
}

// Orthogonal pair and its inverse: hi[n] = (-1)^n lo[M-1-n], synthesis = time-reversed analysis.
inline FilterBankPair OrthogonalPair(const std::string& name, const Taps& lo) {
  const std::size_t m = lo.size();
  Taps hi(m);
  for (std::size_t n = 0; n < m; ++n) hi[n] = (n % 2 ? -1.0 : 1.0) * lo[m - 1 - n];
  return {name, lo, hi, Reversed(lo), Reversed(hi)};
}

// Coiflet of 6 taps, closed form (sqrt 7).
inline Taps Coiflet6() {
  const double s7 = std::sqrt(7.0);
  const double scale = std::sqrt(2.0) / 32.0;
  return {scale * (1 - s7),      scale * (5 + s7), scale * (14 + 2 * s7),
          scale * (14 - 2 * s7), scale * (1 - s7), scale * (-3 + s7)};
}

// Coiflet of 12 taps, solved from its defining conditions by Gauss-Newton: sum sqrt 2, scaling
// moments sum (n-4)^m h[n] = 0 for m = 1..3, wavelet moments sum (-1)^n (n-4)^m h[n] = 0 for
// m = 0..3, and orthonormality sum h[n] h[n+2k] = delta_k. Started from a four-digit sketch of
// its shape, the iteration settles to rounding level in a few steps.
inline std::vector<double> CoifletConditions(const Taps& h) {
  const int n = int(h.size()), origin = 4;
  std::vector<double> r;
  double sum = 0.0;
  for (double v : h) sum += v;
  r.push_back(sum - std::sqrt(2.0));
  for (int m = 1; m <= 3; ++m) {
    double a = 0.0;
    for (int i = 0; i < n; ++i) a += std::pow(i - origin, m) * h[i];
    r.push_back(a);
  }
  for (int m = 0; m <= 3; ++m) {
    double a = 0.0;
    for (int i = 0; i < n; ++i) a += (i % 2 ? -1.0 : 1.0) * std::pow(i - origin, m) * h[i];
    r.push_back(a);
  }
  for (int k = 0; k < n / 2; ++k) {
    double a = 0.0;
    for (int i = 0; i + 2 * k < n; ++i) a += h[i] * h[i + 2 * k];
    r.push_back(a - (k == 0 ? 1.0 : 0.0));
  }
  return r;
}

inline Taps Coiflet12() {
  Taps h = {0.0164,  -0.0415, -0.0674, 0.3861, 0.8127,  0.4170,
            -0.0765, -0.0594, 0.0237,  0.0056, -0.0018, -0.0007};
  const int n = int(h.size());
  for (int iter = 0; iter < 8; ++iter) {
    const std::vector<double> r = CoifletConditions(h);
    const int rows = int(r.size());
    std::vector<std::vector<double>> jac(rows, std::vector<double>(n));
    for (int j = 0; j < n; ++j) {
      Taps up = h, down = h;
      up[j] += 1e-7;
      down[j] -= 1e-7;
      const std::vector<double> ru = CoifletConditions(up), rd = CoifletConditions(down);
      for (int i = 0; i < rows; ++i) jac[i][j] = (ru[i] - rd[i]) / 2e-7;
    }
    // Normal equations J^T J step = -J^T r, by Gauss-Jordan elimination with pivoting.
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
    for (int p = 0; p < n; ++p) {
      for (int q = 0; q < n; ++q)
        for (int i = 0; i < rows; ++i) a[p][q] += jac[i][p] * jac[i][q];
      for (int i = 0; i < rows; ++i) a[p][n] -= jac[i][p] * r[i];
    }
    for (int c = 0; c < n; ++c) {
      int pivot = c;
      for (int i = c + 1; i < n; ++i)
        if (std::abs(a[i][c]) > std::abs(a[pivot][c])) pivot = i;
      std::swap(a[c], a[pivot]);
      for (int i = 0; i < n; ++i) {
        if (i == c) continue;
        const double f = a[i][c] / a[c][c];
        for (int j = c; j <= n; ++j) a[i][j] -= f * a[c][j];
      }
    }
    for (int j = 0; j < n; ++j) h[j] += a[j][n] / a[j][j];
  }
  return h;
}

// ((1 + z^-1) / 2)^binomial · prod_i (1 - y / y_i), y_i roots of Q, as taps in powers of z^-1,
// normalised to sum sqrt 2. Two binomial factors make one cos^2(w/2).
inline Taps SplineLowpass(int binomial, const std::vector<Complex>& yRoots) {
  std::vector<Complex> poly{1.0};
  for (int i = 0; i < binomial; ++i) poly = Multiply(poly, {0.5, 0.5});
  for (const Complex& y0 : yRoots) {
    // 1 - y / y0 with y = (2 - z - 1/z) / 4:  taps (1/(4 y0), 1 - 1/(2 y0), 1/(4 y0))
    poly = Multiply(poly, {1.0 / (4.0 * y0), 1.0 - 1.0 / (2.0 * y0), 1.0 / (4.0 * y0)});
  }
  return RealTaps(poly, std::sqrt(2.0));
}

// Offset of a filter of len taps in the aligned pair of common length m (the library's rule).
inline int AlignedOffset(int len, int otherLen) {
  if (len == otherLen) return 0;
  const int longer = std::max(len, otherLen);
  const int m = longer % 2 == 0 ? longer : longer + 1;
  if (len == longer) return m - len;
  return (m - len) / 2;
}

// Biorthogonal pair from analysis lowpass h0 and synthesis lowpass g0: with the aligned filters,
// alias cancellation asks G0(z) = H1(-z) and G1(z) = -H0(-z), i.e. in aligned slots
//   h1~[s] = (-1)^s g0~[s],   g1~[s] = -(-1)^s h0~[s];
// a filter placed at slot o therefore carries the sign (-1)^(n + o) on its own tap n.
inline FilterBankPair BiorthogonalPair(const std::string& name, const Taps& h0, const Taps& g0) {
  const int a = int(h0.size()), b = int(g0.size());
  const int oa = AlignedOffset(a, b), ob = AlignedOffset(b, a);
  Taps h1(b), g1(a);
  for (int n = 0; n < b; ++n) h1[n] = ((n + ob) % 2 ? -1.0 : 1.0) * g0[n];
  for (int n = 0; n < a; ++n) g1[n] = -((n + oa) % 2 ? -1.0 : 1.0) * h0[n];
  return {name, h0, h1, g0, g1};
}

// Spline biorthogonal pairs: the product filter cos^(2N)(w/2) Q_N(y) is split so that the
// synthesis lowpass is k binomial factors and the analysis lowpass the other 2N - k with all of
// Q_N. The 9/7 pair instead splits Q_4(y) = 1 + 4y + 10y^2 + 20y^3 into its complex pair
// (analysis, 9 taps) and its real root (synthesis, 7 taps).
inline FilterBankPair SplinePair(int vanishing, int synthesisFactors) {
  const std::vector<Complex> q = PolynomialRoots(DaubechiesQ(vanishing));
  const Taps h0 = SplineLowpass(2 * vanishing - synthesisFactors, q);
  const Taps g0 = SplineLowpass(synthesisFactors, {});
  return BiorthogonalPair("spline" + std::to_string(h0.size()) + "/" + std::to_string(g0.size()),
                          h0, g0);
}

inline FilterBankPair Cdf97Pair() {
  std::vector<Complex> complexRoots, realRoots;
  for (const Complex& y : PolynomialRoots(DaubechiesQ(4))) {
    (std::abs(y.imag()) > 1e-9 ? complexRoots : realRoots).push_back(y);
  }
  return BiorthogonalPair("cdf9/7", SplineLowpass(4, complexRoots), SplineLowpass(4, realRoots));
}

// Every pair the reconstruction tests run: Daubechies 2..10 taps, least-asymmetric 8 and 10
// taps, the 6- and 12-tap coiflets, and biorthogonal pairs of unequal lengths, odd and even.
inline std::vector<FilterBankPair> ReconstructingPairs() {
  std::vector<FilterBankPair> pairs;
  for (int v = 1; v <= 5; ++v) {
    pairs.push_back(OrthogonalPair("db" + std::to_string(2 * v), DaubechiesLowpass(v)));
  }
  pairs.push_back(OrthogonalPair("least-asymmetric8", LeastAsymmetricLowpass(4)));
  pairs.push_back(OrthogonalPair("least-asymmetric10", LeastAsymmetricLowpass(5)));
  pairs.push_back(OrthogonalPair("coiflet6", Coiflet6()));
  pairs.push_back(OrthogonalPair("coiflet12", Coiflet12()));
  pairs.push_back(SplinePair(2, 2));  // 5/3
  pairs.push_back(SplinePair(3, 2));  // 9/3
  pairs.push_back(SplinePair(4, 4));  // 11/5
  pairs.push_back(SplinePair(2, 1));  // 6/2
  pairs.push_back(SplinePair(3, 1));  // 10/2
  pairs.push_back(SplinePair(3, 3));  // 8/4
  pairs.push_back(Cdf97Pair());       // 9/7
  return pairs;
}

}  // namespace zel::test
