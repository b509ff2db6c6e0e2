// The unit-step correlation runs across time positions: a block of consecutive outputs is held
// in eight vector accumulators while the filter taps stream past. Taps four apart (eight with
// 512-bit vectors) meet the same signal vectors shifted by one accumulator, so they are taken
// four at a time: for taps t + w·g, g = 0..3 (w the vector width),
//   acc[v] += d[t + w·g] · x[i0 + t + w·(v + g) ...]      (vector V_(v+g))
// and each of the eleven vectors V_0..V_10 is loaded once for up to four accumulators: 11 loads
// and 4 broadcasts for 32 multiply-adds, where one tap at a time needs 9 for 8. A block only
// visits the taps whose samples can be non-zero for one of its outputs, so a wavelet much longer
// than the signal costs what overlaps. The widest instruction set the processor has is chosen
// once, at run time; the portable loop is the compiler's baseline vectorisation.
#include "wavelet/cwt_kernels.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZEL_CWT_X86 1
#endif

namespace zel::wav {
namespace {

constexpr std::int64_t kMaxBlock = 64;
static_assert(kCorrelationPad >= kMaxBlock);

// Taps m of a block of outputs i0 .. i0 + width - 1 (unit step) that meet a possibly non-zero
// sample: nonZeroFrom <= i + m < nonZeroTo for some i of the block.
void TapRange(std::int64_t i0, std::int64_t width, std::int64_t taps, std::int64_t nonZeroFrom,
              std::int64_t nonZeroTo, std::int64_t* from, std::int64_t* to) {
  *from = std::max<std::int64_t>(0, nonZeroFrom - (i0 + width - 1));
  *to = std::min<std::int64_t>(taps, nonZeroTo - i0);
}

// y[b] = sum_{m = from}^{to - 1} d[m] · xs[m + b], b < width.
using BlockFn = void (*)(const double* d, std::int64_t from, std::int64_t to, const double* xs,
                         double* y);

constexpr std::int64_t kPortableBlock = 16;

void BlockPortable(const double* d, std::int64_t from, std::int64_t to, const double* xs,
                   double* y) {
  double acc[kPortableBlock] = {};
  for (std::int64_t m = from; m < to; ++m) {
    const double w = d[m];
    const double* s = xs + m;
    for (std::int64_t b = 0; b < kPortableBlock; ++b) acc[b] += w * s[b];
  }
  std::copy(acc, acc + kPortableBlock, y);
}

#if ZEL_CWT_X86
// 32 outputs in eight 4-wide accumulators; taps in chunks of 16 (four groups of four).
__attribute__((target("avx2,fma"))) void BlockAvx2(const double* d, std::int64_t from,
                                                   std::int64_t to, const double* xs, double* y) {
  __m256d acc[8];
  for (__m256d& a : acc) a = _mm256_setzero_pd();
  std::int64_t m = from;
  for (; m + 16 <= to; m += 16) {
    for (int r = 0; r < 4; ++r) {
      const double* base = xs + m + r;
      const __m256d b0 = _mm256_broadcast_sd(d + m + r), b1 = _mm256_broadcast_sd(d + m + r + 4);
      const __m256d b2 = _mm256_broadcast_sd(d + m + r + 8),
                    b3 = _mm256_broadcast_sd(d + m + r + 12);
#pragma GCC unroll 11
      for (int k = 0; k < 11; ++k) {
        const __m256d v = _mm256_loadu_pd(base + 4 * k);
        if (k < 8) acc[k] = _mm256_fmadd_pd(b0, v, acc[k]);
        if (k >= 1 && k < 9) acc[k - 1] = _mm256_fmadd_pd(b1, v, acc[k - 1]);
        if (k >= 2 && k < 10) acc[k - 2] = _mm256_fmadd_pd(b2, v, acc[k - 2]);
        if (k >= 3) acc[k - 3] = _mm256_fmadd_pd(b3, v, acc[k - 3]);
      }
    }
  }
  for (; m < to; ++m) {
    const __m256d b = _mm256_broadcast_sd(d + m);
#pragma GCC unroll 8
    for (int v = 0; v < 8; ++v)
      acc[v] = _mm256_fmadd_pd(b, _mm256_loadu_pd(xs + m + 4 * v), acc[v]);
  }
  for (int v = 0; v < 8; ++v) _mm256_storeu_pd(y + 4 * v, acc[v]);
}

// 64 outputs in eight 8-wide accumulators; taps in chunks of 32 (eight groups of four).
__attribute__((target("avx512f"))) void BlockAvx512(const double* d, std::int64_t from,
                                                    std::int64_t to, const double* xs, double* y) {
  __m512d acc[8];
  for (__m512d& a : acc) a = _mm512_setzero_pd();
  std::int64_t m = from;
  for (; m + 32 <= to; m += 32) {
    for (int r = 0; r < 8; ++r) {
      const double* base = xs + m + r;
      const __m512d b0 = _mm512_set1_pd(d[m + r]), b1 = _mm512_set1_pd(d[m + r + 8]);
      const __m512d b2 = _mm512_set1_pd(d[m + r + 16]), b3 = _mm512_set1_pd(d[m + r + 24]);
#pragma GCC unroll 11
      for (int k = 0; k < 11; ++k) {
        const __m512d v = _mm512_loadu_pd(base + 8 * k);
        if (k < 8) acc[k] = _mm512_fmadd_pd(b0, v, acc[k]);
        if (k >= 1 && k < 9) acc[k - 1] = _mm512_fmadd_pd(b1, v, acc[k - 1]);
        if (k >= 2 && k < 10) acc[k - 2] = _mm512_fmadd_pd(b2, v, acc[k - 2]);
        if (k >= 3) acc[k - 3] = _mm512_fmadd_pd(b3, v, acc[k - 3]);
      }
    }
  }
  for (; m < to; ++m) {
    const __m512d b = _mm512_set1_pd(d[m]);
#pragma GCC unroll 8
    for (int v = 0; v < 8; ++v)
      acc[v] = _mm512_fmadd_pd(b, _mm512_loadu_pd(xs + m + 8 * v), acc[v]);
  }
  for (int v = 0; v < 8; ++v) _mm512_storeu_pd(y + 8 * v, acc[v]);
}
#endif

struct Kernel {
  BlockFn block;
  std::int64_t width;
};

Kernel ChooseKernel() {
#if ZEL_CWT_X86
  if (__builtin_cpu_supports("avx512f")) return {BlockAvx512, 64};
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return {BlockAvx2, 32};
#endif
  return {BlockPortable, kPortableBlock};
}

}  // namespace

void CorrelateUnitStepWith(CorrelationKernel choice, const double* d, std::int64_t taps,
                           const double* xs, std::int64_t nonZeroFrom, std::int64_t nonZeroTo,
                           std::int64_t count, double* y) {
  static const Kernel best = ChooseKernel();
  const Kernel kernel =
      choice == CorrelationKernel::kPortable ? Kernel{BlockPortable, kPortableBlock} : best;
  double last[kMaxBlock];
  for (std::int64_t i0 = 0; i0 < count; i0 += kernel.width) {
    std::int64_t from, to;
    TapRange(i0, kernel.width, taps, nonZeroFrom, nonZeroTo, &from, &to);
    // The last, partial block computes a whole block into a scratch row and keeps its head.
    double* out = i0 + kernel.width <= count ? y + i0 : last;
    if (from < to) {
      kernel.block(d, from, to, xs + i0, out);
    } else {
      std::fill(out, out + kernel.width, 0.0);
    }
    if (out == last) std::copy(last, last + (count - i0), y + i0);
  }
}

namespace {

// Any step: one dot product per output over the taps that meet possibly non-zero samples, with
// four partial sums.
void CorrelateStrided(const double* d, std::int64_t taps, const double* xs,
                      std::int64_t nonZeroFrom, std::int64_t nonZeroTo, std::int32_t step,
                      std::int64_t count, double* y) {
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t t = i * step;
    std::int64_t from, to;
    TapRange(t, 1, taps, nonZeroFrom, nonZeroTo, &from, &to);
    const double* s = xs + t;
    double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
    std::int64_t m = from;
    for (; m + 4 <= to; m += 4) {
      p0 += d[m] * s[m];
      p1 += d[m + 1] * s[m + 1];
      p2 += d[m + 2] * s[m + 2];
      p3 += d[m + 3] * s[m + 3];
    }
    for (; m < to; ++m) p0 += d[m] * s[m];
    y[i] = (p0 + p1) + (p2 + p3);
  }
}

}  // namespace

