// Polyphase interpolation filter. Write t = i + nH - 1 - p = q·f + r (0 <= r < f). The zero-
// stuffed signal u is non-zero only at multiples of f, so output i meets only the taps
// j = r, r + f, r + 2f, ... (phase r of the filter), each against the input sample q - m:
//   out[i] = sum_m h[r + m·f] · x[q - m],   0 <= r + m·f <= nH - 1,  0 <= q - m.
// As i advances, r steps through the phases and q (the input position) advances once per turn.
#include "wavelet/interpolation.h"

#include <algorithm>

#include "wavelet/entry.h"
#include "wavelet/wavra.h"

namespace zel::wav {

void InterpolateInto(const double* x, std::int32_t n, const double* h, std::int32_t nH,
                     std::int32_t factor, std::int32_t phase, double* out, std::int64_t count,
                     bool accumulate) {
  (void)n;  // t <= n·f - 1 for every output, so q - m never passes the last sample
  const std::int64_t t0 = std::int64_t{nH} - 1 - phase;
  // Floor division: t0 is negative when the phase exceeds the filter's last tap.
  std::int64_t q = t0 >= 0 ? t0 / factor : -((-t0 + factor - 1) / factor);
  std::int64_t r = t0 - q * factor;
  for (std::int64_t i = 0; i < count; ++i) {
    double sum = 0.0;
    if (q >= 0 && r < nH) {
      // Highest tap of this phase first, against consecutive input samples.
      const std::int64_t top = std::min<std::int64_t>((nH - 1 - r) / factor, q);
      const double* tap = h + r + top * factor;
      const double* sample = x + (q - top);
      for (std::int64_t m = top; m >= 0; --m, tap -= factor, ++sample) sum += *tap * *sample;
    }
    out[i] = accumulate ? out[i] + sum : sum;
    if (++r == factor) {
      r = 0;
      ++q;
    }
  }
}

Status Interpolate(const double* x, std::int32_t n, const double* h, std::int32_t nH,
                   std::int32_t factor, std::int32_t phase, double* out, std::int32_t nOut) {
  if (n <= 0 || nH <= 0) return kBadLength;
  if (factor < 1 || phase < 0) return kBadLength;  // a division by 0, a negative shift
  const std::int32_t p = phase % factor;
  const std::int64_t required = std::int64_t{n} * factor + p - nH + 1;
  if (required < 0) return kBadLength;
  if (nOut != required) return kLengthMismatch;
  InterpolateInto(x, n, h, nH, factor, p, out, nOut, false);
  return kOk;
}

}  // namespace zel::wav
