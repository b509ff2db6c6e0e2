// The four kernel shapes, written once over a radix's bodies (a generated struct with kRadix,
// Complex, Real and HalfShiftedReal): the loop over transforms, the twiddled column loop of a
// decimation-in-time stage, and the halfcomplex column pairs of a real stage.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "fft/kernels/radix_kernels.h"

namespace zel::fft::kernels {

// f(std::integral_constant<int, i>) for i = 0..n-1, unrolled, so that small fixed-size arrays
// indexed by i stay in registers.
template <int n, class F>
inline void Unrolled(F&& f) {
  [&]<int... i>(std::integer_sequence<int, i...>) {
    (f(std::integral_constant<int, i>{}), ...);
  }
  (std::make_integer_sequence<int, n>{});
}

// Transform t < howmany reads in[t*is + j*is*howmany] and writes out[(t*p + k)*os].
template <class Body>
void ComplexKernelShape(const double* __restrict inRe, const double* __restrict inIm,
                        double* __restrict outRe, double* __restrict outIm, std::ptrdiff_t is,
                        std::ptrdiff_t os, std::ptrdiff_t howmany) {
  constexpr int p = Body::kRadix;
  const std::ptrdiff_t inputStride = is * howmany;
  for (std::ptrdiff_t t = 0; t < howmany; ++t) {
    Body::Complex(inRe + t * is, inIm + t * is, inputStride, outRe + t * p * os, outIm + t * p * os,
                  os);
  }
}

template <class Body>
void RealKernelShape(const double* __restrict in, double* __restrict out, std::ptrdiff_t is,
                     std::ptrdiff_t os, std::ptrdiff_t howmany) {
  constexpr int p = Body::kRadix;
  const std::ptrdiff_t inputStride = is * howmany;
  for (std::ptrdiff_t t = 0; t < howmany; ++t) {
    Body::Real(in + t * is, inputStride, out + t * p * os, os);
  }
}

// Columns are taken kColumnBlock at a time through a small buffer once the rows of a stage lie
// far apart: rows at power-of-two distances share cache sets, and a column read one element per
// row would otherwise fetch every line again for each of its neighbours.
inline constexpr int kColumnBlock = 8;
inline constexpr std::ptrdiff_t kBlockedRowDistance = 256;  // in elements
inline constexpr int kBlockedMinRadix = 8;  // fewer rows fit the cache sets as they are

// Column of p complex values at x[r*rowStride], r < p: rows r >= 1 are multiplied by the
// twiddles (wc + i ws)[r-1] and the column is replaced by its DFT, written at out[q*os].
template <class Body>
inline void TwiddledColumn(const double* xr, const double* xi, std::ptrdiff_t rowStride,
                           const double* __restrict wc, const double* __restrict ws, double* outRe,
                           double* outIm, std::ptrdiff_t os) {
  constexpr int p = Body::kRadix;
  double zr[p];
  double zi[p];
  zr[0] = xr[0];
  zi[0] = xi[0];
  Unrolled<p - 1>([&](auto r) {
    const double a = xr[(r + 1) * rowStride];
    const double b = xi[(r + 1) * rowStride];
    zr[r + 1] = a * wc[r] - b * ws[r];
    zi[r + 1] = a * ws[r] + b * wc[r];
  });
  Body::Complex(zr, zi, 1, outRe, outIm, os);
}

// One decimation-in-time stage in place on x[(r*m + k)*s], r < p, k < m: column k, its rows
// twiddled by e^(-2 pi i rk/(pm)) (row 0 and column 0 by 1), becomes its p-point DFT.
template <class Body>
void ComplexTwiddleShape(double* re, double* im, const double* __restrict twiddleCos,
                         const double* __restrict twiddleSin, std::ptrdiff_t s, std::ptrdiff_t m) {
  constexpr int p = Body::kRadix;
  constexpr int w = kColumnBlock;
  const std::ptrdiff_t row = s * m;
  Body::Complex(re, im, row, re, im, row);
  std::ptrdiff_t k = 1;
  if (p >= kBlockedMinRadix && row >= kBlockedRowDistance) {
    for (; k + w <= m; k += w) {
      double blockRe[p * w];
      double blockIm[p * w];
      for (int r = 0; r < p; ++r) {
        for (int c = 0; c < w; ++c) {
          blockRe[r * w + c] = re[r * row + (k + c) * s];
          blockIm[r * w + c] = im[r * row + (k + c) * s];
        }
      }
      for (int c = 0; c < w; ++c) {
        const std::ptrdiff_t twiddle = (k + c - 1) * (p - 1);
        TwiddledColumn<Body>(blockRe + c, blockIm + c, w, twiddleCos + twiddle,
                             twiddleSin + twiddle, blockRe + c, blockIm + c, w);
      }
      for (int r = 0; r < p; ++r) {
        for (int c = 0; c < w; ++c) {
          re[r * row + (k + c) * s] = blockRe[r * w + c];
          im[r * row + (k + c) * s] = blockIm[r * w + c];
        }
      }
    }
  }
  for (; k < m; ++k) {
    const std::ptrdiff_t twiddle = (k - 1) * (p - 1);
    TwiddledColumn<Body>(re + k * s, im + k * s, row, twiddleCos + twiddle, twiddleSin + twiddle,
                         re + k * s, im + k * s, row);
  }
}

// One halfcomplex stage in place: p halfcomplex blocks Y_r of length m (block r at
// data[r*m*s]) become the halfcomplex spectrum of length g = pm,
//   X[k + qm] = sum_r e^(-2 pi i rk/g) Y_r[k] e^(-2 pi i rq/p).
// Column k of the blocks is read at A_r = r*m + k (Re Y_r[k]) and B_r = r*m + m - k (Im Y_r[k]),
// and bin i = k + qm of X lands on the same positions:
//
//   2q < p  (i < g/2):  Re X[i] -> A_q            Im X[i] -> g - i = B_(p-1-q)
//   2q > p  (i > g/2):  Re X[i] -> g - i = B_(p-1-q)   -Im X[i] -> A_q     (X[g-i] = conj X[i])
//
// Column 0 (real Y_r[0]) is a real p-point DFT in place with stride m; for even m the column
// m/2 (real Y_r[m/2], twiddle e^(-pi i r/p)) is the half-shifted real DFT, whose halfcomplex-like
// packing puts z_q = X[m/2 + qm] at A_q (real part) and A_(p-1-q) (imaginary part).
template <class Body>
inline void TwiddledPair(double* a, double* b, std::ptrdiff_t rowStride,
                         const double* __restrict wc, const double* __restrict ws) {
  constexpr int p = Body::kRadix;
  double xr[p];
  double xi[p];
  TwiddledColumn<Body>(a, b, rowStride, wc, ws, xr, xi, 1);
  Unrolled<p>([&](auto q) {
    if constexpr (2 * q < p) {
      a[q * rowStride] = xr[q];
      b[(p - 1 - q) * rowStride] = xi[q];
    } else {
      b[(p - 1 - q) * rowStride] = xr[q];
      a[q * rowStride] = -xi[q];
    }
  });
}

template <class Body>
void RealTwiddleShape(double* data, const double* __restrict twiddleCos,
                      const double* __restrict twiddleSin, std::ptrdiff_t s, std::ptrdiff_t m) {
  constexpr int p = Body::kRadix;
  constexpr int w = kColumnBlock;
  const std::ptrdiff_t row = s * m;
  Body::Real(data, row, data, row);
  std::ptrdiff_t k = 1;
  if (p >= kBlockedMinRadix && row >= kBlockedRowDistance) {
    // Columns k..k+w-1 and their mirrors m-k..m-k-w+1, both below the middle column.
    for (; 2 * (k + w - 1) < m; k += w) {
      double blockA[p * w];
      double blockB[p * w];
      for (int r = 0; r < p; ++r) {
        for (int c = 0; c < w; ++c) {
          blockA[r * w + c] = data[r * row + (k + c) * s];
          blockB[r * w + c] = data[r * row + (m - k - c) * s];
        }
      }
      for (int c = 0; c < w; ++c) {
        const std::ptrdiff_t twiddle = (k + c - 1) * (p - 1);
        TwiddledPair<Body>(blockA + c, blockB + c, w, twiddleCos + twiddle, twiddleSin + twiddle);
      }
      for (int r = 0; r < p; ++r) {
        for (int c = 0; c < w; ++c) {
          data[r * row + (k + c) * s] = blockA[r * w + c];
          data[r * row + (m - k - c) * s] = blockB[r * w + c];
        }
      }
    }
  }
  for (; 2 * k < m; ++k) {
    const std::ptrdiff_t twiddle = (k - 1) * (p - 1);
    TwiddledPair<Body>(data + k * s, data + (m - k) * s, row, twiddleCos + twiddle,
                       twiddleSin + twiddle);
  }
  if (m % 2 == 0) {
    double* middle = data + (m / 2) * s;
    Body::HalfShiftedReal(middle, row, middle, row);
  }
}

}  // namespace zel::fft::kernels

