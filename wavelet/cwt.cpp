// The transform runs one correlation per scale instead of two: the difference of the two
// correlations of the signal with W, one sample apart,
//   B_i - A_i = sum_{m=0}^{L} (W[m-1] - W[m]) · x[s + m]        (W[-1] = W[L] = 0),
// is a single correlation with the differenced integral, which is the sampled wavelet. The
// signal is laid once into a zero-padded buffer so that every correlation reads it without
// bounds checks; the kernels skip the taps that meet only padding.
#include "wavelet/cwt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/source/memory/allocation.h"
#include "wavelet/builtin_wavelets.h"
#include "wavelet/cwt_kernels.h"
#include "wavelet/entry.h"

namespace zel::wav {
namespace {

constexpr double kLongestWavelet = 2147483647.0;  // samples of one scaled wavelet, at most

bool PositiveFinite(double v) {
  return std::isfinite(v) && v > 0.0;
}

}  // namespace

Status ContinuousTransform(const double* x, std::int32_t n, std::int32_t type,
                           const double* userSamples, std::int32_t userCount, double dt,
                           const double* scales, std::int32_t scaleCount, std::int32_t step,
                           double* out, CoeffMox* wavelet) {
  if (n <= 0) return kBadLength;
  if (step <= 0) return kBadTimeStep;
  if (type < MexicanHat || type > UserWavelet) return kBadWaveletType;
  if (wavelet == nullptr || wavelet->first == nullptr || wavelet->second == nullptr) {
    return kBadLength;
  }
  // The grid spacing of a sampled wavelet needs two points.
  if (type == UserWavelet && (userSamples == nullptr || userCount < 2 || !PositiveFinite(dt))) {
    return kBadLength;
  }
  if (scaleCount < 0 || (scaleCount > 0 && scales == nullptr)) return kBadLength;

  // The table: built-in, or the user's grid and running integral (made below).
  WaveletTable table{};
  const std::int32_t g = type == UserWavelet ? userCount : kBuiltinTableLength;
  double span = 0.0, delta = 0.0;
  if (type == UserWavelet) {
    span = g * dt;
    delta = span / (g - 1);
  } else {
    if (!BuiltinWaveletTable(type, &table)) return kBadWaveletType;
    span = table.grid[g - 1] - table.grid[0];
    delta = table.grid[1] - table.grid[0];
  }
  double largest = 0.0;
  for (std::int32_t j = 0; j < scaleCount; ++j) {
    if (!PositiveFinite(scales[j]) || span * scales[j] >= kLongestWavelet) return kBadLength;
    largest = std::max(largest, scales[j]);
  }

  // One block: [user grid | user integral] | taps (L + 1) | padded signal | one row of results |
  // the correlation's scratch.
  const std::int64_t longest = static_cast<std::int64_t>(std::floor(span * largest)) + 1;
  const std::int64_t pad = longest + kCorrelationPad;
  const std::int64_t rows = n / step;
  const std::int64_t userPart = type == UserWavelet ? 2 * std::int64_t{g} : 0;
  const std::int64_t padded = n + 2 * pad;
  const std::int64_t scratch = CorrelationScratch(rows, longest + 1, step);
  auto block = Buffer<double>::Allocate(
      static_cast<std::size_t>(userPart + (longest + 1) + padded + rows + scratch));
  if (!block) return kNoMemory;
  double* taps = block.data() + userPart;
  double* xpad = taps + (longest + 1);
  double* row = xpad + padded;

  if (type == UserWavelet) {
    double* grid = block.data();
    double* integrated = grid + g;
    double sum = 0.0;
    for (std::int32_t k = 0; k < g; ++k) {
      grid[k] = k < g - 1 ? double(k) * double(g) * dt / double(g - 1) : double(g) * dt;
      sum += userSamples[k];
      integrated[k] = dt * sum;
    }
    table = WaveletTable{grid, integrated, g};
    for (std::int32_t k = 0; k < g; ++k) wavelet->second[k] = userSamples[k] * dt;
  } else {
    std::copy(table.integrated, table.integrated + g, wavelet->second);
  }
  std::copy(table.grid, table.grid + g, wavelet->first);
  wavelet->firstCount = g;
  wavelet->secondCount = g;

  std::fill(xpad, xpad + pad, 0.0);
  std::copy(x, x + n, xpad + pad);
  std::fill(xpad + pad + n, xpad + padded, 0.0);

  for (std::int32_t j = 0; j < scaleCount; ++j) {
    const double a = scales[j];
    const std::int64_t length = static_cast<std::int64_t>(std::floor(span * a)) + 1;
    // taps[m] = W[m-1] - W[m], m = 0 .. L, from W[k] = T[floor(k / (a delta))].
    double previous = 0.0;
    for (std::int64_t k = 0; k < length; ++k) {
      const double at = std::floor(double(k) / (a * delta));
      const std::int64_t index = at < g - 1 ? static_cast<std::int64_t>(at) : g - 1;
      const double w = table.integrated[index];
      taps[k] = previous - w;
      previous = w;
    }
    taps[length] = previous;
    // Row i starts at s = i·step + E - (L - 1); the signal occupies [pad, pad + n) of xpad.
    const std::int64_t e = std::max<std::int64_t>(0, (length - 2) / 2);
    const std::int64_t start = e - (length - 1);
    Correlate(taps, length + 1, xpad + pad + start, -start, n - start, step, rows, row, row + rows);
    const double factor = -std::sqrt(double(j) + 1.0);
    for (std::int64_t i = 0; i < rows; ++i) out[i * scaleCount + j] = factor * row[i];
  }
  return kOk;
}

}  // namespace zel::wav
