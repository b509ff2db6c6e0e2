// The inner loops of the direct Gabor band engine (gabor_spectrogram_direct.cpp), in a portable
// variant and, where the build targets x86-64, a variant for four-double vectors with fused
// multiply-add (gabor_spectrogram_kernels_avx2.cpp, the one file built with those instructions).
// The engine picks one when it is built, from zel::ActiveVectorLevel().
#pragma once

#include <cstddef>
#include <cstdint>

#include "timefreq/host/analysis_object.h"

namespace zel::tf {

// Real taps: w[j] at offset[j] from a base, j < count. Mirrored when the weights read the same
// from both ends (a Gaussian about its centre): those go in pairs that share one multiplication,
// the middle tap of an odd count on its own.
struct TapSet {
  const double* w;
  const std::ptrdiff_t* offset;
  std::size_t count;
  bool mirrored;
};

[[nodiscard]] inline bool MirroredWeights(const double* w, std::size_t count) {
  bool mirrored = count >= 2;
  for (std::size_t j = 0; mirrored && j < count / 2; ++j) mirrored = w[j] == w[count - 1 - j];
  return mirrored;
}

// Up to kPassTaps taps, or mirrored pairs of taps, in one pass over the outputs: as many as the
// registers hold, so that every output value is loaded and stored once per pass.
inline constexpr std::size_t kPassTaps = 6;

// Whether a tap set takes one pass.
[[nodiscard]] inline bool OnePass(const TapSet& taps) {
  return (taps.mirrored ? taps.count / 2 : taps.count) <= kPassTaps;
}

struct DirectKernels {
  // out[t stride] = s[t] for t < n, s[t] = sum over the taps of w[j] base[offset[j] + t].
  void (*combine)(const TapSet& taps, const Complex* base, Complex* out, std::size_t n,
                  std::size_t stride);
  // Two rows at once: out0[t] = s[t] and out1[t] = s'[t] for t < n, s' the sums over
  // base + next, for taps whose offsets step by -next (offset[j] + next = offset[j - 1]), so
  // that the two rows share all but one of their source rows.
  void (*combineRows)(const TapSet& taps, const Complex* base, std::ptrdiff_t next, Complex* out0,
                      Complex* out1, std::size_t n);
  // out[t] (+)= s[t] h[t] for t < n, with turned[t] = i h[t]; for a set of one pass only.
  void (*combineTurned)(const TapSet& taps, const Complex* base, const Complex* h,
                        const Complex* turned, Complex* out, std::size_t n, bool add);
  // out[t] = conj(x[t]) y[t] h[t] for t < n, with turned[t] = i h[t]; productsAdd adds it.
  void (*products)(const Complex* x, const Complex* y, const Complex* h, const Complex* turned,
                   Complex* out, std::int32_t n);
  void (*productsAdd)(const Complex* x, const Complex* y, const Complex* h, const Complex* turned,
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

// What a pass does with its sums s[t]: stores them, adds them, stores s[t] h[t] or adds it.
enum class Into { kStore, kAdd, kTurnStore, kTurnAdd };

// Where a pass puts its sums: out[t stride] for t < n; h and turned (= i h) for the turns.
struct Outputs {
  Complex* out;
  std::size_t n, stride;
  const Complex* h;
  const Complex* turned;
};

// Taps::Add<K, ...> for the count k <= kPassTaps known only at run time.
template <class Taps, bool kMirrored, bool kMiddle, Into kInto>
void AddPass(std::size_t k, const double* w, const Complex* base, const std::ptrdiff_t* lo,
             const std::ptrdiff_t* hi, const Outputs& o) {
  switch (k) {
    case 1:
      Taps::template Add<1, kMirrored, kMiddle, kInto>(w, base, lo, hi, o);
      break;
    case 2:
      Taps::template Add<2, kMirrored, kMiddle, kInto>(w, base, lo, hi, o);
      break;
    case 3:
      Taps::template Add<3, kMirrored, kMiddle, kInto>(w, base, lo, hi, o);
      break;
    case 4:
      Taps::template Add<4, kMirrored, kMiddle, kInto>(w, base, lo, hi, o);
      break;
    case 5:
      Taps::template Add<5, kMirrored, kMiddle, kInto>(w, base, lo, hi, o);
      break;
    default:
      Taps::template Add<6, kMirrored, kMiddle, kInto>(w, base, lo, hi, o);
      break;
  }
}

// One pass: the first as kInto says, the later ones add.
template <class Taps, Into kInto>
void AddPassOf(const TapSet& taps, std::size_t j, std::size_t k, bool withMiddle,
               const Complex* base, const Outputs& o) {
  const double* w = taps.w + j;
  const std::ptrdiff_t* lo = taps.offset + j;
  if (!taps.mirrored) {
    AddPass<Taps, false, false, kInto>(k, w, base, lo, lo, o);
    return;
  }
  const std::ptrdiff_t* hi = taps.offset + taps.count - 1 - j;
  if (withMiddle) {
    AddPass<Taps, true, true, kInto>(k, w, base, lo, hi, o);
  } else {
    AddPass<Taps, true, false, kInto>(k, w, base, lo, hi, o);
  }
}

// `combine` (kInto = kStore) and `combineTurned` (the turns, one pass) of both variants; each
// supplies a class Taps with Add<K, kMirrored, kMiddle, kInto>(w, base, lo, hi, outputs), which
// takes K taps (w[j] at lo[j]) or, when kMirrored, K pairs of taps that share a weight (w[j] at
// lo[j] and hi[-j]), and when kMiddle one more tap (w[K] at lo[K]); K = 0 gives zeros. Taps is a
// class of an unnamed namespace, so that each variant's instances stay in its own file; nothing
// here calls a function of its own, so that the four-double file may include it.
template <class Taps, Into kInto>
void CombineInPasses(const TapSet& taps, const Complex* base, const Outputs& o) {
  if (taps.count == 0) {
    if constexpr (kInto == Into::kStore) {
      Taps::template Add<0, false, false, Into::kStore>(taps.w, base, taps.offset, taps.offset, o);
    }
    return;
  }
  const bool middle = taps.mirrored && taps.count % 2 == 1;
  const std::size_t terms = taps.mirrored ? taps.count / 2 : taps.count;
  for (std::size_t j = 0; j < terms; j += kPassTaps) {
    const std::size_t k = terms - j < kPassTaps ? terms - j : kPassTaps;
    const bool withMiddle = middle && j + kPassTaps >= terms;
    if (j == 0) {
      AddPassOf<Taps, kInto>(taps, j, k, withMiddle, base, o);
    } else {
      AddPassOf<Taps, Into::kAdd>(taps, j, k, withMiddle, base, o);
    }
  }
}

// The sums turned by the phases h and turned (see Into), stored into out or added to it.
template <class Taps>
void CombineTurnedWith(const TapSet& taps, const Complex* base, const Complex* h,
                       const Complex* turned, Complex* out, std::size_t n, bool add) {
  const Outputs o{out, n, 1, h, turned};
  if (add) {
    CombineInPasses<Taps, Into::kTurnAdd>(taps, base, o);
  } else {
    CombineInPasses<Taps, Into::kTurnStore>(taps, base, o);
  }
}

}  // namespace zel::tf
