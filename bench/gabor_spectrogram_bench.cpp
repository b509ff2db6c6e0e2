// The Gabor spectrogram of 2^14 real samples on the lattice dM = 16, N = 64 (a 256-sample
// Gaussian window, default variance), against the Gabor transform it starts from: a fresh image
// at orders 0 ... 4 and the incremental step from order 3 to 4 (the order-3 image is restored,
// untimed, before each step). The cost relative to the transform is the ratio of the times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"

namespace {

constexpr int32_t kLength = 1 << 14, kStep = 16, kBins = 64, kWindow = 256;

HostArrayHandle Array(const std::vector<double>& v) {
  const auto n = static_cast<int32_t>(v.size());
  HostArrayHandle h = QrtNewArray(10, 1, &n);
  std::copy(v.begin(), v.end(), static_cast<double*>(QrtElements(h, 10, 1)));
  return h;
}

struct Coefficients {
  HostArrayHandle signal, window;
  GaborSettings settings;
  uintptr_t ref = 0;
  Coefficients() {
    std::mt19937 rng(1);
    std::normal_distribution<double> g;
    std::vector<double> x(kLength), w(kWindow);
    for (auto& s : x) s = g(rng);
    for (int32_t n = 0; n < kWindow; ++n) {
      const double t = n - kWindow / 2.0;
      w[n] = std::exp(-std::numbers::pi * t * t / (kStep * kBins));
    }
    signal = Array(x);
    window = Array(w);
    settings = GaborSettings{window, kStep, kBins};
    ZelCreateRefH(&ref);
  }
  ~Coefficients() {
    ZelDisposeRefH(ref);
    QrtFreeArray(signal);
    QrtFreeArray(window);
  }
  int32_t Transform() { return ZelReDGTH(ref, signal, &settings); }
};

void GaborTransform(benchmark::State& state) {
  Coefficients c;
  for (auto _ : state) {
    if (c.Transform() != 0) state.SkipWithError("transform failed");
  }
}

int32_t Spectrogram(uintptr_t coefficients, int32_t order, bool force, uintptr_t* output) {
  uint8_t recompute = force ? 1 : 0;
  return ZelGaborSpH(coefficients, 0, 0.0, order, 1.0, 1.0, 0, 0, &recompute, output);
}

void Fresh(benchmark::State& state) {
  Coefficients c;
  if (c.Transform() != 0) state.SkipWithError("transform failed");
  uintptr_t output = 0;
  const auto order = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    if (Spectrogram(c.ref, order, true, &output) != 0) state.SkipWithError("spectrogram failed");
  }
  ZelDisposeRefH(output);
}

void Incremental(benchmark::State& state) {
  Coefficients c;
  if (c.Transform() != 0) state.SkipWithError("transform failed");
  uintptr_t output = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (Spectrogram(c.ref, 3, true, &output) != 0) state.SkipWithError("spectrogram failed");
    state.ResumeTiming();
    if (Spectrogram(c.ref, 4, false, &output) != 0) state.SkipWithError("step failed");
  }
  ZelDisposeRefH(output);
}

BENCHMARK(GaborTransform)->Unit(benchmark::kMillisecond);
BENCHMARK(Fresh)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(Incremental)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
