// The inner loops of the direct Gabor band engine (gabor_spectrogram_direct.cpp), in a portable
// variant and, where the build targets x86-64, a variant for four-double vectors with fused
// multiply-add (gabor_spectrogram_kernels_avx2.cpp, the one file built with those instructions).
// The engine picks one when it is built, from zel::ActiveVectorLevel().
#pragma once

#include <cstddef>
#include <cstdint>

#include "timefreq/host/analysis_object.h"

namespace zel::tf {

struct DirectKernels {
  // out[t stride] = sum over j < taps of w[j] base[offset[j] + t], for t < n.
  void (*combine)(const double* w, const Complex* base, const std::ptrdiff_t* offset,
                  std::size_t taps, Complex* out, std::size_t n, std::size_t stride);
  // out[t] = conj(x[t]) y[t] h[t] for t < n, with turned[t] = i h[t].
  void (*products)(const Complex* x, const Complex* y, const Complex* h, const Complex* turned,
                   Complex* out, std::int32_t n);
  // out[t] += v[t] h[t] for t < n, with turned[t] = i h[t].
  void (*multiplyAdd)(const Complex* v, const Complex* h, const Complex* turned, Complex* out,
                      std::int32_t n);
  // to[t] += Re((tr + i ti) y[t]) for t < n.
  void (*realPart)(const Complex* y, double tr, double ti, double* to, std::int32_t n);
};

[[nodiscard]] const DirectKernels& PortableDirectKernels();

// The four-double variant; null where the build has none.
[[nodiscard]] const DirectKernels* WideDirectKernels();

// Up to kPassTaps taps, or mirrored pairs of taps, in one pass over the outputs: as many as the
// registers hold, so that every output value is loaded and stored once per pass.
inline constexpr std::size_t kPassTaps = 6;

// Taps::Add<K, ...> for the count k <= kPassTaps known only at run time.
template <class Taps, bool kMirrored, bool kMiddle, bool kAssign>
void AddPass(std::size_t k, const double* w, const Complex* base, const std::ptrdiff_t* lo,
             const std::ptrdiff_t* hi, Complex* out, std::size_t n, std::size_t stride) {
  switch (k) {
    case 1:
      Taps::template Add<1, kMirrored, kMiddle, kAssign>(w, base, lo, hi, out, n, stride);
      break;
    case 2:
      Taps::template Add<2, kMirrored, kMiddle, kAssign>(w, base, lo, hi, out, n, stride);
      break;
    case 3:
      Taps::template Add<3, kMirrored, kMiddle, kAssign>(w, base, lo, hi, out, n, stride);
      break;
    case 4:
      Taps::template Add<4, kMirrored, kMiddle, kAssign>(w, base, lo, hi, out, n, stride);
      break;
    case 5:
      Taps::template Add<5, kMirrored, kMiddle, kAssign>(w, base, lo, hi, out, n, stride);
      break;
    default:
      Taps::template Add<6, kMirrored, kMiddle, kAssign>(w, base, lo, hi, out, n, stride);
      break;
  }
}

// `combine` in passes, shared by both variants; each supplies a class Taps with
// Add<K, kMirrored, kMiddle, kAssign>(w, base, lo, hi, out, n, stride), which adds K taps (w[j]
// at lo[j]) or, when kMirrored, K pairs of taps that share a weight (w[j] at lo[j] and hi[-j]:
// one multiplication for both), and when kMiddle one more tap (w[K] at lo[K]); kAssign stores
// instead of adding. Taps is a class of an unnamed namespace, so that each variant's instances
// stay in its own file; nothing here calls a function of its own, so that the four-double file
// may include it.
template <class Taps>
void CombineInPasses(const double* w, const Complex* base, const std::ptrdiff_t* offset,
                     std::size_t taps, Complex* out, std::size_t n, std::size_t stride) {
  if (taps == 0) {  // zeros
    Taps::template Add<0, false, false, true>(w, base, offset, offset, out, n, stride);
    return;
  }
  // Weights that read the same from both ends (the Gaussian about its centre) go in pairs; the
  // middle tap of an odd count rides with the last pass.
  bool mirrored = taps >= 2;
  for (std::size_t j = 0; mirrored && j < taps / 2; ++j) mirrored = w[j] == w[taps - 1 - j];
  const bool middle = mirrored && taps % 2 == 1;
  const std::size_t terms = mirrored ? taps / 2 : taps;
  for (std::size_t j = 0; j < terms; j += kPassTaps) {
    const std::size_t k = terms - j < kPassTaps ? terms - j : kPassTaps;
    const double* wj = w + j;
    const std::ptrdiff_t* lo = offset + j;
    const std::ptrdiff_t* hi = mirrored ? offset + taps - 1 - j : lo;
    const bool withMiddle = middle && j + kPassTaps >= terms;
    if (j == 0) {
      if (!mirrored) {
        AddPass<Taps, false, false, true>(k, wj, base, lo, hi, out, n, stride);
      } else if (withMiddle) {
        AddPass<Taps, true, true, true>(k, wj, base, lo, hi, out, n, stride);
      } else {
        AddPass<Taps, true, false, true>(k, wj, base, lo, hi, out, n, stride);
      }
    } else if (!mirrored) {
      AddPass<Taps, false, false, false>(k, wj, base, lo, hi, out, n, stride);
    } else if (withMiddle) {
      AddPass<Taps, true, true, false>(k, wj, base, lo, hi, out, n, stride);
    } else {
      AddPass<Taps, true, false, false>(k, wj, base, lo, hi, out, n, stride);
    }
  }
}

}  // namespace zel::tf
