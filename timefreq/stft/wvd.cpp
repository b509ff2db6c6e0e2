// The Wigner-Ville distribution: the instantaneous autocorrelation of the interpolated (or
// analytic) signal, formed for a block of times at once (lags x block, small enough to stay in
// cache) and turned into rows by the lag-to-frequency step, one plan and one block buffer for
// the whole call.
#include "timefreq/stft/wvd.h"

#include <algorithm>
#include <cstring>

#include "core/source/memory/allocation.h"
#include "timefreq/stft/framing.h"

namespace zel::tf {
namespace {

// Times per block of lag products: a multiple of the lag-to-frequency tile.
constexpr std::int64_t kBlock = 8 * kLagTile;

// The times j in [j0, j0 + count) whose products for this lag lie inside the signal:
// j*tStep >= lag and j*tStep + lag <= total - 1. Empty when first > last.
void ValidTimes(std::int64_t total, std::int64_t tStep, std::int32_t lag, std::int64_t j0,
                std::int64_t count, std::int64_t* first, std::int64_t* last) {
  *first = std::max(j0, (lag + tStep - 1) / tStep);
  *last = total - 1 - lag < 0 ? j0 - 1 : std::min((total - 1 - lag) / tStep, j0 + count - 1);
  if (*first > j0 + count) *first = j0 + count;
  if (*last < *first) *last = *first - 1;
}

}  // namespace

void ComplexLagRow(const double* yRe, const double* yIm, std::int64_t total, std::int64_t tStep,
                   std::int32_t lag, std::int64_t j0, std::int64_t count, double* rRe,
                   double* rIm) {
  std::int64_t first, last;
  ValidTimes(total, tStep, lag, j0, count, &first, &last);
  std::fill(rRe, rRe + (first - j0), 0.0);
  std::fill(rIm, rIm + (first - j0), 0.0);
  for (std::int64_t j = first; j <= last; ++j) {
    const std::int64_t t = j * tStep;
    const double ar = yRe[t + lag], ai = yIm[t + lag];
    const double br = yRe[t - lag], bi = yIm[t - lag];
    rRe[j - j0] = ar * br + ai * bi;  // a * conj(b)
    rIm[j - j0] = ai * br - ar * bi;
  }
  std::fill(rRe + (last + 1 - j0), rRe + count, 0.0);
  std::fill(rIm + (last + 1 - j0), rIm + count, 0.0);
}

void RealLagRow(const double* y, std::int64_t total, std::int64_t tStep, std::int32_t lag,
                std::int64_t j0, std::int64_t count, double* r) {
  std::int64_t first, last;
  ValidTimes(total, tStep, lag, j0, count, &first, &last);
  std::fill(r, r + (first - j0), 0.0);
  for (std::int64_t j = first; j <= last; ++j) {
    const std::int64_t t = j * tStep;
    r[j - j0] = y[t + lag] * y[t - lag];
  }
  std::fill(r + (last + 1 - j0), r + count, 0.0);
}

namespace {

// Lag products of W lags from a complex signal of `total` samples (tStep samples per row),
// rows through HermitianLagRows, block by block.
Status ComplexRows(const double* yRe, const double* yIm, std::int64_t total, std::int64_t tStep,
                   std::int32_t W, std::int64_t times, double* out) {
  const std::int64_t block = std::min(kBlock, times);
  const auto lagCells = static_cast<std::uint64_t>(W) * static_cast<std::uint64_t>(block);
  // | K re (W x block) | K im (W x block) | lag-to-frequency scratch |
  auto work = Buffer<double>::Allocate(2 * lagCells + (2 * kLagTile + 2) * W);
  if (!work) return kNoMemory;
  double* Kre = work.data();
  double* Kim = Kre + lagCells;
  ScopedPlan plan(W);
  if (!plan) return kNoMemory;
  for (std::int64_t j0 = 0; j0 < times; j0 += block) {
    const std::int64_t count = std::min(block, times - j0);
    for (std::int32_t i = 0; i < W; ++i) {
      ComplexLagRow(yRe, yIm, total, tStep, i, j0, count, Kre + i * block, Kim + i * block);
    }
    if (const Status s = HermitianLagRows(plan.get(), Kre, Kim, W, block, count, W, out + j0 * W,
                                          Kim + lagCells);
        s != kOk) {
      return s;
    }
  }
  return kOk;
}

}  // namespace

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
  const std::int64_t twiceLen = 2 * std::int64_t{len}, twiceH = 2 * std::int64_t{H};
  if (complex) {
    auto y = Buffer<double>::Allocate(4 * samples);  // | y re (2 len) | y im (2 len) |
    if (!y) return kNoMemory;
    double* yRe = y.data();
    double* yIm = yRe + 2 * samples;
    if (const Status s = HalfSampleInterpolateComplex(re, im, len, yRe, yIm); s != kOk) return s;
    return ComplexRows(yRe, yIm, twiceLen, twiceH, N, times, out);
  }
  if (analytic) {
    auto analyticSignal = Buffer<double>::Allocate(2 * samples);  // | re (len) | im (len) |
    if (!analyticSignal) return kNoMemory;
    double* analyticRe = analyticSignal.data();
    double* analyticIm = analyticRe + samples;
    if (const Status s = AnalyticSignal(re, len, analyticRe, analyticIm); s != kOk) return s;
    return ComplexRows(analyticRe, analyticIm, len, H, N / 2, times, out);
  }
  // | y (2 len) | K (N x block) | lag-to-frequency scratch |
  const std::int64_t block = std::min(kBlock, times);
  const auto lagCells = static_cast<std::uint64_t>(N) * static_cast<std::uint64_t>(block);
  auto work = Buffer<double>::Allocate(2 * samples + lagCells + (kLagTile + 1) * N);
  if (!work) return kNoMemory;
  double* y = work.data();
  double* K = y + 2 * samples;
  if (const Status s = HalfSampleInterpolateReal(re, len, y); s != kOk) return s;
  ScopedPlan plan(N);
  if (!plan) return kNoMemory;
  for (std::int64_t j0 = 0; j0 < times; j0 += block) {
    const std::int64_t count = std::min(block, times - j0);
    for (std::int32_t i = 0; i < N; ++i) {
      RealLagRow(y, twiceLen, twiceH, i, j0, count, K + i * block);
    }
    if (const Status s = SymmetricLagRows(plan.get(), K, N, block, count, N / 2, out + j0 * (N / 2),
                                          K + lagCells);
        s != kOk) {
      return s;
    }
  }
  return kOk;
}

}  // namespace zel::tf
