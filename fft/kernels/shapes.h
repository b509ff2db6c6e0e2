// The four kernel shapes, written once over a radix's bodies (a generated struct with kRadix and
// the body templates Complex, Real and HalfShiftedReal): the loop over transforms, the twiddled
// column loop of a decimation-in-time stage, and the halfcomplex column pairs of a real stage.
//
// A body reads its inputs as in[j] and writes its outputs with out.Put(k, value) through small
// accessors, so the same straight-line code runs on one transform (doubles) or, where the
// target has two-lane double vectors, on two neighbouring transforms or columns at once, and in
// the files built for AVX2 and FMA (radix<p>_avx2.cpp) on four.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "fft/kernels/radix_kernels.h"

// ZEL_FFT_SCALAR_KERNELS keeps every kernel on single doubles, as on targets without two-lane
// double vectors (used to test that path on the others).
#if !defined(ZEL_FFT_SCALAR_KERNELS) && \
    (defined(__SSE2__) || (defined(__aarch64__) && defined(__ARM_NEON)))
#define ZEL_FFT_PAIRED_LANES 1
#else
#define ZEL_FFT_PAIRED_LANES 0
#endif

#if defined(__AVX2__) && defined(__FMA__)
#define ZEL_FFT_QUAD_LANES 1
// Everything below is inline or a template and so may be emitted by every file that includes
// it: the copies built for AVX2 get names of their own, or the linker could keep one of them
// for the files that run on any processor. The four-lane files are built twice where the
// compiler can: for AVX2 and FMA, and again with AVX-512VL, whose 32 vector registers hold the
// large bodies without spilling; each copy has its namespace and its entry-point suffix.
#if defined(__AVX512F__) && defined(__AVX512VL__)
#define ZEL_FFT_SHAPES_NAMESPACE quad32
#define ZEL_FFT_WIDE_SUFFIX Avx512
#else
#define ZEL_FFT_SHAPES_NAMESPACE quad
#define ZEL_FFT_WIDE_SUFFIX Avx2
#endif
#include <immintrin.h>
#else
#define ZEL_FFT_QUAD_LANES 0
#define ZEL_FFT_SHAPES_NAMESPACE plain
#endif

