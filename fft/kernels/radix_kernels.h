// The entry points of the 21 radices with kernels (one generated file fft/kernels/radix<p>.cpp
// each), of those with four-lane kernels as well (fft/kernels/radix<p>_avx2.cpp, built for AVX2
// and FMA, and again with AVX-512VL where the compiler takes it), and the layout of the 44-entry
// tables that reach them by radix.
#pragma once

#include <cstddef>

// The tables below are laid out by hand.
// clang-format off
// X(p) for every radix with kernels.
#define ZEL_FFT_KERNEL_RADICES(X) \
  X(2) X(3) X(4) X(5) X(7) X(8) X(9) X(10) X(11) X(13) X(14) \
  X(16) X(17) X(18) X(19) X(29) X(31) X(32) X(37) X(41) X(43)

// X(p) for every radix with four-lane kernels (AVX2_RADICES of fft/kernels/gen/gen_kernels.py).
#define ZEL_FFT_AVX2_KERNEL_RADICES(X) X(2) X(3) X(4) X(5) X(7) X(8) X(9) X(10) X(11) X(13) X(16) X(32)

// The 44 table rows, radix 0 to 43: K(p) where radix p has kernels, N where it has none.
#define ZEL_FFT_KERNEL_TABLE_ROWS(K, N) \
  /*  0 */ N,     N,     K(2),  K(3),  K(4),  K(5),  N,     K(7),  K(8),  K(9),  \
  /* 10 */ K(10), K(11), N,     K(13), K(14), N,     K(16), K(17), K(18), K(19), \
  /* 20 */ N,     N,     N,     N,     N,     N,     N,     N,     N,     K(29), \
  /* 30 */ N,     K(31), K(32), N,     N,     N,     N,     K(37), N,     N,     \
  /* 40 */ N,     K(41), N,     K(43)

// clang-format on

#define ZEL_FFT_DECLARE_KERNELS(p)                                                            \
  void ComplexKernel##p(const double* inRe, const double* inIm, double* outRe, double* outIm, \
                        std::ptrdiff_t is, std::ptrdiff_t os, std::ptrdiff_t howmany,         \
                        std::ptrdiff_t iv, std::ptrdiff_t ov);                                \
  void ComplexTwiddleKernel##p(double* re, double* im, const double* twiddleCos,              \
                               const double* twiddleSin, std::ptrdiff_t s, std::ptrdiff_t m); \
  void RealKernel##p(const double* in, double* out, std::ptrdiff_t is, std::ptrdiff_t os,     \
                     std::ptrdiff_t howmany, std::ptrdiff_t iv, std::ptrdiff_t ov);           \
  void RealTwiddleKernel##p(double* data, const double* twiddleCos, const double* twiddleSin, \
                            std::ptrdiff_t s, std::ptrdiff_t m);

// The name of an entry point of a four-lane variant: ZEL_FFT_WIDE_NAME(ComplexKernel, 16, Avx2)
// is ComplexKernel16Avx2.
#define ZEL_FFT_WIDE_NAME_(kind, p, suffix) kind##p##suffix
#define ZEL_FFT_WIDE_NAME(kind, p, suffix) ZEL_FFT_WIDE_NAME_(kind, p, suffix)

#define ZEL_FFT_DECLARE_WIDE_KERNELS(p, suffix)                                                    \
  void ZEL_FFT_WIDE_NAME(ComplexKernel, p, suffix)(                                                \
      const double* inRe, const double* inIm, double* outRe, double* outIm, std::ptrdiff_t is,     \
      std::ptrdiff_t os, std::ptrdiff_t howmany, std::ptrdiff_t iv, std::ptrdiff_t ov);            \
  void ZEL_FFT_WIDE_NAME(ComplexTwiddleKernel, p, suffix)(                                         \
      double* re, double* im, const double* twiddleCos, const double* twiddleSin,                  \
      std::ptrdiff_t s, std::ptrdiff_t m);                                                         \
  void ZEL_FFT_WIDE_NAME(RealKernel, p, suffix)(const double* in, double* out, std::ptrdiff_t is,  \
                                                std::ptrdiff_t os, std::ptrdiff_t howmany,         \
                                                std::ptrdiff_t iv, std::ptrdiff_t ov);             \
  void ZEL_FFT_WIDE_NAME(RealTwiddleKernel, p, suffix)(double* data, const double* twiddleCos,     \
                                                       const double* twiddleSin, std::ptrdiff_t s, \
                                                       std::ptrdiff_t m);
#define ZEL_FFT_DECLARE_AVX2_KERNELS(p) ZEL_FFT_DECLARE_WIDE_KERNELS(p, Avx2)
#define ZEL_FFT_DECLARE_AVX512_KERNELS(p) ZEL_FFT_DECLARE_WIDE_KERNELS(p, Avx512)

namespace zel::fft::kernels {

ZEL_FFT_KERNEL_RADICES(ZEL_FFT_DECLARE_KERNELS)
ZEL_FFT_AVX2_KERNEL_RADICES(ZEL_FFT_DECLARE_AVX2_KERNELS)
ZEL_FFT_AVX2_KERNEL_RADICES(ZEL_FFT_DECLARE_AVX512_KERNELS)

}  // namespace zel::fft::kernels
