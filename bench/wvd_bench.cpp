// The Wigner-Ville distribution of 4096 real samples (256 bins, every sample; interpolated and
// analytic paths) and the Choi-Williams distribution (256 bins, time step 4), each beside the
// engine's own FFTs that the computation needs: one lag-width transform per row for the WVD;
// for the Cohen class the Doppler transforms of lengths D and Dn for every lag plus one
// lag-width transform per row. Counters give the time per output cell.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "fft/fft.h"
#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"

namespace {

namespace fft = zel::fft;

constexpr int32_t kLength = 4096, kBins = 256;
constexpr int32_t kCohenStep = 4;
constexpr int32_t kCohenRows = kLength / kCohenStep;  // n
constexpr int32_t kDoppler = kLength;                 // D = NextPowerOfTwo(H n)
constexpr int32_t kDecimated = kCohenRows;            // Dn

std::vector<double> Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g;
  std::vector<double> v(n);
  for (auto& s : v) s = g(rng);
  return v;
}

struct HostSignal {
  HostArrayHandle handle;
  uintptr_t ref = 0;
  HostSignal() {
    const int32_t len = kLength;
    handle = QrtNewArray(10, 1, &len);
    const auto x = Random(kLength, 1);
    std::copy(x.begin(), x.end(), static_cast<double*>(QrtElements(handle, 10, 1)));
    ZelCreateRefH(&ref);
  }
  ~HostSignal() {
    ZelDisposeRefH(ref);
    QrtFreeArray(handle);
  }
};

void PerCell(benchmark::State& state, double cells) {
  // An inverted rate is seconds per unit; counting units of 1e-9 cells gives ns per cell.
  state.counters["ns_per_cell"] = benchmark::Counter(
      cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void WVD(benchmark::State& state, bool analytic) {
  HostSignal s;
  const uint8_t flag = analytic;
  for (auto _ : state) {
    if (ZelReWVDH(s.ref, s.handle, kBins, 1, &flag) != 0) state.SkipWithError("WVD failed");
  }
  PerCell(state, static_cast<double>(kLength) * (kBins / 2));
}

void ChoiWilliams(benchmark::State& state) {
  HostSignal s;
  const uint8_t analytic = 0, cone = 0;
  for (auto _ : state) {
    if (ZelReConeAndCWDH(s.ref, s.handle, 0.5, kBins, kCohenStep, &analytic, &cone) != 0) {
      state.SkipWithError("Choi-Williams failed");
    }
  }
  PerCell(state, static_cast<double>(kCohenRows) * (kBins / 2));
}

// count real transforms of length n (forward, or inverse from a refreshed halfcomplex input).
struct RealTransforms {
  fft::FFTPlan* plan;
  int32_t n;
  std::vector<double> source, in, out;
  explicit RealTransforms(int32_t length)
      : plan(fft::AcquireFFTPlan(length)),
        n(length),
        source(Random(length, 2)),
        in(length),
        out(length) {}
  ~RealTransforms() { fft::ReleaseFFTPlan(plan); }
  bool Run(bool inverse) {
    if (!inverse) return fft::RealFFT(plan, source.data(), out.data(), 1, 1, n) == 0;
    std::memcpy(in.data(), source.data(), n * sizeof(double));
    return fft::InverseRealFFT(plan, in.data(), out.data(), 1, 1, n) == 0;
  }
};

// The WVD's FFTs: one lag-width transform per row (interpolated: forward of N; analytic: inverse
// of N/2).
void WVDTransforms(benchmark::State& state, bool analytic) {
  RealTransforms lagWidth(analytic ? kBins / 2 : kBins);
  for (auto _ : state) {
    for (int32_t j = 0; j < kLength; ++j) {
      if (!lagWidth.Run(analytic)) state.SkipWithError("FFT failed");
    }
    benchmark::DoNotOptimize(lagWidth.out.data());
  }
  PerCell(state, static_cast<double>(kLength) * (kBins / 2));
}

// The Choi-Williams distribution's FFTs (interpolated path, N lags): for every lag a forward
// transform of D and an inverse of Dn, then a forward lag-width transform of N for every row.
void ChoiWilliamsTransforms(benchmark::State& state) {
  RealTransforms doppler(kDoppler), decimated(kDecimated), lagWidth(kBins);
  for (auto _ : state) {
    for (int32_t i = 0; i < kBins; ++i) {
      if (!doppler.Run(false) || !decimated.Run(true)) state.SkipWithError("FFT failed");
    }
    for (int32_t j = 0; j < kCohenRows; ++j) {
      if (!lagWidth.Run(false)) state.SkipWithError("FFT failed");
    }
    benchmark::DoNotOptimize(lagWidth.out.data());
  }
  PerCell(state, static_cast<double>(kCohenRows) * (kBins / 2));
}

}  // namespace

BENCHMARK_CAPTURE(WVD, interpolated, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WVDTransforms, interpolated, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WVD, analytic, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WVDTransforms, analytic, true)->Unit(benchmark::kMillisecond);
BENCHMARK(ChoiWilliams)->Unit(benchmark::kMillisecond);
BENCHMARK(ChoiWilliamsTransforms)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
