// Entry points of the Wigner-Ville distribution of a real or complex signal. A time step that
// is not positive is refused with "time step not positive" (there would be no row count).
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "hostarrays/host_array.h"
#include "timefreq/exports/boundary.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/exports/signal_parts.h"
#include "timefreq/host/object_access.h"
#include "timefreq/stft/framing.h"
#include "timefreq/stft/wvd.h"

namespace zel::tf {
namespace {

Status WignerVille(std::uintptr_t ref, HostArrayHandle signal, std::int32_t N, std::int32_t H,
                   bool analytic, bool complex) {
  if (!IsAnalysisRef(ref)) return kNotAnalysisObject;
  const std::int32_t len = host::Dim(signal, 0);
  if (len <= 0) return kSignalTooShort;
  if (!IsPowerOfTwo(N)) return kBinsNotPowerOfTwo;
  if (H <= 0) return kTimeStepNotPositive;
  SignalParts parts;
  if (const Status s = ReadSignalParts(signal, len, complex, &parts); s != kOk) return s;
  const ZelOrvoInfo record{kOrvoTag, len, kKindReal, H, N, 0, -1};
  const std::int32_t cols = complex ? N : N / 2;
  return FillObject(ref, record, host::kTypeDouble, len / H, cols, [&](void* data) {
    return WVDCore(parts.re, parts.im, len, N, H, analytic && !complex, static_cast<double*>(data));
  });
}

}  // namespace
}  // namespace zel::tf

using namespace zel;
using namespace zel::tf;

ZEL_EXPORT int32_t ZelReWVDH(uintptr_t ref, HostArrayHandle signal, int32_t N, int32_t H,
                             const uint8_t* analytic) {
  return RunEntry([&] { return WignerVille(ref, signal, N, H, host::ByteFlag(analytic), false); });
}

ZEL_EXPORT int32_t ZelCxWVDH(uintptr_t ref, HostArrayHandle signal, int32_t N, int32_t H) {
  return RunEntry([&] { return WignerVille(ref, signal, N, H, false, true); });
}
