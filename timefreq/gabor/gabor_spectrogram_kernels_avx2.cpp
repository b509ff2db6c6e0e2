// The inner loops of the direct Gabor band engine on four-double vectors with fused
// multiply-add: four values of a split plane per register. This file alone is built with those
// instructions (see cmake/ZelSources.cmake), and the engine runs it only on processors that have
// them. So that no instruction of theirs can leak into code the rest of the library shares, it
// calls no inline function of a shared header whose out-of-line copy the linker might pick from
// here: it works on plain doubles, with intrinsics.
#include "timefreq/gabor/gabor_spectrogram_kernels.h"

#if defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

namespace zel::tf {
namespace {

// The helpers below are forced inline, so that the sums stay in registers.

// Mirrored taps at consecutive offsets up to this many slide over their sources (the
// frequency taps of the usual lattices); longer sets take the general loops.
constexpr int kSlidingTaps = 16;

// conj(x) y h for four values of each plane.
struct Four {
  __m256d re, im;
};
[[gnu::always_inline]] inline Four ConjugateProduct(const double* xr, const double* xi,
                                                    const double* yr, const double* yi,
                                                    const double* hr, const double* hi) {
  const __m256d a = _mm256_loadu_pd(xr), b = _mm256_loadu_pd(xi);
  const __m256d c = _mm256_loadu_pd(yr), d = _mm256_loadu_pd(yi);
  // conj(a + ib)(c + id) = (ac + bd) + i(ad - bc)
  const __m256d qr = _mm256_fmadd_pd(a, c, _mm256_mul_pd(b, d));
  const __m256d qi = _mm256_fmsub_pd(a, d, _mm256_mul_pd(b, c));
  const __m256d e = _mm256_loadu_pd(hr), f = _mm256_loadu_pd(hi);
  return {_mm256_fmsub_pd(qr, e, _mm256_mul_pd(qi, f)),
          _mm256_fmadd_pd(qr, f, _mm256_mul_pd(qi, e))};
}

template <bool kAdd>
void Products(ConstSplit x, ConstSplit y, ConstSplit h, Split out, std::size_t n) {
  std::size_t t = 0;
  for (; t + 4 <= n; t += 4) {
    const Four p = ConjugateProduct(x.re + t, x.im + t, y.re + t, y.im + t, h.re + t, h.im + t);
    if constexpr (kAdd) {
      _mm256_storeu_pd(out.re + t, _mm256_add_pd(_mm256_loadu_pd(out.re + t), p.re));
      _mm256_storeu_pd(out.im + t, _mm256_add_pd(_mm256_loadu_pd(out.im + t), p.im));
    } else {
      _mm256_storeu_pd(out.re + t, p.re);
      _mm256_storeu_pd(out.im + t, p.im);
    }
  }
  for (; t < n; ++t) {
    const double qr = x.re[t] * y.re[t] + x.im[t] * y.im[t];
    const double qi = x.re[t] * y.im[t] - x.im[t] * y.re[t];
    const double pr = qr * h.re[t] - qi * h.im[t], pi = qr * h.im[t] + qi * h.re[t];
    out.re[t] = kAdd ? out.re[t] + pr : pr;
    out.im[t] = kAdd ? out.im[t] + pi : pi;
  }
}

// The tap sums of V vectors (4 V consecutive values) of one plane from `at` into s, and, when
// kBoth, of the other plane from `other` into z: every tap's weight is broadcast once for all of
// them, and the 2 V independent sums keep the multiply-adders busy. With mirrored weights, the
// sources of the taps j and K - 1 - j are added before their shared multiplication, which the
// processor does beside the multiply-adds.
template <int V, bool kMirrored, bool kBoth>
[[gnu::always_inline]] inline void TapSums(const TapSet& taps, const double* at,
                                           const double* other, __m256d* s, __m256d* z) {
  const double* w = taps.w;
  const std::ptrdiff_t* o = taps.offset;
  const std::size_t K = taps.count;
#pragma GCC unroll 8
  for (int e = 0; e < V; ++e) {
    s[e] = _mm256_setzero_pd();
    if constexpr (kBoth) z[e] = _mm256_setzero_pd();
  }
  if constexpr (kMirrored) {
    for (std::size_t j = 0; j < K / 2; ++j) {
      const __m256d weight = _mm256_set1_pd(w[j]);
      const std::ptrdiff_t lo = o[j], hi = o[K - 1 - j];
#pragma GCC unroll 8
      for (int e = 0; e < V; ++e) {
        s[e] = _mm256_fmadd_pd(
            weight,
            _mm256_add_pd(_mm256_loadu_pd(at + lo + 4 * e), _mm256_loadu_pd(at + hi + 4 * e)),
            s[e]);
        if constexpr (kBoth) {
          z[e] = _mm256_fmadd_pd(weight,
                                 _mm256_add_pd(_mm256_loadu_pd(other + lo + 4 * e),
                                               _mm256_loadu_pd(other + hi + 4 * e)),
                                 z[e]);
        }
      }
    }
  }
  for (std::size_t j = kMirrored ? K / 2 : 0; j < (kMirrored ? (K + 1) / 2 : K); ++j) {
    const __m256d weight = _mm256_set1_pd(w[j]);
#pragma GCC unroll 8
    for (int e = 0; e < V; ++e) {
      s[e] = _mm256_fmadd_pd(weight, _mm256_loadu_pd(at + o[j] + 4 * e), s[e]);
      if constexpr (kBoth) {
        z[e] = _mm256_fmadd_pd(weight, _mm256_loadu_pd(other + o[j] + 4 * e), z[e]);
      }
    }
  }
}

[[gnu::always_inline]] inline double ScalarTapSum(const TapSet& taps, const double* at) {
  double sum = 0.0;
  for (std::size_t j = 0; j < taps.count; ++j) sum += taps.w[j] * at[taps.offset[j]];
  return sum;
}

// V vectors of out (+)= (sr + i si) h from t on.
template <int V, bool kAdd>
[[gnu::always_inline]] inline void TurnInto(const __m256d* sr, const __m256d* si, ConstSplit h,
                                            Split out, std::size_t t) {
#pragma GCC unroll 8
  for (int e = 0; e < V; ++e) {
    const std::size_t at = t + 4 * static_cast<std::size_t>(e);
    const __m256d hr = _mm256_loadu_pd(h.re + at), hi = _mm256_loadu_pd(h.im + at);
    __m256d re = _mm256_fmsub_pd(sr[e], hr, _mm256_mul_pd(si[e], hi));
    __m256d im = _mm256_fmadd_pd(sr[e], hi, _mm256_mul_pd(si[e], hr));
    if constexpr (kAdd) {
      re = _mm256_add_pd(_mm256_loadu_pd(out.re + at), re);
      im = _mm256_add_pd(_mm256_loadu_pd(out.im + at), im);
    }
    _mm256_storeu_pd(out.re + at, re);
    _mm256_storeu_pd(out.im + at, im);
  }
}

// The tap sums of 16 consecutive outputs of each plane for K mirrored taps at consecutive
// offsets, from `re` and `im` = the sources of output 0 under the last tap: output t sums w[j]
// x[t + K - 1 - j]. Each source vector is loaded once for the up to four output vectors that
// read it, which spares the loads that straddle cache lines.
template <int K>
[[gnu::always_inline]] inline void SlidingSums(const double* w, const double* re, const double* im,
                                               __m256d* s, __m256d* z) {
  __m256d weight[(K + 1) / 2];
#pragma GCC unroll 16
  for (int j = 0; j < (K + 1) / 2; ++j) weight[j] = _mm256_set1_pd(w[j]);
#pragma GCC unroll 2
  for (int plane = 0; plane < 2; ++plane) {
    const double* x = plane == 0 ? re : im;
    __m256d* sum = plane == 0 ? s : z;
    __m256d v[K + 12];
#pragma GCC unroll 32
    for (int q = 0; q < K + 12; ++q) v[q] = _mm256_loadu_pd(x + q);
#pragma GCC unroll 4
    for (int e = 0; e < 4; ++e) {
      __m256d acc = _mm256_setzero_pd();
#pragma GCC unroll 16
      for (int j = 0; j < K / 2; ++j) {
        acc = _mm256_fmadd_pd(weight[j], _mm256_add_pd(v[K - 1 - j + 4 * e], v[j + 4 * e]), acc);
      }
      if constexpr (K % 2 == 1) acc = _mm256_fmadd_pd(weight[K / 2], v[K / 2 + 4 * e], acc);
      sum[e] = acc;
    }
  }
}

// Outputs t .. n-1 of a turned tap sum, past the blocks of sixteen: four at a time, then one.
template <bool kMirrored, bool kAdd>
void TurnedTail(const TapSet& taps, ConstSplit base, ConstSplit h, Split out, std::size_t t,
                std::size_t n) {
  __m256d sr, si;
  for (; t + 4 <= n; t += 4) {
    TapSums<1, kMirrored, true>(taps, base.re + t, base.im + t, &sr, &si);
    TurnInto<1, kAdd>(&sr, &si, h, out, t);
  }
  for (; t < n; ++t) {
    const double sr1 = ScalarTapSum(taps, base.re + t), si1 = ScalarTapSum(taps, base.im + t);
    const double re = sr1 * h.re[t] - si1 * h.im[t], im = sr1 * h.im[t] + si1 * h.re[t];
    out.re[t] = kAdd ? out.re[t] + re : re;
    out.im[t] = kAdd ? out.im[t] + im : im;
  }
}

template <int K, bool kAdd>
void SlidingTurned(const TapSet& taps, ConstSplit base, ConstSplit h, Split out, std::size_t n) {
  const std::ptrdiff_t from = taps.offset[K - 1];
  __m256d sr[4], si[4];
  std::size_t t = 0;
  for (; t + 16 <= n; t += 16) {
    SlidingSums<K>(taps.w, base.re + from + t, base.im + from + t, sr, si);
    TurnInto<4, kAdd>(sr, si, h, out, t);
  }
  TurnedTail<true, kAdd>(taps, base, h, out, t, n);
}

template <int K>
bool SlidingTurnedUpTo(const TapSet& taps, ConstSplit base, ConstSplit h, Split out, std::size_t n,
                       bool add) {
  if constexpr (K < 4) {
    return false;
  } else {
    if (taps.count != K) return SlidingTurnedUpTo<K - 1>(taps, base, h, out, n, add);
    add ? SlidingTurned<K, true>(taps, base, h, out, n)
        : SlidingTurned<K, false>(taps, base, h, out, n);
    return true;
  }
}

template <bool kMirrored, bool kAdd>
void CombineTurnedWith(const TapSet& taps, ConstSplit base, ConstSplit h, Split out,
                       std::size_t n) {
  __m256d sr[4], si[4];
  std::size_t t = 0;
  for (; t + 16 <= n; t += 16) {
    TapSums<4, kMirrored, true>(taps, base.re + t, base.im + t, sr, si);
    TurnInto<4, kAdd>(sr, si, h, out, t);
  }
  TurnedTail<kMirrored, kAdd>(taps, base, h, out, t, n);
}

void CombineTurned(const TapSet& taps, ConstSplit base, ConstSplit h, Split out, std::size_t n,
                   bool add) {
  if (taps.mirrored && taps.consecutive &&
      SlidingTurnedUpTo<kSlidingTaps>(taps, base, h, out, n, add)) {
    return;
  }
  if (taps.mirrored) {
    add ? CombineTurnedWith<true, true>(taps, base, h, out, n)
        : CombineTurnedWith<true, false>(taps, base, h, out, n);
  } else {
    add ? CombineTurnedWith<false, true>(taps, base, h, out, n)
        : CombineTurnedWith<false, false>(taps, base, h, out, n);
  }
}

void Combine(const TapSet& taps, ConstSplit base, Split out, std::size_t n, std::size_t stride) {
  std::size_t t = 0;
  alignas(32) double lanes[8];
  for (; t + 4 <= n; t += 4) {
    __m256d sr, si;
    TapSums<1, false, true>(taps, base.re + t, base.im + t, &sr, &si);
    _mm256_store_pd(lanes, sr);
    _mm256_store_pd(lanes + 4, si);
    for (std::size_t e = 0; e < 4; ++e) {
      out.re[(t + e) * stride] = lanes[e];
      out.im[(t + e) * stride] = lanes[4 + e];
    }
  }
  for (; t < n; ++t) {
    out.re[t * stride] = ScalarTapSum(taps, base.re + t);
    out.im[t * stride] = ScalarTapSum(taps, base.im + t);
  }
}

void MultiplyAdd(ConstSplit v, ConstSplit h, Split out, std::size_t n) {
  std::size_t t = 0;
  for (; t + 4 <= n; t += 4) {
    const __m256d vr = _mm256_loadu_pd(v.re + t), vi = _mm256_loadu_pd(v.im + t);
    TurnInto<1, true>(&vr, &vi, h, out, t);
  }
  for (; t < n; ++t) {
    out.re[t] += v.re[t] * h.re[t] - v.im[t] * h.im[t];
    out.im[t] += v.re[t] * h.im[t] + v.im[t] * h.re[t];
  }
}

template <bool kAdd>
void RealProducts(ConstSplit x, ConstSplit y, ConstSplit h, double* out, std::size_t n) {
  std::size_t t = 0;
  for (; t + 4 <= n; t += 4) {
    const __m256d a = _mm256_loadu_pd(x.re + t), b = _mm256_loadu_pd(x.im + t);
    const __m256d c = _mm256_loadu_pd(y.re + t), d = _mm256_loadu_pd(y.im + t);
    const __m256d qr = _mm256_fmadd_pd(a, c, _mm256_mul_pd(b, d));
    const __m256d qi = _mm256_fmsub_pd(a, d, _mm256_mul_pd(b, c));
    __m256d p = _mm256_fmsub_pd(qr, _mm256_loadu_pd(h.re + t),
                                _mm256_mul_pd(qi, _mm256_loadu_pd(h.im + t)));
    if constexpr (kAdd) p = _mm256_add_pd(_mm256_loadu_pd(out + t), p);
    _mm256_storeu_pd(out + t, p);
  }
  for (; t < n; ++t) {
    const double qr = x.re[t] * y.re[t] + x.im[t] * y.im[t];
    const double qi = x.re[t] * y.im[t] - x.im[t] * y.re[t];
    const double p = qr * h.re[t] - qi * h.im[t];
    out[t] = kAdd ? out[t] + p : p;
  }
}

// V vectors of out (+)= s h from t on, h real.
template <int V, bool kAdd>
[[gnu::always_inline]] inline void ScaleInto(const __m256d* s, const double* h, double* out) {
#pragma GCC unroll 8
  for (int e = 0; e < V; ++e) {
    __m256d v = _mm256_mul_pd(s[e], _mm256_loadu_pd(h + 4 * e));
    if constexpr (kAdd) v = _mm256_add_pd(_mm256_loadu_pd(out + 4 * e), v);
    _mm256_storeu_pd(out + 4 * e, v);
  }
}

template <bool kMirrored, bool kAdd>
void CombineRealWith(const TapSet& taps, const double* base, const double* h, double* out,
                     std::size_t n) {
  __m256d s[8];
  std::size_t t = 0;
  for (; t + 32 <= n; t += 32) {
    TapSums<8, kMirrored, false>(taps, base + t, nullptr, s, nullptr);
    ScaleInto<8, kAdd>(s, h + t, out + t);
  }
  for (; t + 4 <= n; t += 4) {
    TapSums<1, kMirrored, false>(taps, base + t, nullptr, s, nullptr);
    ScaleInto<1, kAdd>(s, h + t, out + t);
  }
  for (; t < n; ++t) {
    const double v = ScalarTapSum(taps, base + t) * h[t];
    out[t] = kAdd ? out[t] + v : v;
  }
}

void CombineReal(const TapSet& taps, const double* base, const double* h, double* out,
                 std::size_t n, bool add) {
  if (taps.mirrored) {
    add ? CombineRealWith<true, true>(taps, base, h, out, n)
        : CombineRealWith<true, false>(taps, base, h, out, n);
  } else {
    add ? CombineRealWith<false, true>(taps, base, h, out, n)
        : CombineRealWith<false, false>(taps, base, h, out, n);
  }
}

// V vectors of to += r s (+ i z) from t on.
template <int V, bool kBoth>
[[gnu::always_inline]] inline void AddScaled(__m256d r, __m256d i, const __m256d* s,
                                             const __m256d* z, double* to) {
#pragma GCC unroll 8
  for (int e = 0; e < V; ++e) {
    __m256d sum = _mm256_fmadd_pd(r, s[e], _mm256_loadu_pd(to + 4 * e));
    if constexpr (kBoth) sum = _mm256_fmadd_pd(i, z[e], sum);
    _mm256_storeu_pd(to + 4 * e, sum);
  }
}

// to[t] += tr sr[t] - ti si[t] over a single plane (a = the plane, f = its factor) or both.
template <bool kMirrored, bool kBoth>
void RealPartWith(const TapSet& taps, const double* a, const double* b, double f, double g,
                  double* to, std::size_t n) {
  const __m256d r = _mm256_set1_pd(f), i = _mm256_set1_pd(g);
  __m256d s[8], z[8];
  std::size_t t = 0;
  if constexpr (kBoth) {
    for (; t + 16 <= n; t += 16) {
      TapSums<4, kMirrored, true>(taps, a + t, b + t, s, z);
      AddScaled<4, true>(r, i, s, z, to + t);
    }
  } else {
    for (; t + 32 <= n; t += 32) {
      TapSums<8, kMirrored, false>(taps, a + t, nullptr, s, nullptr);
      AddScaled<8, false>(r, i, s, nullptr, to + t);
    }
  }
  for (; t + 4 <= n; t += 4) {
    TapSums<1, kMirrored, kBoth>(taps, a + t, kBoth ? b + t : nullptr, s, z);
    AddScaled<1, kBoth>(r, i, s, z, to + t);
  }
  for (; t < n; ++t) {
    to[t] += f * ScalarTapSum(taps, a + t);
    if constexpr (kBoth) to[t] += g * ScalarTapSum(taps, b + t);
  }
}

template <bool kMirrored>
void RealPartOf(const TapSet& taps, ConstSplit base, double tr, double ti, double* to,
                std::size_t n) {
  // a plane whose factor is zero (the turn is real or imaginary) is not read
  if (ti == 0.0) {
    if (tr != 0.0) RealPartWith<kMirrored, false>(taps, base.re, nullptr, tr, 0.0, to, n);
  } else if (tr == 0.0) {
    RealPartWith<kMirrored, false>(taps, base.im, nullptr, -ti, 0.0, to, n);
  } else {
    RealPartWith<kMirrored, true>(taps, base.re, base.im, tr, -ti, to, n);
  }
}

void RealPart(const TapSet& taps, ConstSplit base, double tr, double ti, double* to,
              std::size_t n) {
  taps.mirrored ? RealPartOf<true>(taps, base, tr, ti, to, n)
                : RealPartOf<false>(taps, base, tr, ti, to, n);
}

constexpr DirectKernels kWide{Products<false>, Products<true>,      CombineTurned,      Combine,
                              MultiplyAdd,     RealProducts<false>, RealProducts<true>, CombineReal,
                              RealPart};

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
