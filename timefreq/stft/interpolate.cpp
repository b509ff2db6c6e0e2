// Band-limited half-sample interpolation: the signal, zero-padded to a power of two M, is
// advanced by half a sample in the frequency domain and interleaved with itself, doubling the
// rate so that the lag products y[t+i] y[t-i] of the distributions sample every half lag.
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/source/memory/allocation.h"
#include "fft/fft.h"
#include "timefreq/stft/framing.h"
#include "timefreq/stft/wvd.h"

namespace zel::tf {

namespace {

// The transform length for len samples; 0 when it does not fit an FFT length.
std::int32_t PaddedLength(std::int32_t len) {
  const std::int64_t M = NextPowerOfTwo(len);
  return M > INT32_MAX ? 0 : static_cast<std::int32_t>(M);
}

// e^(i pi k/M): a shift of -1/2 sample in time, i.e. x(n + 1/2) at position n.
void HalfSampleTwiddle(std::int32_t k, std::int32_t M, double* c, double* s) {
  const double angle = std::numbers::pi * k / M;
  *c = std::cos(angle);
  *s = std::sin(angle);
}

}  // namespace

Status HalfSampleInterpolateReal(const double* x, std::int32_t len, double* y) {
  if (len <= 0) return kSignalTooShort;
  const std::int32_t M = PaddedLength(len);
  if (M == 0) return kNoMemory;
  auto work = Buffer<double>::Allocate(2 * static_cast<std::uint64_t>(M));
  if (!work) return kNoMemory;
  double* padded = work.data();
  double* h = padded + M;  // halfcomplex spectrum
  std::memcpy(padded, x, static_cast<std::size_t>(len) * sizeof(double));
  std::memset(padded + len, 0, static_cast<std::size_t>(M - len) * sizeof(double));
  ScopedPlan plan(M);
  if (!plan) return kNoMemory;
  if (const Status s = fft::RealFFT(plan.get(), padded, h, 1, 1, M); s != kOk) return s;
  // Bin k and its mirror M-k are advanced together: (re + i im) e^(i pi k/M).
  for (std::int32_t k = 1; 2 * k < M; ++k) {
    double c, s;
    HalfSampleTwiddle(k, M, &c, &s);
    const double re = h[k], im = h[M - k];
    h[k] = re * c - im * s;
    h[M - k] = re * s + im * c;
  }
  if (M % 2 == 0 && M > 1) h[M / 2] = 0;  // a real signal can't carry the shifted Nyquist bin
  if (const Status s = fft::InverseRealFFT(plan.get(), h, padded, 1, 1, M); s != kOk) return s;
  for (std::int32_t n = 0; n < len; ++n) {
    y[2 * static_cast<std::size_t>(n)] = x[n];
    y[2 * static_cast<std::size_t>(n) + 1] = padded[n];
  }
  return kOk;
}

Status HalfSampleInterpolateComplex(const double* re, const double* im, std::int32_t len,
                                    double* yRe, double* yIm) {
  if (len <= 0) return kSignalTooShort;
  const std::int32_t M = PaddedLength(len);
  if (M == 0) return kNoMemory;
  auto work = Buffer<double>::Allocate(4 * static_cast<std::uint64_t>(M));
  if (!work) return kNoMemory;
  double* inRe = work.data();
  double* inIm = inRe + M;
  double* XRe = inIm + M;
  double* XIm = XRe + M;
  const auto pad = static_cast<std::size_t>(M - len) * sizeof(double);
  std::memcpy(inRe, re, static_cast<std::size_t>(len) * sizeof(double));
  std::memcpy(inIm, im, static_cast<std::size_t>(len) * sizeof(double));
  std::memset(inRe + len, 0, pad);
  std::memset(inIm + len, 0, pad);
  ScopedPlan plan(M);
  if (!plan) return kNoMemory;
  if (const Status s = fft::ComplexFFT(plan.get(), inRe, inIm, XRe, XIm, 1, 1, M); s != kOk) {
    return s;
  }
  // Bin k by e^(i pi k/M), bin M-k (frequency -k) by e^(-i pi k/M), the Nyquist bin by i.
  for (std::int32_t k = 1; 2 * k < M; ++k) {
    double c, s;
    HalfSampleTwiddle(k, M, &c, &s);
    double a = XRe[k], b = XIm[k];
    XRe[k] = a * c - b * s;
    XIm[k] = a * s + b * c;
    a = XRe[M - k];
    b = XIm[M - k];
    XRe[M - k] = a * c + b * s;
    XIm[M - k] = b * c - a * s;
  }
  if (M % 2 == 0 && M > 1) {
    const double a = XRe[M / 2];
    XRe[M / 2] = -XIm[M / 2];
    XIm[M / 2] = a;
  }
  if (const Status s = fft::InverseComplexFFT(plan.get(), XRe, XIm, inRe, inIm, 1, 1, M);
      s != kOk) {
    return s;
  }
  for (std::int32_t n = 0; n < len; ++n) {
    const std::size_t at = 2 * static_cast<std::size_t>(n);
    yRe[at] = re[n];
    yIm[at] = im[n];
    yRe[at + 1] = inRe[n];
    yIm[at + 1] = inIm[n];
  }
  return kOk;
}

}  // namespace zel::tf
