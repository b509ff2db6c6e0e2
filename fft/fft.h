// The FFT engine as the rest of libchirpa sees it: acquire a plan for a length, run any number
// of transforms with it on any threads, release it once per acquisition. Transforms of any
// length n >= 1, unnormalised forward, 1/n-scaled inverse.
//
// Sequences are doubles at base[k * stride] (stride >= 1, in elements); complex sequences are
// two arrays (real parts, imaginary parts) sharing one stride. Input and output never overlap.
//
// Halfcomplex layout of a real spectrum X of length n (the real transforms' only format):
//
//   index:  0        1        ...  n/2        ...  n-2      n-1
//   holds:  Re X[0]  Re X[1]  ...  Re X[n/2]  ...  Im X[2]  Im X[1]
//
// i.e. element k = Re X[k] for k <= n/2 and element n-k = Im X[k] for 1 <= k <= (n-1)/2; for
// even n, element n/2 is the real bin X[n/2].
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/source/status.h"

namespace zel::fft {

struct FFTPlan;

// A complex transform called with a length other than its plan's (or without a plan).
inline constexpr Status kComplexLengthMismatch = -1;
// A real transform called with a length other than its plan's (or without a plan).
inline constexpr Status kRealLengthMismatch = -20999;

// The shared plan of length n with its use count raised by one, built and cached on first use.
// Null when n <= 0 or memory runs out (in which case the cache is left as it was).
[[nodiscard]] FFTPlan* AcquireFFTPlan(std::int32_t n) noexcept;
// Gives back one acquisition; the plan is freed with the last one. Null is ignored.
void ReleaseFFTPlan(FFTPlan* plan) noexcept;

// X[k] = sum_j x[j] e^(-2 pi i jk/n). Input untouched. kNoMemory only from the scratch of a
// prime stage without kernels (23, 47 and primes above 50), the output then holding partial
// results.
[[nodiscard]] Status ComplexFFT(const FFTPlan* plan, const double* inRe, const double* inIm,
                                double* outRe, double* outIm, std::ptrdiff_t inStride,
                                std::ptrdiff_t outStride, std::int32_t n) noexcept;
// x[j] = (1/n) sum_k X[k] e^(+2 pi i jk/n). Input untouched.
[[nodiscard]] Status InverseComplexFFT(const FFTPlan* plan, const double* inRe, const double* inIm,
                                       double* outRe, double* outIm, std::ptrdiff_t inStride,
                                       std::ptrdiff_t outStride, std::int32_t n) noexcept;
// n real samples into their halfcomplex spectrum. Input untouched.
[[nodiscard]] Status RealFFT(const FFTPlan* plan, const double* in, double* out,
                             std::ptrdiff_t inStride, std::ptrdiff_t outStride,
                             std::int32_t n) noexcept;
// A halfcomplex spectrum back into n real samples, scaled by 1/n. The input is used as working
// storage and is left changed.
[[nodiscard]] Status InverseRealFFT(const FFTPlan* plan, double* in, double* out,
                                    std::ptrdiff_t inStride, std::ptrdiff_t outStride,
                                    std::int32_t n) noexcept;

}  // namespace zel::fft