namespace zel::fft::kernels {
inline namespace ZEL_FFT_SHAPES_NAMESPACE {

// f(std::integral_constant<int, i>) for i = 0..n-1, unrolled, so that small fixed-size arrays
// indexed by i stay in registers.
// Forced inline: even at -O3 GCC may otherwise keep the expansion as a call of its own, and the
// twiddle products of a column then go through memory.
template <int n, class F>
[[gnu::always_inline]] inline void Unrolled(F&& f) {
  [&]<int... i>(std::integer_sequence<int, i...>) __attribute__((always_inline)) {
    (f(std::integral_constant<int, i>{}), ...);
  }
  (std::make_integer_sequence<int, n>{});
}

// Element j at base[j*stride].
struct Load1 {
  const double* base;
  std::ptrdiff_t stride;
  double operator[](int j) const { return base[j * stride]; }
};
struct Store1 {
  double* base;
  std::ptrdiff_t stride;
  void Put(int k, double v) const { base[k * stride] = v; }
};

// Values already gathered on the stack.
template <class T>
struct LoadLocal {
  const T* values;
  T operator[](int j) const { return values[j]; }
};
template <class T>
struct StoreLocal {
  T* values;
  void Put(int k, T v) const { values[k] = v; }
};

// Rows at power-of-two distances share cache sets: once p of them lie kBlockedRowDistance
// elements apart or more, a loop that reads a few elements per row and comes back for the next
// few finds the lines gone, and a block of neighbouring elements is copied close first.
inline constexpr std::ptrdiff_t kBlockedRowDistance = 256;  // in elements
inline constexpr int kBlockedMinRadix = 8;  // fewer rows fit the cache sets as they are
constexpr bool RowsShareCacheSets(int p, std::ptrdiff_t row) {
  return p >= kBlockedMinRadix && row >= kBlockedRowDistance;
}

#if ZEL_FFT_PAIRED_LANES
// Two doubles, one per transform (or column) computed side by side.
using Pair = double __attribute__((vector_size(16)));

// Element j of lane 0 at base[j*stride], of lane 1 at base[j*stride + lane].
struct Load2 {
  const double* base;
  std::ptrdiff_t stride;
  std::ptrdiff_t lane;
  Pair operator[](int j) const {
    const double* at = base + j * stride;
    return Pair{at[0], at[lane]};
  }
};
struct Store2 {
  double* base;
  std::ptrdiff_t stride;
  std::ptrdiff_t lane;
  void Put(int k, Pair v) const {
    double* at = base + k * stride;
    at[0] = v[0];
    at[lane] = v[1];
  }
};
#endif

#if ZEL_FFT_QUAD_LANES
// Four doubles, one per transform (or column) computed side by side.
using Quad = double __attribute__((vector_size(32)));
// A Quad at any double's address, through the unaligned-access intrinsics rather than memcpy:
// GCC kept some memcpy'd loads as a stack temporary (a store and a reload per vector) in the big
// bodies. The intrinsics are also what keeps the access unaligned for every compiler (a vector
// typedef with a smaller alignment is honoured by GCC but not by Clang).
[[gnu::always_inline]] inline Quad LoadQuad(const double* at) {
  return _mm256_loadu_pd(at);
}
[[gnu::always_inline]] inline void StoreQuad(double* at, Quad v) {
  _mm256_storeu_pd(at, v);
}
#endif

// w neighbouring doubles copied two at a time: a wider load or store spans two cache lines
// wherever the run is not aligned to its width, and waits for both (the AVX-512 copy made a run
// of eight one 64-byte access, and the leaves of 2^15 points took a tenth longer).
template <int w>
[[gnu::always_inline]] inline void CopyRun(const double* from, double* to) {
#if ZEL_FFT_QUAD_LANES
  if constexpr (w % 2 == 0) {
    for (int c = 0; c < w; c += 2) _mm_storeu_pd(to + c, _mm_loadu_pd(from + c));
    return;
  }
#endif
  std::memcpy(to, from, w * sizeof(double));
}

// w neighbouring elements of p rows `row` apart copied into a p × w block, and back.
template <int p, int w>
[[gnu::always_inline]] inline void GatherRows(const double* x, std::ptrdiff_t row, double* block) {
  for (int r = 0; r < p; ++r) CopyRun<w>(x + r * row, block + r * w);
}
template <int p, int w>
[[gnu::always_inline]] inline void ScatterRows(const double* block, std::ptrdiff_t row, double* x) {
  for (int r = 0; r < p; ++r) CopyRun<w>(block + r * w, x + r * row);
}

#if ZEL_FFT_QUAD_LANES

// Element j of lane l at base[j*stride + l*lane].
struct Load4 {
  const double* base;
  std::ptrdiff_t stride;
  std::ptrdiff_t lane;
  Quad operator[](int j) const {
    const double* at = base + j * stride;
    return Quad{at[0], at[lane], at[2 * lane], at[3 * lane]};
  }
};
// Lanes next to each other: lane l of element j at base[j*stride + l], one vector access.
struct LoadUnit4 {
  const double* base;
  std::ptrdiff_t stride;
  Quad operator[](int j) const { return LoadQuad(base + j * stride); }
};
struct StoreUnit4 {
  double* base;
  std::ptrdiff_t stride;
  void Put(int k, Quad v) const { StoreQuad(base + k * stride, v); }
};

// Lanes running backwards: lane l of element j at base[j*stride - l].
struct LoadReversed4 {
  const double* base;
  std::ptrdiff_t stride;
  Quad operator[](int j) const {
    const Quad v = LoadQuad(base + j * stride - 3);
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
  }
};
struct StoreReversed4 {
  double* base;
  std::ptrdiff_t stride;
  void Put(int k, Quad v) const {
    StoreQuad(base + k * stride - 3, __builtin_shufflevector(v, v, 3, 2, 1, 0));
  }
};

// Values the loop optimiser must not see through. Left to it, base + j*stride of a body's p rows
// becomes p induction variables (2p for complex), more than there are registers: each was
// spilled, reloaded before its load, and stepped in memory at the end of every iteration.
template <class T>
[[gnu::always_inline]] inline void HideOneFromLoopOptimiser(T& value) {
  asm("" : "+r"(value));
}
template <class... T>
[[gnu::always_inline]] inline void HideFromLoopOptimiser(T&... values) {
  (HideOneFromLoopOptimiser(values), ...);
}

// Where the four-lane groups of howmany transforms end, and where the group from t starts. Two
// or three transforms left over are taken with the three or two before them as a last group of
// four: those are done again and written again with the same values (every lane goes through
// the same arithmetic), which costs less than a pair and a single. A single one left over goes
// on its own, cheaper than a group of four.
inline std::ptrdiff_t FourLaneGroupsEnd(std::ptrdiff_t howmany) {
  const std::ptrdiff_t left = howmany % 4;
  return howmany < 4 || left == 1 ? howmany - left : howmany;
}
inline std::ptrdiff_t LastFourAtMost(std::ptrdiff_t t, std::ptrdiff_t end) {
  return t + 4 <= end ? t : end - 4;
}

// Element k of lane l (v[k][l]) to out[l*lane + k]: the p outputs of four transforms, each
// transform's outputs next to each other. Four elements at a time are turned round in registers,
// so that each transform gets one vector store where a store per lane would otherwise be needed.
template <int p>
[[gnu::always_inline]] inline void StoreTransposed4(const Quad* v, double* out,
                                                    std::ptrdiff_t lane) {
  int k = 0;
  for (; k + 4 <= p; k += 4) {
    const Quad ab0 = __builtin_shufflevector(v[k], v[k + 1], 0, 4, 2, 6);      // a0 b0 a2 b2
    const Quad ab1 = __builtin_shufflevector(v[k], v[k + 1], 1, 5, 3, 7);      // a1 b1 a3 b3
    const Quad cd0 = __builtin_shufflevector(v[k + 2], v[k + 3], 0, 4, 2, 6);  // c0 d0 c2 d2
    const Quad cd1 = __builtin_shufflevector(v[k + 2], v[k + 3], 1, 5, 3, 7);  // c1 d1 c3 d3
    // Named values and one store each: an array of the four, stored in a loop, went through
    // the stack as 16-byte copies.
    const Quad lane0 = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    const Quad lane1 = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    const Quad lane2 = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    const Quad lane3 = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
    StoreUnit4{out + k, lane}.Put(0, lane0);
    StoreUnit4{out + k, lane}.Put(1, lane1);
    StoreUnit4{out + k, lane}.Put(2, lane2);
    StoreUnit4{out + k, lane}.Put(3, lane3);
  }
  for (; k < p; ++k) {
    for (int l = 0; l < 4; ++l) out[l * lane + k] = v[k][l];
  }
}
#endif

// Transform t < howmany reads in[t*iv + j*is] and writes out[t*ov + k*os]: the executor passes
// the transforms of one leaf (iv = its input stride, ov = p*os) or the same transform of
// neighbouring subproblems (iv = 1, whose inputs then lie next to each other).
template <class Body>
void ComplexKernelShape(const double* __restrict inRe, const double* __restrict inIm,
                        double* __restrict outRe, double* __restrict outIm, std::ptrdiff_t is,
                        std::ptrdiff_t os, std::ptrdiff_t howmany, std::ptrdiff_t iv,
                        std::ptrdiff_t ov) {
  [[maybe_unused]] constexpr int p = Body::kRadix;
  std::ptrdiff_t t = 0;
#if ZEL_FFT_QUAD_LANES
  // Four transforms at a time where each one's outputs lie next to each other (os = 1, as in
  // every transform of unit output stride); their inputs are one vector each when iv = 1.
  if (os == 1) {
    const std::ptrdiff_t end = FourLaneGroupsEnd(howmany);
    // Far rows: eight transforms' inputs, a cache line per row, copied close for both groups.
    if (iv == 1 && RowsShareCacheSets(p, is)) {
      for (; t + 8 <= end; t += 8) {
        double blockRe[p * 8];
        double blockIm[p * 8];
        GatherRows<p, 8>(inRe + t, is, blockRe);
        GatherRows<p, 8>(inIm + t, is, blockIm);
        for (int g = 0; g < 8; g += 4) {
          Quad yr[p];
          Quad yi[p];
          Body::Complex(LoadUnit4{blockRe + g, 8}, LoadUnit4{blockIm + g, 8}, StoreLocal<Quad>{yr},
                        StoreLocal<Quad>{yi});
          StoreTransposed4<p>(yr, outRe + (t + g) * ov, ov);
          StoreTransposed4<p>(yi, outIm + (t + g) * ov, ov);
        }
      }
    }
    for (; t < end; t += 4) {
      t = LastFourAtMost(t, end);
      Quad yr[p];
      Quad yi[p];
      if (iv == 1) {
        const double* re0 = inRe + t;
        const double* im0 = inIm + t;
        std::ptrdiff_t stride = is;
        HideFromLoopOptimiser(re0, im0, stride);
        Body::Complex(LoadUnit4{re0, stride}, LoadUnit4{im0, stride}, StoreLocal<Quad>{yr},
                      StoreLocal<Quad>{yi});
      } else {
        Body::Complex(Load4{inRe + t * iv, is, iv}, Load4{inIm + t * iv, is, iv},
                      StoreLocal<Quad>{yr}, StoreLocal<Quad>{yi});
      }
      StoreTransposed4<p>(yr, outRe + t * ov, ov);
      StoreTransposed4<p>(yi, outIm + t * ov, ov);
    }
  }
#endif
#if ZEL_FFT_PAIRED_LANES
  for (; t + 2 <= howmany; t += 2) {
    Body::Complex(Load2{inRe + t * iv, is, iv}, Load2{inIm + t * iv, is, iv},
                  Store2{outRe + t * ov, os, ov}, Store2{outIm + t * ov, os, ov});
  }
#endif
  for (; t < howmany; ++t) {
    Body::Complex(Load1{inRe + t * iv, is}, Load1{inIm + t * iv, is}, Store1{outRe + t * ov, os},
                  Store1{outIm + t * ov, os});
  }
}

template <class Body>
void RealKernelShape(const double* __restrict in, double* __restrict out, std::ptrdiff_t is,
                     std::ptrdiff_t os, std::ptrdiff_t howmany, std::ptrdiff_t iv,
                     std::ptrdiff_t ov) {
  [[maybe_unused]] constexpr int p = Body::kRadix;
  std::ptrdiff_t t = 0;
#if ZEL_FFT_QUAD_LANES
  if (os == 1) {
    const std::ptrdiff_t end = FourLaneGroupsEnd(howmany);
    if (iv == 1 && RowsShareCacheSets(p, is)) {
      for (; t + 8 <= end; t += 8) {
        double block[p * 8];
        GatherRows<p, 8>(in + t, is, block);
        for (int g = 0; g < 8; g += 4) {
          Quad y[p];
          Body::Real(LoadUnit4{block + g, 8}, StoreLocal<Quad>{y});
          StoreTransposed4<p>(y, out + (t + g) * ov, ov);
        }
      }
    }
    for (; t < end; t += 4) {
      t = LastFourAtMost(t, end);
      Quad y[p];
      if (iv == 1) {
        const double* in0 = in + t;
        std::ptrdiff_t stride = is;
        HideFromLoopOptimiser(in0, stride);
        Body::Real(LoadUnit4{in0, stride}, StoreLocal<Quad>{y});
      } else {
        Body::Real(Load4{in + t * iv, is, iv}, StoreLocal<Quad>{y});
      }
      StoreTransposed4<p>(y, out + t * ov, ov);
    }
  }
#endif
#if ZEL_FFT_PAIRED_LANES
  for (; t + 2 <= howmany; t += 2) {
    Body::Real(Load2{in + t * iv, is, iv}, Store2{out + t * ov, os, ov});
  }
#endif
  for (; t < howmany; ++t) Body::Real(Load1{in + t * iv, is}, Store1{out + t * ov, os});
}

// Column of p complex values x[r], r < p: rows r >= 1 are multiplied by the twiddles
// (wc + i ws)[r-1] and the column's DFT is written to out.
template <class Body, class InRe, class InIm, class Twiddle, class Out>
inline void TwiddledColumn(InRe xr, InIm xi, Twiddle wc, Twiddle ws, Out outRe, Out outIm) {
  constexpr int p = Body::kRadix;
  using T = decltype(xr[0]);
  T zr[p];
  T zi[p];
  zr[0] = xr[0];
  zi[0] = xi[0];
  Unrolled<p - 1>([&](auto r) __attribute__((always_inline)) {
    const T a = xr[r + 1];
    const T b = xi[r + 1];
    const T c = wc[r];
    const T s = ws[r];
    zr[r + 1] = a * c - b * s;
    zi[r + 1] = a * s + b * c;
  });
  Body::Complex(LoadLocal<T>{zr}, LoadLocal<T>{zi}, outRe, outIm);
}

}  // namespace ZEL_FFT_SHAPES_NAMESPACE
}  // namespace zel::fft::kernels

#include "fft/kernels/twiddle_shapes.h"
