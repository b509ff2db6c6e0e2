// Entry points of the Wigner-Ville distribution of a real or complex signal. A time step that
// is not positive is refused with "time step not positive" (there would be no row count).
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "timefreq/exports/boundary.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/host/host_array.h"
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
  const auto* x =
      host::Elements<const double>(signal, complex ? host::kTypeComplex : host::kTypeDouble, 1);
  Buffer<double> parts;  // a complex signal split into | re (len) | im (len) |
  if (complex) {
    parts = Buffer<double>::Allocate(2 * static_cast<std::size_t>(len));
    if (!parts) return kNoMemory;
    for (std::int32_t n = 0; n < len; ++n) {
      parts[n] = x[2 * static_cast<std::size_t>(n)];
      parts[len + static_cast<std::size_t>(n)] = x[2 * static_cast<std::size_t>(n) + 1];
    }
  }
  const ZelOrvoInfo record{kOrvoTag, len, kKindReal, H, N, 0, -1};
  const std::int32_t cols = complex ? N : N / 2;
  return FillObject(ref, record, host::kTypeDouble, len / H, cols, [&](void* data) {
    auto* out = static_cast<double*>(data);
    if (complex) return WVDCore(parts.data(), parts.data() + len, len, N, H, false, out);
    return WVDCore(x, nullptr, len, N, H, analytic, out);
  });
}

}  // namespace
}  // namespace zel::tf

using namespace zel;
using namespace zel::tf;

ZEL_EXPORT int32_t ZelReWVDH(uintptr_t ref, HostArrayHandle signal, int32_t N, int32_t H,
                             const uint8_t* analytic) {
  return RunEntry(
      [&] { return WignerVille(ref, signal, N, H, analytic != nullptr && *analytic != 0, false); });
}

ZEL_EXPORT int32_t ZelCxWVDH(uintptr_t ref, HostArrayHandle signal, int32_t N, int32_t H) {
  return RunEntry([&] { return WignerVille(ref, signal, N, H, false, true); });
}
