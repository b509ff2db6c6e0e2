// The inner loops of the direct Gabor band engine (gabor_spectrogram_direct.cpp), in a portable
// variant and, where the build targets x86-64, a variant for four-double vectors with fused
// multiply-add (gabor_spectrogram_kernels_avx2.cpp, the one file built with those instructions).
// The engine picks one when it is built, from zel::ActiveVectorLevel().
//
// Complex rows are kept split: the real parts in one plane, the imaginary parts in another, so
// that every product and turn is plain lane-by-lane arithmetic, with no exchange of parts within
// a vector.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::tf {

// Real taps: w[j] at offset[j] (in doubles) from a base, j < count. Mirrored when the weights
// read the same from both ends (a Gaussian about its centre); consecutive when the offsets step
// down by one from tap to tap (offset[j] = offset[0] - j), so that neighbouring outputs share
// all but one of their sources.
struct TapSet {
  const double* w;
  const std::ptrdiff_t* offset;
  std::size_t count;
  bool mirrored;
  bool consecutive;
};

[[nodiscard]] inline bool MirroredWeights(const double* w, std::size_t count) {
  bool mirrored = count >= 2;
  for (std::size_t j = 0; mirrored && j < count / 2; ++j) mirrored = w[j] == w[count - 1 - j];
  return mirrored;
}

[[nodiscard]] inline bool ConsecutiveOffsets(const std::ptrdiff_t* offset, std::size_t count) {
  bool consecutive = true;
  for (std::size_t j = 1; consecutive && j < count; ++j) {
    consecutive = offset[j] == offset[0] - static_cast<std::ptrdiff_t>(j);
  }
  return consecutive;
}

// A split complex row: out.re[t], out.im[t].
struct Split {
  double* re;
  double* im;
};
struct ConstSplit {
  const double* re;
  const double* im;
};

// With s[t] the tap sums over a split row, sum over j of w[j] (re, im)[offset[j] + t]:
struct DirectKernels {
  // out[t] = conj(x[t]) y[t] h[t] for t < n; productsAdd adds it to out.
  void (*products)(ConstSplit x, ConstSplit y, ConstSplit h, Split out, std::size_t n);
  void (*productsAdd)(ConstSplit x, ConstSplit y, ConstSplit h, Split out, std::size_t n);
  // out[t] (+)= s[t] h[t] for t < n.
  void (*combineTurned)(const TapSet& taps, ConstSplit base, ConstSplit h, Split out, std::size_t n,
                        bool add);
  // out[t stride] = s[t] for t < n.
  void (*combine)(const TapSet& taps, ConstSplit base, Split out, std::size_t n,
                  std::size_t stride);
  // out[t] += v[t] h[t] for t < n.
  void (*multiplyAdd)(ConstSplit v, ConstSplit h, Split out, std::size_t n);
  // Only the real parts, where nothing downstream reads the imaginary ones: out[t] (+)=
  // Re(conj(x[t]) y[t] h[t]), and out[t] (+)= s[t] h[t] for real h and one plane of taps.
  void (*productsReal)(ConstSplit x, ConstSplit y, ConstSplit h, double* out, std::size_t n);
  void (*productsRealAdd)(ConstSplit x, ConstSplit y, ConstSplit h, double* out, std::size_t n);
  void (*combineReal)(const TapSet& taps, const double* base, const double* h, double* out,
                      std::size_t n, bool add);
  // to[t] += Re((tr + i ti) s[t]) for t < n: only the planes whose factor is not zero are read.
  void (*realPart)(const TapSet& taps, ConstSplit base, double tr, double ti, double* to,
                   std::size_t n);
};

[[nodiscard]] const DirectKernels& PortableDirectKernels();

// The four-double variant; null where the build has none.
[[nodiscard]] const DirectKernels* WideDirectKernels();

}  // namespace zel::tf
