// Which vector instruction set the arithmetic kernels may use. Plans and engines ask once, when
// they are built, so one portable binary runs everywhere and uses wide vectors where it can.
#pragma once

namespace zel {

enum class VectorLevel {
  kScalar = 0,   // two-double vectors or plain code: every processor, and the only path on ARM
  kAvx2Fma = 1,  // four-double vectors with fused multiply-add
  kAvx512 = 2,   // the same with AVX-512VL's 32 vector registers (the FFT kernels are built for
                 // it; other four-lane loops run their AVX2 variant)
};

// Whether a level runs the four-double variants.
constexpr bool HasFourLanes(VectorLevel level) {
  return static_cast<int>(level) >= static_cast<int>(VectorLevel::kAvx2Fma);
}

// The widest level this processor supports (detected once).
[[nodiscard]] VectorLevel DetectedVectorLevel();

// The level new plans and engines use: the detected one unless a narrower one is forced.
[[nodiscard]] VectorLevel ActiveVectorLevel();

// For tests and benchmarks: make new plans and engines use `level`, capped at the detected
// level so nothing ever runs instructions the processor lacks. Returns the level now active.
VectorLevel ForceVectorLevel(VectorLevel level);

// Back to the detected level.
void ClearForcedVectorLevel();

}  // namespace zel
