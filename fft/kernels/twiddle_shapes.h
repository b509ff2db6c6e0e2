// The two in-place stage shapes (complex decimation-in-time stage, halfcomplex stage) over a
// radix's bodies, and the macro that defines a radix's four entry points. Part of shapes.h.
#pragma once

#include <cstddef>
#include <cstring>

#include "fft/kernels/shapes.h"

namespace zel::fft::kernels {
inline namespace ZEL_FFT_SHAPES_NAMESPACE {

// Columns are taken kColumnBlock at a time through a small buffer once the rows of a stage lie
// far apart (RowsShareCacheSets in shapes.h).
// Sixteen columns are two cache lines per row; the buffers take 2*p*16 doubles of stack (11 KiB
// for p = 43).
inline constexpr int kColumnBlock = 16;

// One decimation-in-time stage in place on x[(r*m + k)*s], r < p, k < m: column k, its rows
// twiddled by e^(-2 pi i rk/(pm)) (row 0 and column 0 by 1), becomes its p-point DFT. The
// twiddles of column k start at (k-1)*(p-1); those of column k+1 follow p-1 entries later.
// Columns k .. k+w-1 of the p rows (rows `row` apart, columns s apart) copied into a p × w
// block, so that far-apart or strided columns are worked on where they sit close, and back.
template <int p, int w>
[[gnu::always_inline]] inline void GatherColumns(const double* re, const double* im,
                                                 std::ptrdiff_t row, std::ptrdiff_t k,
                                                 std::ptrdiff_t s, double* blockRe,
                                                 double* blockIm) {
  // Neighbouring columns (s = 1) are one run per row: copied as vectors, not one by one.
  if (s == 1) {
    GatherRows<p, w>(re + k, row, blockRe);
    GatherRows<p, w>(im + k, row, blockIm);
    return;
  }
  for (int r = 0; r < p; ++r) {
    for (int c = 0; c < w; ++c) {
      blockRe[r * w + c] = re[r * row + (k + c) * s];
      blockIm[r * w + c] = im[r * row + (k + c) * s];
    }
  }
}
template <int p, int w>
[[gnu::always_inline]] inline void ScatterColumns(const double* blockRe, const double* blockIm,
                                                  std::ptrdiff_t row, std::ptrdiff_t k,
                                                  std::ptrdiff_t s, double* re, double* im) {
  if (s == 1) {
    ScatterRows<p, w>(blockRe, row, re + k);
    ScatterRows<p, w>(blockIm, row, im + k);
    return;
  }
  for (int r = 0; r < p; ++r) {
    for (int c = 0; c < w; ++c) {
      re[r * row + (k + c) * s] = blockRe[r * w + c];
      im[r * row + (k + c) * s] = blockIm[r * w + c];
    }
  }
}

// Columns k + c (c = first..w-1) of the p rows of a halfcomplex stage and their mirrors
// m - k - c copied into two p × w blocks (lanes below `first` are left as they are), and back.
template <int p, int w>
[[gnu::always_inline]] inline void GatherColumnPairs(const double* data, std::ptrdiff_t row,
                                                     std::ptrdiff_t k, std::ptrdiff_t m,
                                                     std::ptrdiff_t s, double* blockA,
                                                     double* blockB, int first = 0) {
  if (s == 1) {
    for (int r = 0; r < p; ++r) {
      const double* a = data + r * row + k;
      const double* b = data + r * row + m - k;
#if ZEL_FFT_QUAD_LANES
      // The mirrors run backwards: four at a time, turned round in a register.
      if (w % 4 == 0 && first == 0) {
        for (int c = 0; c < w; c += 4) {
          StoreUnit4{blockA + r * w + c, 0}.Put(0, LoadUnit4{a + c, 0}[0]);
          StoreUnit4{blockB + r * w + c, 0}.Put(0, LoadReversed4{b - c, 0}[0]);
        }
        continue;
      }
#endif
      for (int c = first; c < w; ++c) {
        blockA[r * w + c] = a[c];
        blockB[r * w + c] = b[-c];
      }
    }
    return;
  }
  for (int r = 0; r < p; ++r) {
    for (int c = first; c < w; ++c) {
      blockA[r * w + c] = data[r * row + (k + c) * s];
      blockB[r * w + c] = data[r * row + (m - k - c) * s];
    }
  }
}
template <int p, int w>
[[gnu::always_inline]] inline void ScatterColumnPairs(const double* blockA, const double* blockB,
                                                      std::ptrdiff_t row, std::ptrdiff_t k,
                                                      std::ptrdiff_t m, std::ptrdiff_t s,
                                                      double* data, int first = 0) {
  if (s == 1) {
    for (int r = 0; r < p; ++r) {
      double* a = data + r * row + k;
      double* b = data + r * row + m - k;
#if ZEL_FFT_QUAD_LANES
      if (w % 4 == 0 && first == 0) {
        for (int c = 0; c < w; c += 4) {
          StoreUnit4{a + c, 0}.Put(0, LoadUnit4{blockA + r * w + c, 0}[0]);
          StoreReversed4{b - c, 0}.Put(0, LoadUnit4{blockB + r * w + c, 0}[0]);
        }
        continue;
      }
#endif
      for (int c = first; c < w; ++c) {
        a[c] = blockA[r * w + c];
        b[-c] = blockB[r * w + c];
      }
    }
    return;
  }
  for (int r = 0; r < p; ++r) {
    for (int c = first; c < w; ++c) {
      data[r * row + (k + c) * s] = blockA[r * w + c];
      data[r * row + (m - k - c) * s] = blockB[r * w + c];
    }
  }
}

template <class Body>
void ComplexTwiddleShape(double* re, double* im, const double* __restrict twiddleCos,
                         const double* __restrict twiddleSin, std::ptrdiff_t s, std::ptrdiff_t m) {
  constexpr int p = Body::kRadix;
  constexpr int w = kColumnBlock;
  const std::ptrdiff_t row = s * m;
  Body::Complex(Load1{re, row}, Load1{im, row}, Store1{re, row}, Store1{im, row});
  std::ptrdiff_t k = 1;
  if (RowsShareCacheSets(p, row)) {
    for (; k + w <= m; k += w) {
      double blockRe[p * w];
      double blockIm[p * w];
      GatherColumns<p, w>(re, im, row, k, s, blockRe, blockIm);
      for (int c = 0; c < w; c += 2) {
        const double* wc = twiddleCos + (k + c - 1) * (p - 1);
        const double* ws = twiddleSin + (k + c - 1) * (p - 1);
#if ZEL_FFT_PAIRED_LANES
        TwiddledColumn<Body>(Load2{blockRe + c, w, 1}, Load2{blockIm + c, w, 1},
                             Load2{wc, 1, p - 1}, Load2{ws, 1, p - 1}, Store2{blockRe + c, w, 1},
                             Store2{blockIm + c, w, 1});
#else
        for (int lane = 0; lane < 2; ++lane) {
          const std::ptrdiff_t tw = lane * (p - 1);
          TwiddledColumn<Body>(Load1{blockRe + c + lane, w}, Load1{blockIm + c + lane, w},
                               Load1{wc + tw, 1}, Load1{ws + tw, 1}, Store1{blockRe + c + lane, w},
                               Store1{blockIm + c + lane, w});
        }
#endif
      }
      ScatterColumns<p, w>(blockRe, blockIm, row, k, s, re, im);
    }
  }
#if ZEL_FFT_PAIRED_LANES
  for (; k + 2 <= m; k += 2) {
    const double* wc = twiddleCos + (k - 1) * (p - 1);
    const double* ws = twiddleSin + (k - 1) * (p - 1);
    TwiddledColumn<Body>(Load2{re + k * s, row, s}, Load2{im + k * s, row, s}, Load2{wc, 1, p - 1},
                         Load2{ws, 1, p - 1}, Store2{re + k * s, row, s},
                         Store2{im + k * s, row, s});
  }
#endif
  for (; k < m; ++k) {
    const std::ptrdiff_t tw = (k - 1) * (p - 1);
    TwiddledColumn<Body>(Load1{re + k * s, row}, Load1{im + k * s, row}, Load1{twiddleCos + tw, 1},
                         Load1{twiddleSin + tw, 1}, Store1{re + k * s, row},
                         Store1{im + k * s, row});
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
template <class Body, class InA, class InB, class Twiddle, class OutA, class OutB>
inline void TwiddledPair(InA a, InB b, Twiddle wc, Twiddle ws, OutA aOut, OutB bOut) {
  constexpr int p = Body::kRadix;
  using T = decltype(a[0]);
  T xr[p];
  T xi[p];
  TwiddledColumn<Body>(a, b, wc, ws, StoreLocal<T>{xr}, StoreLocal<T>{xi});
  Unrolled<p>([&](auto q) __attribute__((always_inline)) {
    if constexpr (2 * q < p) {
      aOut.Put(q, xr[q]);
      bOut.Put(p - 1 - q, xi[q]);
    } else {
      bOut.Put(p - 1 - q, xr[q]);
      aOut.Put(q, -xi[q]);
    }
  });
}

template <class Body>
void RealTwiddleShape(double* data, const double* __restrict twiddleCos,
                      const double* __restrict twiddleSin, std::ptrdiff_t s, std::ptrdiff_t m) {
  constexpr int p = Body::kRadix;
  constexpr int w = kColumnBlock;
  const std::ptrdiff_t row = s * m;
  Body::Real(Load1{data, row}, Store1{data, row});
  std::ptrdiff_t k = 1;
  if (RowsShareCacheSets(p, row)) {
    // Columns k..k+w-1 and their mirrors m-k..m-k-w+1, both below the middle column.
    for (; 2 * (k + w - 1) < m; k += w) {
      double blockA[p * w];
      double blockB[p * w];
      GatherColumnPairs<p, w>(data, row, k, m, s, blockA, blockB);
      for (int c = 0; c < w; c += 2) {
        const double* wc = twiddleCos + (k + c - 1) * (p - 1);
        const double* ws = twiddleSin + (k + c - 1) * (p - 1);
#if ZEL_FFT_PAIRED_LANES
        TwiddledPair<Body>(Load2{blockA + c, w, 1}, Load2{blockB + c, w, 1}, Load2{wc, 1, p - 1},
                           Load2{ws, 1, p - 1}, Store2{blockA + c, w, 1}, Store2{blockB + c, w, 1});
#else
        for (int lane = 0; lane < 2; ++lane) {
          const std::ptrdiff_t tw = lane * (p - 1);
          TwiddledPair<Body>(Load1{blockA + c + lane, w}, Load1{blockB + c + lane, w},
                             Load1{wc + tw, 1}, Load1{ws + tw, 1}, Store1{blockA + c + lane, w},
                             Store1{blockB + c + lane, w});
        }
#endif
      }
      ScatterColumnPairs<p, w>(blockA, blockB, row, k, m, s, data);
    }
  }
#if ZEL_FFT_PAIRED_LANES
  // Columns k and k+1 side by side; their mirrors m-k and m-k-1 run the other way.
  for (; 2 * (k + 1) < m; k += 2) {
    const double* wc = twiddleCos + (k - 1) * (p - 1);
    const double* ws = twiddleSin + (k - 1) * (p - 1);
    double* a = data + k * s;
    double* b = data + (m - k) * s;
    TwiddledPair<Body>(Load2{a, row, s}, Load2{b, row, -s}, Load2{wc, 1, p - 1},
                       Load2{ws, 1, p - 1}, Store2{a, row, s}, Store2{b, row, -s});
  }
#endif
  for (; 2 * k < m; ++k) {
    const std::ptrdiff_t tw = (k - 1) * (p - 1);
    double* a = data + k * s;
    double* b = data + (m - k) * s;
    TwiddledPair<Body>(Load1{a, row}, Load1{b, row}, Load1{twiddleCos + tw, 1},
                       Load1{twiddleSin + tw, 1}, Store1{a, row}, Store1{b, row});
  }
  if (m % 2 == 0) {
    double* middle = data + (m / 2) * s;
    Body::HalfShiftedReal(Load1{middle, row}, Store1{middle, row});
  }
}

#if ZEL_FFT_QUAD_LANES
// The complex stage on four lanes takes far or strided columns 32 at a time: a block's rows are
// then four whole cache lines, and the gather and scatter loops run twice as long per row (8 and
// 64 were slower; the halfcomplex stage gains nothing and keeps kColumnBlock). At most 16 KiB of
// stack for p = 32.
inline constexpr int kFourLaneColumnBlock = 32;

// The two stages on four-double vectors, their twiddles in the four-lane layout (kernels.h):
// the twiddles of one row for columns k..k+3 (k a multiple of four) are one vector at
// k*(p-1) + (r-1)*4, and column k alone reads them at stride 4.
inline const double* FourLaneColumn(const double* twiddles, std::ptrdiff_t k, int p) {
  const std::ptrdiff_t lane = k % 4;
  return twiddles + (k - lane) * (p - 1) + lane;
}

// ComplexTwiddleShape, four columns at a time from column 0 on (its twiddles are 1 in the
// table). Rows of neighbouring elements (s = 1) are read as vectors in place, or through a block
// of w columns once rows lie far apart; other strides always go through blocks of four or w
// columns.
template <class Body>
void ComplexTwiddleShape4(double* re, double* im, const double* __restrict twiddleCos,
                          const double* __restrict twiddleSin, std::ptrdiff_t s, std::ptrdiff_t m) {
  constexpr int p = Body::kRadix;
  const std::ptrdiff_t row = s * m;
  std::ptrdiff_t k = 0;
  auto block = [&]<int w>(std::integral_constant<int, w>) __attribute__((always_inline)) {
    double blockRe[p * w];
    double blockIm[p * w];
    GatherColumns<p, w>(re, im, row, k, s, blockRe, blockIm);
    for (int c = 0; c < w; c += 4) {
      const double* wc = twiddleCos + (k + c) * (p - 1);
      const double* ws = twiddleSin + (k + c) * (p - 1);
      TwiddledColumn<Body>(LoadUnit4{blockRe + c, w}, LoadUnit4{blockIm + c, w}, LoadUnit4{wc, 4},
                           LoadUnit4{ws, 4}, StoreUnit4{blockRe + c, w},
                           StoreUnit4{blockIm + c, w});
    }
    ScatterColumns<p, w>(blockRe, blockIm, row, k, s, re, im);
  };
  const bool far = RowsShareCacheSets(p, row);
  if (far || s != 1) {
    for (; k + kFourLaneColumnBlock <= m; k += kFourLaneColumnBlock) {
      block(std::integral_constant<int, kFourLaneColumnBlock>{});
    }
  }
  if (s == 1) {
    for (; k + 4 <= m; k += 4) {
      const double* wc = twiddleCos + k * (p - 1);
      const double* ws = twiddleSin + k * (p - 1);
      TwiddledColumn<Body>(LoadUnit4{re + k, row}, LoadUnit4{im + k, row}, LoadUnit4{wc, 4},
                           LoadUnit4{ws, 4}, StoreUnit4{re + k, row}, StoreUnit4{im + k, row});
    }
  } else {
    for (; k + 4 <= m; k += 4) block(std::integral_constant<int, 4>{});
  }
  for (; k < m; ++k) {
    TwiddledColumn<Body>(Load1{re + k * s, row}, Load1{im + k * s, row},
                         Load1{FourLaneColumn(twiddleCos, k, p), 4},
                         Load1{FourLaneColumn(twiddleSin, k, p), 4}, Store1{re + k * s, row},
                         Store1{im + k * s, row});
  }
}

// Columns 1..3 of a row as lanes 1..3 (lane 0 zero) from the four values at base, and back with
// the value in lane 0's place left as it is; mirrored, columns m-1..m-3 from the four values at
// base = m-4, in reverse.
template <bool kMirrored>
struct LoadLanes1To3 {
  const double* base;
  std::ptrdiff_t stride;
  Quad operator[](int j) const {
    const Quad v = LoadUnit4{base, stride}[j];
    if constexpr (kMirrored) {
      return __builtin_shufflevector(v, Quad{}, 4, 3, 2, 1);
    } else {
      return __builtin_shufflevector(v, Quad{}, 4, 1, 2, 3);
    }
  }
};

// The store writes the three values alone (one double and one pair), not the whole vector with
// lane 0's value put back: the group's neighbours read vectors that overlap lane 0's place, and
// a vector load over part of a recent wider store waits until that store is written out.
template <bool kMirrored>
struct StoreLanes1To3 {
  double* base;
  std::ptrdiff_t stride;
  void Put(int k, Quad v) const {
    double* at = base + k * stride;
    if constexpr (kMirrored) {
      const Pair lanes32 = __builtin_shufflevector(v, v, 3, 2);
      std::memcpy(at + 1, &lanes32, sizeof lanes32);
      at[3] = v[1];
    } else {
      at[1] = v[1];
      const Pair lanes23 = __builtin_shufflevector(v, v, 2, 3);
      std::memcpy(at + 2, &lanes23, sizeof lanes23);
    }
  }
};

// RealTwiddleShape, columns k..k+3 and their mirrors m-k..m-k-3 at a time: for s = 1 one vector
// and one reversed vector access per row, otherwise (and for far rows) through blocks. Column 0
// is a real DFT of its own, so columns 1..3 run as lanes 1..3 of a group whose lane 0 idles
// (on zeros, with column 0's twiddles of 1), and the groups of four go on from column 4.
template <class Body>
void RealTwiddleShape4(double* data, const double* __restrict twiddleCos,
                       const double* __restrict twiddleSin, std::ptrdiff_t s, std::ptrdiff_t m) {
  constexpr int p = Body::kRadix;
  const std::ptrdiff_t row = s * m;
  auto single = [&](std::ptrdiff_t k) __attribute__((always_inline)) {
    double* a = data + k * s;
    double* b = data + (m - k) * s;
    TwiddledPair<Body>(Load1{a, row}, Load1{b, row}, Load1{FourLaneColumn(twiddleCos, k, p), 4},
                       Load1{FourLaneColumn(twiddleSin, k, p), 4}, Store1{a, row}, Store1{b, row});
  };
  std::ptrdiff_t k = 1;
  const bool firstGroupInPlace = s == 1 && m >= 8;
  if (firstGroupInPlace) {
    // Neighbouring columns, and the mirrors of columns 1..3 clear of columns 0..3: the group is
    // read and written in place as vectors, its lane 0 kept as it is.
    TwiddledPair<Body>(LoadLanes1To3<false>{data, row}, LoadLanes1To3<true>{data + m - 4, row},
                       LoadUnit4{twiddleCos, 4}, LoadUnit4{twiddleSin, 4},
                       StoreLanes1To3<false>{data, row}, StoreLanes1To3<true>{data + m - 4, row});
    k = 4;
  }
  // Column 0 after the group that reads it with its neighbours: single stores there, followed
  // by vector loads over them, would keep each load waiting until the stores are written out.
  Body::Real(Load1{data, row}, Store1{data, row});
  if (!firstGroupInPlace && 2 * 3 < m) {
    double blockA[p * 4] = {};
    double blockB[p * 4] = {};
    GatherColumnPairs<p, 4>(data, row, 0, m, s, blockA, blockB, 1);
    TwiddledPair<Body>(LoadUnit4{blockA, 4}, LoadUnit4{blockB, 4}, LoadUnit4{twiddleCos, 4},
                       LoadUnit4{twiddleSin, 4}, StoreUnit4{blockA, 4}, StoreUnit4{blockB, 4});
    ScatterColumnPairs<p, 4>(blockA, blockB, row, 0, m, s, data, 1);
    k = 4;
  }
  for (; k < 4 && 2 * k < m; ++k) single(k);
  // Columns k..k+w-1 and their mirrors m-k..m-k-w+1, both below the middle column.
  auto block = [&]<int w>(std::integral_constant<int, w>) __attribute__((always_inline)) {
    double blockA[p * w];
    double blockB[p * w];
    GatherColumnPairs<p, w>(data, row, k, m, s, blockA, blockB);
    for (int c = 0; c < w; c += 4) {
      const double* wc = twiddleCos + (k + c) * (p - 1);
      const double* ws = twiddleSin + (k + c) * (p - 1);
      TwiddledPair<Body>(LoadUnit4{blockA + c, w}, LoadUnit4{blockB + c, w}, LoadUnit4{wc, 4},
                         LoadUnit4{ws, 4}, StoreUnit4{blockA + c, w}, StoreUnit4{blockB + c, w});
    }
    ScatterColumnPairs<p, w>(blockA, blockB, row, k, m, s, data);
  };
  const bool far = RowsShareCacheSets(p, row);
  if (far || s != 1) {
    for (; 2 * (k + kColumnBlock - 1) < m; k += kColumnBlock) {
      block(std::integral_constant<int, kColumnBlock>{});
    }
  }
  if (s == 1) {
    for (; 2 * (k + 3) < m; k += 4) {
      const double* wc = twiddleCos + k * (p - 1);
      const double* ws = twiddleSin + k * (p - 1);
      double* a = data + k;
      double* b = data + (m - k);
      TwiddledPair<Body>(LoadUnit4{a, row}, LoadReversed4{b, row}, LoadUnit4{wc, 4},
                         LoadUnit4{ws, 4}, StoreUnit4{a, row}, StoreReversed4{b, row});
    }
  } else {
    for (; 2 * (k + 3) < m; k += 4) block(std::integral_constant<int, 4>{});
  }
  for (; 2 * k < m; ++k) single(k);
  if (m % 2 == 0) {
    double* middle = data + (m / 2) * s;
    Body::HalfShiftedReal(Load1{middle, row}, Store1{middle, row});
  }
}
#endif

}  // namespace ZEL_FFT_SHAPES_NAMESPACE
}  // namespace zel::fft::kernels

// The four entry points of radix p over its bodies (used once by each generated file).
#define ZEL_FFT_DEFINE_KERNELS(p, Body)                                                        \
  void ComplexKernel##p(const double* inRe, const double* inIm, double* outRe, double* outIm,  \
                        std::ptrdiff_t is, std::ptrdiff_t os, std::ptrdiff_t howmany,          \
                        std::ptrdiff_t iv, std::ptrdiff_t ov) {                                \
    ComplexKernelShape<Body>(inRe, inIm, outRe, outIm, is, os, howmany, iv, ov);               \
  }                                                                                            \
  void ComplexTwiddleKernel##p(double* re, double* im, const double* twiddleCos,               \
                               const double* twiddleSin, std::ptrdiff_t s, std::ptrdiff_t m) { \
    ComplexTwiddleShape<Body>(re, im, twiddleCos, twiddleSin, s, m);                           \
  }                                                                                            \
  void RealKernel##p(const double* in, double* out, std::ptrdiff_t is, std::ptrdiff_t os,      \
                     std::ptrdiff_t howmany, std::ptrdiff_t iv, std::ptrdiff_t ov) {           \
    RealKernelShape<Body>(in, out, is, os, howmany, iv, ov);                                   \
  }                                                                                            \
  void RealTwiddleKernel##p(double* data, const double* twiddleCos, const double* twiddleSin,  \
                            std::ptrdiff_t s, std::ptrdiff_t m) {                              \
    RealTwiddleShape<Body>(data, twiddleCos, twiddleSin, s, m);                                \
  }

