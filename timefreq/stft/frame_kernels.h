// The per-frame loops of the frame engine, in a portable variant and, where the build targets
// x86-64, a variant on four-double vectors (frame_kernels_avx2.cpp, built with those
// instructions alone). Callers ask for the variant of the active vector level: the power sinks
// once, the folds once per frame (one atomic load, against hundreds of values folded).
#pragma once

#include <cstdint>

#include "core/source/cpu_features.h"

namespace zel::tf {

struct FrameKernels {
  // q[k] = x[k] w[k] for k < count.
  void (*window)(const double* x, const double* w, double* q, std::int32_t count);
  // q[k] += x[k] w[k] for k < count.
  void (*windowAdd)(const double* x, const double* w, double* q, std::int32_t count);
  // q_j[k] = x[k] w_j[k] for j < 3 and k < count: one read of the samples for three windows.
  void (*windowThree)(const double* x, const double* const w[3], double* const q[3],
                      std::int32_t count);
  // The powers of a halfcomplex row r of N (even, >= 2) values, the last bin left out:
  // out[0] = r[0]^2 s and out[k] = (r[k]^2 + r[N-k]^2) s for 0 < k < N/2.
  void (*halfcomplexPowers)(const double* r, std::int32_t N, double s, double* out);
};

[[nodiscard]] const FrameKernels& PortableFrameKernels();

// The four-double variant; null where the build has none.
[[nodiscard]] const FrameKernels* WideFrameKernels();

// The variant for `level`: the wide one at the four-lane levels where the build has it, else the
// portable.
[[nodiscard]] const FrameKernels& FrameKernelsFor(VectorLevel level);

}  // namespace zel::tf
