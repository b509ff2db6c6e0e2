// The Wigner-Ville distribution and the Cohen class under any settings: bins and time steps of
// any sign and size, host kernels of any shape and contents, generated kernels with any spread
// (NaN and infinities included), real, analytic and complex signals.
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel::fuzz::FuzzInput in(data, size);
  const bool complex = in.Int(0, 1);
  const int32_t type = complex ? 13 : 10;
  const int32_t length = in.Int(0, 300);
  HostArrayHandle signal = QrtNewArray(type, 1, &length);
  auto* x = static_cast<double*>(QrtElements(signal, type, 1));
  for (int32_t j = 0; j < length * (complex ? 2 : 1); ++j) x[j] = in.Double();
  const int32_t N = in.Int(-2, 130), H = in.Int(-2, 70);
  const uint8_t analytic = in.Int(0, 1), cone = in.Int(0, 1);
  uintptr_t ref = 0;
  if (ZelCreateRefH(&ref) == 0) {
    switch (in.Int(0, 2)) {
      case 0:
        (void)(complex ? ZelCxWVDH(ref, signal, N, H) : ZelReWVDH(ref, signal, N, H, &analytic));
        break;
      case 1: {
        const int32_t dims[2] = {in.Int(0, 64), in.Int(0, 600)};
        HostArrayHandle kernel = QrtNewArray(10, 2, dims);
        auto* k = static_cast<double*>(QrtElements(kernel, 10, 2));
        const int32_t cells = dims[0] * dims[1];
        const double value = in.Double();
        for (int32_t j = 0; j < cells; ++j) k[j] = (j % 7 == 0) ? in.Double() : value;
        (void)(complex ? ZelCxCohenH(ref, signal, kernel, H)
                       : ZelReCohenH(ref, signal, kernel, H, &analytic));
        QrtFreeArray(kernel);
        break;
      }
      default: {
        const double alpha = in.Double();
        (void)(complex ? ZelCxConeAndCWDH(ref, signal, alpha, N, H, &cone)
                       : ZelReConeAndCWDH(ref, signal, alpha, N, H, &analytic, &cone));
        break;
      }
    }
    (void)ZelDisposeRefH(ref);
  }
  QrtFreeArray(signal);
  return 0;
}
