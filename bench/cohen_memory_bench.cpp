// Working memory and time of the generated-kernel Cohen distributions on a long signal: 2^20
// samples, 512 bins, time step 16 (a 65536 x 256 output). The kernel is made a lag row at a time,
// so the working memory follows the output, not the N x D kernel (512 x 2^20 doubles, 4 GiB).
// Counters: peak working memory and the output's size in MiB, and the time per output cell,
// beside the Wigner-Ville distribution of the same signal and settings.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/source/memory/allocation.h"
#include "standins/qrt/qrt.h"
#include "timefreq/exports/chirpa.h"

namespace {

constexpr int32_t kLength = 1 << 20, kBins = 512, kStep = 16;
constexpr double kCells = static_cast<double>(kLength / kStep) * (kBins / 2);
constexpr double kMiB = 1024.0 * 1024.0;

struct LongSignal {
  HostArrayHandle handle;
  uintptr_t ref = 0;
  LongSignal() {
    const int32_t len = kLength;
    handle = QrtNewArray(10, 1, &len);
    std::mt19937 rng(5);
    std::normal_distribution<double> g;
    auto* x = static_cast<double*>(QrtElements(handle, 10, 1));
    for (int32_t n = 0; n < kLength; ++n) x[n] = g(rng);
    ZelCreateRefH(&ref);
  }
  ~LongSignal() {
    ZelDisposeRefH(ref);
    QrtFreeArray(handle);
  }
};

// Peak bytes above those held before the call, less the output matrix: the call's working memory.
void Report(benchmark::State& state, std::size_t base) {
  const double output = kCells * sizeof(double);
  const double working = static_cast<double>(zel::testing::PeakBytes() - base) - output;
  state.counters["peak_working_MiB"] = working / kMiB;
  state.counters["output_MiB"] = output / kMiB;
  state.counters["working_over_output"] = working / output;
  state.counters["ns_per_cell"] = benchmark::Counter(
      kCells * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One call on a fresh object (Iterations(1)), so the output is allocated once.
template <class Call>
void Measure(benchmark::State& state, Call call) {
  LongSignal s;
  zel::testing::ResetPeakBytes();
  const std::size_t base = zel::testing::PeakBytes();
  for (auto _ : state) {
    if (call(s) != 0) state.SkipWithError("the call failed");
  }
  Report(state, base);
}

void Cohen(benchmark::State& state, bool cone) {
  const uint8_t analytic = 0, coneFlag = cone;
  Measure(state, [&](LongSignal& s) {
    return ZelReConeAndCWDH(s.ref, s.handle, 1.0, kBins, kStep, &analytic, &coneFlag);
  });
}

void WignerVille(benchmark::State& state) {
  const uint8_t analytic = 0;
  Measure(state,
          [&](LongSignal& s) { return ZelReWVDH(s.ref, s.handle, kBins, kStep, &analytic); });
}

BENCHMARK_CAPTURE(Cohen, choi_williams, false)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(Cohen, cone, true)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(WignerVille)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
