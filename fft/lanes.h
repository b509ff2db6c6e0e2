// Vectors of L neighbouring doubles (a double, a two-lane or a four-lane vector) at any address,
// for the loops outside the kernels that are written once over the lane count. Included by
// files built with and without AVX2: the inline namespace of shapes.h keeps the copies apart.
#pragma once

#include <cstring>

#include "fft/kernels/shapes.h"

namespace zel::fft {
inline namespace ZEL_FFT_SHAPES_NAMESPACE {

template <class V>
inline constexpr int kLanes = sizeof(V) / sizeof(double);

template <class V>
[[gnu::always_inline]] inline V LoadLanes(const double* at) {
  V v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

template <class V>
[[gnu::always_inline]] inline void StoreLanes(double* at, const V& v) {
  std::memcpy(at, &v, sizeof v);
}

template <class V>
[[gnu::always_inline]] inline double Lane(const V& v, int q) {
  double lanes[kLanes<V>];
  std::memcpy(lanes, &v, sizeof v);
  return lanes[q];
}

// The lanes in the opposite order.
template <class V>
[[gnu::always_inline]] inline V ReversedLanes(const V& v) {
  if constexpr (kLanes<V> == 4) {
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
  } else if constexpr (kLanes<V> == 2) {
    return __builtin_shufflevector(v, v, 1, 0);
  } else {
    return v;
  }
}

}  // namespace ZEL_FFT_SHAPES_NAMESPACE
}  // namespace zel::fft
