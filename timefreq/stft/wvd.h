// The discrete Wigner-Ville distribution and the pieces the Cohen-class distributions share:
// the half-sample interpolation (or the analytic signal) that makes the lag products alias-free,
// and the lag-to-frequency steps that turn each time's lag products into one row.
//
// Every row is (1/W) * sum over lags l = -(W-1) .. W-1 of K(l) e^(-2 pi i k l/W), where the
// negative lags are the conjugates of the positive ones (K(-l) = conj K(l)) and W is the number
// of lags transformed:
//
//   path               signal used                     lags W   columns
//   complex            interpolated, 2*len samples     N        N
//   real               interpolated, 2*len samples     N        N/2
//   real, analytic     analytic, len samples           N/2      N/2
//
// Autocorrelation matrices are lags x times, row-major: K[i][j] at K[i * times + j].
#pragma once

#include <cstdint>

#include "core/source/power_of_two.h"
#include "fft/fft.h"
#include "timefreq/host/codes.h"

namespace zel::tf {

// y[2n] = x[n], y[2n+1] = x(n + 1/2) by band-limited interpolation over M = NextPowerOfTwo(len)
// (bin k advanced by e^(i pi k/M), the real Nyquist bin dropped); y holds 2*len values.
// Codes: 1 when len <= 0, -20001, or a transform's code.
[[nodiscard]] Status HalfSampleInterpolateReal(const double* x, std::int32_t len, double* y);
// The same for a complex signal in split parts; the Nyquist bin is advanced by i.
[[nodiscard]] Status HalfSampleInterpolateComplex(const double* re, const double* im,
                                                  std::int32_t len, double* yRe, double* yIm);

// z = the first len samples of the inverse transform of Z, where Z[0] = X[0], Z[k] = sqrt(2) X[k]
// for 0 < k < M/2, Z[M/2] = Re X[M/2] and Z = 0 above. Codes as the interpolations.
[[nodiscard]] Status AnalyticSignal(const double* x, std::int32_t len, double* zRe, double* zIm);

// The whole distribution into a floor(len/H) x columns matrix (columns N for a complex signal,
// N/2 for a real one; im null for a real signal). Codes: 1 when len < 1, 3 unless N is a
// positive power of two, 11 when H <= 0, -20001, or a transform's code.
[[nodiscard]] Status WVDCore(const double* re, const double* im, std::int32_t len, std::int32_t N,
                             std::int32_t H, bool analytic, double* out);

// Complex lag products K (lags 0 .. W-1, conjugate-symmetric about lag 0) to real rows: one
// inverse real transform of width W per time; the first `columns` (<= W) values are kept.
[[nodiscard]] Status LagToFrequencyHermitian(const double* Kre, const double* Kim,
                                             std::int32_t width, std::int64_t times,
                                             std::int32_t columns, double* out);
// Real lag products mirrored about lag 0: one real transform of width W per time; the real parts
// of the first `columns` (<= W/2) bins are kept.
[[nodiscard]] Status LagToFrequencySymmetric(const double* K, std::int32_t width,
                                             std::int64_t times, std::int32_t columns, double* out);

// The lag-to-frequency steps over a caller's plan of length W and scratch, for lag products
// K[i * stride + j] (i < W lags, j < times): the WVD runs them block by block over one plan.
// Scratch: (2 * kLagTile + 2) * W doubles (Hermitian), (kLagTile + 1) * W (symmetric).
inline constexpr std::int64_t kLagTile = 8;
[[nodiscard]] Status HermitianLagRows(const fft::FFTPlan* plan, const double* Kre,
                                      const double* Kim, std::int32_t W, std::int64_t stride,
                                      std::int64_t times, std::int32_t columns, double* out,
                                      double* scratch);
[[nodiscard]] Status SymmetricLagRows(const fft::FFTPlan* plan, const double* K, std::int32_t W,
                                      std::int64_t stride, std::int64_t times, std::int32_t columns,
                                      double* out, double* scratch);

// One lag's products along time: r[j - j0] = y[j*tStep + lag] * conj(y[j*tStep - lag]) for
// j = j0 .. j0+count-1, and 0 where either sample lies outside y[0 .. total-1]. Nothing is read
// or written beyond those bounds, however count compares with the signal.
void ComplexLagRow(const double* yRe, const double* yIm, std::int64_t total, std::int64_t tStep,
                   std::int32_t lag, std::int64_t j0, std::int64_t count, double* rRe, double* rIm);
void RealLagRow(const double* y, std::int64_t total, std::int64_t tStep, std::int32_t lag,
                std::int64_t j0, std::int64_t count, double* r);

}  // namespace zel::tf
