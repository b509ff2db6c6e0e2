// Lag products to frequency rows. Each time's lags 0 .. W-1 stand for the lags -(W-1) .. W-1
// (the negative ones conjugate or mirror the positive), so every row is real and one real
// transform of width W per time gives it; one plan serves all times.
#include <algorithm>
#include <cstring>

#include "core/source/memory/allocation.h"
#include "fft/fft.h"
#include "timefreq/stft/framing.h"
#include "timefreq/stft/wvd.h"

namespace zel::tf {
namespace {

// Times are handled in tiles: the lag columns of kLagTile consecutive times are gathered
// together, so each cache line of a lag row is read once, whatever the row stride.
// tile[t * W + i] = K[i * stride + j0 + t] for t < count.
void GatherTile(const double* K, std::int32_t W, std::int64_t stride, std::int64_t j0,
                std::int64_t count, double* tile) {
  for (std::int32_t i = 0; i < W; ++i) {
    const double* src = K + i * stride + j0;
    for (std::int64_t t = 0; t < count; ++t) tile[t * W + i] = src[t];
  }
}

}  // namespace

// With g[0] = K[0], g[i] = K[i] + conj(K[W-i]) (lags wrapped modulo W), the row is
// (1/W) sum_i g[i] e^(-2 pi i k i/W). g is Hermitian, so conj(g) is a halfcomplex spectrum whose
// inverse real transform (which carries the 1/W) is the row itself:
//
//   h[0]   = Re K[0]
//   h[i]   = Re K[i] + Re K[W-i]        0 < i < W/2
//   h[W-i] = Im K[W-i] - Im K[i]        0 < i < W/2
//   h[W/2] = 2 Re K[W/2]                even W
Status HermitianLagRows(const fft::FFTPlan* plan, const double* Kre, const double* Kim,
                        std::int32_t W, std::int64_t stride, std::int64_t times,
                        std::int32_t columns, double* out, double* scratch) {
  // | tile re (kLagTile x W) | tile im (kLagTile x W) | h (W) | row (W) |
  double* tileRe = scratch;
  double* tileIm = tileRe + kLagTile * W;
  double* h = tileIm + kLagTile * W;
  double* row = h + W;
  for (std::int64_t j0 = 0; j0 < times; j0 += kLagTile) {
    const std::int64_t count = std::min(kLagTile, times - j0);
    GatherTile(Kre, W, stride, j0, count, tileRe);
    GatherTile(Kim, W, stride, j0, count, tileIm);
    for (std::int64_t t = 0; t < count; ++t) {
      const double* re = tileRe + t * W;  // lag i at re[i]
      const double* im = tileIm + t * W;
      h[0] = re[0];
      for (std::int32_t i = 1; 2 * i < W; ++i) {
        h[i] = re[i] + re[W - i];
        h[W - i] = im[W - i] - im[i];
      }
      if (W % 2 == 0) h[W / 2] = 2 * re[W / 2];
      double* dst = out + (j0 + t) * columns;
      double* result = columns == W ? dst : row;
      if (const Status s = fft::InverseRealFFT(plan, h, result, 1, 1, W); s != kOk) return s;
      if (result != dst) std::memcpy(dst, row, static_cast<std::size_t>(columns) * sizeof(double));
    }
  }
  return kOk;
}

// b[0] = K[0]/W, b[i] = 2 K[i]/W: the real transform's bin k is then
// (1/W)(K[0] + 2 sum_i K[i] cos(2 pi k i/W)), the mirrored lags -(W-1) .. W-1 summed.
Status SymmetricLagRows(const fft::FFTPlan* plan, const double* K, std::int32_t W,
                        std::int64_t stride, std::int64_t times, std::int32_t columns, double* out,
                        double* scratch) {
  // | tile (kLagTile x W) | spectrum (W) |
  double* tile = scratch;
  double* spectrum = tile + kLagTile * W;
  const double first = 1.0 / W, twice = 2.0 / W;
  for (std::int64_t j0 = 0; j0 < times; j0 += kLagTile) {
    const std::int64_t count = std::min(kLagTile, times - j0);
    GatherTile(K, W, stride, j0, count, tile);
    for (std::int64_t t = 0; t < count; ++t) {
      double* b = tile + t * W;
      b[0] *= first;
      for (std::int32_t i = 1; i < W; ++i) b[i] *= twice;
      if (const Status s = fft::RealFFT(plan, b, spectrum, 1, 1, W); s != kOk) return s;
      std::memcpy(out + (j0 + t) * columns, spectrum,
                  static_cast<std::size_t>(columns) * sizeof(double));
    }
  }
  return kOk;
}

Status LagToFrequencyHermitian(const double* Kre, const double* Kim, std::int32_t width,
                               std::int64_t times, std::int32_t columns, double* out) {
  if (width < 1 || columns < 0 || columns > width) return kBinsNotPowerOfTwo;
  if (times <= 0 || columns == 0) return kOk;
  auto scratch = Buffer<double>::Allocate((2 * kLagTile + 2) * static_cast<std::uint64_t>(width));
  if (!scratch) return kNoMemory;
  ScopedPlan plan(width);
  if (!plan) return kNoMemory;
  return HermitianLagRows(plan.get(), Kre, Kim, width, times, times, columns, out, scratch.data());
}

Status LagToFrequencySymmetric(const double* K, std::int32_t width, std::int64_t times,
                               std::int32_t columns, double* out) {
  if (width < 1 || columns < 0 || columns > width / 2) return kBinsNotPowerOfTwo;
  if (times <= 0 || columns == 0) return kOk;
  auto scratch = Buffer<double>::Allocate((kLagTile + 1) * static_cast<std::uint64_t>(width));
  if (!scratch) return kNoMemory;
  ScopedPlan plan(width);
  if (!plan) return kNoMemory;
  return SymmetricLagRows(plan.get(), K, width, times, times, columns, out, scratch.data());
}

}  // namespace zel::tf
