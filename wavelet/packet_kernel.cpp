// Even/odd split of the extended node: with ext[t] = xbar(t - L) and r = L + 1 - j,
//   out[k] = sum_j h~[j] · ext[2k + r] = sum_j h~[j] · P_(r mod 2)[k + floor(r/2)],
// P_0 the even and P_1 the odd samples of ext. For a fixed tap the inputs of consecutive
// outputs are consecutive, so four outputs of both branches share each load.
#include "wavelet/packet_kernel.h"

#include <algorithm>
#include <utility>

#include "core/source/extension.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zel::wav {
namespace {

void ConvolveScalar(const double* even, const double* odd, const double* lo, const double* hi,
                    std::int32_t extension, std::int64_t from, std::int64_t keep, double* low,
                    double* high) {
  for (std::int64_t k = from; k < keep; ++k) {
    double sumLo = 0.0, sumHi = 0.0;
    for (std::int32_t j = 0; j <= extension; ++j) {
      const std::int32_t r = extension + 1 - j;
      const double v = r % 2 == 0 ? even[k + r / 2] : odd[k + r / 2];
      sumLo += lo[j] * v;
      sumHi += hi[j] * v;
    }
    low[k] = sumLo;
    high[k] = sumHi;
  }
}

#if defined(__x86_64__)
// kTaps > 0: the tap count as a constant (the loop unrolls, taps stay in registers); 0: taps at
// run time.
template <int kTaps>
__attribute__((target("avx2,fma"))) void ConvolveAvx2(const double* even, const double* odd,
                                                      const double* lo, const double* hi,
                                                      std::int32_t extension, std::int64_t keep,
                                                      double* low, double* high) {
  const std::int32_t taps = kTaps > 0 ? kTaps : extension + 1;
  const std::int64_t blocks = keep / 4 * 4;
  for (std::int64_t k = 0; k < blocks; k += 4) {
    __m256d sumLo = _mm256_setzero_pd(), sumHi = _mm256_setzero_pd();
    for (std::int32_t j = 0; j < taps; ++j) {
      const std::int32_t r = taps - j;
      const __m256d v = _mm256_loadu_pd((r % 2 ? odd : even) + k + r / 2);
      sumLo = _mm256_fmadd_pd(_mm256_set1_pd(lo[j]), v, sumLo);
      sumHi = _mm256_fmadd_pd(_mm256_set1_pd(hi[j]), v, sumHi);
    }
    _mm256_storeu_pd(low + k, sumLo);
    _mm256_storeu_pd(high + k, sumHi);
  }
  // Clean upper halves before any SSE code runs again (the logarithms of the entropies would
  // otherwise pay for the mixed state on every instruction).
  _mm256_zeroupper();
  ConvolveScalar(even, odd, lo, hi, extension, blocks, keep, low, high);
}

template <int... kTaps>
void ConvolveAvx2Dispatch(std::integer_sequence<int, kTaps...>, const double* even,
                          const double* odd, const double* lo, const double* hi,
                          std::int32_t extension, std::int64_t keep, double* low, double* high) {
  const bool fixed =
      ((extension + 1 == kTaps + 1 &&
        (ConvolveAvx2<kTaps + 1>(even, odd, lo, hi, extension, keep, low, high), true)) ||
       ...);
  if (!fixed) ConvolveAvx2<0>(even, odd, lo, hi, extension, keep, low, high);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}
#endif

// a[i] = src[2i], b[i] = src[2i + 1], i < pairs.
void DeinterleaveScalar(const double* src, std::int64_t pairs, double* a, double* b) {
  for (std::int64_t i = 0; i < pairs; ++i) {
    a[i] = src[2 * i];
    b[i] = src[2 * i + 1];
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void DeinterleaveAvx2(const double* src, std::int64_t pairs,
                                                      double* a, double* b) {
  const std::int64_t blocks = pairs / 4 * 4;
  for (std::int64_t i = 0; i < blocks; i += 4) {
    const __m256d first = _mm256_loadu_pd(src + 2 * i);       // s0 s1 s2 s3
    const __m256d second = _mm256_loadu_pd(src + 2 * i + 4);  // s4 s5 s6 s7
    // unpack: s0 s4 s2 s6 | s1 s5 s3 s7; lanes 0 2 1 3 put them in order.
    const __m256d evens = _mm256_permute4x64_pd(_mm256_unpacklo_pd(first, second), 0xD8);
    const __m256d odds = _mm256_permute4x64_pd(_mm256_unpackhi_pd(first, second), 0xD8);
    _mm256_storeu_pd(a + i, evens);
    _mm256_storeu_pd(b + i, odds);
  }
  _mm256_zeroupper();
  DeinterleaveScalar(src + 2 * blocks, pairs - blocks, a + blocks, b + blocks);
}
#endif

void Deinterleave(const double* src, std::int64_t pairs, double* a, double* b) {
#if defined(__x86_64__)
  if (HasAvx2()) {
    DeinterleaveAvx2(src, pairs, a, b);
    return;
  }
#endif
  DeinterleaveScalar(src, pairs, a, b);
}

// ext[t] for t in [from, to) into even[t/2] or odd[t/2], ext = left | x | right.
void GatherSamples(const double* left, const double* x, const double* right, std::int32_t extension,
                   std::int64_t m, std::int64_t from, std::int64_t to, double* even, double* odd) {
  for (std::int64_t t = from; t < to; ++t) {
    const double v = t < extension       ? left[t]
                     : t < extension + m ? x[t - extension]
                                         : right[t - extension - m];
    if (t % 2 == 0) {
      even[t / 2] = v;
    } else {
      odd[t / 2] = v;
    }
  }
}

}  // namespace

Status PacketAnalyse(const double* x, std::int64_t m, const double* lo, const double* hi,
                     std::int32_t extension, std::int32_t mode, double* low, double* high,
                     std::int64_t keep, double* scratch) {
  const std::int64_t span = m + 2 * std::int64_t{extension};
  // ext = left | x | right is never laid out whole: its even and odd samples are gathered from
  // the three pieces directly.
  double* left = scratch;
  double* right = left + extension;
  if (const Status s =
          ExtendBoundaries(x, static_cast<std::int32_t>(m), mode, extension, left, right);
      s != kOk) {
    return s;
  }
  double* even = right + extension;
  double* odd = even + (span + 1) / 2;
  // The first L + 1 samples, then pairs inside x, then what is left, the right extension
  // included. Inside x, ext sample t is x[t - L].
  const std::int64_t inside = extension + m;
  const std::int64_t head = std::min<std::int64_t>(extension + 1, span);
  GatherSamples(left, x, right, extension, m, 0, head, even, odd);
  const std::int64_t pairs = std::max<std::int64_t>((inside - head) / 2, 0);
  const double* from = x + (head - extension);
  if (head % 2 == 1) {
    Deinterleave(from, pairs, odd + head / 2, even + head / 2 + 1);
  } else {
    Deinterleave(from, pairs, even + head / 2, odd + head / 2);
  }
  GatherSamples(left, x, right, extension, m, head + 2 * pairs, span, even, odd);
#if defined(__x86_64__)
  if (HasAvx2()) {
    // Every common wavelet has at most 20 taps.
    ConvolveAvx2Dispatch(std::make_integer_sequence<int, 20>{}, even, odd, lo, hi, extension, keep,
                         low, high);
    return kOk;
  }
#endif
  ConvolveScalar(even, odd, lo, hi, extension, 0, keep, low, high);
  return kOk;
}

}  // namespace zel::wav
