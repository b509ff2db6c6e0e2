// The inner loops of the direct Gabor band engine on four-double vectors with fused
// multiply-add: two complex values per register. This file alone is built with those
// instructions (see cmake/ZelSources.cmake), and the engine runs it only on processors that have
// them. So that no instruction of theirs can leak into code the rest of the library shares, it
// calls no inline function of a shared header whose out-of-line copy the linker might pick from
// here: it works on the doubles behind the complex values, with intrinsics, and the templates of
// gabor_spectrogram_kernels.h it instantiates take a class of its own unnamed namespace, which
// keeps every instance local to this file.
#include "timefreq/gabor/gabor_spectrogram_kernels.h"

#if defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

namespace zel::tf {
namespace {

const double* Doubles(const Complex* z) {
  return reinterpret_cast<const double*>(z);
}
double* Doubles(Complex* z) {
  return reinterpret_cast<double*>(z);
}

// (Re a, Re a) and (Im a, Im a) of each complex value of a.
__m256d Reals(__m256d a) {
  return _mm256_movedup_pd(a);
}
__m256d Imaginaries(__m256d a) {
  return _mm256_permute_pd(a, 0xF);
}

struct QuadTaps {
  template <int K, bool kMirrored, bool kMiddle, Into kInto>
  static void Add(const double* w, const Complex* base, const std::ptrdiff_t* lo,
                  const std::ptrdiff_t* hi, const Outputs& o) {
    __m256d weight[K + 1];
    const double* a[K + 1];
    const double* b[K + 1];
    const double* from = Doubles(base);
    for (int j = 0; j < K; ++j) {
      weight[j] = _mm256_set1_pd(w[j]);
      a[j] = from + 2 * lo[j];
      b[j] = kMirrored ? from + 2 * hi[-j] : from;
    }
    weight[K] = _mm256_set1_pd(kMiddle ? w[K] : 0.0);
    a[K] = kMiddle ? from + 2 * lo[K] : from;
    b[K] = from;
    double* to = Doubles(o.out);
    const double* H = Doubles(o.h);
    const double* U = Doubles(o.turned);
    const std::size_t n = o.n, step = 2 * o.stride;
    std::size_t t = 0;
    for (; t + 2 <= n; t += 2) {
      __m256d sum =
          kMiddle ? _mm256_mul_pd(weight[K], _mm256_loadu_pd(a[K] + 2 * t)) : _mm256_setzero_pd();
      // unrolled, so that weights and sources stay in registers
#pragma GCC unroll 8
      for (int j = 0; j < K; ++j) {
        const __m256d x =
            kMirrored ? _mm256_add_pd(_mm256_loadu_pd(a[j] + 2 * t), _mm256_loadu_pd(b[j] + 2 * t))
                      : _mm256_loadu_pd(a[j] + 2 * t);
        sum = _mm256_fmadd_pd(weight[j], x, sum);
      }
      if constexpr (kInto == Into::kTurnStore || kInto == Into::kTurnAdd) {  // stride 1
        double* at = to + 2 * t;
        const __m256d turned =
            kInto == Into::kTurnAdd
                ? _mm256_fmadd_pd(Imaginaries(sum), _mm256_loadu_pd(U + 2 * t), _mm256_loadu_pd(at))
                : _mm256_mul_pd(Imaginaries(sum), _mm256_loadu_pd(U + 2 * t));
        _mm256_storeu_pd(at, _mm256_fmadd_pd(Reals(sum), _mm256_loadu_pd(H + 2 * t), turned));
      } else if (step == 2) {
        double* at = to + 2 * t;
        _mm256_storeu_pd(at, kInto == Into::kStore ? sum : _mm256_add_pd(_mm256_loadu_pd(at), sum));
      } else {
        double* at0 = to + t * step;
        double* at1 = at0 + step;
        const __m128d s0 = _mm256_castpd256_pd128(sum), s1 = _mm256_extractf128_pd(sum, 1);
        _mm_storeu_pd(at0, kInto == Into::kStore ? s0 : _mm_add_pd(_mm_loadu_pd(at0), s0));
        _mm_storeu_pd(at1, kInto == Into::kStore ? s1 : _mm_add_pd(_mm_loadu_pd(at1), s1));
      }
    }
    if (t < n) {
      __m128d sum = kMiddle
                        ? _mm_mul_pd(_mm256_castpd256_pd128(weight[K]), _mm_loadu_pd(a[K] + 2 * t))
                        : _mm_setzero_pd();
      for (int j = 0; j < K; ++j) {
        const __m128d x = kMirrored
                              ? _mm_add_pd(_mm_loadu_pd(a[j] + 2 * t), _mm_loadu_pd(b[j] + 2 * t))
                              : _mm_loadu_pd(a[j] + 2 * t);
        sum = _mm_fmadd_pd(_mm256_castpd256_pd128(weight[j]), x, sum);
      }
      double* at = to + t * step;
      if constexpr (kInto == Into::kTurnStore || kInto == Into::kTurnAdd) {
        const __m128d turned =
            kInto == Into::kTurnAdd
                ? _mm_fmadd_pd(_mm_permute_pd(sum, 0x3), _mm_loadu_pd(U + 2 * t), _mm_loadu_pd(at))
                : _mm_mul_pd(_mm_permute_pd(sum, 0x3), _mm_loadu_pd(U + 2 * t));
        _mm_storeu_pd(at, _mm_fmadd_pd(_mm_movedup_pd(sum), _mm_loadu_pd(H + 2 * t), turned));
      } else {
        _mm_storeu_pd(at, kInto == Into::kStore ? sum : _mm_add_pd(_mm_loadu_pd(at), sum));
      }
    }
  }
};

void Combine(const TapSet& taps, const Complex* base, Complex* out, std::size_t n,
             std::size_t stride) {
  CombineInPasses<QuadTaps, Into::kStore>(taps, base, Outputs{out, n, stride, nullptr, nullptr});
}

// Two rows with T taps whose offsets step by -next: source row k (k = -1 ... T - 1, row -1 at
// offset[0] + next) enters the first row with w[k] and the second with w[k + 1], so each source
// value is loaded once for both.
template <int T>
void TwoRows(const double* w, const double* base, const std::ptrdiff_t* offset, std::ptrdiff_t next,
             double* out0, double* out1, std::size_t n) {
  __m256d weight[T];
  const double* from[T + 1];
  for (int j = 0; j < T; ++j) {
    weight[j] = _mm256_set1_pd(w[j]);
    from[j + 1] = base + 2 * offset[j];
  }
  from[0] = base + 2 * (offset[0] + next);
  std::size_t t = 0;
  for (; t + 2 <= n; t += 2) {
    __m256d s1 = _mm256_mul_pd(weight[0], _mm256_loadu_pd(from[0] + 2 * t));
    __m256d s0 = _mm256_setzero_pd();
#pragma GCC unroll 16
    for (int k = 0; k < T; ++k) {
      const __m256d x = _mm256_loadu_pd(from[k + 1] + 2 * t);
      s0 = _mm256_fmadd_pd(weight[k], x, s0);
      if (k + 1 < T) s1 = _mm256_fmadd_pd(weight[k + 1 < T ? k + 1 : 0], x, s1);
    }
    _mm256_storeu_pd(out0 + 2 * t, s0);
    _mm256_storeu_pd(out1 + 2 * t, s1);
  }
  if (t < n) {
    __m128d s1 = _mm_mul_pd(_mm256_castpd256_pd128(weight[0]), _mm_loadu_pd(from[0] + 2 * t));
    __m128d s0 = _mm_setzero_pd();
    for (int k = 0; k < T; ++k) {
      const __m128d x = _mm_loadu_pd(from[k + 1] + 2 * t);
      s0 = _mm_fmadd_pd(_mm256_castpd256_pd128(weight[k]), x, s0);
      if (k + 1 < T) {
        s1 = _mm_fmadd_pd(_mm256_castpd256_pd128(weight[k + 1 < T ? k + 1 : 0]), x, s1);
      }
    }
    _mm_storeu_pd(out0 + 2 * t, s0);
    _mm_storeu_pd(out1 + 2 * t, s1);
  }
}

template <int T>
bool TwoRowsUpTo(std::size_t taps, const double* w, const double* base,
                 const std::ptrdiff_t* offset, std::ptrdiff_t next, double* out0, double* out1,
                 std::size_t n) {
  if constexpr (T == 0) {
    return false;
  } else {
    if (taps != T) return TwoRowsUpTo<T - 1>(taps, w, base, offset, next, out0, out1, n);
    TwoRows<T>(w, base, offset, next, out0, out1, n);
    return true;
  }
}

void CombineRows(const TapSet& taps, const Complex* base, std::ptrdiff_t next, Complex* out0,
                 Complex* out1, std::size_t n) {
  // as many taps as the registers hold beside the two sums; more go a row at a time
  if (TwoRowsUpTo<12>(taps.count, taps.w, Doubles(base), taps.offset, next, Doubles(out0),
                      Doubles(out1), n)) {
    return;
  }
  Combine(taps, base, out0, n, 1);
  Combine(taps, base + next, out1, n, 1);
}

// Whether the offsets step down by one from tap to tap (offset[j] = offset[0] - j): the taps then
// read consecutive values, and neighbouring outputs share all but one of their sources.
bool Consecutive(const TapSet& taps) {
  for (std::size_t j = 1; j < taps.count; ++j) {
    if (taps.offset[j] != taps.offset[0] - static_cast<std::ptrdiff_t>(j)) return false;
  }
  return true;
}

// sum times the phase h, with turned = i h: Re(sum) h + Im(sum) (i h), stored or added.
template <bool kAdd>
void Turn(__m256d sum, const double* H, const double* U, double* at) {
  const __m256d rest =
      kAdd ? _mm256_fmadd_pd(Imaginaries(sum), _mm256_loadu_pd(U), _mm256_loadu_pd(at))
           : _mm256_mul_pd(Imaginaries(sum), _mm256_loadu_pd(U));
  _mm256_storeu_pd(at, _mm256_fmadd_pd(Reals(sum), _mm256_loadu_pd(H), rest));
}

// K taps at consecutive offsets, from `from` = the source of output 0 under the last tap: output
// t sums w[j] from[t + K - 1 - j]. Eight outputs (four vectors) per step, each source vector
// loaded once for all four, so that the step is bound by its multiply-adds rather than its loads.
template <int K, bool kMirrored, bool kAdd>
void SlidingTurned(const double* w, const double* from, const double* H, const double* U,
                   double* to, std::size_t n) {
  __m256d weight[K];
  for (int j = 0; j < K; ++j) weight[j] = _mm256_set1_pd(w[j]);
  std::size_t t = 0;
  for (; t + 8 <= n; t += 8) {
    __m256d sum[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                      _mm256_setzero_pd()};
    const double* x = from + 2 * t;
    if constexpr (kMirrored) {
      // the taps j and K - 1 - j share a weight: their sources are added first, which the
      // processor does beside the multiply-adds
#pragma GCC unroll 4
      for (int e = 0; e < 4; ++e) {
        const double* y = x + 4 * e;
#pragma GCC unroll 16
        for (int j = 0; j < K / 2; ++j) {
          const __m256d pair =
              _mm256_add_pd(_mm256_loadu_pd(y + 2 * (K - 1 - j)), _mm256_loadu_pd(y + 2 * j));
          sum[e] = _mm256_fmadd_pd(weight[j], pair, sum[e]);
        }
        if constexpr (K % 2 == 1) {
          sum[e] = _mm256_fmadd_pd(weight[K / 2], _mm256_loadu_pd(y + 2 * (K / 2)), sum[e]);
        }
      }
    } else {
#pragma GCC unroll 32
      for (int q = 0; q < K + 6; ++q) {
        const __m256d v = _mm256_loadu_pd(x + 2 * q);
#pragma GCC unroll 4
        for (int e = 0; e < 4; ++e) {
          const int j = K - 1 - q + 2 * e;  // the tap that reads v for output vector e
          if (j >= 0 && j < K) sum[e] = _mm256_fmadd_pd(weight[j], v, sum[e]);
        }
      }
    }
#pragma GCC unroll 4
    for (int e = 0; e < 4; ++e) {
      const std::size_t at = 2 * (t + 2 * static_cast<std::size_t>(e));
      Turn<kAdd>(sum[e], H + at, U + at, to + at);
    }
  }
  for (; t + 2 <= n; t += 2) {
    __m256d sum = _mm256_setzero_pd();
#pragma GCC unroll 32
    for (int j = 0; j < K; ++j) {
      sum = _mm256_fmadd_pd(weight[j], _mm256_loadu_pd(from + 2 * (t + K - 1 - j)), sum);
    }
    Turn<kAdd>(sum, H + 2 * t, U + 2 * t, to + 2 * t);
  }
  if (t < n) {
    __m128d sum = _mm_setzero_pd();
    for (int j = 0; j < K; ++j) {
      sum = _mm_fmadd_pd(_mm256_castpd256_pd128(weight[j]),
                         _mm_loadu_pd(from + 2 * (t + K - 1 - j)), sum);
    }
    double* at = to + 2 * t;
    const __m128d rest =
        kAdd ? _mm_fmadd_pd(_mm_permute_pd(sum, 0x3), _mm_loadu_pd(U + 2 * t), _mm_loadu_pd(at))
             : _mm_mul_pd(_mm_permute_pd(sum, 0x3), _mm_loadu_pd(U + 2 * t));
    _mm_storeu_pd(at, _mm_fmadd_pd(_mm_movedup_pd(sum), _mm_loadu_pd(H + 2 * t), rest));
  }
}

template <int K>
bool SlidingTurnedUpTo(const TapSet& taps, const double* base, const double* H, const double* U,
                       double* to, std::size_t n, bool add) {
  if constexpr (K == 0) {
    return false;
  } else {
    if (taps.count != K) return SlidingTurnedUpTo<K - 1>(taps, base, H, U, to, n, add);
    const double* from = base + 2 * taps.offset[K - 1];
    if (taps.mirrored) {
      if (add) {
        SlidingTurned<K, true, true>(taps.w, from, H, U, to, n);
      } else {
        SlidingTurned<K, true, false>(taps.w, from, H, U, to, n);
      }
    } else if (add) {
      SlidingTurned<K, false, true>(taps.w, from, H, U, to, n);
    } else {
      SlidingTurned<K, false, false>(taps.w, from, H, U, to, n);
    }
    return true;
  }
}

void CombineTurned(const TapSet& taps, const Complex* base, const Complex* h, const Complex* turned,
                   Complex* out, std::size_t n, bool add) {
  // as many taps as the registers hold beside the four sums; others go tap pass by tap pass
  if (Consecutive(taps) && SlidingTurnedUpTo<12>(taps, Doubles(base), Doubles(h), Doubles(turned),
                                                 Doubles(out), n, add)) {
    return;
  }
  CombineTurnedWith<QuadTaps>(taps, base, h, turned, out, n, add);
}

// conj(a) b: (Re a Re b + Im a Im b, Re a Im b - Im a Re b), from (Re b, Im b) and (Im b, Re b).
__m256d ConjugateTimes(__m256d a, __m256d b) {
  return _mm256_fmsubadd_pd(Reals(a), b, _mm256_mul_pd(Imaginaries(a), _mm256_permute_pd(b, 0x5)));
}
__m128d ConjugateTimes(__m128d a, __m128d b) {
  return _mm_fmsubadd_pd(_mm_movedup_pd(a), b,
                         _mm_mul_pd(_mm_permute_pd(a, 0x3), _mm_permute_pd(b, 0x1)));
}

template <bool kAdd>
void Products(const Complex* x, const Complex* y, const Complex* h, const Complex* turned,
              Complex* out, std::int32_t n) {
  const double *X = Doubles(x), *Y = Doubles(y), *H = Doubles(h), *U = Doubles(turned);
  double* O = Doubles(out);
  std::int32_t t = 0;
  for (; t + 2 <= n; t += 2) {
    const __m256d q = ConjugateTimes(_mm256_loadu_pd(X + 2 * t), _mm256_loadu_pd(Y + 2 * t));
    const __m256d rest = kAdd ? _mm256_fmadd_pd(Imaginaries(q), _mm256_loadu_pd(U + 2 * t),
                                                _mm256_loadu_pd(O + 2 * t))
                              : _mm256_mul_pd(Imaginaries(q), _mm256_loadu_pd(U + 2 * t));
    _mm256_storeu_pd(O + 2 * t, _mm256_fmadd_pd(Reals(q), _mm256_loadu_pd(H + 2 * t), rest));
  }
  if (t < n) {
    const __m128d q = ConjugateTimes(_mm_loadu_pd(X + 2 * t), _mm_loadu_pd(Y + 2 * t));
    const __m128d rest = kAdd ? _mm_fmadd_pd(_mm_permute_pd(q, 0x3), _mm_loadu_pd(U + 2 * t),
                                             _mm_loadu_pd(O + 2 * t))
                              : _mm_mul_pd(_mm_permute_pd(q, 0x3), _mm_loadu_pd(U + 2 * t));
    _mm_storeu_pd(O + 2 * t, _mm_fmadd_pd(_mm_movedup_pd(q), _mm_loadu_pd(H + 2 * t), rest));
  }
}

void MultiplyAdd(const Complex* v, const Complex* h, const Complex* turned, Complex* out,
                 std::int32_t n) {
  const double *V = Doubles(v), *H = Doubles(h), *U = Doubles(turned);
  double* O = Doubles(out);
  std::int32_t t = 0;
  for (; t + 2 <= n; t += 2) {
    const __m256d a = _mm256_loadu_pd(V + 2 * t);
    const __m256d sum =
        _mm256_fmadd_pd(Imaginaries(a), _mm256_loadu_pd(U + 2 * t), _mm256_loadu_pd(O + 2 * t));
    _mm256_storeu_pd(O + 2 * t, _mm256_fmadd_pd(Reals(a), _mm256_loadu_pd(H + 2 * t), sum));
  }
  if (t < n) {
    const __m128d a = _mm_loadu_pd(V + 2 * t);
    const __m128d sum =
        _mm_fmadd_pd(_mm_permute_pd(a, 0x3), _mm_loadu_pd(U + 2 * t), _mm_loadu_pd(O + 2 * t));
    _mm_storeu_pd(O + 2 * t, _mm_fmadd_pd(_mm_movedup_pd(a), _mm_loadu_pd(H + 2 * t), sum));
  }
}

void RealPart(const Complex* y, double tr, double ti, double* to, std::int32_t n) {
  const double* Y = Doubles(y);
  const __m256d r = _mm256_set1_pd(tr), i = _mm256_set1_pd(ti);
  std::int32_t t = 0;
  for (; t + 4 <= n; t += 4) {
    const __m256d a = _mm256_loadu_pd(Y + 2 * t), b = _mm256_loadu_pd(Y + 2 * t + 4);
    // real and imaginary parts of values t, t + 2, t + 1, t + 3
    const __m256d re = _mm256_unpacklo_pd(a, b), im = _mm256_unpackhi_pd(a, b);
    const __m256d sum = _mm256_fnmadd_pd(i, im, _mm256_mul_pd(r, re));
    _mm256_storeu_pd(to + t, _mm256_add_pd(_mm256_loadu_pd(to + t),
                                           _mm256_permute4x64_pd(sum, _MM_SHUFFLE(3, 1, 2, 0))));
  }
  for (; t < n; ++t) to[t] += tr * Y[2 * t] - ti * Y[2 * t + 1];
}

constexpr DirectKernels kWide{Combine,        CombineRows, CombineTurned, Products<false>,
                              Products<true>, MultiplyAdd, RealPart};

}  // namespace

const DirectKernels* WideDirectKernels() {
  return &kWide;
}

}  // namespace zel::tf

#else

namespace zel::tf {

const DirectKernels* WideDirectKernels() {
  return nullptr;
}

}  // namespace zel::tf

#endif
