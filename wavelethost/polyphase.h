// The polyphase filter of the host wrapper: one output per position, the filter's taps applied to
// samples step apart going backwards from it.
#pragma once

#include <cstdint>

namespace zel::wavhost {

// out[i] = sum_{j=0}^{nH-1} h[j] x[start + i - j step], i = 0 .. count-1, accumulated from j = 0
// upwards. Positions outside x (before 0 or from n on) count as 0: the host gives start and step
// unchecked, so no index is trusted.
void PolyPhaseFilter(const double* x, std::int32_t n, const double* h, std::int32_t nH,
                     std::int32_t start, std::int32_t step, std::int32_t count, double* out);

}  // namespace zel::wavhost
