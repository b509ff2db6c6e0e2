// Which vector instruction set the arithmetic kernels may use. Plans and engines ask once, when
// they are built, so one portable binary runs everywhere and uses wide vectors where it can.
#pragma once

namespace zel {

enum class VectorLevel {
  kScalar = 0,   // two-double vectors or plain code: every processor, and the only path on ARM
  kAvx2Fma = 1,  // four-double vectors with fused multiply-add
};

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
