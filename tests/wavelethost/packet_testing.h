// Helpers of the packet-reference tests: host arrays from vectors, a filter pair as the host
// passes it, and the same decomposition held directly in the wavelet core's records, to compare
// the references with.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/host_arrays.h"
#include "tests/wavelet/packet_testing.h"
#include "tests/wavelet/wavelet_filters.h"
#include "wavelet/wavra.h"
#include "wavelethost/wavrahost.h"

namespace zel::test {

inline constexpr int32_t kSymmetric = 1;  // extension mode of the decompositions below

inline HostArray Doubles(const std::vector<double>& values) {
  HostArray a(10, {static_cast<int32_t>(values.size())});
  for (size_t i = 0; i < values.size(); ++i) a.data<double>()[i] = values[i];
  return a;
}

inline HostArray Int32s(const std::vector<int32_t>& values) {
  HostArray a(3, {static_cast<int32_t>(values.size())});
  for (size_t i = 0; i < values.size(); ++i) a.data<int32_t>()[i] = values[i];
  return a;
}

inline std::vector<double> Signal(int32_t n, int32_t seed) {
  std::vector<double> x(n);
  for (int32_t i = 0; i < n; ++i) {
    x[i] = std::sin(0.37 * (i + 1) * (seed + 1)) + 0.05 * ((i * 7 + seed) % 11);
  }
  return x;
}

inline FilterBankPair Db2() {
  return OrthogonalPair("db2", DaubechiesLowpass(2));
}

// A filter pair as host arrays, with the HostArrayPair records that point to them.
struct HostFilters {
  HostArray lo, hi, synLo, synHi;
  HostArrayPair analysis, synthesis;
  explicit HostFilters(const FilterBankPair& f)
      : lo(Doubles(f.lo)), hi(Doubles(f.hi)), synLo(Doubles(f.synLo)), synHi(Doubles(f.synHi)) {
    analysis = HostArrayPair{lo.handle(), hi.handle()};
    synthesis = HostArrayPair{synLo.handle(), synHi.handle()};
  }
};

}  // namespace zel::test
