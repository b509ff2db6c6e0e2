// The radix kernels: straight-line DFTs of one small size p in the four shapes the plan executor
// calls, reached through four tables indexed directly by the radix (entries of radices without
// kernels are null). Complex data are two arrays (real parts, imaginary parts) sharing one
// stride; strides and counts are in elements. Kernels return nothing and never allocate.
//
//   complexKernel         for t < howmany: DFT of in[t*iv + j*is], j < p,
//                         into out[t*ov + k*os], k < p
//   realKernel            the same on real input, into halfcomplex blocks
//   complexTwiddleKernel  one decimation-in-time stage in place on p*m values x[(r*m + k)*s]
//   realTwiddleKernel     one halfcomplex stage in place on p blocks of length m
//
// Twiddles: for column j = 1..m-1 and row r = 1..p-1, entry (j-1)*(p-1) + (r-1) of twiddleCos
// and twiddleSin holds the real and imaginary parts of e^(-2*pi*i*r*j/g), g = p*m.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/source/cpu_features.h"

namespace zel::fft {

using ComplexKernel = void (*)(const double* inRe, const double* inIm, double* outRe, double* outIm,
                               std::ptrdiff_t is, std::ptrdiff_t os, std::ptrdiff_t howmany,
                               std::ptrdiff_t iv, std::ptrdiff_t ov);
using ComplexTwiddleKernel = void (*)(double* re, double* im, const double* twiddleCos,
                                      const double* twiddleSin, std::ptrdiff_t s, std::ptrdiff_t m);
using RealKernel = void (*)(const double* in, double* out, std::ptrdiff_t is, std::ptrdiff_t os,
                            std::ptrdiff_t howmany, std::ptrdiff_t iv, std::ptrdiff_t ov);
using RealTwiddleKernel = void (*)(double* data, const double* twiddleCos, const double* twiddleSin,
                                   std::ptrdiff_t s, std::ptrdiff_t m);

inline constexpr int kKernelTableSize = 44;

extern const ComplexKernel kComplexKernels[kKernelTableSize];
extern const ComplexTwiddleKernel kComplexTwiddleKernels[kKernelTableSize];
extern const RealKernel kRealKernels[kKernelTableSize];
extern const RealTwiddleKernel kRealTwiddleKernels[kKernelTableSize];

// The four tables a plan takes its kernels from, and per radix whether its twiddle kernels read
// the four-lane twiddle layout (below) instead of the one above.
struct KernelTables {
  const ComplexKernel* complex;
  const ComplexTwiddleKernel* complexTwiddle;
  const RealKernel* real;
  const RealTwiddleKernel* realTwiddle;
  const bool* fourLaneTwiddles;
};

// The tables for plans built at `level`. At VectorLevel::kAvx2Fma the radices with four-lane
// kernels reach those and the others their two-lane kernels; at kAvx512 the same, with the
// four-lane kernels' AVX-512VL copy where the build has one; builds without four-lane kernels
// (other processors than x86-64) give the tables above at every level. The entries differ from
// the tables above only where the radix has four-lane kernels.
[[nodiscard]] const KernelTables& KernelTablesFor(VectorLevel level) noexcept;

// The four-lane twiddle layout of a stage of p rows and m columns: columns j = 0..m-1 in groups
// of four, row r of column j at (j-l)*(p-1) + (r-1)*4 + l with l = j % 4; column 0 holds the
// twiddle 1 (cosines 1, sines 0, so that it runs in the first group), the last group is padded
// with zeros. The twiddles of one row for four neighbouring columns are one vector.
[[nodiscard]] std::size_t FourLaneTwiddleCount(std::int64_t p, std::int64_t m) noexcept;
// `plain` (the layout above, (p-1)*(m-1) values) into `out` (FourLaneTwiddleCount values);
// `one` is what column 0 holds: 1 for the cosines, 0 for the sines.
void LayOutFourLaneTwiddles(const double* plain, double* out, std::int64_t p, std::int64_t m,
                            double one) noexcept;

}  // namespace zel::fft
