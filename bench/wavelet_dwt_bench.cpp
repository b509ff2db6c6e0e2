// DWT then inverse DWT of 2^20 samples with an 8-tap orthogonal pair, to full depth and to
// depth 5, against the same transforms computed the naive way: every level filtered at the full
// rate and then down-sampled, and synthesised by zero insertion and a full-rate convolution.
// Both use the library's boundary extension, so the difference is the filtering alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "core/source/extension.h"
#include "wavelet/filter_bank.h"
#include "wavelet/wavra.h"

namespace {

constexpr int kSamples = 1 << 20;
constexpr int kTaps = 8;
constexpr int kExtension = kTaps - 1;
constexpr int kMode = zel::ExtPeriodic;

// Daubechies lowpass with four vanishing moments (published values).
constexpr double kLowpass[kTaps] = {0.2303778133088964,  0.7148465705529154,  0.6308807679298587,
                                    -0.0279837694168599, -0.1870348117190931, 0.0308413818355607,
                                    0.0328830116668852,  -0.0105974017850690};

struct Filters {
  double lo[kTaps], hi[kTaps], synLo[kTaps], synHi[kTaps];
  Filters() {
    for (int n = 0; n < kTaps; ++n) {
      lo[n] = kLowpass[n];
      hi[n] = (n % 2 ? -1.0 : 1.0) * kLowpass[kTaps - 1 - n];
    }
    for (int n = 0; n < kTaps; ++n) {
      synLo[n] = lo[kTaps - 1 - n];
      synHi[n] = hi[kTaps - 1 - n];
    }
  }
};
const Filters kFilters;

std::vector<double> Signal() {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> x(kSamples);
  for (double& v : x) v = d(rng);
  return x;
}

// Levels until the approximation stops shrinking (it settles at about L samples).
int FullDepth() {
  int levels = 0;
  for (int64_t m = kSamples;; ++levels) {
    const int64_t next = zel::wav::AnalysisLength(m, kExtension, 0);
    if (next >= m) return levels;
    m = next;
  }
}

int64_t Total(int levels, std::vector<int32_t>* lengths) {
  lengths->assign(levels + 2, 0);
  int64_t m = kSamples, total = 0;
  (*lengths)[levels + 1] = kSamples;
  for (int j = 1; j <= levels; ++j) {
    m = zel::wav::AnalysisLength(m, kExtension, 0);
    (*lengths)[levels + 1 - j] = int32_t(m);
    total += m;
  }
  (*lengths)[0] = int32_t(m);
  return total + m;
}

void LibraryRoundTrip(benchmark::State& state, int levels) {
  const std::vector<double> x = Signal();
  std::vector<int32_t> lengths;
  const int64_t total = Total(levels, &lengths);
  std::vector<double> coeffs(total), back(kSamples);
  for (auto _ : state) {
    if (DWT(x.data(), kSamples, kFilters.lo, kTaps, kFilters.hi, kTaps, nullptr, nullptr, levels,
            kMode, 0, coeffs.data(), int32_t(total), lengths.data(), levels + 2) != 0 ||
        invDWT(coeffs.data(), int32_t(total), lengths.data(), levels + 2, kFilters.synLo, kTaps,
               kFilters.synHi, kTaps, 0, back.data(), kSamples) != 0) {
      state.SkipWithError("transform failed");
      break;
    }
    benchmark::DoNotOptimize(back.data());
  }
  double err = 0.0;
  for (int i = 0; i < kSamples; ++i) err = std::max(err, std::abs(back[i] - x[i]));
  state.counters["max_error"] = err;
  state.counters["levels"] = levels;
  state.SetItemsProcessed(state.iterations() * kSamples);
}

// ---- the naive way ---------------------------------------------------------------------------
// Working arrays are sized once, outside the timed loop, so that the comparison is of the
// filtering alone (no allocation, no zero-filling of fresh pages on either side).

struct NaiveWork {
  std::vector<double> extended, full, stuffed, coeffs, approx, next;
  NaiveWork()
      : extended(kSamples + 2 * kExtension),
        full(kSamples + 2 * kExtension),
        stuffed(2 * kSamples + 4 * kExtension),
        coeffs(2 * kSamples + 64 * kExtension),
        approx(kSamples + 2 * kExtension),
        next(kSamples + 2 * kExtension) {}
};

// Full-rate convolution of e_L | x | e_R with h, every output, then every second one kept:
// out[k] = full[2k], k < ceil((n + L) / 2).
int64_t NaiveAnalysis(const double* x, int64_t n, const double* h, NaiveWork* w, double* out) {
  double* buf = w->extended.data();
  (void)zel::ExtendBoundaries(x, int32_t(n), kMode, kExtension, buf, buf + kExtension + n);
  std::copy(x, x + n, buf + kExtension);
  const int64_t fullLength = n + kExtension;  // n + 2L - M + 1
  double* full = w->full.data();
  for (int64_t t = 0; t < fullLength; ++t) {
    double sum = 0.0;
    for (int j = 0; j < kTaps; ++j) sum += h[j] * buf[t + kTaps - 1 - j];
    full[t] = sum;
  }
  const int64_t kept = (fullLength + 1) / 2;
  for (int64_t k = 0; k < kept; ++k) out[k] = full[2 * k];
  return kept;
}

// Zero insertion (with L zeros in front, so the loop needs no bounds checks), then the full-rate
// convolution at outputs L .. L + count - 1: out[i] (+)= sum_j g[j] · u(i + L - j).
void NaiveSynthesis(const double* c, int64_t m, const double* g, int64_t count, NaiveWork* w,
                    double* out, bool add) {
  double* u = w->stuffed.data();
  std::fill(u, u + 2 * m + kExtension, 0.0);
  for (int64_t k = 0; k < m; ++k) u[kExtension + 2 * k] = c[k];
  for (int64_t i = 0; i < count; ++i) {
    double sum = 0.0;
    for (int j = 0; j < kTaps; ++j) sum += g[j] * u[i + 2 * kExtension - j];
    out[i] = add ? out[i] + sum : sum;
  }
}

void NaiveRoundTrip(benchmark::State& state, int levels) {
  const std::vector<double> x = Signal();
  NaiveWork w;
  std::vector<int64_t> detailAt(levels), detailLength(levels);
  std::vector<double> back(kSamples);
  for (auto _ : state) {
    // Decomposition: details one after another in coeffs, the approximation in w.approx.
    const double* approx = x.data();
    int64_t m = kSamples, used = 0;
    for (int j = 0; j < levels; ++j) {
      detailAt[j] = used;
      detailLength[j] = NaiveAnalysis(approx, m, kFilters.hi, &w, w.coeffs.data() + used);
      used += detailLength[j];
      m = NaiveAnalysis(approx, m, kFilters.lo, &w, w.next.data());
      std::swap(w.approx, w.next);
      approx = w.approx.data();
    }
    // Reconstruction, coarsest level first.
    for (int j = levels - 1; j >= 0; --j) {
      const int64_t count = 2 * std::min(m, detailLength[j]) - kExtension;
      double* y = j == 0 ? back.data() : w.next.data();
      NaiveSynthesis(w.approx.data(), m, kFilters.synLo, count, &w, y, false);
      NaiveSynthesis(w.coeffs.data() + detailAt[j], detailLength[j], kFilters.synHi, count, &w, y,
                     true);
      if (j > 0) std::swap(w.approx, w.next);
      m = count;
    }
    benchmark::DoNotOptimize(back.data());
  }
  double err = 0.0;
  for (int i = 0; i < kSamples; ++i) err = std::max(err, std::abs(back[i] - x[i]));
  state.counters["max_error"] = err;
  state.counters["levels"] = levels;
  state.SetItemsProcessed(state.iterations() * kSamples);
}

const int kFullDepth = FullDepth();

BENCHMARK_CAPTURE(LibraryRoundTrip, full_depth, kFullDepth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NaiveRoundTrip, full_depth, kFullDepth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibraryRoundTrip, depth_5, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NaiveRoundTrip, depth_5, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
