/*
 * Computes count outputs of a strided FIR filter: out[i] sums h[j] * x[start + i - j * step],
 * treating samples outside 0 .. n - 1 as zero.
 */
#include "wavelethost/polyphase.h"

namespace zel::wavhost {

void PolyPhaseFilter(const double* x, std::int32_t n, const double* h, std::int32_t nH,
                     std::int32_t start, std::int32_t step, std::int32_t count, double* out) {
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t at = std::int64_t{start} + i;
    double sum = 0.0;
    for (std::int64_t j = 0; j < nH; ++j) {
      // Indices are formed in 64 bits, so large start, step or nH cannot overflow them.
      const std::int64_t k = at - j * step;
      if (k >= 0 && k < n) sum += h[j] * x[k];
    }
    out[i] = sum;
  }
}

}  // namespace zel::wavhost
