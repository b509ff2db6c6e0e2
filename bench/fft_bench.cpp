// Forward transforms, complex and real, of this engine against FFTW as its users call it: the
// interleaved complex-to-complex transform and the real-to-complex one (r2c), planned with
// FFTW_MEASURE. Plans are made once, outside the timed loop. Both engines' arrays come from
// fftw_malloc: with arrays from the heap, where each lands depends on what the benchmarks before
// it freed, and the time of a transform of 2^14 points moved by a third with it.
//
// Names read kind/engine/n, e.g. complex/fftw_measure/1024:
//   ours                   this engine at the widest kernel level the processor has
//   ours_avx2              this engine forced to the AVX2 copy of the four-lane kernels, on
//                          processors whose widest level is the AVX-512VL copy
//   ours_2lane             this engine forced to the two-lane kernels (what other processors run)
//   fftw_measure           complex: interleaved c2c, FFTW_MEASURE (the peer)
//   fftw_r2c_measure       real: r2c, FFTW_MEASURE (the peer)
//   fftw_split_measure     complex: split arrays (our layout), FFTW_MEASURE, for reference
//   fftw_r2hc_measure      real: r2r R2HC (our halfcomplex order), FFTW_MEASURE, for reference
//   fftw_estimate          the peer's transform planned with FFTW_ESTIMATE, no wisdom present
//   fftw_measure_nosimd    the peer's transform planned with FFTW_MEASURE | FFTW_NO_SIMD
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

#include "core/source/cpu_features.h"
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

// n doubles from fftw_malloc holding `values` (or zeros), freed with the holder.
class FftwReals {
 public:
  explicit FftwReals(std::size_t n, const std::vector<double>& values = {})
      : data_(fftw_alloc_real(n)) {
    for (std::size_t j = 0; j < n; ++j) data_[j] = j < values.size() ? values[j] : 0.0;
  }
  ~FftwReals() { fftw_free(data_); }
  FftwReals(const FftwReals&) = delete;
  FftwReals& operator=(const FftwReals&) = delete;
  double* data() const { return data_; }

 private:
  double* data_;
};

// Plans are cached per kernel level, so forcing a level before acquiring gives that level's
// plan; the level is put back before the measurement ends.
zel::fft::FFTPlan* AcquireAt(int n, zel::VectorLevel level) {
  zel::ForceVectorLevel(level);
  zel::fft::FFTPlan* plan = zel::fft::AcquireFFTPlan(n);
  zel::ClearForcedVectorLevel();
  return plan;
}

