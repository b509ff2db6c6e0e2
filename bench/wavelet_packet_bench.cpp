// Wavelet-packet decomposition of 2^16 samples to depth 6 with an 8-tap orthogonal pair in
// symmetric mode: the decomposition alone (the user entropy, a constant, costs nothing), with
// the Shannon entropy of every node, and the optimal-node search over the result. The peer is
// PyWavelets as its users call it, WaveletPacket(...).get_level(6) plus numpy entropies of
// every node: run bench/wavelet_packet_peer.py beside this program for its times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/source/extension.h"
#include "wavelet/entropy.h"
#include "wavelet/wavra.h"

namespace {

constexpr int kSamples = 1 << 16;
constexpr int kDepth = 6;
constexpr int kTaps = 8;

// Daubechies lowpass with four vanishing moments (published values).
constexpr double kLowpass[kTaps] = {0.2303778133088964,  0.7148465705529154,  0.6308807679298587,
                                    -0.0279837694168599, -0.1870348117190931, 0.0308413818355607,
                                    0.0328830116668852,  -0.0105974017850690};

struct Filters {
  double lo[kTaps], hi[kTaps], synLo[kTaps], synHi[kTaps];
  CoeffMox analysis, synthesis;
  Filters() {
    for (int n = 0; n < kTaps; ++n) {
      lo[n] = kLowpass[kTaps - 1 - n];  // the decomposition filter as PyWavelets lists it
      hi[n] = (n % 2 ? 1.0 : -1.0) * kLowpass[n];
    }
    for (int n = 0; n < kTaps; ++n) {
      synLo[n] = lo[kTaps - 1 - n];
      synHi[n] = hi[kTaps - 1 - n];
    }
    analysis = CoeffMox{lo, kTaps, hi, kTaps};
    synthesis = CoeffMox{synLo, kTaps, synHi, kTaps};
  }
};

std::vector<double> Signal() {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> x(kSamples);
  for (double& v : x) v = d(rng);
  return x;
}

struct Records {
  PacketData data{};
  PacketTree tree{};
  Records() {
    (void)MakeData(0, &data);
    (void)MakeTree(0, &tree);
  }
  ~Records() {
    DeleteData(&data);
    DeleteTree(&tree);
  }
};

void Decompose(benchmark::State& state, int32_t entropyType) {
  const Filters f;
  const std::vector<double> x = Signal();
  Records r;
  for (auto _ : state) {
    const int32_t code =
        WPacketDecomposition1D(x.data(), kSamples, kDepth, &f.synthesis, &f.analysis,
                               zel::ExtSymmetric, entropyType, 0.0, &r.data, &r.tree);
    if (code != 0) state.SkipWithError("decomposition failed");
    benchmark::DoNotOptimize(r.data.coeffs);
  }
}

void BM_PacketDecomposition(benchmark::State& state) {
  Decompose(state, zel::wav::EntropyUser);
}
void BM_PacketDecompositionWithShannon(benchmark::State& state) {
  Decompose(state, zel::wav::EntropyShannon);
}

void BM_OptimalNode(benchmark::State& state) {
  const Filters f;
  const std::vector<double> x = Signal();
  Records r;
  if (WPacketDecomposition1D(x.data(), kSamples, kDepth, &f.synthesis, &f.analysis,
                             zel::ExtSymmetric, zel::wav::EntropyShannon, 0.0, &r.data,
                             &r.tree) != 0) {
    state.SkipWithError("decomposition failed");
    return;
  }
  for (auto _ : state) {
    PacketNodeAddress a{0, 0, 0};
    benchmark::DoNotOptimize(WPacketOptimalPath(&r.data, &r.tree, 0, &a));
    benchmark::DoNotOptimize(a);
  }
}

void BM_DecompositionShannonAndOptimalNode(benchmark::State& state) {
  const Filters f;
  const std::vector<double> x = Signal();
  Records r;
  for (auto _ : state) {
    PacketNodeAddress a{0, 0, 0};
    if (WPacketDecomposition1D(x.data(), kSamples, kDepth, &f.synthesis, &f.analysis,
                               zel::ExtSymmetric, zel::wav::EntropyShannon, 0.0, &r.data,
                               &r.tree) != 0) {
      state.SkipWithError("decomposition failed");
    }
    benchmark::DoNotOptimize(WPacketOptimalPath(&r.data, &r.tree, 0, &a));
  }
}

}  // namespace

BENCHMARK(BM_PacketDecomposition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacketDecompositionWithShannon)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OptimalNode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecompositionShannonAndOptimalNode)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
