// The kernel levels this processor can run, for FFT tests parameterised over them: a test of
// the fixture AtVectorLevel acquires its plans at its level, and the plan cache keeps those
// apart from the plans of the other levels.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/source/cpu_features.h"

namespace zel::fft {

// Every level up to the detected one: on x86-64 with AVX2 and FMA both the two-lane and the
// four-lane kernels (and their AVX-512VL copy where the processor has it), elsewhere the
// two-lane (or scalar) ones alone.
inline std::vector<VectorLevel> SupportedVectorLevels() {
  std::vector<VectorLevel> levels;
  for (int level = 0; level <= static_cast<int>(DetectedVectorLevel()); ++level) {
    levels.push_back(static_cast<VectorLevel>(level));
  }
  return levels;
}

inline std::string VectorLevelName(const ::testing::TestParamInfo<VectorLevel>& info) {
  switch (info.param) {
    case VectorLevel::kScalar:
      return "TwoLane";
    case VectorLevel::kAvx2Fma:
      return "Avx2Fma";
    case VectorLevel::kAvx512:
      return "Avx512";
  }
  return "Level" + std::to_string(static_cast<int>(info.param));
}

// Forces a level for one scope; the level active before is active again after it.
class ScopedVectorLevel {
 public:
  explicit ScopedVectorLevel(VectorLevel level) : before_(ActiveVectorLevel()) {
    ForceVectorLevel(level);
  }
  ~ScopedVectorLevel() { ForceVectorLevel(before_); }
  ScopedVectorLevel(const ScopedVectorLevel&) = delete;
  ScopedVectorLevel& operator=(const ScopedVectorLevel&) = delete;

 private:
  VectorLevel before_;
};

class AtVectorLevel : public ::testing::TestWithParam<VectorLevel> {
 protected:
  void SetUp() override { ASSERT_EQ(ForceVectorLevel(GetParam()), GetParam()); }
  void TearDown() override { ClearForcedVectorLevel(); }
};

}  // namespace zel::fft

// Runs the TEST_Ps of `fixture` (derived from AtVectorLevel) once per supported level.
#define ZEL_FFT_TEST_AT_EVERY_LEVEL(fixture)                                         \
  INSTANTIATE_TEST_SUITE_P(Levels, fixture,                                          \
                           ::testing::ValuesIn(::zel::fft::SupportedVectorLevels()), \
                           ::zel::fft::VectorLevelName)
