// The STFT spectrogram of 2^20 real samples (Hann window of 512, step 128, 512 bins), plain and
// reassigned, beside a plain spectrogram loop on FFTW's r2c transform producing the same frames
// and the same powers, with and without FFTW's SIMD codelets.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"

namespace {

constexpr int32_t kLength = 1 << 20, kWindow = 512, kStep = 128, kBins = 512;
constexpr int64_t kFrames = (kLength - kWindow) / kStep + 1;

const std::vector<double>& Signal() {
  static const std::vector<double> x = [] {
    std::mt19937 rng(1);
    std::normal_distribution<double> g;
    std::vector<double> v(kLength);
    for (auto& s : v) s = g(rng);
    return v;
  }();
  return x;
}

std::vector<double> Hann() {
  std::vector<double> w(kWindow);
  for (int m = 0; m < kWindow; ++m) w[m] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * m / kWindow);
  return w;
}

void Ours(benchmark::State& state, bool reassign) {
  const int32_t len = kLength, wlen = kWindow;
  HostArrayHandle signal = QrtNewArray(10, 1, &len);
  HostArrayHandle window = QrtNewArray(10, 1, &wlen);
  std::copy(Signal().begin(), Signal().end(), static_cast<double*>(QrtElements(signal, 10, 1)));
  const auto w = Hann();
  std::copy(w.begin(), w.end(), static_cast<double*>(QrtElements(window, 10, 1)));
  const STFTSettings settings{window, kStep, kBins};
  uintptr_t ref = 0;
  ZelCreateRefH(&ref);
  const uint8_t flag = reassign ? 1 : 0;
  for (auto _ : state) {
    if (ZelReSTFTSpH(ref, signal, &settings, &flag) != 0) state.SkipWithError("STFT failed");
  }
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
  ZelDisposeRefH(ref);
  QrtFreeArray(signal);
  QrtFreeArray(window);
}

void Fftw(benchmark::State& state, unsigned flags) {
  const auto w = Hann();
  double* frame = fftw_alloc_real(kBins);
  fftw_complex* spectrum = fftw_alloc_complex(kBins / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(kBins, frame, spectrum, flags);
  std::vector<double> S(kFrames * (kBins / 2));
  const double* x = Signal().data();
  for (auto _ : state) {
    for (int64_t i = 0; i < kFrames; ++i) {
      for (int m = 0; m < kWindow; ++m) frame[m] = x[i * kStep + m] * w[m];
      fftw_execute(plan);
      double* row = S.data() + i * (kBins / 2);
      for (int k = 0; k < kBins / 2; ++k) {
        row[k] = (spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1]) / kBins;
      }
    }
    benchmark::DoNotOptimize(S.data());
  }
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
  fftw_destroy_plan(plan);
  fftw_free(frame);
  fftw_free(spectrum);
}

BENCHMARK_CAPTURE(Ours, chirpa_plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, chirpa_reassigned, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fftw, fftw_measure, FFTW_MEASURE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fftw, fftw_measure_nosimd, FFTW_MEASURE | FFTW_NO_SIMD)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
