// Complex and real forward transforms of powers of two, ours against FFTW planned with
// FFTW_MEASURE | FFTW_NO_SIMD on the same data layout: split complex arrays (real parts and
// imaginary parts apart, unit stride) and the halfcomplex real spectrum, which FFTW's R2HC
// transform writes in exactly our order.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdint>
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

void ReportFlops(benchmark::State& state, int n) {
  // The customary 5 n log2 n "flops" of a complex FFT, so that rates compare across sizes.
  int log2n = 0;
  while ((1 << log2n) < n) ++log2n;
  state.counters["mflops"] =
      benchmark::Counter(5.0 * n * log2n * state.iterations() * 1e-6, benchmark::Counter::kIsRate);
}

void BM_ComplexOurs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> re = RandomSignal(n, 1), im = RandomSignal(n, 2);
  std::vector<double> outRe(re.size()), outIm(im.size());
  zel::fft::FFTPlan* plan = zel::fft::AcquireFFTPlan(n);
  for (auto _ : state) {
    const zel::Status status =
        zel::fft::ComplexFFT(plan, re.data(), im.data(), outRe.data(), outIm.data(), 1, 1, n);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(outRe.data());
  }
  zel::fft::ReleaseFFTPlan(plan);
  ReportFlops(state, n);
}

void BM_ComplexFftw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> re = RandomSignal(n, 1), im = RandomSignal(n, 2);
  std::vector<double> outRe(re.size()), outIm(im.size());
  fftw_iodim dim{n, 1, 1};
  fftw_plan plan = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, re.data(), im.data(), outRe.data(),
                                            outIm.data(), FFTW_MEASURE | FFTW_NO_SIMD);
  const std::vector<double> fresh = RandomSignal(n, 1), freshIm = RandomSignal(n, 2);
  re = fresh;  // planning with FFTW_MEASURE overwrites the arrays
  im = freshIm;
  for (auto _ : state) {
    fftw_execute_split_dft(plan, re.data(), im.data(), outRe.data(), outIm.data());
    benchmark::DoNotOptimize(outRe.data());
  }
  fftw_destroy_plan(plan);
  ReportFlops(state, n);
}

void BM_RealOurs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> in = RandomSignal(n, 3);
  std::vector<double> out(in.size());
  zel::fft::FFTPlan* plan = zel::fft::AcquireFFTPlan(n);
  for (auto _ : state) {
    const zel::Status status = zel::fft::RealFFT(plan, in.data(), out.data(), 1, 1, n);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(out.data());
  }
  zel::fft::ReleaseFFTPlan(plan);
  ReportFlops(state, n);
}

void BM_RealFftw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> in(static_cast<std::size_t>(n)), out(in.size());
  fftw_plan plan =
      fftw_plan_r2r_1d(n, in.data(), out.data(), FFTW_R2HC, FFTW_MEASURE | FFTW_NO_SIMD);
  in = RandomSignal(n, 3);
  for (auto _ : state) {
    fftw_execute_r2r(plan, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  fftw_destroy_plan(plan);
  ReportFlops(state, n);
}

}  // namespace

// Ours and FFTW's run back to back for each size, so that both see the same machine load.
int main(int argc, char** argv) {
  for (int n = 16; n <= (1 << 16); n *= 2) {
    benchmark::RegisterBenchmark("ComplexOurs", BM_ComplexOurs)->Arg(n);
    benchmark::RegisterBenchmark("ComplexFftw", BM_ComplexFftw)->Arg(n);
  }
  for (int n = 16; n <= (1 << 16); n *= 2) {
    benchmark::RegisterBenchmark("RealOurs", BM_RealOurs)->Arg(n);
    benchmark::RegisterBenchmark("RealFftw", BM_RealFftw)->Arg(n);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
