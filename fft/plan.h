// The insides of an FFT plan: the factorisation of its length, one stage per factor with its
// tables, and the kernel entry points per factor. Shared by the plan builder, the cache, the
// two executors and the generic and Rader stages; nothing outside fft/ needs it but the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "core/source/status.h"
#include "fft/extended_real.h"
#include "fft/fft.h"
#include "fft/kernels/kernels.h"

namespace zel::fft {

// Enough factor slots for any positive 32-bit length (5^13 has the most kernel factors: 13).
inline constexpr int kMaxFactors = 20;

// What handles a factor.
inline constexpr std::int32_t kKernelFactor = 0;   // a radix with kernels
inline constexpr std::int32_t kGenericFactor = 1;  // a prime <= 49 without kernels: 23 or 47
inline constexpr std::int32_t kRaderFactor = 2;    // a prime >= 53: Rader's algorithm
// The largest prime the generic stage takes.
inline constexpr std::int32_t kGenericMaxPrime = 47;

// Radices with kernels in the order factorisation tries them: 10 first (one pass for two
// prime factors), then the large radices, so that lengths need few passes.
inline constexpr std::int32_t kRadixPreference[] = {10, 43, 41, 37, 32, 31, 29, 19, 18, 17, 16,
                                                    14, 13, 11, 9,  8,  7,  5,  4,  3,  2};

struct FFTPlan;
struct FFTStage;

// The spectrum Z of h = n/2 complex values in place (real parts at out[k*s], imaginary parts at
// out[(h+k)*s]) into the halfcomplex spectrum of the n real samples whose even and odd ones Z's
// input held (half_spectra.h); twiddles e^(-2 pi i k/n) at [k-1], k = 1..n/4-1.
using SeparateHalfSpectra = void (*)(double* out, std::ptrdiff_t s, std::int64_t n,
                                     const double* twiddleCos, const double* twiddleSin);
// Its variant on the portable vectors, and on four-double vectors (null where the build has none).
SeparateHalfSpectra PortableSeparateHalfSpectra() noexcept;
SeparateHalfSpectra WideSeparateHalfSpectra() noexcept;

// The direct DFTs of the generic stage in one variant (generic_dft.h): p complex values, or p
// real values into a halfcomplex block; in and out must not overlap.
struct GenericDFTs {
  void (*complex)(const FFTStage& stage, std::int32_t p, const double* inRe, const double* inIm,
                  std::ptrdiff_t is, double* outRe, double* outIm, std::ptrdiff_t os);
  void (*real)(const FFTStage& stage, std::int32_t p, const double* in, std::ptrdiff_t is,
               double* out, std::ptrdiff_t os);
};

// The tables of one factor p of a plan. All arrays are owned by the stage.
struct FFTStage {
  // Kind 1: cos(2 pi jk/p) and -sin(2 pi jk/p) at (j-1)*genericRow + (k-1), j and k from 1 to
  // (p-1)/2, each row padded with zeros to genericRow (a multiple of four); the variant of the
  // DFTs the stage runs, chosen for the plan's level.
  Buffer<double> genericCos;
  Buffer<double> genericSin;
  std::ptrdiff_t genericRow = 0;
  const GenericDFTs* genericDFTs = nullptr;
  // Every factor but the last: e^(-2 pi i r j/g) for column j = 1..m-1, row r = 1..p-1 at
  // (j-1)*(p-1) + (r-1), where g is the length this stage combines and m = g/p; in the
  // four-lane layout (fft/kernels/kernels.h) where the plan's kernels for p read that.
  Buffer<double> twiddleCos;
  Buffer<double> twiddleSin;
  // Kind 2: the cached plan of the convolution length L (one acquisition, given back when the
  // stage goes): L = p-1, or a padded length when p-1 has a factor >= 53 (rader_stage.cpp).
  FFTPlan* raderPlan = nullptr;
  // Kind 2: forward transform of b[j] = e^(-2 pi i gamma^j/p)/L, j = 0..p-2 (wrapped for L > p-1).
  Buffer<double> raderSpectrumRe;
  Buffer<double> raderSpectrumIm;
  // Kind 2: gather = 0, 1, gamma^-(j-1) at j >= 2 (mod p); scatterInverse[gamma^k] = k, the
  // convolution output that lands on bin gamma^k, so that the outputs are written in order and
  // only the reads jump.
  Buffer<std::int32_t> raderGather;
  Buffer<std::int32_t> raderScatterInverse;
};

// One plan per transform length and kernel level, shared by every user of that length and by
// the real and the complex transforms. Factors ascend: factor 0 is the outermost stage, the last
// one the leaf.
struct FFTPlan {
  std::int32_t length = 0;
  VectorLevel level = VectorLevel::kScalar;  // the kernel tables the entry points came from
  std::int32_t useCount = 0;
  std::int32_t factors[kMaxFactors] = {};
  std::int32_t kinds[kMaxFactors] = {};
  std::int32_t factorCount = 0;
  FFTStage* stages[kMaxFactors] = {};
  RealKernel realKernel[kMaxFactors] = {};
  RealTwiddleKernel realTwiddleKernel[kMaxFactors] = {};
  ComplexKernel complexKernel[kMaxFactors] = {};
  ComplexTwiddleKernel complexTwiddleKernel[kMaxFactors] = {};
  // Large powers of two: the real transform runs as the complex transform of n/2 values (even
  // samples as real parts, odd ones as imaginary parts) with this cached plan, then separates
  // the two spectra (half_spectra.h) with e^(-2 pi i k/n), k = 1..n/4-1, at [k-1].
  FFTPlan* halfPlan = nullptr;
  Buffer<double> halfTwiddleCos;
  Buffer<double> halfTwiddleSin;
  SeparateHalfSpectra separateHalfSpectra = nullptr;
  FFTPlan* previous = nullptr;  // cache list, newest at the head
  FFTPlan* next = nullptr;
};

// ---- plan building (plan_build.cpp) ----

// Factors of n >= 2 into factors/kinds, ascending; returns the factor count (0 for n = 1).
int FactoriseLength(std::int32_t n, std::int32_t* factors, std::int32_t* kinds) noexcept;
// cos(2 pi r j/g) and -sin(2 pi r j/g) for j = 1..count at out[(j-1)*stride].
void FillUnitCircle(std::int64_t r, std::int64_t g, std::int64_t count, double* cosOut,
                    double* sinOut, std::ptrdiff_t stride) noexcept;
void FillUnitCircle(std::int64_t r, std::int64_t g, std::int64_t count, ExtendedReal* cosOut,
                    ExtendedReal* sinOut, std::ptrdiff_t stride) noexcept;
// A complete plan of length n >= 1 with the kernels of `level`, not yet in the cache (use count
// 0); null when memory runs out. Called with the cache mutex held (Rader sub-plans come from the
// cache, at the level active then).
[[nodiscard]] FFTPlan* BuildFFTPlan(std::int32_t n, VectorLevel level) noexcept;
[[nodiscard]] inline FFTPlan* BuildFFTPlan(std::int32_t n) noexcept {
  return BuildFFTPlan(n, ActiveVectorLevel());
}
// Frees a plan's stages and the plan, giving back its Rader sub-plans. Cache mutex held.
void FreeFFTPlan(FFTPlan* plan) noexcept;

// ---- plan cache (plan_cache.cpp) ----

// AcquireFFTPlan / ReleaseFFTPlan for callers already holding the cache mutex. Plans are cached
// per length and level: a caller gets the plan of the level active when it acquires.
[[nodiscard]] FFTPlan* AcquireFFTPlanLocked(std::int32_t n) noexcept;
void ReleaseFFTPlanLocked(FFTPlan* plan) noexcept;
// Number of cached plans (for tests), and the cache mutex for callers that need it held.
int CachedPlanCount() noexcept;
void LockPlanCache() noexcept;
void UnlockPlanCache() noexcept;

// ---- generic odd-prime stage (generic_stage.cpp) ----

// The tables of the generic stage of p (an odd prime up to 47), for the DFTs of `level`.
[[nodiscard]] Status BuildGenericStage(FFTStage* stage, std::int32_t p, VectorLevel level) noexcept;
// Direct DFT of p complex values; in and out must not overlap.
void GenericComplexDFT(const FFTStage& stage, std::int32_t p, const double* inRe,
                       const double* inIm, std::ptrdiff_t is, double* outRe, double* outIm,
                       std::ptrdiff_t os) noexcept;
// Direct DFT of p real values into a halfcomplex block; in and out must not overlap.
void GenericRealDFT(const FFTStage& stage, std::int32_t p, const double* in, std::ptrdiff_t is,
                    double* out, std::ptrdiff_t os) noexcept;
// The variant on four-double vectors (generic_stage_avx2.cpp); null where the build has none.
const GenericDFTs* WideGenericDFTs() noexcept;

// ---- extended-precision DFT for plan tables (extended_dft.cpp) ----

// Whether ExtendedDFT takes n: prime factors up to 64 and a cost n * (sum of them) <= 2^27
// (2^23 where ExtendedReal is a double-double).
bool ExtendedDFTApplies(std::int64_t n) noexcept;
// Forward DFT of n values in extended precision, rounded once to double at the end.
[[nodiscard]] Status ExtendedDFT(const ExtendedReal* inRe, const ExtendedReal* inIm, std::int64_t n,
                                 double* outRe, double* outIm) noexcept;

// ---- Rader stage (rader_stage.cpp) ----

// The convolution length of the Rader stage of p: p-1, unless p-1 has a factor >= 53; then the
// smallest length >= 2p-3 without prime factors above 7.
std::int32_t RaderConvolutionLength(std::int32_t p) noexcept;
[[nodiscard]] Status BuildRaderStage(FFTStage* stage, std::int32_t p) noexcept;
// Doubles of scratch the Rader DFTs of a built stage need.
inline std::size_t RaderScratchSize(const FFTStage& stage) noexcept {
  return 4 * std::size_t(stage.raderPlan->length);
}
// DFT of p complex (or real, into halfcomplex) values by a cyclic convolution of length p-1;
// in and out must not overlap. kNoMemory when a sub-plan transform's scratch can't be had.
[[nodiscard]] Status RaderComplexDFT(const FFTStage& stage, std::int32_t p, const double* inRe,
                                     const double* inIm, std::ptrdiff_t is, double* outRe,
                                     double* outIm, std::ptrdiff_t os, double* scratch) noexcept;
[[nodiscard]] Status RaderRealDFT(const FFTStage& stage, std::int32_t p, const double* in,
                                  std::ptrdiff_t is, double* out, std::ptrdiff_t os,
                                  double* scratch) noexcept;

// ---- executors (complex_executor.cpp, real_executor.cpp) ----

// `count` subproblems of one level of the recursion side by side: those of neighbouring
// top-level digits, whose inputs lie next to each other (iv apart: the transform's input
// stride) and whose outputs are ov apart. Their leaves run the same transform of each at once,
// with inputs that are one vector load at unit stride; a lone subproblem (count 1) runs its own
// leaf transforms at once, whose inputs lie further apart at every level below the top.
struct Batch {
  std::int64_t count;
  std::ptrdiff_t iv;
  std::ptrdiff_t ov;
};
// Complex values a batch may span: its passes then stay within the caches (2^16 of them are
// 1 MiB of split arrays).
inline constexpr std::int64_t kBatchValues = std::int64_t{1} << 16;
// How many top-level subproblems go down the recursion together: 1 (one at a time) unless the
// plan has three factors or more, the leaf has kernels and the top factor gives four lanes;
// otherwise as many as span kBatchValues, but at least 8, so that each batch reads whole
// 64-byte lines of a unit-stride input.
inline std::int64_t BatchWidth(const FFTPlan& plan) noexcept {
  if (plan.factorCount < 3 || plan.kinds[plan.factorCount - 1] != kKernelFactor) return 1;
  const std::int64_t p = plan.factors[0];
  if (p < 4) return 1;
  const std::int64_t fit = kBatchValues / (plan.length / p);
  return fit >= p ? p : fit > 8 ? fit : 8;
}

// The transform's top level: down(l, g, batch, inOffset, outOffset, is) takes the recursion
// from level l (length g, input stride is, offsets in elements) for one subproblem or a batch;
// with batches, topStage(m) then runs the stage of factor 0.
template <class Down, class TopStage>
Status RunTopLevel(const FFTPlan& plan, std::ptrdiff_t is, std::ptrdiff_t os, Down&& down,
                   TopStage&& topStage) {
  const std::int64_t width = BatchWidth(plan);
  if (width <= 1) return down(0, plan.length, Batch{1, 0, 0}, 0, 0, is);
  const std::int32_t p = plan.factors[0];
  const std::ptrdiff_t m = plan.length / p;  // m * os lies within the output array
  for (std::ptrdiff_t r = 0; r < p; r += width) {
    const Batch b{r + width <= p ? width : p - r, is, m * os};
    if (const Status status = down(1, m, b, r * is, r * m * os, is * p); status != kOk) {
      return status;
    }
  }
  return topStage(m);
}

// The leaf transforms of a batch at level l (whose leaf is l + 1). With kernels, one call per
// group in the kernels' terms: kernel(inOffset, outOffset, is, howmany, iv, ov); without, one
// call per transform: prime(inOffset, outOffset, is) -> Status. Offsets are in elements.
template <class Kernel, class Prime>
Status RunLeaves(const FFTPlan& plan, int l, const Batch& b, std::ptrdiff_t is, std::ptrdiff_t os,
                 Kernel&& kernel, Prime&& prime) {
  const std::int32_t p = plan.factors[l];
  const std::ptrdiff_t block = std::ptrdiff_t{plan.factors[l + 1]} * os;
  if (plan.kinds[l + 1] == kKernelFactor) {
    if (b.count == 1) {
      kernel(0, 0, is * p, p, is, block);
      return kOk;
    }
    // A batch of 4j+1 would leave one transform per call to run alone on one lane: the last
    // subproblem's p transforms then go together in one call of their own.
    const std::int64_t together = b.count % 4 == 1 ? b.count - 1 : b.count;
    for (std::int32_t r = 0; r < p; ++r) kernel(r * is, r * block, is * p, together, b.iv, b.ov);
    if (together < b.count) kernel(together * b.iv, together * b.ov, is * p, p, is, block);
    return kOk;
  }
  for (std::int64_t v = 0; v < b.count; ++v) {
    for (std::int32_t r = 0; r < p; ++r) {
      const Status status = prime(v * b.iv + r * is, v * b.ov + r * block, is * p);
      if (status != kOk) return status;
    }
  }
  return kOk;
}

// Whether the plan is one leaf pass and one twiddled pass, both with kernels: the executors then
// call the two kernels directly, without the recursion's bookkeeping (which costs a tenth of a
// 64-point transform).
inline bool HasTwoKernelFactors(const FFTPlan& plan) noexcept {
  return plan.factorCount == 2 && plan.kinds[0] == kKernelFactor && plan.kinds[1] == kKernelFactor;
}

// Doubles of scratch one transform with this plan needs (0 when all factors have kernels).
std::size_t PlanScratchSize(const FFTPlan& plan) noexcept;
// DFT of one column of p complex values for a factor without kernels; in and out must not
// overlap.
[[nodiscard]] Status PrimeComplexDFT(const FFTPlan& plan, int factor, const double* inRe,
                                     const double* inIm, std::ptrdiff_t is, double* outRe,
                                     double* outIm, std::ptrdiff_t os, double* scratch) noexcept;

}  // namespace zel::fft
