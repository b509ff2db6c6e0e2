// Reference transforms for checking the FFT engine: extended-precision arithmetic (long double
// or double-double, fft/extended_real.h) with roots of unity as exact as that, a plain
// mixed-radix decimation in time (direct DFT for each prime factor), so the reference error
// (~1e-18) is far below the engine's. Plus random signals and the relative rms error the
// accuracy checks use.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "fft/extended_real.h"

namespace zel::fft::reference {

struct LongComplex {
  ExtendedReal re = 0;
  ExtendedReal im = 0;
};

namespace detail {

inline std::int64_t SmallestPrimeFactor(std::int64_t n) {
  for (std::int64_t d = 2; d * d <= n; ++d) {
    if (n % d == 0) return d;
  }
  return n;
}

// DFT of x[j*stride], j < n, into out[k], with roots[(t mod n) * step] = e^(-+2 pi i t/n).
inline void Transform(const LongComplex* x, std::int64_t stride, std::int64_t n, LongComplex* out,
                      const std::vector<LongComplex>& roots, std::int64_t step) {
  if (n == 1) {
    out[0] = x[0];
    return;
  }
  const std::int64_t p = SmallestPrimeFactor(n);
  const std::int64_t m = n / p;
  std::vector<LongComplex> blocks(n);
  if (p == n) {
    for (std::int64_t j = 0; j < n; ++j) blocks[j] = x[j * stride];
  } else {
    for (std::int64_t r = 0; r < p; ++r) {
      Transform(x + r * stride, stride * p, m, blocks.data() + r * m, roots, step * p);
    }
  }
  // X[k + q m] = sum_r w^(r (k + q m)) Y_r[k]; for prime n (m = 1) this is the direct DFT.
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t k = i % m;
    ExtendedReal re = 0, im = 0;
    std::int64_t t = 0;
    for (std::int64_t r = 0; r < p; ++r) {
      const LongComplex& y = blocks[r * m + k];
      const LongComplex& w = roots[t * step];
      re += y.re * w.re - y.im * w.im;
      im += y.re * w.im + y.im * w.re;
      t += i;
      t %= n;
    }
    out[i] = {re, im};
  }
}

}  // namespace detail

// sign = -1: forward (unnormalised); sign = +1: inverse, scaled by 1/n.
inline std::vector<LongComplex> ComplexDFT(const std::vector<LongComplex>& x, int sign) {
  const std::int64_t n = std::int64_t(x.size());
  std::vector<LongComplex> roots(n);
  for (std::int64_t t = 0; t < n; ++t) {
    RootOfUnity(t, n, &roots[t].re, &roots[t].im);
    if (sign < 0) roots[t].im = -roots[t].im;
  }
  std::vector<LongComplex> out(n);
  detail::Transform(x.data(), 1, n, out.data(), roots, 1);
  if (sign > 0) {
    for (auto& v : out) {
      v.re /= static_cast<double>(n);
      v.im /= static_cast<double>(n);
    }
  }
  return out;
}

// Halfcomplex spectrum of real samples.
inline std::vector<ExtendedReal> RealDFT(const std::vector<double>& x) {
  const std::int64_t n = std::int64_t(x.size());
  std::vector<LongComplex> z(n);
  for (std::int64_t j = 0; j < n; ++j) z[j].re = x[j];
  const std::vector<LongComplex> spectrum = ComplexDFT(z, -1);
  std::vector<ExtendedReal> out(n);
  for (std::int64_t k = 0; 2 * k <= n; ++k) {
    out[k] = spectrum[k].re;
    if (k > 0 && 2 * k < n) out[n - k] = spectrum[k].im;
  }
  return out;
}

// The halfcomplex spectrum of the real parts of a complex signal, from the signal's spectrum X:
// theirs is (X[k] + conj X[n-k])/2, so that one long reference transform serves both checks.
inline std::vector<ExtendedReal> HalfcomplexOfRealPart(const std::vector<LongComplex>& spectrum) {
  const std::int64_t n = std::int64_t(spectrum.size());
  std::vector<ExtendedReal> out(n);
  for (std::int64_t k = 0; 2 * k <= n; ++k) {
    const LongComplex& a = spectrum[k];
    const LongComplex& b = spectrum[(n - k) % n];
    out[k] = (a.re + b.re) * 0.5;
    if (k > 0 && 2 * k < n) out[n - k] = (a.im - b.im) * 0.5;
  }
  return out;
}

// Real samples (scaled by 1/n) of a halfcomplex spectrum.
inline std::vector<ExtendedReal> InverseRealDFT(const std::vector<double>& h) {
  const std::int64_t n = std::int64_t(h.size());
  std::vector<LongComplex> spectrum(n);
  for (std::int64_t k = 0; 2 * k <= n; ++k) {
    const double im = (k > 0 && 2 * k < n) ? h[n - k] : 0.0;
    spectrum[k] = {h[k], im};
    if (k > 0) spectrum[n - k] = {h[k], -im};
  }
  const std::vector<LongComplex> x = ComplexDFT(spectrum, +1);
  std::vector<ExtendedReal> out(n);
  for (std::int64_t j = 0; j < n; ++j) out[j] = x[j].re;
  return out;
}

inline std::vector<double> RandomSignal(std::int64_t n, std::uint32_t seed) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> x(n);
  for (auto& v : x) v = uniform(engine);
  return x;
}

// sqrt(sum |y - ref|^2 / sum |ref|^2) over complex values given as (re, im) arrays. Each
// difference is formed in extended precision and only then rounded, so that it is exact to
// far below the errors measured; the sums need no more than double.
inline double RelativeRmsError(const double* yRe, const double* yIm,
                               const std::vector<LongComplex>& ref) {
  double err = 0, norm = 0;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    const double dr = static_cast<double>(yRe[i] - ref[i].re);
    const double di = static_cast<double>(yIm[i] - ref[i].im);
    const double re = static_cast<double>(ref[i].re), im = static_cast<double>(ref[i].im);
    err += dr * dr + di * di;
    norm += re * re + im * im;
  }
  return norm > 0 ? std::sqrt(err / norm) : std::sqrt(err);
}

inline double RelativeRmsError(const double* y, const std::vector<ExtendedReal>& ref) {
  double err = 0, norm = 0;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    const double d = static_cast<double>(y[i] - ref[i]);
    const double r = static_cast<double>(ref[i]);
    err += d * d;
    norm += r * r;
  }
  return norm > 0 ? std::sqrt(err / norm) : std::sqrt(err);
}

// Real samples as extended-precision values, for comparing a round trip with its input.
inline std::vector<ExtendedReal> Extended(const std::vector<double>& x) {
  return std::vector<ExtendedReal>(x.begin(), x.end());
}

}  // namespace zel::fft::reference
