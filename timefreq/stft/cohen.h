// Cohen-class distributions: the Wigner-Ville lag products smoothed in the ambiguity domain.
// For every lag, the products along time are transformed (Doppler), weighted by the kernel's
// row for that lag, decimated to the output time step and transformed back; the lag-to-frequency
// step of the Wigner-Ville distribution then gives the rows. A kernel of all ones gives the
// Wigner-Ville distribution itself at times j*H.
//
// Kernel: rows = lag index i, columns = Doppler bins in centred order (D columns):
//
//   column:   0        1          ...  D/2    ...  D-1
//   Doppler:  -D/2     -D/2 + 1   ...  0      ...  D/2 - 1
//
// Sizes: n = floor(S/H) output times for S samples of lag products, D = NextPowerOfTwo(H*n),
// Dn = NextPowerOfTwo(n); for a power-of-two H, D = H*Dn.
#pragma once

#include <cstdint>

#include "timefreq/host/codes.h"

namespace zel::tf {

struct DopplerSizes {
  std::int64_t n;   // output times
  std::int64_t D;   // Doppler length before decimation
  std::int64_t Dn;  // after decimation
};

// Sizes for lag products over width samples taken every step (S = ceil(width/step)).
DopplerSizes SmoothingSizes(std::int64_t width, std::int32_t step, std::int32_t H);

// The whole distribution into an n x columns matrix (columns = kernel rows N for a complex
// signal, N/2 for a real one; im null for a real signal). Codes: 1 when len <= 0; 18 when the
// kernel's sizes are not positive powers of two or don't fit the signal; 12 unless H is a
// positive power of two; -20001; or a transform's code.
[[nodiscard]] Status CohenCore(const double* re, const double* im, std::int32_t len,
                               const double* kernel, std::int32_t kernelRows,
                               std::int64_t kernelColumns, std::int32_t H, bool analytic,
                               double* out);

// Smoothed lag products, lags x n in outRe/outIm (row i = lag index i). The products of lag i
// are y[j*step + i] conj(y[j*step - i]) for j < D; any beyond D (possible only when the signal
// length is not a multiple of H) are left out of the transform. Codes: 18 when the kernel has
// fewer rows than lags or other than D columns, -20001, or a transform's code.
[[nodiscard]] Status SmoothAutocorrelationComplex(const double* yRe, const double* yIm,
                                                  std::int64_t width, std::int32_t lags,
                                                  std::int32_t step, std::int32_t H,
                                                  const double* kernel, std::int32_t kernelRows,
                                                  std::int64_t kernelColumns, double* outRe,
                                                  double* outIm);
// The same for a real signal; each kernel row is applied in its symmetric part
// (K[D/2+m] + K[D/2-m])/2, which keeps the smoothed products real.
[[nodiscard]] Status SmoothAutocorrelationReal(const double* y, std::int64_t width,
                                               std::int32_t lags, std::int32_t step, std::int32_t H,
                                               const double* kernel, std::int32_t kernelRows,
                                               std::int64_t kernelColumns, double* out);

// Generated kernels, rows x columns (D columns in centred order), with a = max(alpha, 0) (a NaN
// alpha counts as 0):
//   Choi-Williams:  exp(-a i^2 theta^2), theta = 2 pi (k - D/2)/D (values below 1e-300 as 0)
//   cone:           exp(-a i^2) sin(u)/u, u = (k - D/2) i pi/D (exp(-a i^2) where u = 0)
// columns above D/2 mirror those below. a = 0 gives all ones (Choi-Williams) and the plain
// sin(u)/u taper (cone).
void ChoiWilliamsKernel(std::int32_t rows, std::int64_t columns, double alpha, double* kernel);
void ConeKernel(std::int32_t rows, std::int64_t columns, double alpha, double* kernel);

// The distribution with a generated kernel of N rows (the frequency bins) spanning
// D = NextPowerOfTwo(H * floor(len / H)) Doppler bins: cone-shaped or Choi-Williams. Codes as
// CohenCore's; 18 when there is no output time (H > len).
[[nodiscard]] Status GeneratedKernelCohen(const double* re, const double* im, std::int32_t len,
                                          std::int32_t N, std::int32_t H, double alpha, bool cone,
                                          bool analytic, double* out);

}  // namespace zel::tf
