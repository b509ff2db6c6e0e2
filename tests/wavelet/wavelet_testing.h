// Shared helpers of the wavelet tests: random signals and the partial outputs of a failed
// multi-level transform. Out-of-memory runs go through the shared driver of
// tests/support/fault_injection.h, included here.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/fault_injection.h"
#include "wavelet/codes.h"

namespace zel::test {

inline std::vector<double> RandomSignal(std::size_t n, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> x(n);
  for (double& v : x) v = d(rng);
  return x;
}

// A multi-level transform that fails part-way leaves the levels it finished in its outputs (the
// caller discards them): every element is either still the sentinel it was filled with or
// already what the unfailed transform writes there.
template <class T>
::testing::AssertionResult OnlyFinishedLevels(const std::vector<T>& got, const std::vector<T>& want,
                                              T sentinel) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "size " << got.size();
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != sentinel && got[i] != want[i]) {
      return ::testing::AssertionFailure()
             << "element " << i << " is " << got[i] << ", not " << want[i];
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zel::test
