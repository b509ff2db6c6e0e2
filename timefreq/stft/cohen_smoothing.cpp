// Ambiguity-domain smoothing of the lag products, one lag at a time: products along time,
// Doppler transform of length D, kernel weighting, decimation by H (the H blocks of Dn bins
// summed, which samples every H-th time), inverse transform of length Dn. Two plans and one
// block of 4*D doubles serve every lag.
#include <cstring>

#include "core/source/memory/allocation.h"
#include "fft/fft.h"
#include "timefreq/stft/cohen.h"
#include "timefreq/stft/framing.h"
#include "timefreq/stft/wvd.h"

namespace zel::tf {

DopplerSizes SmoothingSizes(std::int64_t width, std::int32_t step, std::int32_t H) {
  const std::int64_t samples = step > 0 ? (width + step - 1) / step : 0;
  const std::int64_t n = H > 0 ? samples / H : 0;
  return DopplerSizes{n, NextPowerOfTwo(H * n), NextPowerOfTwo(n)};
}

namespace {

Status CheckSizes(const DopplerSizes& z, std::int32_t lags, const KernelRows& kernel) {
  if (kernel.Rows() < lags) return kBadKernelSize;
  if (z.D == 0 || kernel.Columns() != z.D) return kBadKernelSize;
  if (z.D > INT32_MAX) return kNoMemory;  // beyond any transform length
  return kOk;
}

}  // namespace

Status SmoothAutocorrelationComplex(const double* yRe, const double* yIm, std::int64_t width,
                                    std::int32_t lags, std::int32_t step, std::int32_t H,
                                    KernelRows& kernel, double* outRe, double* outIm) {
  const DopplerSizes z = SmoothingSizes(width, step, H);
  if (const Status s = CheckSizes(z, lags, kernel); s != kOk) return s;
  if (lags <= 0) return kOk;
  const auto D = static_cast<std::int32_t>(z.D), Dn = static_cast<std::int32_t>(z.Dn);
  // | r re (D) | r im (D) | A re (D) | A im (D) |; the inverse lands back in r.
  auto work = Buffer<double>::Allocate(4 * static_cast<std::uint64_t>(D));
  if (!work) return kNoMemory;
  double* rRe = work.data();
  double* rIm = rRe + D;
  double* ARe = rIm + D;
  double* AIm = ARe + D;
  ScopedPlan doppler(D), decimated(Dn);
  if (!doppler || !decimated) return kNoMemory;
  const double scale = 1.0 / H;
  for (std::int32_t i = 0; i < lags; ++i) {
    ComplexLagRow(yRe, yIm, width, step, i, 0, D, rRe, rIm);
    if (const Status s = fft::ComplexFFT(doppler.get(), rRe, rIm, ARe, AIm, 1, 1, D); s != kOk) {
      return s;
    }
    // Doppler bin m (m < 0 stored at D + m) by the kernel's column D/2 + m.
    const double* w = kernel.Row(i);
    ARe[0] *= w[D / 2];
    AIm[0] *= w[D / 2];
    for (std::int32_t m = 1; 2 * m < D; ++m) {
      ARe[m] *= w[D / 2 + m];
      AIm[m] *= w[D / 2 + m];
      ARe[D - m] *= w[D / 2 - m];
      AIm[D - m] *= w[D / 2 - m];
    }
    if (D % 2 == 0) {
      ARe[D / 2] *= w[0];
      AIm[D / 2] *= w[0];
    }
    for (std::int32_t k = 0; k < Dn; ++k) {
      double sr = ARe[k], si = AIm[k];
      for (std::int32_t b = 1; b < H; ++b) {
        sr += ARe[k + b * Dn];
        si += AIm[k + b * Dn];
      }
      ARe[k] = sr * scale;
      AIm[k] = si * scale;
    }
    if (const Status s = fft::InverseComplexFFT(decimated.get(), ARe, AIm, rRe, rIm, 1, 1, Dn);
        s != kOk) {
      return s;
    }
    std::memcpy(outRe + i * z.n, rRe, static_cast<std::size_t>(z.n) * sizeof(double));
    std::memcpy(outIm + i * z.n, rIm, static_cast<std::size_t>(z.n) * sizeof(double));
  }
  return kOk;
}

Status SmoothAutocorrelationReal(const double* y, std::int64_t width, std::int32_t lags,
                                 std::int32_t step, std::int32_t H, KernelRows& kernel,
                                 double* out) {
  const DopplerSizes z = SmoothingSizes(width, step, H);
  if (const Status s = CheckSizes(z, lags, kernel); s != kOk) return s;
  if (lags <= 0) return kOk;
  const auto D = static_cast<std::int32_t>(z.D), Dn = static_cast<std::int32_t>(z.Dn);
  // | r (D) | A halfcomplex (D) | decimated halfcomplex (Dn) | row (Dn) |
  auto work = Buffer<double>::Allocate(2 * static_cast<std::uint64_t>(D) + 2 * Dn);
  if (!work) return kNoMemory;
  double* r = work.data();
  double* A = r + D;
  double* B = A + D;
  double* row = B + Dn;
  ScopedPlan doppler(D), decimated(Dn);
  if (!doppler || !decimated) return kNoMemory;
  const double scale = 1.0 / H;
  for (std::int32_t i = 0; i < lags; ++i) {
    RealLagRow(y, width, step, i, 0, D, r);
    if (const Status s = fft::RealFFT(doppler.get(), r, A, 1, 1, D); s != kOk) return s;
    // Bins m and -m share one weight, the mean of the kernel's columns D/2 + m and D/2 - m.
    const double* w = kernel.Row(i);
    A[0] *= w[D / 2];
    for (std::int32_t m = 1; 2 * m < D; ++m) {
      const double weight = (w[D / 2 + m] + w[D / 2 - m]) / 2;
      A[m] *= weight;
      A[D - m] *= weight;
    }
    if (D % 2 == 0) A[D / 2] *= w[0];
    // Decimated bin k = sum over b of bin k + b*Dn of the Hermitian spectrum, read from the
    // halfcomplex layout: bin m is (A[m], A[D-m]) below D/2 and the conjugate of bin D-m above.
    for (std::int32_t k = 0; 2 * k <= Dn; ++k) {
      double sr = 0, si = 0;
      for (std::int32_t b = 0; b < H; ++b) {
        const std::int32_t m = k + b * Dn;
        if (m == 0 || 2 * m == D) {
          sr += A[m];
        } else if (2 * m < D) {
          sr += A[m];
          si += A[D - m];
        } else {
          sr += A[D - m];
          si -= A[m];
        }
      }
      B[k] = sr * scale;
      if (k != 0 && 2 * k != Dn) B[Dn - k] = si * scale;  // bins 0 and Dn/2 are real
    }
    if (const Status s = fft::InverseRealFFT(decimated.get(), B, row, 1, 1, Dn); s != kOk) {
      return s;
    }
    std::memcpy(out + i * z.n, row, static_cast<std::size_t>(z.n) * sizeof(double));
  }
  return kOk;
}

}  // namespace zel::tf
