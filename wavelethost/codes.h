// Codes of the wavelet host wrapper. Its own checks use the wavelet core's small positive codes
// and a few of its own; at the boundary a code c > 0 becomes -(42200 + c), and the numerical
// core's negative codes pass unchanged.
#pragma once

#include <cstdint>

#include "hostarrays/entry_boundary.h"
#include "wavelet/codes.h"

namespace zel::wavhost {

using zel::Status;
using namespace zel::wav;  // the core's codes are the wrapper's too

inline constexpr std::int32_t kCodeBase = 42200;

inline constexpr Status kBadDecimationFactor = 13;     // decimation factor below 2
inline constexpr Status kBadInterpolationFactor = 14;  // interpolation factor below 2
inline constexpr Status kPhaseOutsideFactor = 15;      // phase outside 0 .. factor - 1 (the
                                                       // 2-D analysis bank: outside 0 .. 1)
inline constexpr Status kBadSubImages = 25;    // no sub-image, sub-images of different sizes,
                                               // or too small for the filters
inline constexpr Status kBadUserWavelet = 30;  // the user's wavelet has no samples or no spacing

template <class Body>
std::int32_t RunEntry(Body&& body) noexcept {
  return host::RunEntry(kCodeBase, static_cast<Body&&>(body));
}

}  // namespace zel::wavhost
