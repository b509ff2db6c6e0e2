// The unit-step correlation runs across time positions: a block of 16 consecutive outputs is
// held in registers while the filter taps stream past, each tap broadcast once and multiplied
// into four vectors of signal samples. The block only visits the taps whose samples can be
// non-zero for one of its outputs, so a wavelet much longer than the signal costs what overlaps.
// Processors with AVX2 and FMA take the 256-bit version (chosen once, at run time); others the
// portable loop, which the compiler vectorises at its baseline width.
#include "wavelet/cwt_kernels.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZEL_CWT_X86 1
#endif

namespace zel::wav {
namespace {

constexpr std::int64_t kBlock = kCorrelationPad;

// Taps m of a block of outputs i0 .. i0 + width - 1 (unit step) that meet a possibly non-zero
// sample: nonZeroFrom <= i + m < nonZeroTo for some i of the block.
void TapRange(std::int64_t i0, std::int64_t width, std::int64_t taps, std::int64_t nonZeroFrom,
              std::int64_t nonZeroTo, std::int64_t* from, std::int64_t* to) {
  *from = std::max<std::int64_t>(0, nonZeroFrom - (i0 + width - 1));
  *to = std::min<std::int64_t>(taps, nonZeroTo - i0);
}

void BlockPortable(const double* d, std::int64_t from, std::int64_t to, const double* xs,
                   double* y) {
  double acc[kBlock] = {};
  for (std::int64_t m = from; m < to; ++m) {
    const double w = d[m];
    const double* s = xs + m;
    for (std::int64_t b = 0; b < kBlock; ++b) acc[b] += w * s[b];
  }
  std::copy(acc, acc + kBlock, y);
}

#if ZEL_CWT_X86
__attribute__((target("avx2,fma"))) void BlockAvx2(const double* d, std::int64_t from,
                                                   std::int64_t to, const double* xs, double* y) {
  __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd();
  __m256d a2 = _mm256_setzero_pd(), a3 = _mm256_setzero_pd();
  for (std::int64_t m = from; m < to; ++m) {
    const __m256d w = _mm256_broadcast_sd(d + m);
    const double* s = xs + m;
    a0 = _mm256_fmadd_pd(w, _mm256_loadu_pd(s), a0);
    a1 = _mm256_fmadd_pd(w, _mm256_loadu_pd(s + 4), a1);
    a2 = _mm256_fmadd_pd(w, _mm256_loadu_pd(s + 8), a2);
    a3 = _mm256_fmadd_pd(w, _mm256_loadu_pd(s + 12), a3);
  }
  _mm256_storeu_pd(y, a0);
  _mm256_storeu_pd(y + 4, a1);
  _mm256_storeu_pd(y + 8, a2);
  _mm256_storeu_pd(y + 12, a3);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}
#endif

using BlockFn = void (*)(const double*, std::int64_t, std::int64_t, const double*, double*);

BlockFn ChooseBlock() {
#if ZEL_CWT_X86
  if (HasAvx2()) return BlockAvx2;
#endif
  return BlockPortable;
}

void CorrelateUnitStep(const double* d, std::int64_t taps, const double* xs,
                       std::int64_t nonZeroFrom, std::int64_t nonZeroTo, std::int64_t count,
                       double* y) {
  static const BlockFn block = ChooseBlock();
  double last[kBlock];
  for (std::int64_t i0 = 0; i0 < count; i0 += kBlock) {
    std::int64_t from, to;
    TapRange(i0, kBlock, taps, nonZeroFrom, nonZeroTo, &from, &to);
    // The last, partial block computes a whole block into a scratch row and keeps its head.
    double* out = i0 + kBlock <= count ? y + i0 : last;
    if (from < to) {
      block(d, from, to, xs + i0, out);
    } else {
      std::fill(out, out + kBlock, 0.0);
    }
    if (out == last) std::copy(last, last + (count - i0), y + i0);
  }
}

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

void Correlate(const double* d, std::int64_t taps, const double* xs, std::int64_t nonZeroFrom,
               std::int64_t nonZeroTo, std::int32_t step, std::int64_t count, double* y) {
  if (count <= 0) return;
  if (step == 1) {
    CorrelateUnitStep(d, taps, xs, nonZeroFrom, nonZeroTo, count, y);
  } else {
    CorrelateStrided(d, taps, xs, nonZeroFrom, nonZeroTo, step, count, y);
  }
}

}  // namespace zel::wav
