/*
 * Checks that the detected vector level matches the processor flags the kernel lists in
 * /proc/cpuinfo, and skips the check where that file gives none. It also checks that forcing a
 * level never goes above the detected one and that clearing the force restores the detected level.
 */
#include "core/source/cpu_features.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace zel {
namespace {

// The processor's flags as the kernel reports them, or "" where there is no /proc/cpuinfo.
std::string CpuFlags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // rfind at position 0 tests for the prefix. The trailing space lets a search for " fma " also
    // match a flag at the end of the line.
    if (line.rfind("flags", 0) == 0) return line + " ";
  }
  return "";
}

TEST(CpuFeatures, DetectionAgreesWithTheKernelsFlags) {
  const std::string flags = CpuFlags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags here";
#if defined(__x86_64__) || defined(__i386__)
  const bool avx2_fma =
      flags.find(" avx2 ") != std::string::npos && flags.find(" fma ") != std::string::npos;
  // The AVX-512 level also requires AVX2 with FMA, so avx512f without avx2 still expects kAvx2Fma
  // or lower.
  const bool avx512 = avx2_fma && flags.find(" avx512f ") != std::string::npos &&
                      flags.find(" avx512vl ") != std::string::npos;
  const VectorLevel expected = avx512     ? VectorLevel::kAvx512
                               : avx2_fma ? VectorLevel::kAvx2Fma
                                          : VectorLevel::kScalar;
  EXPECT_EQ(DetectedVectorLevel(), expected);
#else
  EXPECT_EQ(DetectedVectorLevel(), VectorLevel::kScalar);
#endif
}

TEST(CpuFeatures, ForcingIsCappedAtTheDetectedLevelAndCleared) {
  EXPECT_EQ(ActiveVectorLevel(), DetectedVectorLevel());
  EXPECT_EQ(ForceVectorLevel(VectorLevel::kScalar), VectorLevel::kScalar);
  EXPECT_EQ(ActiveVectorLevel(), VectorLevel::kScalar);
  // Asking for more than the processor has never goes past what it has.
  EXPECT_EQ(ForceVectorLevel(VectorLevel::kAvx512), DetectedVectorLevel());
  EXPECT_EQ(ActiveVectorLevel(), DetectedVectorLevel());
  // When the detected level has four lanes, forcing AVX2 yields kAvx2Fma; otherwise the cap brings
  // it down to scalar.
  const VectorLevel avx2 =
      HasFourLanes(DetectedVectorLevel()) ? VectorLevel::kAvx2Fma : VectorLevel::kScalar;
  EXPECT_EQ(ForceVectorLevel(VectorLevel::kAvx2Fma), avx2);
  EXPECT_EQ(ActiveVectorLevel(), avx2);
  // A force is set first so that ClearForcedVectorLevel is shown to undo one.
  ForceVectorLevel(VectorLevel::kScalar);
  ClearForcedVectorLevel();
  EXPECT_EQ(ActiveVectorLevel(), DetectedVectorLevel());
}

}  // namespace
}  // namespace zel
