// What the time-frequency tests share: an analysis object that lives for one scope, random
// signals, a Hann window, and host arrays holding a real or an interleaved complex signal.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"

namespace zel::test {

// An analysis object created for the scope and disposed at its end.
struct ObjectRef {
  uintptr_t value = 0;
  ObjectRef() { EXPECT_EQ(ZelCreateRefH(&value), 0); }
  ~ObjectRef() { ZelDisposeRefH(value); }
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;
};

inline std::vector<double> RandomNormal(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g;
  std::vector<double> v(n);
  for (auto& x : v) x = g(rng);
  return v;
}

inline std::vector<double> RandomUniform(size_t n, unsigned seed, double lo, double hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<double> v(n);
  for (auto& x : v) x = u(rng);
  return v;
}

// The periodic Hann window of length L.
inline std::vector<double> Hann(int32_t L) {
  std::vector<double> w(L);
  for (int32_t m = 0; m < L; ++m) w[m] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * m / L);
  return w;
}

// A 1-D host signal: doubles, or complex values from interleaved (re, im) pairs.
inline HostArray SignalArray(const std::vector<double>& values, bool complex) {
  const auto n = static_cast<int32_t>(complex ? values.size() / 2 : values.size());
  HostArray a(complex ? 13 : 10, {n});
  std::copy(values.begin(), values.end(), a.data<double>());
  return a;
}

}  // namespace zel::test
