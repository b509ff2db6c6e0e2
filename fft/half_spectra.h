// The real transform of a large length n = 2h (a multiple of four) as a complex transform of h
// values, z[j] = x[2j] + i x[2j+1], whose spectrum Z = A + iB holds the spectra A of the even
// samples and B of the odd ones; separating them gives X[k] = A[k] + w^k B[k], w = e^(-2 pi i/n).
// Written once over a vector of L doubles; included by half_spectra.cpp and half_spectra_avx2.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fft/lanes.h"

namespace zel::fft {
inline namespace ZEL_FFT_SHAPES_NAMESPACE {

template <class V>
struct SeparatedBins {
  V re, im;              // X[k]
  V mirrorRe, mirrorIm;  // X[h-k]
};

// With A[k] = (Z[k] + conj Z[h-k])/2 and B[k] = (Z[k] - conj Z[h-k])/2i, and since the spectra
// of real sequences are conjugate-symmetric and w^(h-k) = -conj(w^k):
//   X[k] = A[k] + w^k B[k],   X[h-k] = conj(A[k] - w^k B[k]).
template <class V>
[[gnu::always_inline]] inline SeparatedBins<V> SeparateBins(V zRe, V zIm, V mirrorZRe, V mirrorZIm,
                                                            V wCos, V wSin) {
  const V aRe = 0.5 * (zRe + mirrorZRe), aIm = 0.5 * (zIm - mirrorZIm);
  const V bRe = 0.5 * (zIm + mirrorZIm), bIm = 0.5 * (mirrorZRe - zRe);
  const V tRe = wCos * bRe - wSin * bIm, tIm = wCos * bIm + wSin * bRe;
  return {aRe + tRe, aIm + tIm, aRe - tRe, tIm - aIm};
}

// Z in place (real parts at out[k*s], imaginary parts at out[(h+k)*s], k < h) into the
// halfcomplex spectrum X; twiddleCos/Sin hold w^k at [k-1], k = 1..n/4-1. Bins k and h-k come
// from Z[k] and Z[h-k] and go exactly where those were, so nothing else is needed.
template <class V>
void SeparateHalfSpectraLanes(double* out, std::ptrdiff_t s, std::int64_t n,
                              const double* twiddleCos, const double* twiddleSin) {
  constexpr int L = kLanes<V>;
  const std::int64_t h = n / 2, quarter = n / 4;
  // X[0] = A[0] + B[0] and X[h] = A[0] - B[0] are real; X[n/4] = conj Z[n/4].
  const double zRe = out[0], zIm = out[h * s];
  out[0] = zRe + zIm;
  out[h * s] = zRe - zIm;
  out[(h + quarter) * s] = -out[(h + quarter) * s];
  std::int64_t k = 1;
  if (s == 1) {
    // L bins k.. from one load each, their mirrors h-k.. from one reversed load each.
    for (; k + L <= quarter; k += L) {
      double* mirror = out + h - k - (L - 1);
      double* mirrorIm = out + n - k - (L - 1);
      const SeparatedBins<V> x = SeparateBins<V>(
          LoadLanes<V>(out + k), LoadLanes<V>(out + h + k), ReversedLanes(LoadLanes<V>(mirror)),
          ReversedLanes(LoadLanes<V>(mirrorIm)), LoadLanes<V>(twiddleCos + k - 1),
          LoadLanes<V>(twiddleSin + k - 1));
      StoreLanes(out + k, x.re);
      StoreLanes(mirrorIm, ReversedLanes(x.im));
      StoreLanes(mirror, ReversedLanes(x.mirrorRe));
      StoreLanes(out + h + k, x.mirrorIm);
    }
  }
  for (; k < quarter; ++k) {
    const SeparatedBins<double> x =
        SeparateBins<double>(out[k * s], out[(h + k) * s], out[(h - k) * s], out[(n - k) * s],
                             twiddleCos[k - 1], twiddleSin[k - 1]);
    out[k * s] = x.re;
    out[(n - k) * s] = x.im;
    out[(h - k) * s] = x.mirrorRe;
    out[(h + k) * s] = x.mirrorIm;
  }
}

}  // namespace ZEL_FFT_SHAPES_NAMESPACE
}  // namespace zel::fft
