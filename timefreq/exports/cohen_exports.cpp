// Entry points of the Cohen-class distributions: with the host's kernel, or with a Choi-Williams
// or cone-shaped kernel generated from one parameter. All check their settings before the
// reference number, so a bad setting is reported even with an invalid reference.
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "hostarrays/host_array.h"
#include "timefreq/exports/boundary.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/exports/signal_parts.h"
#include "timefreq/host/object_access.h"
#include "timefreq/stft/cohen.h"
#include "timefreq/stft/framing.h"
#include "timefreq/stft/wvd.h"

namespace zel::tf {
namespace {

// The checks run in a fixed order: signal length, time step, kernel rows, then kernel columns,
// which must be a power of two and at least the signal length. Only after these are the signal
// parts read and the reference tested.
Status CohenWithHostKernel(std::uintptr_t ref, HostArrayHandle signal, HostArrayHandle kernel,
                           std::int32_t H, bool analytic, bool complex) {
  const std::int32_t len = host::Dim(signal, 0);
  const std::int32_t rows = host::Dim(kernel, 0), columns = host::Dim(kernel, 1);
  if (len <= 0) return kSignalTooShort;
  if (!IsPowerOfTwo(H)) return kTimeStepNotPowerOfTwo;
  if (!IsPowerOfTwo(rows)) return kBadKernelSize;
  if (!IsPowerOfTwo(columns) || columns < len) return kBadKernelSize;
  SignalParts parts;
  if (const Status s = ReadSignalParts(signal, len, complex, &parts); s != kOk) return s;
  if (!IsAnalysisRef(ref)) return kNotAnalysisObject;
  // The column count comes from the kernel's row count: a 64-row kernel gives 64 columns for a
  // complex signal and 32 for a real one.
  const std::int32_t cols = complex ? rows : rows / 2;
  // The record stores the column count as the bin count, with 0 as the first frequency index and
  // -1 as the order.
  const ZelOrvoInfo record{kOrvoTag, len, kKindReal, H, cols, 0, -1};
  const auto* K = host::Elements<const double>(kernel, host::kTypeDouble, 2);
  // The result has len / H rows, with integer division: a 200-sample signal with H = 8 gives 25
  // rows. The lambda captures the kernel and signal parts by reference, which works because
  // FillObject calls it before this function returns.
  return FillObject(ref, record, host::kTypeDouble, len / H, cols, [&](void* data) {
    StoredKernel stored(K, rows, columns);
    // CohenCore writes straight into the object's double storage that FillObject hands to the
    // lambda.
    return CohenCore(parts.re, parts.im, len, stored, H, analytic, static_cast<double*>(data));
  });
}

// No kernel array is passed here. The kernel is built from alpha, with cone choosing the
// cone-shaped form, and N, which must be a power of two, sets the bin count.
Status CohenWithGeneratedKernel(std::uintptr_t ref, HostArrayHandle signal, double alpha,
                                std::int32_t N, std::int32_t H, bool analytic, bool cone,
                                bool complex) {
  const std::int32_t len = host::Dim(signal, 0);
  if (len <= 0) return kSignalTooShort;
  if (!IsPowerOfTwo(H)) return kTimeStepNotPowerOfTwo;
  if (!IsPowerOfTwo(N)) return kBinsNotPowerOfTwo;
  SignalParts parts;
  if (const Status s = ReadSignalParts(signal, len, complex, &parts); s != kOk) return s;
  if (!IsAnalysisRef(ref)) return kNotAnalysisObject;
  // A real signal stores N / 2 columns, while the record below still keeps N as its bin count.
  const std::int32_t cols = complex ? N : N / 2;
  const ZelOrvoInfo record{kOrvoTag, len, kKindReal, H, N, 0, -1};
  return FillObject(ref, record, host::kTypeDouble, len / H, cols, [&](void* data) {
    return GeneratedKernelCohen(parts.re, parts.im, len, N, H, alpha, cone, analytic,
                                static_cast<double*>(data));
  });
}

}  // namespace
}  // namespace zel::tf

using namespace zel;
using namespace zel::tf;

ZEL_EXPORT int32_t ZelReCohenH(uintptr_t ref, HostArrayHandle signal, HostArrayHandle kernel,
                               int32_t H, const uint8_t* analytic) {
  // RunEntry turns the Status into the exported int32 code. The analytic byte is read with
  // ByteFlag.
  return RunEntry(
      [&] { return CohenWithHostKernel(ref, signal, kernel, H, host::ByteFlag(analytic), false); });
}

ZEL_EXPORT int32_t ZelCxCohenH(uintptr_t ref, HostArrayHandle signal, HostArrayHandle kernel,
                               int32_t H) {
  // The complex form takes no analytic flag and always passes false.
  return RunEntry([&] { return CohenWithHostKernel(ref, signal, kernel, H, false, true); });
}

ZEL_EXPORT int32_t ZelReConeAndCWDH(uintptr_t ref, HostArrayHandle signal, double alpha, int32_t N,
                                    int32_t H, const uint8_t* analytic, const uint8_t* cone) {
  return RunEntry([&] {
    return CohenWithGeneratedKernel(ref, signal, alpha, N, H, host::ByteFlag(analytic),
                                    host::ByteFlag(cone), false);
  });
}

ZEL_EXPORT int32_t ZelCxConeAndCWDH(uintptr_t ref, HostArrayHandle signal, double alpha, int32_t N,
                                    int32_t H, const uint8_t* cone) {
  // As in the host-kernel pair, the complex form always passes false for analytic.
  return RunEntry([&] {
    return CohenWithGeneratedKernel(ref, signal, alpha, N, H, false, host::ByteFlag(cone), true);
  });
}
