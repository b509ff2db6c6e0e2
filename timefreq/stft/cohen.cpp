// The Cohen-class distribution of one signal with a given kernel: the Wigner-Ville lag products
// (interpolated or analytic signal, as in the Wigner-Ville distribution), smoothed lag by lag in
// the ambiguity domain, then turned into frequency rows.
#include "timefreq/stft/cohen.h"

#include "core/source/memory/allocation.h"
#include "timefreq/stft/framing.h"
#include "timefreq/stft/wvd.h"

namespace zel::tf {

Status CohenCore(const double* re, const double* im, std::int32_t len, KernelRows& kernel,
                 std::int32_t H, bool analytic, double* out) {
  const std::int32_t kernelRows = kernel.Rows();
  const std::int64_t kernelColumns = kernel.Columns();
  if (len <= 0) return kSignalTooShort;
  if (!IsPowerOfTwo(kernelRows) || kernelColumns <= 0 ||
      (kernelColumns & (kernelColumns - 1)) != 0) {
    return kBadKernelSize;
  }
  if (!IsPowerOfTwo(H)) return kTimeStepNotPowerOfTwo;
  const bool complex = im != nullptr;
  const std::int32_t N = kernelRows;
  const auto samples = static_cast<std::size_t>(len);
  const std::int64_t n = len / H;  // output times on every path (S = len)
  if (complex) {
    // | y re (2 len) | y im (2 len) | smoothed re (N x n) | smoothed im (N x n) |
    const std::uint64_t cells = static_cast<std::uint64_t>(N) * static_cast<std::uint64_t>(n);
    auto work = Buffer<double>::Allocate(4 * samples + 2 * cells);
    if (!work) return kNoMemory;
    double* yRe = work.data();
    double* yIm = yRe + 2 * samples;
    double* sRe = yIm + 2 * samples;
    double* sIm = sRe + cells;
    if (const Status s = HalfSampleInterpolateComplex(re, im, len, yRe, yIm); s != kOk) return s;
    if (const Status s = SmoothAutocorrelationComplex(yRe, yIm, 2 * std::int64_t{len}, N, 2, H,
                                                      kernel, sRe, sIm);
        s != kOk) {
      return s;
    }
    return LagToFrequencyHermitian(sRe, sIm, N, n, N, out);
  }
  if (analytic) {
    const std::int32_t W = N / 2;
    if (W == 0) {  // no columns: only the kernel's fit is checked
      return SmoothAutocorrelationComplex(nullptr, nullptr, len, 0, 1, H, kernel, nullptr, nullptr);
    }
    // | z re (len) | z im (len) | smoothed re (N/2 x n) | smoothed im (N/2 x n) |
    const std::uint64_t cells = static_cast<std::uint64_t>(W) * static_cast<std::uint64_t>(n);
    auto work = Buffer<double>::Allocate(2 * samples + 2 * cells);
    if (!work) return kNoMemory;
    double* zRe = work.data();
    double* zIm = zRe + samples;
    double* sRe = zIm + samples;
    double* sIm = sRe + cells;
    if (const Status s = AnalyticSignal(re, len, zRe, zIm); s != kOk) return s;
    if (const Status s = SmoothAutocorrelationComplex(zRe, zIm, len, W, 1, H, kernel, sRe, sIm);
        s != kOk) {
      return s;
    }
    return LagToFrequencyHermitian(sRe, sIm, W, n, W, out);
  }
  if (N / 2 == 0) {
    return SmoothAutocorrelationReal(nullptr, 2 * std::int64_t{len}, 0, 2, H, kernel, nullptr);
  }
  // | y (2 len) | smoothed (N x n) |
  const std::uint64_t cells = static_cast<std::uint64_t>(N) * static_cast<std::uint64_t>(n);
  auto work = Buffer<double>::Allocate(2 * samples + cells);
  if (!work) return kNoMemory;
  double* y = work.data();
  double* smoothed = y + 2 * samples;
  if (const Status s = HalfSampleInterpolateReal(re, len, y); s != kOk) return s;
  if (const Status s =
          SmoothAutocorrelationReal(y, 2 * std::int64_t{len}, N, 2, H, kernel, smoothed);
      s != kOk) {
    return s;
  }
  return LagToFrequencySymmetric(smoothed, N, n, N / 2, out);
}

Status GeneratedKernelCohen(const double* re, const double* im, std::int32_t len, std::int32_t N,
                            std::int32_t H, double alpha, bool cone, bool analytic, double* out) {
  const std::int64_t D = NextPowerOfTwo(static_cast<std::int64_t>(H) * (len / H));
  if (!IsPowerOfTwo(D)) return kBadKernelSize;
  // Each lag's row is made when that lag is smoothed: the kernel never exists whole.
  if (cone) {
    ConeRows kernel(N, D, alpha);
    if (const Status s = kernel.Init(); s != kOk) return s;
    return CohenCore(re, im, len, kernel, H, analytic, out);
  }
  ChoiWilliamsRows kernel(N, D, alpha);
  if (const Status s = kernel.Init(); s != kOk) return s;
  return CohenCore(re, im, len, kernel, H, analytic, out);
}

}  // namespace zel::tf
