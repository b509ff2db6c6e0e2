// Entry points of the Cohen-class distributions: with the host's kernel, or with a Choi-Williams
// or cone-shaped kernel generated from one parameter. All check their settings before the
// reference number, so a bad setting is reported even with an invalid reference.
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "timefreq/exports/boundary.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/host/host_array.h"
#include "timefreq/host/object_access.h"
#include "timefreq/stft/cohen.h"
#include "timefreq/stft/framing.h"
#include "timefreq/stft/wvd.h"

namespace zel::tf {
namespace {

bool IsPowerOfTwo64(std::int64_t n) {
  return n > 0 && (n & (n - 1)) == 0;
}

// The signal's samples: a real signal in place, a complex one split into | re | im | parts.
struct SignalParts {
  const double* re = nullptr;
  const double* im = nullptr;
  Buffer<double> split;
};

Status ReadSignal(HostArrayHandle signal, std::int32_t len, bool complex, SignalParts* parts) {
  if (!complex) {
    parts->re = host::Elements<const double>(signal, host::kTypeDouble, 1);
    return kOk;
  }
  const auto* x = host::Elements<const double>(signal, host::kTypeComplex, 1);
  parts->split = Buffer<double>::Allocate(2 * static_cast<std::size_t>(len));
  if (!parts->split) return kNoMemory;
  double* re = parts->split.data();
  double* im = re + len;
  for (std::int32_t n = 0; n < len; ++n) {
    re[n] = x[2 * static_cast<std::size_t>(n)];
    im[n] = x[2 * static_cast<std::size_t>(n) + 1];
  }
  parts->re = re;
  parts->im = im;
  return kOk;
}

Status HostKernelCohen(std::uintptr_t ref, HostArrayHandle signal, HostArrayHandle kernel,
                       std::int32_t H, bool analytic, bool complex) {
  const std::int32_t len = host::Dim(signal, 0);
  const std::int32_t rows = host::Dim(kernel, 0), columns = host::Dim(kernel, 1);
  if (len <= 0) return kSignalTooShort;
  if (!IsPowerOfTwo(H)) return kTimeStepNotPowerOfTwo;
  if (!IsPowerOfTwo(rows)) return kBadKernelSize;
  if (!IsPowerOfTwo(columns) || columns < len) return kBadKernelSize;
  SignalParts parts;
  if (const Status s = ReadSignal(signal, len, complex, &parts); s != kOk) return s;
  if (!IsAnalysisRef(ref)) return kNotAnalysisObject;
  const std::int32_t cols = complex ? rows : rows / 2;
  const ZelOrvoInfo record{kOrvoTag, len, kKindReal, H, cols, 0, -1};
  const auto* K = host::Elements<const double>(kernel, host::kTypeDouble, 2);
  return FillObject(ref, record, host::kTypeDouble, len / H, cols, [&](void* data) {
    return CohenCore(parts.re, parts.im, len, K, rows, columns, H, analytic,
                     static_cast<double*>(data));
  });
}

Status GeneratedKernelCohen(std::uintptr_t ref, HostArrayHandle signal, double alpha,
                            std::int32_t N, std::int32_t H, bool analytic, bool cone,
                            bool complex) {
  const std::int32_t len = host::Dim(signal, 0);
  if (len <= 0) return kSignalTooShort;
  if (!IsPowerOfTwo(H)) return kTimeStepNotPowerOfTwo;
  if (!IsPowerOfTwo(N)) return kBinsNotPowerOfTwo;
  SignalParts parts;
  if (const Status s = ReadSignal(signal, len, complex, &parts); s != kOk) return s;
  if (!IsAnalysisRef(ref)) return kNotAnalysisObject;
  const std::int32_t cols = complex ? N : N / 2;
  const ZelOrvoInfo record{kOrvoTag, len, kKindReal, H, N, 0, -1};
  return FillObject(ref, record, host::kTypeDouble, len / H, cols, [&](void* data) -> Status {
    // The kernel spans D = NextPowerOfTwo(H * n) Doppler bins; none when H > len.
    const std::int64_t D = NextPowerOfTwo(static_cast<std::int64_t>(H) * (len / H));
    if (!IsPowerOfTwo64(D)) return kBadKernelSize;
    auto kernel =
        Buffer<double>::Allocate(static_cast<std::size_t>(N) * static_cast<std::size_t>(D));
    if (!kernel) return kNoMemory;
    if (cone) {
      ConeKernel(N, D, alpha, kernel.data());
    } else {
      ChoiWilliamsKernel(N, D, alpha, kernel.data());
    }
    return CohenCore(parts.re, parts.im, len, kernel.data(), N, D, H, analytic,
                     static_cast<double*>(data));
  });
}

bool Flag(const std::uint8_t* flag) {
  return flag != nullptr && *flag != 0;
}

}  // namespace
}  // namespace zel::tf

using namespace zel;
using namespace zel::tf;

ZEL_EXPORT int32_t ZelReCohenH(uintptr_t ref, HostArrayHandle signal, HostArrayHandle kernel,
                               int32_t H, const uint8_t* analytic) {
  return RunEntry([&] { return HostKernelCohen(ref, signal, kernel, H, Flag(analytic), false); });
}

ZEL_EXPORT int32_t ZelCxCohenH(uintptr_t ref, HostArrayHandle signal, HostArrayHandle kernel,
                               int32_t H) {
  return RunEntry([&] { return HostKernelCohen(ref, signal, kernel, H, false, true); });
}

ZEL_EXPORT int32_t ZelReConeAndCWDH(uintptr_t ref, HostArrayHandle signal, double alpha, int32_t N,
                                    int32_t H, const uint8_t* analytic, const uint8_t* cone) {
  return RunEntry([&] {
    return GeneratedKernelCohen(ref, signal, alpha, N, H, Flag(analytic), Flag(cone), false);
  });
}

ZEL_EXPORT int32_t ZelCxConeAndCWDH(uintptr_t ref, HostArrayHandle signal, double alpha, int32_t N,
                                    int32_t H, const uint8_t* cone) {
  return RunEntry(
      [&] { return GeneratedKernelCohen(ref, signal, alpha, N, H, false, Flag(cone), true); });
}
