// Shared helpers of the wavelet tests: random signals, a relative comparison, and the driver of
// allocation failures.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/source/memory/allocation.h"
#include "wavelet/codes.h"

namespace zel::test {

inline std::vector<double> RandomSignal(std::size_t n, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> x(n);
  for (double& v : x) v = d(rng);
  return x;
}

// Runs call() with the k-th allocation failing, k = 1, 2, ..., until a run no longer meets the
// failure. Every failing run must return the out-of-memory code and leak nothing; after(code)
// checks the outputs of each run (for failing runs: nothing written). Returns the final code
// and the number of failing runs through *failures.
template <class Call, class After>
zel::Status DriveAllocationFailures(Call call, After after, int* failures) {
  *failures = 0;
  for (long k = 1; k < 1000; ++k) {
    const long live = zel::testing::LiveAllocations();
    zel::testing::FailAllocation(k);
    const zel::Status code = call();
    const bool fired = zel::testing::AllocationFailureFired();
    zel::testing::ClearAllocationFailure();
    EXPECT_EQ(zel::testing::LiveAllocations(), live) << "leak with allocation " << k << " failing";
    after(code, fired);
    if (!fired) return code;
    EXPECT_EQ(code, zel::kNoMemory) << "allocation " << k << " failing";
    ++*failures;
  }
  ADD_FAILURE() << "never ran without an allocation failure";
  return zel::kNoMemory;
}

}  // namespace zel::test
