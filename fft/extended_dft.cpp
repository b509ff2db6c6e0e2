// An extended-precision DFT for plan tables that are themselves spectra (the Rader spectrum).
// Computed once per plan, it leaves such a table with a single final rounding to double instead
// of the error of a double transform, which every transform with the plan would otherwise
// inherit. A plain recursive decimation in time over the prime factors of n with a direct sum
// per factor, O(n * sum of prime factors); applies where that stays small.
#include <type_traits>

#include "fft/plan.h"

namespace zel::fft {
namespace {

constexpr std::int64_t kLargestFactor = 64;
// The work bound in complex products: 2^27 in long double. A double-double product costs 15 to
// 25 times as much, so there the bound is 2^23, which keeps the longest extended DFT near the
// time of the long double one; longer convolutions take the double spectrum.
constexpr std::int64_t kMostWork =
    std::is_same_v<ExtendedReal, long double> ? std::int64_t(1) << 27 : std::int64_t(1) << 23;

std::int64_t SmallestPrimeFactor(std::int64_t n) {
  for (std::int64_t d = 2; d * d <= n; ++d) {
    if (n % d == 0) return d;
  }
  return n;
}

struct Roots {
  const ExtendedReal* c;  // cos(2 pi t/N), t < N
  const ExtendedReal* s;  // -sin(2 pi t/N)
};

// DFT of x[j*stride], j < n, into out[0..n), with W_n^t = roots[t * step] (n * step = N).
// The p blocks of the subsequences land at out[r*m]; column k of them is combined in place:
//   X[k + q m] = sum_r W_n^(r (k + q m)) Y_r[k].
void Transform(const ExtendedReal* xRe, const ExtendedReal* xIm, std::int64_t stride,
               std::int64_t n, ExtendedReal* outRe, ExtendedReal* outIm, const Roots& roots,
               std::int64_t step) {
  if (n == 1) {
    outRe[0] = xRe[0];
    outIm[0] = xIm[0];
    return;
  }
  const std::int64_t p = SmallestPrimeFactor(n);
  const std::int64_t m = n / p;
  ExtendedReal yRe[kLargestFactor], yIm[kLargestFactor];
  for (std::int64_t r = 0; r < p; ++r) {
    Transform(xRe + r * stride, xIm + r * stride, stride * p, m, outRe + r * m, outIm + r * m,
              roots, step * p);
  }
  for (std::int64_t k = 0; k < m; ++k) {
    for (std::int64_t r = 0; r < p; ++r) {
      yRe[r] = outRe[r * m + k];
      yIm[r] = outIm[r * m + k];
    }
    for (std::int64_t q = 0; q < p; ++q) {
      const std::int64_t i = k + q * m;
      ExtendedReal re = 0, im = 0;
      std::int64_t t = 0;  // r*i mod n
      for (std::int64_t r = 0; r < p; ++r) {
        const ExtendedReal c = roots.c[t * step], s = roots.s[t * step];
        re += yRe[r] * c - yIm[r] * s;
        im += yRe[r] * s + yIm[r] * c;
        t += i;
        if (t >= n) t %= n;
      }
      outRe[i] = re;
      outIm[i] = im;
    }
  }
}

}  // namespace

bool ExtendedDFTApplies(std::int64_t n) noexcept {
  if (n < 1) return false;
  std::int64_t sum = 0;
  for (std::int64_t a = n; a > 1;) {
    const std::int64_t p = SmallestPrimeFactor(a);
    if (p > kLargestFactor) return false;
    sum += p;
    a /= p;
  }
  return n * sum <= kMostWork;
}

Status ExtendedDFT(const ExtendedReal* inRe, const ExtendedReal* inIm, std::int64_t n,
                   double* outRe, double* outIm) noexcept {
  auto work = Buffer<ExtendedReal>::Allocate(4 * std::uint64_t(n));
  if (!work) return kNoMemory;
  ExtendedReal* rootCos = work.data();
  ExtendedReal* rootSin = rootCos + n;
  ExtendedReal* resultRe = rootSin + n;
  ExtendedReal* resultIm = resultRe + n;
  rootCos[0] = 1;
  rootSin[0] = 0;
  FillUnitCircle(1, n, n - 1, rootCos + 1, rootSin + 1, 1);
  Transform(inRe, inIm, 1, n, resultRe, resultIm, Roots{rootCos, rootSin}, 1);
  for (std::int64_t k = 0; k < n; ++k) {
    outRe[k] = static_cast<double>(resultRe[k]);
    outIm[k] = static_cast<double>(resultIm[k]);
  }
  return kOk;
}

}  // namespace zel::fft
