// Host entry points of the multirate filters: decimation and interpolation through the wavelet
// core, and the polyphase filter. Each checks its arguments in order, sizes its output through
// the host before filtering and, on any failure, leaves the output empty.
#include <cstdint>

#include "core/source/export.h"
#include "hostarrays/host_array.h"
#include "hostarrays/host_resize.h"
#include "wavelet/wavra.h"
#include "wavelethost/codes.h"
#include "wavelethost/host_arrays.h"
#include "wavelethost/polyphase.h"

namespace zel::wavhost {
namespace {

using host::kTypeDouble;

// ceil(a / b) for b > 0 and any a.
std::int64_t CeilDivide(std::int64_t a, std::int64_t b) {
  // Negating, dividing and negating again gives the ceiling for negative a: 7/3 gives (7 + 2) / 3
  // = 3, and -7/3 gives -(7 / 3) = -2.
  return a >= 0 ? (a + b - 1) / b : -(-a / b);
}

Status Decimation(HostArrayHandle xh, HostArrayHandle hh, HostArrayHandle lefth,
                  HostArrayHandle righth, std::int32_t factor, std::int32_t phase,
                  HostArrayHandle out) {
  // Absent edge arrays read as count 0 and null data, so left and right are optional.
  const Samples x(xh), h(hh), left(lefth), right(righth);
  // The checks run in this order, so an empty signal reports kBadLength even when the factor is
  // also bad.
  if (x.count < 1) return kBadLength;
  if (factor < 2) return kBadDecimationFactor;
  if (h.count < 1) return kBadFilterLength;
  if (phase < 0 || phase >= factor) return kPhaseOutsideFactor;
  // One output for every factor-th sample of the left-extended signal, starting at phase: left 2,
  // x 10, phase 1, factor 3 give ceil(11 / 3) = 4.
  const std::int64_t count = CeilDivide(std::int64_t{left.count} + x.count - phase, factor);
  if (count < 0) return kBadLength;
  // The output is sized before the core runs, so the core writes into exactly count doubles of
  // host memory.
  if (const Status s = SizeSamples(out, count); s != kOk) return s;
  return DecimationFilter(x.data, x.count, h.data, h.count, left.data, left.count, right.data,
                          right.count, factor, phase, host::Elements<double>(out, kTypeDouble, 1),
                          static_cast<std::int32_t>(count));
}

Status Interpolation(HostArrayHandle xh, HostArrayHandle hh, std::int32_t factor,
                     std::int32_t phase, HostArrayHandle out) {
  const Samples x(xh), h(hh);
  if (x.count < 1) return kBadLength;
  if (factor < 2) return kBadInterpolationFactor;
  if (h.count < 1) return kBadFilterLength;
  if (phase < 0 || phase >= factor) return kPhaseOutsideFactor;
  // Upsampled length plus phase, minus the filter's tail: x 4, factor 2, filter 5, phase 1 give 8
  // - 5 + 1 + 1 = 5.
  const std::int64_t count = std::int64_t{x.count} * factor - h.count + 1 + phase;
  // A filter longer than that, such as 10 taps on 1 sample at factor 2 (count -7), is refused
  // here.
  if (count < 0) return kBadLength;
  if (const Status s = SizeSamples(out, count); s != kOk) return s;
  return InterpolationFilter(x.data, x.count, h.data, h.count, factor, phase,
                             host::Elements<double>(out, kTypeDouble, 1),
                             static_cast<std::int32_t>(count));
}

Status PolyPhase(HostArrayHandle xh, HostArrayHandle hh, std::int32_t start, std::int32_t step,
                 std::int32_t count, HostArrayHandle out) {
  const Samples x(xh), h(hh);
  if (x.count < 1) return kBadLength;
  if (h.count < 1) return kBadFilterLength;
  if (count < 1) return kOk;  // nothing asked for: the output stays as it was
  if (const Status s = SizeSamples(out, count); s != kOk) return s;
  // A negative start is clamped to 0; step goes through unchecked, and the filter skips any index
  // outside the signal.
  PolyPhaseFilter(x.data, x.count, h.data, h.count, start < 0 ? 0 : start, step, count,
                  host::Elements<double>(out, kTypeDouble, 1));
  return kOk;
}

}  // namespace
}  // namespace zel::wavhost

using namespace zel::wavhost;

ZEL_EXPORT int32_t ZelDecimationFilterH(HostArrayHandle x, HostArrayHandle h, HostArrayHandle left,
                                        HostArrayHandle right, int32_t factor, int32_t phase,
                                        HostArrayHandle out) {
  // The output is emptied inside RunEntry, so on failure the host gets an empty array with the
  // mapped code, for example kBadDecimationFactor as -42213.
  return RunEntry([&] {
    return EmptyOnFailure({out}, {},
                          [&] { return Decimation(x, h, left, right, factor, phase, out); });
  });
}

ZEL_EXPORT int32_t ZelInterpolationFilterH(HostArrayHandle x, HostArrayHandle h, int32_t factor,
                                           int32_t phase, HostArrayHandle out) {
  return RunEntry([&] {
    return EmptyOnFailure({out}, {}, [&] { return Interpolation(x, h, factor, phase, out); });
  });
}

ZEL_EXPORT int32_t ZelPolyPhaseFilterH(HostArrayHandle x, HostArrayHandle h, int32_t start,
                                       int32_t step, int32_t count, HostArrayHandle out) {
  return RunEntry([&] {
    return EmptyOnFailure({out}, {}, [&] { return PolyPhase(x, h, start, step, count, out); });
  });
}
