/*
 * Per-frame windowing and power helpers, gathered as a table of function pointers. A portable
 * table is built from plain loops; FrameKernelsFor hands out the wide table only when the vector
 * level has four lanes and one exists.
 */
#include "timefreq/stft/frame_kernels.h"

namespace zel::tf {
namespace {

void Window(const double* __restrict x, const double* __restrict w, double* __restrict q,
            std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) q[k] = x[k] * w[k];
}

void WindowAdd(const double* __restrict x, const double* __restrict w, double* __restrict q,
               std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) q[k] += x[k] * w[k];
}

void WindowThree(const double* __restrict x, const double* const w[3], double* const q[3],
                 std::int32_t count) {
  for (int j = 0; j < 3; ++j) Window(x, w[j], q[j], count);
}

// Bin k of the halfcomplex spectrum is (r[k], r[N-k]); only bins 0 .. N/2-1 are written, each
// power scaled by s.
void HalfcomplexPowers(const double* __restrict r, std::int32_t N, double s,
                       double* __restrict out) {
  out[0] = r[0] * r[0] * s;
  for (std::int32_t k = 1; k < N / 2; ++k) out[k] = (r[k] * r[k] + r[N - k] * r[N - k]) * s;
}

constexpr FrameKernels kPortable{Window, WindowAdd, WindowThree, HalfcomplexPowers};

}  // namespace

const FrameKernels& PortableFrameKernels() {
  return kPortable;
}

const FrameKernels& FrameKernelsFor(VectorLevel level) {
  const FrameKernels* wide = WideFrameKernels();
  // Falls back to the portable loops when WideFrameKernels gives null.
  return HasFourLanes(level) && wide != nullptr ? *wide : kPortable;
}

}  // namespace zel::tf
