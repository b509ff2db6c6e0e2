// The per-frame loops of the frame engine on four-double vectors. This file alone is built with
// AVX2 and FMA (see cmake/ZelSources.cmake), and the loops run it only on processors that have
// them. It calls no inline function of a shared header, so that no out-of-line copy built with
// these instructions can stand in for the portable one: plain doubles and intrinsics only.
#include "timefreq/stft/frame_kernels.h"

#if defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

namespace zel::tf {
namespace {

template <bool kAdd>
void WindowInto(const double* __restrict x, const double* __restrict w, double* __restrict q,
                std::int32_t count) {
  std::int32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    __m256d a = _mm256_mul_pd(_mm256_loadu_pd(x + k), _mm256_loadu_pd(w + k));
    __m256d b = _mm256_mul_pd(_mm256_loadu_pd(x + k + 4), _mm256_loadu_pd(w + k + 4));
    if constexpr (kAdd) {
      a = _mm256_add_pd(_mm256_loadu_pd(q + k), a);
      b = _mm256_add_pd(_mm256_loadu_pd(q + k + 4), b);
    }
    _mm256_storeu_pd(q + k, a);
    _mm256_storeu_pd(q + k + 4, b);
  }
  for (; k < count; ++k) q[k] = kAdd ? q[k] + x[k] * w[k] : x[k] * w[k];
}

void WindowThree(const double* __restrict x, const double* const w[3], double* const q[3],
                 std::int32_t count) {
  const double* __restrict w0 = w[0], * __restrict w1 = w[1], * __restrict w2 = w[2];
  double* __restrict q0 = q[0], * __restrict q1 = q[1], * __restrict q2 = q[2];
  std::int32_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m256d v = _mm256_loadu_pd(x + k);
    _mm256_storeu_pd(q0 + k, _mm256_mul_pd(v, _mm256_loadu_pd(w0 + k)));
    _mm256_storeu_pd(q1 + k, _mm256_mul_pd(v, _mm256_loadu_pd(w1 + k)));
    _mm256_storeu_pd(q2 + k, _mm256_mul_pd(v, _mm256_loadu_pd(w2 + k)));
  }
  for (; k < count; ++k) {
    q0[k] = x[k] * w0[k];
    q1[k] = x[k] * w1[k];
    q2[k] = x[k] * w2[k];
  }
}

void HalfcomplexPowers(const double* __restrict r, std::int32_t N, double s,
                       double* __restrict out) {
  const std::int32_t half = N / 2;
  const __m256d scale = _mm256_set1_pd(s);
  out[0] = r[0] * r[0] * s;
  std::int32_t k = 1;
  // Bins k..k+3 pair with N-k..N-k-3, one vector read backwards.
  for (; k + 4 <= half; k += 4) {
    const __m256d a = _mm256_loadu_pd(r + k);
    const __m256d b = _mm256_permute4x64_pd(_mm256_loadu_pd(r + N - k - 3), 0x1B);
    const __m256d sum = _mm256_fmadd_pd(a, a, _mm256_mul_pd(b, b));
    _mm256_storeu_pd(out + k, _mm256_mul_pd(sum, scale));
  }
  for (; k < half; ++k) out[k] = (r[k] * r[k] + r[N - k] * r[N - k]) * s;
}

constexpr FrameKernels kWide{WindowInto<false>, WindowInto<true>, WindowThree, HalfcomplexPowers};

}  // namespace

const FrameKernels* WideFrameKernels() {
  return &kWide;
}

}  // namespace zel::tf

#else

namespace zel::tf {

const FrameKernels* WideFrameKernels() {
  return nullptr;
}

}  // namespace zel::tf

#endif
