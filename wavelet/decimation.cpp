// Decimation filter. The three pieces left | x | right are laid end to end once, so that the
// kept outputs are plain dot products of the reversed filter with a sliding window that moves f
// samples per output; the samples in between are never computed.
#include "wavelet/decimation.h"

#include <algorithm>

#include "core/source/memory/allocation.h"
#include "wavelet/entry.h"
#include "wavelet/wavra.h"

namespace zel::wav {

void DecimateBuffer(const double* buf, const double* h, std::int32_t nH, std::int32_t factor,
                    std::int32_t phase, double* out, std::int32_t count) {
  const double* last = h + nH - 1;  // h[nH-1-i] = last[-i]
  for (std::int32_t k = 0; k < count; ++k) {
    const double* window = buf + phase + static_cast<std::int64_t>(k) * factor;
    double sum = 0.0;
    for (std::int32_t i = 0; i < nH; ++i) sum += last[-i] * window[i];
    out[k] = sum;
  }
}

std::int64_t DecimatedLength(std::int64_t size, std::int32_t nH, std::int32_t factor,
                             std::int32_t phase) {
  const std::int64_t span = size - nH - phase;
  return span < 0 ? 0 : span / factor + 1;
}

Status Decimate(const double* x, std::int32_t n, const double* h, std::int32_t nH,
                const double* left, std::int32_t nLeft, const double* right, std::int32_t nRight,
                std::int32_t factor, std::int32_t phase, double* out, std::int32_t nOut) {
  if (n < 1 || nLeft < 0 || nRight < 0 || nH < 1) return kBadLength;
  if (factor < 1 || phase < 0) return kBadLength;  // a division by 0, a negative start
  const std::int32_t p = phase % factor;
  const std::int64_t size = std::int64_t{nLeft} + n + nRight;
  auto buf = Buffer<double>::Allocate(static_cast<std::size_t>(size));
  if (!buf) return kNoMemory;
  double* at = std::copy(left, left + nLeft, buf.data());
  at = std::copy(x, x + n, at);
  std::copy(right, right + nRight, at);

  if (nOut > 0) std::fill(out, out + nOut, 0.0);
  const std::int64_t count = std::min<std::int64_t>(nOut, DecimatedLength(size, nH, factor, p));
  if (count > 0)
    DecimateBuffer(buf.data(), h, nH, factor, p, out, static_cast<std::int32_t>(count));
  return kOk;
}

}  // namespace zel::wav
