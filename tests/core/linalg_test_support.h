// Helpers shared by the linear algebra and fit tests: random matrices, a long double reference
// product, error measures, and the out-of-memory runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "core/source/memory/allocation.h"
#include "core/source/status.h"
#include "tests/support/fault_injection.h"

namespace zel::test_support {

using Matrix = std::vector<double>;  // row-major

inline Matrix RandomMatrix(int m, int n, std::mt19937_64& rng) {
  std::normal_distribution<double> normal;
  Matrix a(static_cast<std::size_t>(m) * n);
  for (double& x : a) x = normal(rng);
  return a;
}

// Reference product in long double, (m x k) * (k x n).
inline Matrix Multiply(const Matrix& a, const Matrix& b, int m, int k, int n) {
  Matrix c(static_cast<std::size_t>(m) * n);
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) {
      long double sum = 0.0L;
      for (int p = 0; p < k; ++p) sum += static_cast<long double>(a[i * k + p]) * b[p * n + j];
      c[i * n + j] = static_cast<double>(sum);
    }
  }
  return c;
}

inline double MaxAbs(const Matrix& a) {
  double worst = 0.0;
  for (double x : a) worst = std::max(worst, std::fabs(x));
  return worst;
}

inline double MaxAbsDifference(const Matrix& a, const Matrix& b) {
  double worst = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  return worst;
}

// Largest difference relative to the largest magnitude of the reference b.
inline double RelativeDifference(const Matrix& a, const Matrix& b) {
  return MaxAbsDifference(a, b) / MaxAbs(b);
}

// The numerical core's out-of-memory runs, through the shared driver: reset() restores inputs
// and outputs before every run (plain vectors, outside the allocation layer, so it may run with
// the failure armed); every failing run must return kNoMemory, leak nothing and leave the
// outputs as they were (unchanged() says so); the run that meets no failure must succeed,
// possibly with a positive warning, and leak nothing either.
inline void ExpectEachAllocationFailure(const std::function<Status()>& call,
                                        const std::function<bool()>& unchanged,
                                        const std::function<void()>& reset) {
  const auto last = test::FailEachAllocation(
      [&] {
        reset();
        return call();
      },
      kNoMemory, [&](long k) { EXPECT_TRUE(unchanged()) << "allocation " << k; });
  EXPECT_GE(last.code, kOk);
  EXPECT_EQ(last.blocksAdded, 0);
}

}  // namespace zel::test_support
