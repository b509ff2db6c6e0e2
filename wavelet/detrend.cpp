// Detrend: the trend is the signal's coarse approximation alone, reconstructed with every detail
// level set to zero; the detrended signal is what is left. The trend factor picks how coarse:
// 0 keeps the signal whole (no trend), 1 makes the whole signal the trend, and in between the
// depth is log2 n (1 - f), rounded.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/source/memory/allocation.h"
#include "wavelet/denoise.h"
#include "wavelet/dwt.h"
#include "wavelet/entry.h"
#include "wavelet/filter_pair.h"

namespace zel::wav {

Status DetrendSignal(const double* x, std::int32_t n, double trendFactor, std::int32_t mode,
                     const double* leftExt, const double* rightExt, const CoeffMox* analysisPair,
                     const CoeffMox* synthesisPair, std::int32_t phase, double* detrended,
                     double* trend) {
  if (n <= 0) return kBadLength;
  const auto count = static_cast<std::size_t>(n);
  // A factor that is not a positive number (NaN included) asks for no trend.
  if (!(trendFactor > 0.0)) {
    std::memmove(detrended, x, count * sizeof(double));
    std::fill(trend, trend + count, 0.0);
    return kOk;
  }
  const std::int32_t J = TrendDepth(n, trendFactor);
  if (J == 0) {
    std::memmove(trend, x, count * sizeof(double));
    std::fill(detrended, detrended + count, 0.0);
    return kOk;
  }
  const std::int32_t p = phase >= 0 ? phase % 2 : 0;
  if (analysisPair == nullptr || synthesisPair == nullptr) return kBadFilterLength;
  const CoeffMox& a = *analysisPair;
  if (a.firstCount <= 0 || a.secondCount <= 0) return kBadFilterLength;

  const CoeffMox& g = *synthesisPair;
  const std::int32_t synthesisExtension = SynthesisExtension(g);
  Decomposition d;
  Status s = DecomposeWhole(x, n, a, leftExt, rightExt, J, mode, p, synthesisExtension, &d);
  if (s != kOk) return s;
  double* w = d.coefficients();
  std::fill(w + d.lengths[0], w + d.total, 0.0);
  s = Reconstruct(w, static_cast<std::int32_t>(d.total), d.lengths.data(), J + 2, g.first,
                  g.firstCount, g.second, g.secondCount, p, trend, n, d.work(), d.workLength);
  if (s != kOk) return s;
  for (std::size_t i = 0; i < count; ++i) detrended[i] = x[i] - trend[i];
  return kOk;
}

}  // namespace zel::wav
