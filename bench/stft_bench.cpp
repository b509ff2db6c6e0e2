// The STFT spectrogram of 2^20 real samples (Hann window of 512, step 128, 512 bins), beside a
// plain spectrogram loop on FFTW's r2c transform (FFTW_MEASURE) producing the same frames and
// the same powers, with and without FFTW's SIMD codelets:
//   chirpa_plain_engine   the frame engine into a matrix of the caller's
//   chirpa_plain          the exported entry point, the result read back into a host array
//   chirpa_reassigned     the same for the reassigned spectrogram
//   fftw_r2c_measure      the peer's loop (fftw_r2c_measure_nosimd: without SIMD)
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/stft/spectrogram.h"

namespace {

// The window length equals the transform length, so every frame fills the whole FFT input and
// needs no zero padding.
constexpr int32_t kLength = 1 << 20, kWindow = 512, kStep = 128, kBins = 512;
// Only whole frames count: (1048576 - 512) / 128 + 1 = 8189 frames, the last starting at sample
// 1048064.
constexpr int64_t kFrames = (kLength - kWindow) / kStep + 1;

// Gaussian noise from a fixed seed, built once on first call and then shared by every benchmark,
// so all of them see the same input.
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
  // Dividing by kWindow rather than kWindow - 1 gives the periodic Hann window: w[0] = 0 and
  // w[256] = 1.
  for (int m = 0; m < kWindow; ++m) w[m] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * m / kWindow);
  return w;
}

void FramesPerSecond(benchmark::State& state) {
  // With the iteration-invariant rate, kFrames is multiplied by the iteration count and divided by
  // the elapsed time, giving frames per second.
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

void Engine(benchmark::State& state) {
  const auto w = Hann();
  const zel::tf::AnalysisFrame frame{w.data(), kWindow, kStep, kBins};
  // One row of kBins / 2 powers per frame; the Nyquist bin is left out, as in the FFTW loop below.
  std::vector<double> S(kFrames * (kBins / 2));
  for (auto _ : state) {
    if (zel::tf::RealPowerSpectrogram(Signal().data(), kLength, frame, S.data()) != zel::kOk) {
      state.SkipWithError("spectrogram failed");
    }
    benchmark::DoNotOptimize(S.data());
  }
  FramesPerSecond(state);
}

void Ours(benchmark::State& state, bool reassign) {
  const int32_t len = kLength, wlen = kWindow, none[2] = {0, 0};
  HostArrayHandle signal = QrtNewArray(10, 1, &len);
  HostArrayHandle window = QrtNewArray(10, 1, &wlen);
  // Both output arrays start with zero dimensions and are handed to ZelGetDataH on every
  // iteration.
  HostArrayHandle result = QrtNewArray(10, 2, none);
  HostArrayHandle unused = QrtNewArray(13, 2, none);
  std::copy(Signal().begin(), Signal().end(), static_cast<double*>(QrtElements(signal, 10, 1)));
  const auto w = Hann();
  std::copy(w.begin(), w.end(), static_cast<double*>(QrtElements(window, 10, 1)));
  const STFTSettings settings{window, kStep, kBins};
  uintptr_t ref = 0;
  ZelCreateRefH(&ref);
  const uint8_t flag = reassign ? 1 : 0;
  for (auto _ : state) {
    // Each iteration both recomputes the spectrogram on the same ref and reads it back, so both
    // steps are timed.
    if (ZelReSTFTSpH(ref, signal, &settings, &flag) != 0 ||
        ZelGetDataH(ref, 0, result, unused) != 0) {
      state.SkipWithError("STFT failed");
    }
  }
  FramesPerSecond(state);
  ZelDisposeRefH(ref);
  for (HostArrayHandle h : {signal, window, result, unused}) QrtFreeArray(h);
}

void Fftw(benchmark::State& state, unsigned flags) {
  const auto w = Hann();
  double* frame = fftw_alloc_real(kBins);
  fftw_complex* spectrum = fftw_alloc_complex(kBins / 2 + 1);
  // Planning happens once, before the loop; FFTW_MEASURE may overwrite frame and spectrum, which
  // is harmless because frame is refilled before each execute.
  fftw_plan plan = fftw_plan_dft_r2c_1d(kBins, frame, spectrum, flags);
  std::vector<double> S(kFrames * (kBins / 2));
  const double* x = Signal().data();
  for (auto _ : state) {
    for (int64_t i = 0; i < kFrames; ++i) {
      // The last frame reads x[8188 * 128 + 511] = x[1048575], the final sample.
      for (int m = 0; m < kWindow; ++m) frame[m] = x[i * kStep + m] * w[m];
      fftw_execute(plan);
      double* row = S.data() + i * (kBins / 2);
      for (int k = 0; k < kBins / 2; ++k) {
        // Squared magnitude divided by kBins, written row by row into the same layout as the
        // engine's output.
        row[k] = (spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1]) / kBins;
      }
    }
    benchmark::DoNotOptimize(S.data());
  }
  FramesPerSecond(state);
  fftw_destroy_plan(plan);
  fftw_free(frame);
  fftw_free(spectrum);
}

BENCHMARK(Engine)->Name("chirpa_plain_engine")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, chirpa_plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, chirpa_reassigned, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fftw, fftw_r2c_measure, FFTW_MEASURE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fftw, fftw_r2c_measure_nosimd, FFTW_MEASURE | FFTW_NO_SIMD)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
