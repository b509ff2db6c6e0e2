// Forward transforms, complex and real, of this engine against FFTW planned three ways (plans
// made once, outside the timed loop): FFTW_MEASURE, FFTW_ESTIMATE and FFTW_MEASURE|FFTW_NO_SIMD.
// All engines see the same layout: split complex arrays (real and imaginary parts apart, unit
// stride) and, for real input, the halfcomplex spectrum, which FFTW's r2r FFTW_R2HC writes in
// exactly our order. Names read kind/engine/n, e.g. complex/fftw_measure/1024.
//
//   bench_fft_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//                   --benchmark_out=fft.json --benchmark_out_format=json
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "fft/fft.h"

namespace {

std::vector<double> RandomSignal(int n, unsigned seed) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> v(static_cast<std::size_t>(n));
  for (double& x : v) x = uniform(engine);
  return v;
}

// The customary 5 n log2 n "flops" of a complex transform (half for real input), as a rate.
void ReportFlops(benchmark::State& state, int n, double share) {
  state.counters["mflops"] =
      benchmark::Counter(share * 5.0 * n * std::log2(double(n)) * double(state.iterations()) * 1e-6,
                         benchmark::Counter::kIsRate);
}

void ComplexOurs(benchmark::State& state, int n) {
  const std::vector<double> re = RandomSignal(n, 1), im = RandomSignal(n, 2);
  std::vector<double> outRe(re.size()), outIm(im.size());
  zel::fft::FFTPlan* plan = zel::fft::AcquireFFTPlan(n);
  if (!plan) {
    state.SkipWithError("no plan");
    return;
  }
  for (auto _ : state) {
    const zel::Status status =
        zel::fft::ComplexFFT(plan, re.data(), im.data(), outRe.data(), outIm.data(), 1, 1, n);
    benchmark::DoNotOptimize(status);
    benchmark::ClobberMemory();
  }
  zel::fft::ReleaseFFTPlan(plan);
  ReportFlops(state, n, 1.0);
}

void RealOurs(benchmark::State& state, int n) {
  const std::vector<double> in = RandomSignal(n, 3);
  std::vector<double> out(in.size());
  zel::fft::FFTPlan* plan = zel::fft::AcquireFFTPlan(n);
  if (!plan) {
    state.SkipWithError("no plan");
    return;
  }
  for (auto _ : state) {
    const zel::Status status = zel::fft::RealFFT(plan, in.data(), out.data(), 1, 1, n);
    benchmark::DoNotOptimize(status);
    benchmark::ClobberMemory();
  }
  zel::fft::ReleaseFFTPlan(plan);
  ReportFlops(state, n, 0.5);
}

void ComplexFftw(benchmark::State& state, int n, unsigned flags) {
  // One block for the real and the imaginary parts of each array: planning with
  // FFTW_MEASURE|FFTW_NO_SIMD at n = 65536 crashed inside FFTW 3.3.10 on this machine with
  // separately allocated halves, and does not with one block.
  std::vector<double> in(2 * static_cast<std::size_t>(n)), out(in.size());
  double* re = in.data();
  double* im = re + n;
  fftw_iodim dim{n, 1, 1};
  // Planning with FFTW_MEASURE overwrites the arrays: fill them afterwards.
  fftw_plan plan =
      fftw_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, out.data(), out.data() + n, flags);
  if (!plan) {
    state.SkipWithError("no FFTW plan");
    return;
  }
  const std::vector<double> signalRe = RandomSignal(n, 1), signalIm = RandomSignal(n, 2);
  std::copy(signalRe.begin(), signalRe.end(), re);
  std::copy(signalIm.begin(), signalIm.end(), im);
  for (auto _ : state) {
    fftw_execute_split_dft(plan, re, im, out.data(), out.data() + n);
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
  ReportFlops(state, n, 1.0);
}

void RealFftw(benchmark::State& state, int n, unsigned flags) {
  std::vector<double> in(static_cast<std::size_t>(n)), out(in.size());
  fftw_plan plan = fftw_plan_r2r_1d(n, in.data(), out.data(), FFTW_R2HC, flags);
  in = RandomSignal(n, 3);
  for (auto _ : state) {
    fftw_execute_r2r(plan, in.data(), out.data());
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
  ReportFlops(state, n, 0.5);
}

struct FftwFlavour {
  const char* name;
  unsigned flags;
};
const FftwFlavour kFlavours[] = {{"fftw_measure", FFTW_MEASURE},
                                 {"fftw_estimate", FFTW_ESTIMATE},
                                 {"fftw_measure_nosimd", FFTW_MEASURE | FFTW_NO_SIMD}};

}  // namespace

// For each kind and length, ours and the three FFTW plans run back to back, so that all see
// the same machine load.
int main(int argc, char** argv) {
  const int lengths[] = {64, 256, 1024, 4096, 16384, 65536, 1 << 20, 1000, 1081, 1009, 15015};
  for (const char* kind : {"complex", "real"}) {
    const bool complex = kind[0] == 'c';
    for (int n : lengths) {
      char name[64];
      std::snprintf(name, sizeof name, "%s/ours/%d", kind, n);
      benchmark::RegisterBenchmark(name, [n, complex](benchmark::State& state) {
        complex ? ComplexOurs(state, n) : RealOurs(state, n);
      });
      for (const FftwFlavour& flavour : kFlavours) {
        const unsigned flags = flavour.flags;
        std::snprintf(name, sizeof name, "%s/%s/%d", kind, flavour.name, n);
        benchmark::RegisterBenchmark(name, [n, complex, flags](benchmark::State& state) {
          complex ? ComplexFftw(state, n, flags) : RealFftw(state, n, flags);
        });
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
