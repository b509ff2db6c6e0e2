// The Wigner-Ville distribution: the instantaneous autocorrelation of the interpolated (or
// analytic) signal at every time step, one lag row at a time, then one lag-to-frequency step
// for all times.
#include "timefreq/stft/wvd.h"

#include <algorithm>
#include <cstring>

#include "core/source/memory/allocation.h"
#include "timefreq/stft/framing.h"

namespace zel::tf {
namespace {

// The times j whose products for this lag lie inside the signal: j*tStep >= lag and
// j*tStep + lag <= total - 1, cut to [0, count). Empty when first > last.
void ValidTimes(std::int64_t total, std::int64_t tStep, std::int32_t lag, std::int64_t count,
                std::int64_t* first, std::int64_t* last) {
  *first = (lag + tStep - 1) / tStep;
  *last = total - 1 - lag < 0 ? -1 : std::min((total - 1 - lag) / tStep, count - 1);
}

}  // namespace

void ComplexLagRow(const double* yRe, const double* yIm, std::int64_t total, std::int64_t tStep,
                   std::int32_t lag, std::int64_t count, double* rRe, double* rIm) {
  std::int64_t first, last;
  ValidTimes(total, tStep, lag, count, &first, &last);
  first = std::min(first, count);
  if (last < first) last = first - 1;  // nothing valid
  std::fill(rRe, rRe + first, 0.0);
  std::fill(rIm, rIm + first, 0.0);
  for (std::int64_t j = first; j <= last; ++j) {
    const std::int64_t t = j * tStep;
    const double ar = yRe[t + lag], ai = yIm[t + lag];
    const double br = yRe[t - lag], bi = yIm[t - lag];
    rRe[j] = ar * br + ai * bi;  // a * conj(b)
    rIm[j] = ai * br - ar * bi;
  }
  std::fill(rRe + last + 1, rRe + count, 0.0);
  std::fill(rIm + last + 1, rIm + count, 0.0);
}

void RealLagRow(const double* y, std::int64_t total, std::int64_t tStep, std::int32_t lag,
                std::int64_t count, double* r) {
  std::int64_t first, last;
  ValidTimes(total, tStep, lag, count, &first, &last);
  first = std::min(first, count);
  if (last < first) last = first - 1;
  std::fill(r, r + first, 0.0);
  for (std::int64_t j = first; j <= last; ++j) {
    const std::int64_t t = j * tStep;
    r[j] = y[t + lag] * y[t - lag];
  }
  std::fill(r + last + 1, r + count, 0.0);
}

Status WVDCore(const double* re, const double* im, std::int32_t len, std::int32_t N, std::int32_t H,
               bool analytic, double* out) {
  if (len < 1) return kSignalTooShort;
  if (!IsPowerOfTwo(N)) return kBinsNotPowerOfTwo;
  if (H <= 0) return kTimeStepNotPositive;
  const bool complex = im != nullptr;
  const std::int64_t times = len / H;
  const std::int32_t columns = complex ? N : N / 2;
  if (columns == 0 || times == 0) return kOk;  // an empty matrix: nothing to write
  const auto samples = static_cast<std::size_t>(len);
  if (complex) {
    // | y re (2 len) | y im (2 len) | K re (N x times) | K im (N x times) |
    const std::size_t lagCells = static_cast<std::size_t>(N) * static_cast<std::size_t>(times);
    auto work = Buffer<double>::Allocate(4 * samples + 2 * lagCells);
    if (!work) return kNoMemory;
    double* yRe = work.data();
    double* yIm = yRe + 2 * samples;
    double* Kre = yIm + 2 * samples;
    double* Kim = Kre + lagCells;
    if (const Status s = HalfSampleInterpolateComplex(re, im, len, yRe, yIm); s != kOk) return s;
    for (std::int32_t i = 0; i < N; ++i) {
      ComplexLagRow(yRe, yIm, 2 * std::int64_t{len}, 2 * std::int64_t{H}, i, times, Kre + i * times,
                    Kim + i * times);
    }
    return LagToFrequencyHermitian(Kre, Kim, N, times, N, out);
  }
  if (analytic) {
    // | z re (len) | z im (len) | K re (N/2 x times) | K im (N/2 x times) |
    const std::int32_t W = N / 2;
    const std::size_t lagCells = static_cast<std::size_t>(W) * static_cast<std::size_t>(times);
    auto work = Buffer<double>::Allocate(2 * samples + 2 * lagCells);
    if (!work) return kNoMemory;
    double* zRe = work.data();
    double* zIm = zRe + samples;
    double* Kre = zIm + samples;
    double* Kim = Kre + lagCells;
    if (const Status s = AnalyticSignal(re, len, zRe, zIm); s != kOk) return s;
    for (std::int32_t i = 0; i < W; ++i) {
      ComplexLagRow(zRe, zIm, len, H, i, times, Kre + i * times, Kim + i * times);
    }
    return LagToFrequencyHermitian(Kre, Kim, W, times, W, out);
  }
  // | y (2 len) | K (N x times) |
  const std::size_t lagCells = static_cast<std::size_t>(N) * static_cast<std::size_t>(times);
  auto work = Buffer<double>::Allocate(2 * samples + lagCells);
  if (!work) return kNoMemory;
  double* y = work.data();
  double* K = y + 2 * samples;
  if (const Status s = HalfSampleInterpolateReal(re, len, y); s != kOk) return s;
  for (std::int32_t i = 0; i < N; ++i) {
    RealLagRow(y, 2 * std::int64_t{len}, 2 * std::int64_t{H}, i, times, K + i * times);
  }
  return LagToFrequencySymmetric(K, N, times, N / 2, out);
}

}  // namespace zel::tf
