// DeNoise1D of 2^20 samples with an 8-tap orthogonal pair over 5 levels, universal threshold,
// soft shrinking, each level rescaled by its own noise estimate: the pipeline that
// bench/wavelet_denoise_bench.py times with numpy and PyWavelets (wavedec, per-level median,
// pywt.threshold, waverec) on the same sizes. The DWT and inverse alone give the floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/source/extension.h"
#include "wavelet/wavra.h"

namespace {

constexpr int kSamples = 1 << 20;
constexpr int kTaps = 8;
constexpr int kLevels = 5;

// Daubechies lowpass with four vanishing moments (published values).
constexpr double kLowpass[kTaps] = {0.2303778133088964,  0.7148465705529154,  0.6308807679298587,
                                    -0.0279837694168599, -0.1870348117190931, 0.0308413818355607,
                                    0.0328830116668852,  -0.0105974017850690};

struct Filters {
  double lo[kTaps], hi[kTaps], synLo[kTaps], synHi[kTaps];
  CoeffMox analysis, synthesis;
  Filters() {
    for (int n = 0; n < kTaps; ++n) {
      lo[n] = kLowpass[n];
      hi[n] = (n % 2 ? -1.0 : 1.0) * kLowpass[kTaps - 1 - n];
    }
    for (int n = 0; n < kTaps; ++n) {
      synLo[n] = lo[kTaps - 1 - n];
      synHi[n] = hi[kTaps - 1 - n];
    }
    analysis = {lo, kTaps, hi, kTaps};
    synthesis = {synLo, kTaps, synHi, kTaps};
  }
};

// A smooth signal with Gaussian noise, as a denoiser meets it.
std::vector<double> Signal() {
  std::mt19937_64 rng(1);
  std::normal_distribution<double> noise(0.0, 0.3);
  std::vector<double> x(kSamples);
  for (int i = 0; i < kSamples; ++i) {
    x[i] = std::sin(2e-4 * i) + (i > kSamples / 3 ? 1.0 : 0.0) + noise(rng);
  }
  return x;
}

void BM_DeNoise1D(benchmark::State& state) {
  const Filters f;
  const std::vector<double> x = Signal();
  std::vector<double> out(kSamples);
  for (auto _ : state) {
    const int32_t code = DeNoise1D(x.data(), kSamples, kLevels, 2, 1, 2, zel::ExtSymmetric,
                                   &f.analysis, &f.synthesis, 1, 0, out.data());
    if (code != 0) state.SkipWithError("DeNoise1D failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_DeNoise1D)->Unit(benchmark::kMillisecond);

// The transform pair alone, without thresholds: what the denoiser adds to it is the rest.
void BM_DWTAndInverse(benchmark::State& state) {
  const Filters f;
  const std::vector<double> x = Signal();
  std::vector<int32_t> lengths(kLevels + 2);
  int64_t m = kSamples, total = 0;
  for (int j = 0; j < kLevels; ++j) {
    m = (m + kTaps - 1 - 1 + 1) / 2;  // ceil((m + L - p) / 2) with L = 7, p = 1
    total += m;
  }
  total += m;
  std::vector<double> coeffs(total), out(kSamples);
  for (auto _ : state) {
    int32_t code =
        DWT(x.data(), kSamples, f.lo, kTaps, f.hi, kTaps, nullptr, nullptr, kLevels,
            zel::ExtSymmetric, 1, coeffs.data(), int32_t(total), lengths.data(), kLevels + 2);
    code |= invDWT(coeffs.data(), int32_t(total), lengths.data(), kLevels + 2, f.synLo, kTaps,
                   f.synHi, kTaps, 1, out.data(), kSamples);
    if (code != 0) state.SkipWithError("DWT failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_DWTAndInverse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
