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

// Out-of-memory runs of a transform entry point start from a baseline: an empty 0 x 1 real
// matrix (no data block, so that emptying it frees nothing) whose record holds a signal length
// no transform produces, so that the size and the record a failing call leaves tell which
// failure site it met.
inline constexpr int32_t kBaselineLength = 7777;

inline void StoreBaseline(uintptr_t ref) {
  HostArray none(10, {0, 1});
  const int32_t info[7] = {0, kBaselineLength, 1, 3, 4, 0, -1};
  ASSERT_EQ(ZelSetDataH(ref, 0, none.handle(), nullptr, info), 0);
}

// Where the n-th allocation of a transform entry point falls, and what it must return. A call
// allocates, in this order: `before` buffers of its own ahead of the object lock (-20001, the
// object untouched), the new record (-42641, the matrix emptied to 0 x 0 and the old record
// kept), the reshaped matrix (-42641) and then the computation's buffers and FFT plans
// (-20001), both of these with the matrix empty and the new record attached.
struct TransformSites {
  long before = 0;

  int32_t Code(long n) const { return n <= before ? -20001 : n <= before + 2 ? -42641 : -20001; }

  // Checks the object after a failing run n against the baseline and the new record's signal
  // length, then stores the baseline again for the next run.
  void ExpectFailed(uintptr_t ref, long n, int32_t signalLength) const {
    int32_t rows = -1, cols = -1;
    ZelOrvoParams p{};
    ASSERT_EQ(ZelGetParamH(ref, 0, &rows, &cols, &p), 0);
    EXPECT_EQ(rows, 0) << n;
    EXPECT_EQ(cols, n <= before ? 1 : 0) << n;
    EXPECT_EQ(p.signalLength, n <= before + 1 ? kBaselineLength : signalLength) << n;
    StoreBaseline(ref);
  }
};

}  // namespace zel::test