namespace {

// Smallest t with s·t + r >= v (s >= 1, 0 <= r < s).
std::int64_t FirstPhaseIndex(std::int64_t v, std::int64_t r, std::int64_t s) {
  const std::int64_t u = v - r;
  return u >= 0 ? (u + s - 1) / s : -((-u) / s);
}

void CorrelatePolyphase(const double* d, std::int64_t taps, const double* xs,
                        std::int64_t nonZeroFrom, std::int64_t nonZeroTo, std::int32_t step,
                        std::int64_t count, double* y, double* scratch) {
  const std::int64_t s = step;
  double* phaseTaps = scratch;
  double* partial = phaseTaps + (taps + 1);
  double* phase = partial + count;  // phase[kCorrelationPad + t] = xs[s t + r]
  std::fill(y, y + count, 0.0);
  for (std::int64_t r = 0; r < s && r < taps; ++r) {
    const std::int64_t phaseTapCount = (taps - r + s - 1) / s;
    for (std::int64_t q = 0; q < phaseTapCount; ++q) phaseTaps[q] = d[s * q + r];
    // The phase's non-zero part, and the samples the unit-step kernel may read around it.
    const std::int64_t from = FirstPhaseIndex(nonZeroFrom, r, s);
    const std::int64_t to = FirstPhaseIndex(nonZeroTo, r, s);
    const std::int64_t last = std::min(to, count + phaseTapCount) + kCorrelationPad;
    for (std::int64_t t = -kCorrelationPad; t < last; ++t) {
      const std::int64_t at = s * t + r;
      phase[kCorrelationPad + t] = at >= nonZeroFrom && at < nonZeroTo ? xs[at] : 0.0;
    }
    CorrelateUnitStepWith(CorrelationKernel::kBest, phaseTaps, phaseTapCount,
                          phase + kCorrelationPad, from, std::min(to, last - kCorrelationPad),
                          count, partial);
    for (std::int64_t i = 0; i < count; ++i) y[i] += partial[i];
  }
}

}  // namespace

void Correlate(const double* d, std::int64_t taps, const double* xs, std::int64_t nonZeroFrom,
               std::int64_t nonZeroTo, std::int32_t step, std::int64_t count, double* y,
               double* scratch) {
  if (count <= 0) return;
  if (step == 1) {
    CorrelateUnitStepWith(CorrelationKernel::kBest, d, taps, xs, nonZeroFrom, nonZeroTo, count, y);
  } else if (step <= kLongestPolyphaseStep) {
    CorrelatePolyphase(d, taps, xs, nonZeroFrom, nonZeroTo, step, count, y, scratch);
  } else {
    CorrelateStrided(d, taps, xs, nonZeroFrom, nonZeroTo, step, count, y);
  }
}

}  // namespace zel::wav
