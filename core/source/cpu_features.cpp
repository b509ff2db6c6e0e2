/*
 * Chooses the vector level for the kernels. Detect probes the x86 processor once and the result is
 * cached; a level forced through an atomic overrides it until cleared.
 */
#include "cpu_features.h"

#include <atomic>

namespace zel {
namespace {

VectorLevel Detect() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    // AVX-512 counts only when AVX2 and FMA are also present.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) {
      return VectorLevel::kAvx512;
    }
    return VectorLevel::kAvx2Fma;
  }
#endif
  return VectorLevel::kScalar;
}

// -1: nothing forced.
std::atomic<int> forced_level{-1};

}  // namespace

VectorLevel DetectedVectorLevel() {
  static const VectorLevel detected = Detect();
  return detected;
}

VectorLevel ActiveVectorLevel() {
  const int forced = forced_level.load(std::memory_order_acquire);
  return forced < 0 ? DetectedVectorLevel() : static_cast<VectorLevel>(forced);
}

VectorLevel ForceVectorLevel(VectorLevel level) {
  // The enum values rise with width, so the smaller one is the cap. For example, forcing kAvx512
  // on an AVX2-only processor stores kAvx2Fma (1).
  const VectorLevel capped = static_cast<int>(level) < static_cast<int>(DetectedVectorLevel())
                                 ? level
                                 : DetectedVectorLevel();
  forced_level.store(static_cast<int>(capped), std::memory_order_release);
  return capped;
}

void ClearForcedVectorLevel() {
  forced_level.store(-1, std::memory_order_release);
}

}  // namespace zel