void ComplexOurs(benchmark::State& state, int n, zel::VectorLevel level) {
  const std::size_t size = static_cast<std::size_t>(n);
  const FftwReals re(size, RandomSignal(n, 1)), im(size, RandomSignal(n, 2));
  const FftwReals outRe(size), outIm(size);
  zel::fft::FFTPlan* plan = AcquireAt(n, level);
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

void RealOurs(benchmark::State& state, int n, zel::VectorLevel level) {
  const FftwReals in(static_cast<std::size_t>(n), RandomSignal(n, 3));
  const FftwReals out(static_cast<std::size_t>(n));
  zel::fft::FFTPlan* plan = AcquireAt(n, level);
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

// FFTW_ESTIMATE plans use whatever wisdom the measured plans left behind; forgetting it first
// makes them what a fresh process gets.
unsigned PrepareFlags(unsigned flags) {
  if (flags & FFTW_ESTIMATE) fftw_forget_wisdom();
  return flags;
}

void ComplexFftw(benchmark::State& state, int n, unsigned flags) {
  fftw_complex* in = fftw_alloc_complex(static_cast<std::size_t>(n));
  fftw_complex* out = fftw_alloc_complex(static_cast<std::size_t>(n));
  // Planning with FFTW_MEASURE overwrites the arrays: fill them afterwards.
  fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, PrepareFlags(flags));
  if (!plan) {
    state.SkipWithError("no FFTW plan");
  } else {
    const std::vector<double> re = RandomSignal(n, 1), im = RandomSignal(n, 2);
    for (int j = 0; j < n; ++j) {
      in[j][0] = re[j];
      in[j][1] = im[j];
    }
    for (auto _ : state) {
      fftw_execute(plan);
      benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    ReportFlops(state, n, 1.0);
  }
  fftw_free(in);
  fftw_free(out);
}

void ComplexSplitFftw(benchmark::State& state, int n, unsigned flags) {
  // One block for the real and the imaginary parts of each array: planning with
  // FFTW_MEASURE|FFTW_NO_SIMD at n = 65536 crashed inside FFTW 3.3.10 on this machine with
  // separately allocated halves, and does not with one block.
  std::vector<double> in(2 * static_cast<std::size_t>(n)), out(in.size());
  double* re = in.data();
  double* im = re + n;
  fftw_iodim dim{n, 1, 1};
  fftw_plan plan = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, out.data(), out.data() + n,
                                            PrepareFlags(flags));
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
  double* in = fftw_alloc_real(static_cast<std::size_t>(n));
  fftw_complex* out = fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, PrepareFlags(flags));
  if (!plan) {
    state.SkipWithError("no FFTW plan");
  } else {
    const std::vector<double> signal = RandomSignal(n, 3);
    std::copy(signal.begin(), signal.end(), in);
    for (auto _ : state) {
      fftw_execute(plan);
      benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    ReportFlops(state, n, 0.5);
  }
  fftw_free(in);
  fftw_free(out);
}

void RealHalfcomplexFftw(benchmark::State& state, int n, unsigned flags) {
  std::vector<double> in(static_cast<std::size_t>(n)), out(in.size());
  fftw_plan plan = fftw_plan_r2r_1d(n, in.data(), out.data(), FFTW_R2HC, PrepareFlags(flags));
  if (!plan) {
    state.SkipWithError("no FFTW plan");
    return;
  }
  in = RandomSignal(n, 3);
  for (auto _ : state) {
    fftw_execute_r2r(plan, in.data(), out.data());
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
  ReportFlops(state, n, 0.5);
}

using Runner = void (*)(benchmark::State&, int, unsigned);

struct FftwRow {
  const char* name;
  Runner run;
  unsigned flags;
};

const FftwRow kComplexRows[] = {{"fftw_measure", ComplexFftw, FFTW_MEASURE},
                                {"fftw_split_measure", ComplexSplitFftw, FFTW_MEASURE},
                                {"fftw_estimate", ComplexFftw, FFTW_ESTIMATE},
                                {"fftw_measure_nosimd", ComplexFftw, FFTW_MEASURE | FFTW_NO_SIMD}};
const FftwRow kRealRows[] = {{"fftw_r2c_measure", RealFftw, FFTW_MEASURE},
                             {"fftw_r2hc_measure", RealHalfcomplexFftw, FFTW_MEASURE},
                             {"fftw_estimate", RealFftw, FFTW_ESTIMATE},
                             {"fftw_measure_nosimd", RealFftw, FFTW_MEASURE | FFTW_NO_SIMD}};

// A row of ours: its name and the kernel level it runs.
struct OursRow {
  const char* name;
  zel::VectorLevel level;
};

}  // namespace

// For each kind and length, ours and the FFTW plans run back to back, so that all see the same
// machine load.
int main(int argc, char** argv) {
  std::vector<int> lengths;
  for (int n = 64; n <= 65536; n *= 2) lengths.push_back(n);
  for (int n : {1 << 20, 1000, 1081, 1009, 10007, 15015}) lengths.push_back(n);
  std::vector<OursRow> oursRows{{"ours", zel::DetectedVectorLevel()}};
  if (zel::DetectedVectorLevel() == zel::VectorLevel::kAvx512) {
    oursRows.push_back({"ours_avx2", zel::VectorLevel::kAvx2Fma});
  }
  oursRows.push_back({"ours_2lane", zel::VectorLevel::kScalar});
  for (const char* kind : {"complex", "real"}) {
    const bool complex = kind[0] == 'c';
    for (int n : lengths) {
      char name[64];
      for (const OursRow& row : oursRows) {
        std::snprintf(name, sizeof name, "%s/%s/%d", kind, row.name, n);
        benchmark::RegisterBenchmark(name, [n, complex, row](benchmark::State& state) {
          complex ? ComplexOurs(state, n, row.level) : RealOurs(state, n, row.level);
        });
      }
      for (const FftwRow& row : complex ? kComplexRows : kRealRows) {
        std::snprintf(name, sizeof name, "%s/%s/%d", kind, row.name, n);
        benchmark::RegisterBenchmark(
            name, [n, row](benchmark::State& state) { row.run(state, n, row.flags); });
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