// The four entry points of radix p on four-double vectors (used once by each radix<p>_avx2.cpp,
// which is built for AVX2 and FMA, and again with AVX-512VL: ZEL_FFT_WIDE_SUFFIX names the
// copy). Their twiddle kernels read the four-lane twiddle layout.
#define ZEL_FFT_DEFINE_AVX2_KERNELS(p, Body)                                                       \
  static_assert(ZEL_FFT_QUAD_LANES, "four-lane kernels are built with -mavx2 -mfma");              \
  void ZEL_FFT_WIDE_NAME(ComplexKernel, p, ZEL_FFT_WIDE_SUFFIX)(                                   \
      const double* inRe, const double* inIm, double* outRe, double* outIm, std::ptrdiff_t is,     \
      std::ptrdiff_t os, std::ptrdiff_t howmany, std::ptrdiff_t iv, std::ptrdiff_t ov) {           \
    ComplexKernelShape<Body>(inRe, inIm, outRe, outIm, is, os, howmany, iv, ov);                   \
  }                                                                                                \
  void ZEL_FFT_WIDE_NAME(ComplexTwiddleKernel, p, ZEL_FFT_WIDE_SUFFIX)(                            \
      double* re, double* im, const double* twiddleCos, const double* twiddleSin,                  \
      std::ptrdiff_t s, std::ptrdiff_t m) {                                                        \
    ComplexTwiddleShape4<Body>(re, im, twiddleCos, twiddleSin, s, m);                              \
  }                                                                                                \
  void ZEL_FFT_WIDE_NAME(RealKernel, p, ZEL_FFT_WIDE_SUFFIX)(                                      \
      const double* in, double* out, std::ptrdiff_t is, std::ptrdiff_t os, std::ptrdiff_t howmany, \
      std::ptrdiff_t iv, std::ptrdiff_t ov) {                                                      \
    RealKernelShape<Body>(in, out, is, os, howmany, iv, ov);                                       \
  }                                                                                                \
  void ZEL_FFT_WIDE_NAME(RealTwiddleKernel, p, ZEL_FFT_WIDE_SUFFIX)(                               \
      double* data, const double* twiddleCos, const double* twiddleSin, std::ptrdiff_t s,          \
      std::ptrdiff_t m) {                                                                          \
    RealTwiddleShape4<Body>(data, twiddleCos, twiddleSin, s, m);                                   \
  }
