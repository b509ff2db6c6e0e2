// The Gabor family on the lattice dM = 64, N = 256: the mode-0 dual of a 1024-sample Hann window
// and of a 2^16-sample Gaussian (the Zak-domain path; the per-phase pseudo-inverse beside it for
// the short window), and the transform and expansion of 2^16 real samples with the 1024-sample
// window. LTFAT is timed from Python by gabor_peer.py beside this file (ltfatpy cannot be called
// from C++); the two tables are read side by side.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/gabor/dual_window.h"

namespace {

constexpr int32_t kStep = 64, kBins = 256, kShort = 1024, kLong = 1 << 16;

std::vector<double> Hann(int32_t L) {
  std::vector<double> w(L);
  for (int32_t m = 0; m < L; ++m) w[m] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * m / L);
  return w;
}

// A Gaussian of time-frequency ratio dM N / L, centred on sample L/2.
std::vector<double> Gauss(int32_t L) {
  std::vector<double> w(L);
  const double tfr = static_cast<double>(kStep) * kBins / L;
  for (int32_t m = 0; m < L; ++m) {
    const double t = (m - L / 2) / std::sqrt(tfr * L);
    w[m] = std::exp(-std::numbers::pi * t * t);
  }
  return w;
}

HostArrayHandle Array(const std::vector<double>& v) {
  const auto n = static_cast<int32_t>(v.size());
  HostArrayHandle h = QrtNewArray(10, 1, &n);
  std::copy(v.begin(), v.end(), static_cast<double*>(QrtElements(h, 10, 1)));
  return h;
}

void FastDual(benchmark::State& state, bool gauss) {
  HostArrayHandle window = Array(gauss ? Gauss(kLong) : Hann(kShort));
  const int32_t zero = 0;
  HostArrayHandle dual = QrtNewArray(10, 1, &zero);
  const GaborSettings settings{window, kStep, kBins};
  const int32_t mode = 0;
  for (auto _ : state) {
    if (ZelFastDualH(&settings, &mode, dual) != 0) state.SkipWithError("dual failed");
  }
  QrtFreeArray(window);
  QrtFreeArray(dual);
}

void DualBySVD(benchmark::State& state) {
  const auto w = Hann(kShort);
  std::vector<double> dual(kShort);
  for (auto _ : state) {
    if (zel::tf::GaborDualWindowBySVD(w.data(), kShort, kStep, kBins, 0, dual.data()) != 0) {
      state.SkipWithError("dual failed");
    }
  }
}

struct Transform {
  HostArrayHandle signal, window, output;
  GaborSettings settings;
  uintptr_t ref = 0;
  Transform() {
    std::mt19937 rng(1);
    std::normal_distribution<double> g;
    std::vector<double> x(kLong);
    for (auto& s : x) s = g(rng);
    signal = Array(x);
    window = Array(Hann(kShort));
    const int32_t zero = 0;
    output = QrtNewArray(10, 1, &zero);
    settings = GaborSettings{window, kStep, kBins};
    ZelCreateRefH(&ref);
  }
  ~Transform() {
    ZelDisposeRefH(ref);
    QrtFreeArray(signal);
    QrtFreeArray(window);
    QrtFreeArray(output);
  }
};

void DGT(benchmark::State& state) {
  Transform t;
  for (auto _ : state) {
    if (ZelReDGTH(t.ref, t.signal, &t.settings) != 0) state.SkipWithError("DGT failed");
  }
}

void DGE(benchmark::State& state) {
  Transform t;
  if (ZelReDGTH(t.ref, t.signal, &t.settings) != 0) state.SkipWithError("DGT failed");
  for (auto _ : state) {
    if (ZelReDGEH(t.ref, t.output, &t.settings) != 0) state.SkipWithError("DGE failed");
  }
}

BENCHMARK_CAPTURE(FastDual, hann_1024, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FastDual, gauss_65536, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(DualBySVD)->Unit(benchmark::kMicrosecond);
BENCHMARK(DGT)->Unit(benchmark::kMicrosecond);
BENCHMARK(DGE)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
