// The adaptive chirplet pursuit on 2^14 samples: whole decompositions of 1, 10 and 100 atoms
// (the cost of atom 1 and, by differences, the cost per later atom), and one atom's coarse search
// done incrementally (only positions whose windows overlap the atom's refreshed range, either
// all transformed again or bounded and transformed only when they could win, as the pursuit
// does) against a naive recomputation of the whole table.
//
//   per later atom, atoms 2-10:    (T(10) - T(1)) / 9
//   per later atom, atoms 11-100:  (T(100) - T(10)) / 90
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "timefreq/gabor/adaptive_pursuit.h"
#include "timefreq/gabor/adaptive_search.h"

namespace {

constexpr std::int32_t kLength = 1 << 14;

// Sixty random chirplets of 8 to 128 samples' spread plus a little noise: enough structure that
// every one of 100 atoms still lowers the residual energy.
const std::vector<double>& TestSignal(bool complex) {
  static const auto make = [](bool cx) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> noise(0, 0.01);
    std::vector<double> x((cx ? 2 : 1) * kLength);
    for (double& v : x) v = noise(rng);
    for (int a = 0; a < 60; ++a) {
      const double sigma = 8 * std::pow(16.0, u(rng));
      const double t0 = kLength * u(rng), w0 = 0.2 + 2.7 * u(rng), beta = (u(rng) - 0.5) / sigma;
      const double amp = 0.5 + u(rng);
      const auto lo = static_cast<std::int64_t>(std::max(0.0, t0 - 9 * sigma));
      const auto hi = static_cast<std::int64_t>(std::min<double>(kLength - 1, t0 + 9 * sigma));
      for (std::int64_t n = lo; n <= hi; ++n) {
        const double d = n - t0;
        const double env = amp * std::exp(-d * d / (2 * sigma * sigma));
        const double ph = (w0 + beta * d / 2) * d;
        if (cx) {
          x[2 * n] += env * std::cos(ph);
          x[2 * n + 1] += env * std::sin(ph);
        } else {
          x[n] += env * std::cos(ph);
        }
      }
    }
    return x;
  };
  static const std::vector<double> realSignal = make(false), complexSignal = make(true);
  return complex ? complexSignal : realSignal;
}

void Pursuit(benchmark::State& state, bool complex) {
  const auto& x = TestSignal(complex);
  const auto atoms = static_cast<std::int32_t>(state.range(0));
  const auto maxWindow = static_cast<std::int32_t>(state.range(1));
  std::vector<double> coefficients(2 * atoms), parameters(4 * atoms), residual(x.size());
  zel::tf::PursuitSettings settings;
  settings.atomCount = atoms;
  settings.iterations = 15;
  settings.maxWindow = maxWindow;
  zel::tf::PursuitOutput out;
  out.coefficients = coefficients.data();
  out.parameters = parameters.data();
  out.residual = residual.data();
  for (auto _ : state) {
    const auto s = complex ? zel::tf::ComplexAdaptivePursuit(x.data(), kLength, settings, &out)
                           : zel::tf::RealAdaptivePursuit(x.data(), kLength, settings, &out);
    if (s != 0 || out.atoms != atoms) state.SkipWithError("pursuit stopped early");
    benchmark::DoNotOptimize(residual.data());
  }
  state.counters["residual_percent"] = out.energy;
}

void BM_RealPursuit(benchmark::State& state) {
  Pursuit(state, false);
}
void BM_ComplexPursuit(benchmark::State& state) {
  Pursuit(state, true);
}
// Arguments: atoms, largest window (0: the default, the power of two nearest the length, 2^14).
BENCHMARK(BM_RealPursuit)->ArgsProduct({{1, 10, 100}, {0, 1024}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComplexPursuit)->ArgsProduct({{1, 10, 100}, {0, 1024}})->Unit(benchmark::kMillisecond);

// One atom's coarse search (second argument: the largest window as above): state.range(0) = 0
// recomputes every position of every level (what a
// search without the incremental table would do after each atom); otherwise only the positions
// overlapping the refreshed range of an atom of that spread (4 sqrt(2) sigma either side).
void BM_CoarseSearch(benchmark::State& state) {
  const auto& x = TestSignal(false);
  zel::tf::ChirpletSearchTable table;
  const std::int64_t N0 = zel::tf::SearchWindow(static_cast<std::int32_t>(state.range(1)), kLength);
  if (table.Create(static_cast<std::int32_t>(N0), kLength, false, 0) != 0 ||
      table.Update(x.data(), 0, kLength - 1) != 0) {
    state.SkipWithError("table");
    return;
  }
  const double sigma = static_cast<double>(state.range(0));
  const double t0 = kLength / 2.0, W = 4 * std::numbers::sqrt2 * sigma;
  const double f = sigma == 0 ? 0 : std::floor(t0 - W),
               g = sigma == 0 ? kLength : std::ceil(t0 + W);
  for (auto _ : state) {
    if (table.Refresh(f, g) != 0) state.SkipWithError("refresh");
    benchmark::DoNotOptimize(table.InitialAtom());
  }
}
BENCHMARK(BM_CoarseSearch)
    ->ArgsProduct({{0, 8, 32, 128}, {0, 1024}})
    ->Unit(benchmark::kMicrosecond);

// The pursuit's own coarse search after one atom: the residual loses (and, on the next
// iteration, gets back) 70 % of a Gaussian burst of spread state.range(0) at the middle; the
// overlapped entries get bounds and only those that could win are transformed.
void BM_CoarseSearchBounded(benchmark::State& state) {
  const auto& x = TestSignal(false);
  zel::tf::ChirpletSearchTable table;
  const std::int64_t N0 = zel::tf::SearchWindow(static_cast<std::int32_t>(state.range(1)), kLength);
  if (table.Create(static_cast<std::int32_t>(N0), kLength, false, 0) != 0 ||
      table.Update(x.data(), 0, kLength - 1) != 0 || table.Refresh(0, kLength) != 0) {
    state.SkipWithError("table");
    return;
  }
  const double sigma = static_cast<double>(state.range(0));
  const double t0 = kLength / 2.0, W = 4 * std::numbers::sqrt2 * sigma;
  const auto first = static_cast<std::int64_t>(t0 - 9 * sigma),
             last = static_cast<std::int64_t>(t0 + 9 * sigma);
  std::vector<double> removed(x);
  for (std::int64_t n = first; n <= last; ++n) {
    const double d = (n - t0) / sigma;
    removed[n] *= 1 - 0.7 * std::exp(-d * d / 2);
  }
  bool toggle = false;
  for (auto _ : state) {
    toggle = !toggle;
    if (table.Update(toggle ? removed.data() : x.data(), first, last) != 0) {
      state.SkipWithError("update");
    }
    table.Invalidate(std::floor(t0 - W), std::ceil(t0 + W));
    if (table.Resolve() != 0) state.SkipWithError("resolve");
    benchmark::DoNotOptimize(table.InitialAtom());
  }
}
BENCHMARK(BM_CoarseSearchBounded)
    ->ArgsProduct({{8, 32, 128}, {0, 1024}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
