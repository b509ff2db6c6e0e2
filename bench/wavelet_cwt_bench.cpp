// CWT of 2^14 samples at the 64 scales 1 .. 64 with the Mexican hat, time step 1: the library
// against the literal rule (two correlations of the signal with the sampled integral, one sample
// apart, as PyWavelets' 'conv' method computes them with a full convolution and a difference).
// PyWavelets itself is timed beside this program by bench/wavelet_cwt_peer.py on the same input
// size; the ratios go into the report.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "wavelet/builtin_wavelets.h"
#include "wavelet/wavra.h"

namespace {

constexpr int kSamples = 1 << 14;
constexpr int kScales = 64;

std::vector<double> Signal() {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> x(kSamples);
  for (double& v : x) v = d(rng);
  return x;
}

std::vector<double> Scales() {
  std::vector<double> a(kScales);
  for (int j = 0; j < kScales; ++j) a[j] = j + 1.0;
  return a;
}

void BM_LibraryCwt(benchmark::State& state) {
  const int step = int(state.range(0));
  const std::vector<double> x = Signal(), scales = Scales();
  std::vector<double> out(std::size_t(kSamples / step) * kScales), grid(1024), table(1024);
  CoeffMox record{grid.data(), 0, table.data(), 0};
  for (auto _ : state) {
    if (CWT(x.data(), kSamples, 0, nullptr, 0, 0.0, scales.data(), kScales, step, out.data(),
            &record) != 0) {
      state.SkipWithError("CWT failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_LibraryCwt)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// The rule as written, per scale: W[k] = T[floor(k / (a delta))], A_i and B_i as two plain
// dot products over the zero-extended signal, out = -sqrt(j + 1)·(B - A). Buffers are sized
// outside the timed loop.
void BM_TwoCorrelations(benchmark::State& state) {
  const std::vector<double> x = Signal(), scales = Scales();
  zel::wav::WaveletTable t{};
  if (!zel::wav::BuiltinWaveletTable(zel::wav::MexicanHat, &t)) {
    state.SkipWithError("no table");
    return;
  }
  const double span = t.grid[t.count - 1] - t.grid[0], delta = t.grid[1] - t.grid[0];
  const int longest = int(std::floor(span * kScales)) + 1;
  std::vector<double> padded(kSamples + 2 * longest + 2, 0.0), w(longest),
      out(std::size_t(kSamples) * kScales);
  std::copy(x.begin(), x.end(), padded.begin() + longest);
  for (auto _ : state) {
    for (int j = 0; j < kScales; ++j) {
      const double a = scales[j];
      const int length = int(std::floor(span * a)) + 1;
      for (int k = 0; k < length; ++k) w[k] = t.integrated[int(std::floor(k / (a * delta)))];
      const int e = std::max(0, (length - 2) / 2);
      const double factor = -std::sqrt(j + 1.0);
      for (int i = 0; i < kSamples; ++i) {
        const double* s = padded.data() + longest + i + e - (length - 1);
        double sumA = 0.0, sumB = 0.0;
        for (int m = 0; m < length; ++m) {
          sumA += w[m] * s[m];
          sumB += w[m] * s[m + 1];
        }
        out[std::size_t(i) * kScales + j] = factor * (sumB - sumA);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_TwoCorrelations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
