// Direct evaluations, in long double, of what the Wigner-Ville and Cohen-class distributions
// are defined to be: the band-limited half-sample interpolation or the analytic signal by plain
// DFTs, the lag products, the ambiguity-domain smoothing by plain DFTs, and the sum over the
// lags -(W-1) .. W-1 (negative lags the conjugates of the positive ones).
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zel::test {

using LComplex = std::complex<long double>;

inline int64_t Pow2AtLeast(int64_t n) {
  if (n <= 0) return 0;
  int64_t p = 1;
  while (p < n) p *= 2;
  return p;
}

inline LComplex Phase(long double turns) {  // e^(2 pi i turns)
  return std::polar(1.0L, 2 * std::numbers::pi_v<long double> * turns);
}

// A signal's samples in long double: interleaved (re, im) pairs, or reals with zero imaginary part.
inline std::vector<LComplex> Samples(const std::vector<double>& x, bool complex) {
  std::vector<LComplex> s;
  if (complex) {
    for (size_t n = 0; n + 1 < x.size(); n += 2) s.emplace_back(x[n], x[n + 1]);
  } else {
    for (double v : x) s.emplace_back(v, 0);
  }
  return s;
}

// Samples x[0 .. len-1] (complex) as given; real signals have zero imaginary parts.
inline std::vector<LComplex> Dft(const std::vector<LComplex>& x, int64_t M, int sign) {
  std::vector<LComplex> X(M);
  for (int64_t k = 0; k < M; ++k) {
    LComplex s = 0;
    for (int64_t n = 0; n < static_cast<int64_t>(x.size()) && n < M; ++n) {
      s += x[n] * Phase(sign * static_cast<long double>((k * n) % M) / M);
    }
    X[k] = s;
  }
  return X;
}

// y[2n] = x[n], y[2n+1] = x advanced by half a sample over the padded length M.
inline std::vector<LComplex> Interpolated(const std::vector<LComplex>& x, bool realSignal) {
  const int64_t len = x.size(), M = Pow2AtLeast(len);
  std::vector<LComplex> X = Dft(x, M, -1);
  for (int64_t k = 1; k < M; ++k) {
    if (2 * k < M) X[k] *= Phase(static_cast<long double>(k) / (2 * M));
    if (2 * k > M) X[k] *= Phase(-static_cast<long double>(M - k) / (2 * M));
    if (2 * k == M) X[k] = realSignal ? LComplex(0) : X[k] * LComplex(0, 1);
  }
  std::vector<LComplex> shifted = Dft(X, M, +1);
  std::vector<LComplex> y(2 * len);
  for (int64_t n = 0; n < len; ++n) {
    y[2 * n] = x[n];
    y[2 * n + 1] = shifted[n] / static_cast<long double>(M);
    if (realSignal) y[2 * n + 1] = y[2 * n + 1].real();
  }
  return y;
}

inline std::vector<LComplex> Analytic(const std::vector<LComplex>& x) {
  const int64_t len = x.size(), M = Pow2AtLeast(len);
  std::vector<LComplex> X = Dft(x, M, -1);
  for (int64_t k = 1; k < M; ++k) {
    if (2 * k < M) X[k] *= std::numbers::sqrt2_v<long double>;
    if (2 * k == M) X[k] = X[k].real();
    if (2 * k > M) X[k] = 0;
  }
  std::vector<LComplex> z = Dft(X, M, +1);
  z.resize(len);
  for (auto& v : z) v /= static_cast<long double>(M);
  return z;
}

// y[t + i] conj(y[t - i]), 0 outside the signal.
inline LComplex LagProduct(const std::vector<LComplex>& y, int64_t t, int64_t i) {
  if (t - i < 0 || t + i >= static_cast<int64_t>(y.size())) return 0;
  return y[t + i] * std::conj(y[t - i]);
}

// One row from lag products K[0 .. W-1]: (1/W) sum over l = -(W-1) .. W-1 of K(l) e^(-2 pi i k
// l/W).
inline std::vector<double> LagSum(const std::vector<LComplex>& K, int64_t columns) {
  const int64_t W = K.size();
  std::vector<double> row(columns);
  for (int64_t k = 0; k < columns; ++k) {
    long double s = K[0].real();
    for (int64_t i = 1; i < W; ++i) {
      s += 2 * (K[i] * Phase(-static_cast<long double>((k * i) % W) / W)).real();
    }
    row[k] = static_cast<double>(s / W);
  }
  return row;
}

// The signal the lag products are taken of, its step between output-time samples and its lags.
struct LagSource {
  std::vector<LComplex> y;
  int64_t step;  // samples of y per signal sample
  int64_t lags;  // W
  int64_t columns;
};

inline LagSource Source(const std::vector<LComplex>& x, bool complex, bool analytic, int64_t N) {
  if (complex) return {Interpolated(x, false), 2, N, N};
  if (analytic) return {Analytic(x), 1, N / 2, N / 2};
  return {Interpolated(x, true), 2, N, N / 2};
}

// The Wigner-Ville distribution, floor(len/H) rows.
inline std::vector<double> DirectWVD(const std::vector<LComplex>& x, bool complex, bool analytic,
                                     int64_t N, int64_t H) {
  const LagSource s = Source(x, complex, analytic, N);
  const int64_t rows = x.size() / H;
  std::vector<double> out;
  for (int64_t j = 0; j < rows; ++j) {
    std::vector<LComplex> K(s.lags);
    for (int64_t i = 0; i < s.lags; ++i) K[i] = LagProduct(s.y, s.step * j * H, i);
    if (s.lags == 0) continue;
    const auto row = LagSum(K, s.columns);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// The Cohen-class distribution with a kernel of N rows and D columns (centred Doppler order).
// Real path: each row's symmetric part weights the Doppler bins.
inline std::vector<double> DirectCohen(const std::vector<LComplex>& x, bool complex, bool analytic,
                                       const std::vector<double>& kernel, int64_t N, int64_t H) {
  const LagSource s = Source(x, complex, analytic, N);
  const int64_t len = x.size(), n = len / H, D = Pow2AtLeast(H * n), Dn = Pow2AtLeast(n);
  std::vector<std::vector<LComplex>> smoothed(s.lags, std::vector<LComplex>(n));
  for (int64_t i = 0; i < s.lags; ++i) {
    std::vector<LComplex> r(D);
    for (int64_t j = 0; j < D; ++j) r[j] = LagProduct(s.y, s.step * j, i);
    std::vector<LComplex> A = Dft(r, D, -1);
    for (int64_t bin = 0; bin < D; ++bin) {
      const int64_t m = 2 * bin < D ? bin : bin - D;  // Doppler bin, -D/2 .. D/2-1
      const double up = kernel[i * D + D / 2 + m];
      const double down = kernel[i * D + (D / 2 - m + D) % D];
      A[bin] *= (!complex && !analytic) ? (up + down) / 2 : up;
    }
    std::vector<LComplex> B(Dn);
    for (int64_t k = 0; k < Dn; ++k) {
      for (int64_t b = 0; b < H; ++b) B[k] += A[k + b * Dn];
      B[k] /= static_cast<long double>(H);
    }
    const std::vector<LComplex> back = Dft(B, Dn, +1);
    for (int64_t j = 0; j < n; ++j) smoothed[i][j] = back[j] / static_cast<long double>(Dn);
  }
  std::vector<double> out;
  for (int64_t j = 0; j < n && s.lags > 0; ++j) {
    std::vector<LComplex> K(s.lags);
    for (int64_t i = 0; i < s.lags; ++i) K[i] = smoothed[i][j];
    const auto row = LagSum(K, s.columns);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace zel::test
