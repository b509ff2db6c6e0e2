// Two-channel kernels. Filters of up to 20 taps (every common wavelet) run through loops whose
// tap count is a compile-time constant, so the compiler unrolls them and keeps the taps in
// registers; longer filters take the same loops with a run-time count.
//
// Synthesis, polyphase: write t = i + L - p = 2q + r. Output i meets only the taps j = r + 2m,
// each against coefficient q - m, so the outputs of one parity r form a plain convolution of the
// coefficients with the phase-r subfilter s_r[m] = h[r + 2m], m < P_r = (taps - r + 1) / 2:
//   out[i] = sum_m s_r[m] · c[q - m],   0 <= m <= q.
// Once q >= P_r - 1 every tap applies; the subfilter is then run reversed over c[q-P_r+1 .. q].
//
// The fixed-length loops compute two neighbouring outputs at once, one in each lane (lanes.h),
// each lane adding its products in the order of a single output.
#include "wavelet/bank_kernels.h"

#include <algorithm>
#include <utility>

#include "wavelet/lanes.h"

namespace zel::wav {
namespace {

// Outputs i and i + 1 in the two lanes: their windows start two samples apart, so tap j meets
// the samples (w[j], w[j + 2]).
template <int kTaps>
void AnalysisFixed(const double* window, const double* loRev, const double* hiRev,
                   std::int64_t count, double* outLo, double* outHi) {
  Lanes lo[kTaps], hi[kTaps];
  for (int j = 0; j < kTaps; ++j) lo[j] = Splat(loRev[j]);
  std::int64_t i = 0;
  if (outHi == nullptr) {
    for (; i + 2 <= count; i += 2) {
      const double* w = window + 2 * i;
      Lanes sumLo = Splat(0.0);
#pragma GCC unroll 20
      for (int j = 0; j < kTaps; ++j) sumLo += lo[j] * Lanes{w[j], w[j + 2]};
      StoreLanes(outLo + i, sumLo);
    }
    for (; i < count; ++i) {
      const double* w = window + 2 * i;
      double sumLo = 0.0;
      for (int j = 0; j < kTaps; ++j) sumLo += lo[j][0] * w[j];
      outLo[i] = sumLo;
    }
    return;
  }
  for (int j = 0; j < kTaps; ++j) hi[j] = Splat(hiRev[j]);
  for (; i + 2 <= count; i += 2) {
    const double* w = window + 2 * i;
    Lanes sumLo = Splat(0.0), sumHi = Splat(0.0);
#pragma GCC unroll 20
    for (int j = 0; j < kTaps; ++j) {
      const Lanes v{w[j], w[j + 2]};
      sumLo += lo[j] * v;
      sumHi += hi[j] * v;
    }
    StoreLanes(outLo + i, sumLo);
    StoreLanes(outHi + i, sumHi);
  }
  for (; i < count; ++i) {
    const double* w = window + 2 * i;
    double sumLo = 0.0, sumHi = 0.0;
    for (int j = 0; j < kTaps; ++j) {
      sumLo += lo[j][0] * w[j];
      sumHi += hi[j][0] * w[j];
    }
    outLo[i] = sumLo;
    outHi[i] = sumHi;
  }
}

void AnalysisAnyLength(const double* window, const double* loRev, const double* hiRev,
                       std::int32_t taps, std::int64_t count, double* outLo, double* outHi) {
  for (std::int64_t i = 0; i < count; ++i) {
    const double* w = window + 2 * i;
    double sumLo = 0.0, sumHi = 0.0;
    for (std::int32_t j = 0; j < taps; ++j) {
      sumLo += loRev[j] * w[j];
      if (outHi) sumHi += hiRev[j] * w[j];
    }
    outLo[i] = sumLo;
    if (outHi) outHi[i] = sumHi;
  }
}

template <int... kTaps>
bool AnalysisDispatch(std::int32_t taps, const double* window, const double* loRev,
                      const double* hiRev, std::int64_t count, double* outLo, double* outHi,
                      std::integer_sequence<int, kTaps...>) {
  return ((taps == kTaps + 1 &&
           (AnalysisFixed<kTaps + 1>(window, loRev, hiRev, count, outLo, outHi), true)) ||
          ...);
}

// One parity stream of synthesis: outputs out[first + 2s], s < count, at coefficient q0 + s,
// with reversed subfilters loRev / hiRev of `phaseTaps` taps, every tap applying.
// Outputs s and s + 1 of the stream in the two lanes: tap b meets the neighbouring coefficients
// (c[s + b], c[s + b + 1]).
template <int kPhaseTaps>
void SynthesisStreamFixed(const double* approx, const double* detail, const double* loRev,
                          const double* hiRev, std::int64_t q0, double* out, std::int64_t count) {
  Lanes lo[kPhaseTaps], hi[kPhaseTaps];
  for (int b = 0; b < kPhaseTaps; ++b) {
    lo[b] = Splat(loRev[b]);
    hi[b] = Splat(hiRev[b]);
  }
  const double* a = approx + (q0 - kPhaseTaps + 1);
  const double* d = detail + (q0 - kPhaseTaps + 1);
  std::int64_t s = 0;
  for (; s + 2 <= count; s += 2) {
    Lanes sumA = Splat(0.0), sumD = Splat(0.0);
#pragma GCC unroll 10
    for (int b = 0; b < kPhaseTaps; ++b) {
      sumA += lo[b] * LoadLanes(a + s + b);
      sumD += hi[b] * LoadLanes(d + s + b);
    }
    const Lanes sum = sumA + sumD;
    out[2 * s] = sum[0];
    out[2 * s + 2] = sum[1];
  }
  for (; s < count; ++s) {
    double sumA = 0.0, sumD = 0.0;
    for (int b = 0; b < kPhaseTaps; ++b) {
      sumA += lo[b][0] * a[s + b];
      sumD += hi[b][0] * d[s + b];
    }
    out[2 * s] = sumA + sumD;
  }
}

void SynthesisStreamAnyLength(const double* approx, const double* detail, const double* loRev,
                              const double* hiRev, std::int32_t phaseTaps, std::int64_t q0,
                              double* out, std::int64_t count) {
  const double* a = approx + (q0 - phaseTaps + 1);
  const double* d = detail + (q0 - phaseTaps + 1);
  for (std::int64_t s = 0; s < count; ++s) {
    double sumA = 0.0, sumD = 0.0;
    for (std::int32_t b = 0; b < phaseTaps; ++b) {
      sumA += loRev[b] * a[s + b];
      sumD += hiRev[b] * d[s + b];
    }
    out[2 * s] = sumA + sumD;
  }
}

template <int... kTaps>
bool SynthesisDispatch(std::int32_t phaseTaps, const double* approx, const double* detail,
                       const double* loRev, const double* hiRev, std::int64_t q0, double* out,
                       std::int64_t count, std::integer_sequence<int, kTaps...>) {
  return ((phaseTaps == kTaps + 1 &&
           (SynthesisStreamFixed<kTaps + 1>(approx, detail, loRev, hiRev, q0, out, count), true)) ||
          ...);
}

}  // namespace

void AnalysisKernel(const double* window, const double* loRev, const double* hiRev,
                    std::int32_t taps, std::int64_t count, double* outLo, double* outHi) {
  if (count <= 0) return;
  if (!AnalysisDispatch(taps, window, loRev, hiRev, count, outLo, outHi,
                        std::make_integer_sequence<int, 20>{})) {
    AnalysisAnyLength(window, loRev, hiRev, taps, count, outLo, outHi);
  }
}

void SynthesisKernel(const double* approx, const double* detail, const double* lo, const double* hi,
                     std::int32_t taps, std::int32_t p, double* out, std::int64_t count,
                     double* work) {
  const std::int32_t extension = taps - 1;
  for (std::int32_t r = 0; r < 2; ++r) {
    const std::int32_t phaseTaps = (taps - r + 1) / 2;
    // First output of this parity and its coefficient index (t = first + L - p = 2 q0 + r).
    const std::int64_t first = ((r - (extension - p)) % 2 + 2) % 2;
    if (first >= count) continue;
    const std::int64_t streamLength = (count - first + 1) / 2;
    const std::int64_t t0 = first + extension - p;
    const std::int64_t q0 = (t0 - r) >= 0 ? (t0 - r) / 2 : -1;  // t0 - r is even, >= -2
    if (phaseTaps == 0) {                                       // a one-tap pair has no odd phase
      for (std::int64_t s = 0; s < streamLength; ++s) out[first + 2 * s] = 0.0;
      continue;
    }
    // Outputs near the start, where fewer than all taps meet a coefficient.
    std::int64_t s = 0;
    for (; s < streamLength && q0 + s < phaseTaps - 1; ++s) {
      const std::int64_t q = q0 + s;
      double sumA = 0.0, sumD = 0.0;
      for (std::int64_t m = std::min<std::int64_t>(phaseTaps - 1, q); m >= 0; --m) {
        sumA += lo[r + 2 * m] * approx[q - m];
        sumD += hi[r + 2 * m] * detail[q - m];
      }
      out[first + 2 * s] = sumA + sumD;
    }
    if (s == streamLength) continue;
    double* loRev = work;
    double* hiRev = work + phaseTaps;
    for (std::int32_t b = 0; b < phaseTaps; ++b) {
      loRev[b] = lo[r + 2 * (phaseTaps - 1 - b)];
      hiRev[b] = hi[r + 2 * (phaseTaps - 1 - b)];
    }
    if (!SynthesisDispatch(phaseTaps, approx, detail, loRev, hiRev, q0 + s, out + first + 2 * s,
                           streamLength - s, std::make_integer_sequence<int, 10>{})) {
      SynthesisStreamAnyLength(approx, detail, loRev, hiRev, phaseTaps, q0 + s, out + first + 2 * s,
                               streamLength - s);
    }
  }
}

}  // namespace zel::wav
