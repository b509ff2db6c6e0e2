// Drives the Gabor spectrogram and its mean instantaneous frequency with coefficient objects,
// orders, variances and resolution factors taken from the input, twice on the same output so
// that the incremental mode runs too. Whatever the settings, a call returns a code; a failed
// spectrogram leaves its output empty, a failed curve is empty, and a curve that succeeds has
// floor(tUp (R - 1)/tDown) values. Settings refused before the output is reached leave it as
// it was. The first byte picks the vector level of the arithmetic kernels.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/source/cpu_features.h"
#include "fuzz/fuzz_input.h"
#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"

namespace {

// Factors and variances around the useful ones, with the edges: zero, negative, not a number.
double Factor(zel::fuzz::FuzzInput& in) {
  static const double kValues[] = {1, 2, 3, 0.5, 0.25, 0.3, 2.5, 0, -1, __builtin_nan(""), 7, 0.01};
  return kValues[in.Byte() % (sizeof kValues / sizeof kValues[0])];
}
double Variance(zel::fuzz::FuzzInput& in) {
  static const double kValues[] = {0, -1, 0.5, 2, 10, 100, 1e-3, __builtin_nan("")};
  return kValues[in.Byte() % (sizeof kValues / sizeof kValues[0])];
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel::fuzz::FuzzInput in(data, size);
  zel::ForceVectorLevel(in.Byte() % 2 == 0 ? zel::VectorLevel::kAvx2Fma
                                           : zel::VectorLevel::kScalar);
  const int32_t R = in.Small(0, 10), N = in.Small(1, 17), dM = in.Small(1, 9);
  const int32_t kind = in.Small(1, 4);
  int32_t dims[2] = {R, N};
  int32_t none[2] = {0, 0};
  HostArrayHandle cx = QrtNewArray(13, 2, dims);
  HostArrayHandle re = QrtNewArray(10, 2, kind == 1 ? dims : none);
  auto* v = static_cast<double*>(QrtElements(cx, 13, 2));
  for (int32_t j = 0; j < 2 * R * N; ++j) v[j] = in.SampleOrSpecial();
  if (kind == 1) {
    auto* w = static_cast<double*>(QrtElements(re, 10, 2));
    for (int32_t j = 0; j < R * N; ++j) w[j] = in.SampleOrSpecial();
  }
  uintptr_t coefficients = 0;
  ZelCreateRefH(&coefficients);
  const int32_t info[7] = {0, R * dM, kind, dM, N, 0, -1};
  (void)ZelSetDataH(coefficients, 0, re, cx, info);

  uintptr_t output = in.Byte() % 4 == 0 ? coefficients : 0;
  for (int call = 0; call < 2; ++call) {
    uint8_t recompute = in.Small(0, 1);
    const int32_t code =
        ZelGaborSpH(coefficients, in.Small(0, 1), Variance(in), in.Small(-1, 12), Factor(in),
                    Factor(in), in.Small(-2, 20), in.Small(-2, 20), &recompute, &output);
    // The settings refused before the output is reached (-42621, -42613) leave it as it was;
    // every later failure empties it.
    const bool early = code == -42621 || code == -42613;
    if (code != 0 && !early && output != 0 && output != coefficients) {
      int32_t rows = -1, cols = -1;
      Check(ZelGetSizeH(output, &rows, &cols) == 0 && rows == 0 && cols == 0);
    }
  }

  const double tx = Factor(in);
  const int32_t one = 3;
  HostArrayHandle mif = QrtNewArray(10, 1, &one);
  const int32_t code = ZelMIFOfGaborSpH(coefficients, Variance(in), in.Small(-1, 12), tx, mif);
  if (code != 0) {
    Check(QrtGetDim(mif, 0) == 0);
  } else {
    const int32_t up = std::max(1, static_cast<int32_t>(std::ceil(tx)));
    const int32_t down = std::max(1, static_cast<int32_t>(std::floor(1 / tx)));
    Check(QrtGetDim(mif, 0) == up * (R - 1) / down);
  }
  QrtFreeArray(mif);
  if (output != 0 && output != coefficients) ZelDisposeRefH(output);
  ZelDisposeRefH(coefficients);
  QrtFreeArray(cx);
  QrtFreeArray(re);
  return 0;
}
