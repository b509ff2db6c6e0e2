// The Gabor lattice shared by every Gabor entry point: a window of L samples, a time step and a
// number of frequency bins (the transform length per time column). N/dM is the oversampling;
// N = dM is critical sampling.
#pragma once

#include <cstdint>

#include "timefreq/host/codes.h"
#include "timefreq/stft/framing.h"

namespace zel::tf {

// 19 unless L > 0, dM > 0, N a positive power of two, N >= dM, and L a multiple of both N and
// dM (so that every phase class of the window has the same number of samples).
[[nodiscard]] inline Status CheckGaborLattice(std::int32_t L, std::int32_t dM, std::int32_t N) {
  if (L <= 0 || dM <= 0 || !IsPowerOfTwo(N) || N < dM) return kBadWindowSettings;
  if (L % N != 0 || L % dM != 0) return kBadWindowSettings;
  return kOk;
}

[[nodiscard]] inline Status CheckGaborLattice(const AnalysisFrame& frame) {
  return CheckGaborLattice(frame.L, frame.H, frame.N);
}

}  // namespace zel::tf
