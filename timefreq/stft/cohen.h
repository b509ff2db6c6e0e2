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

#include "core/source/memory/allocation.h"
#include "timefreq/host/codes.h"

namespace zel::tf {

// The kernel as the smoothing reads it: row i (lag index i) of Columns() values in centred
// Doppler order, asked for once per lag in increasing i. A kernel held whole (the host's) hands
// out its rows; a generated one makes each row when it is asked for, so its memory follows one
// row, not the whole N x D kernel.
class KernelRows {
 public:
  virtual ~KernelRows() = default;
  virtual std::int32_t Rows() const = 0;
  virtual std::int64_t Columns() const = 0;
  virtual const double* Row(std::int32_t i) = 0;
};

// A kernel matrix held by the caller, rows x columns, row-major.
class StoredKernel final : public KernelRows {
 public:
  StoredKernel(const double* kernel, std::int32_t rows, std::int64_t columns)
      : kernel_(kernel), rows_(rows), columns_(columns) {}
  std::int32_t Rows() const override { return rows_; }
  std::int64_t Columns() const override { return columns_; }
  const double* Row(std::int32_t i) override { return kernel_ + i * columns_; }

 private:
  const double* kernel_;
  std::int32_t rows_;
  std::int64_t columns_;
};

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
                               KernelRows& kernel, std::int32_t H, bool analytic, double* out);

// Smoothed lag products, lags x n in outRe/outIm (row i = lag index i). The products of lag i
// are y[j*step + i] conj(y[j*step - i]) for j < D; any beyond D (possible only when the signal
// length is not a multiple of H) are left out of the transform. Codes: 18 when the kernel has
// fewer rows than lags or other than D columns, -20001, or a transform's code.
[[nodiscard]] Status SmoothAutocorrelationComplex(const double* yRe, const double* yIm,
                                                  std::int64_t width, std::int32_t lags,
                                                  std::int32_t step, std::int32_t H,
                                                  KernelRows& kernel, double* outRe, double* outIm);
// The same for a real signal; each kernel row is applied in its symmetric part
// (K[D/2+m] + K[D/2-m])/2, which keeps the smoothed products real.
[[nodiscard]] Status SmoothAutocorrelationReal(const double* y, std::int64_t width,
                                               std::int32_t lags, std::int32_t step, std::int32_t H,
                                               KernelRows& kernel, double* out);

// Generated kernels, rows x columns (D columns in centred order), with a = max(alpha, 0) (a NaN
// alpha counts as 0):
//   Choi-Williams:  exp(-a i^2 theta^2), theta = 2 pi (k - D/2)/D (values below 1e-300 as 0)
//   cone:           exp(-a i^2) sin(u)/u, u = (k - D/2) i pi/D (exp(-a i^2) where u = 0)
// columns above D/2 mirror those below. a = 0 gives all ones (Choi-Williams) and the plain
// sin(u)/u taper (cone).
// Generated row by row: each holds one row and, for Choi-Williams, its recurrence's state per
// column, O(columns) memory. Init allocates (kNoMemory when it can't); rows come in order.
class GeneratedKernel : public KernelRows {
 public:
  GeneratedKernel(std::int32_t rows, std::int64_t columns, double alpha);
  std::int32_t Rows() const override { return rows_; }
  std::int64_t Columns() const override { return columns_; }

 protected:
  std::int32_t rows_;
  std::int64_t columns_;
  double a_;  // the spread, max(alpha, 0) with NaN read as 0
};

class ChoiWilliamsRows final : public GeneratedKernel {
 public:
  using GeneratedKernel::GeneratedKernel;
  [[nodiscard]] Status Init();
  const double* Row(std::int32_t i) override;

 private:
  Buffer<double> block_;  // | row (D) | theta^2 | v | s | c^2 | (D/2 + 1 each)
};

class ConeRows final : public GeneratedKernel {
 public:
  using GeneratedKernel::GeneratedKernel;
  [[nodiscard]] Status Init();
  const double* Row(std::int32_t i) override;

 private:
  Buffer<double> row_;
};

// The whole kernel matrix (rows x columns), row by row from the generators above.
[[nodiscard]] Status ChoiWilliamsKernel(std::int32_t rows, std::int64_t columns, double alpha,
                                        double* kernel);
[[nodiscard]] Status ConeKernel(std::int32_t rows, std::int64_t columns, double alpha,
                                double* kernel);

// The distribution with a generated kernel of N rows (the frequency bins) spanning
// D = NextPowerOfTwo(H * floor(len / H)) Doppler bins: cone-shaped or Choi-Williams. Codes as
// CohenCore's; 18 when there is no output time (H > len).
[[nodiscard]] Status GeneratedKernelCohen(const double* re, const double* im, std::int32_t len,
                                          std::int32_t N, std::int32_t H, double alpha, bool cone,
                                          bool analytic, double* out);

}  // namespace zel::tf