// The four entry points of radix p over its bodies (used once by each generated file).
#define ZEL_FFT_DEFINE_KERNELS(p, Body)                                                        \
  void ComplexKernel##p(const double* inRe, const double* inIm, double* outRe, double* outIm,  \
                        std::ptrdiff_t is, std::ptrdiff_t os, std::ptrdiff_t howmany) {        \
    ComplexKernelShape<Body>(inRe, inIm, outRe, outIm, is, os, howmany);                       \
  }                                                                                            \
  void ComplexTwiddleKernel##p(double* re, double* im, const double* twiddleCos,               \
                               const double* twiddleSin, std::ptrdiff_t s, std::ptrdiff_t m) { \
    ComplexTwiddleShape<Body>(re, im, twiddleCos, twiddleSin, s, m);                           \
  }                                                                                            \
  void RealKernel##p(const double* in, double* out, std::ptrdiff_t is, std::ptrdiff_t os,      \
                     std::ptrdiff_t howmany) {                                                 \
    RealKernelShape<Body>(in, out, is, os, howmany);                                           \
  }                                                                                            \
  void RealTwiddleKernel##p(double* data, const double* twiddleCos, const double* twiddleSin,  \
                            std::ptrdiff_t s, std::ptrdiff_t m) {                              \
    RealTwiddleShape<Body>(data, twiddleCos, twiddleSin, s, m);                                \
  }
