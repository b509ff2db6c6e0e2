// The cascade on N = d·(n - 1) grid points, d = 2^J. The start is the lowpass filter upsampled by
// d, c[k·d] = h[k]; its last tap falls on t = n - 1, one slot past the grid, and is not stored:
// no iteration reads that slot (m[l] = c[2l] stops at l = N/2 - 1), so the functions are the
// same as if it were kept, and the grid buffer is exactly N long. Each iteration
//   m[l] = c[2l],  l < N/2;      c[j] = sum_k h[k] · m[j - k·d/2],  j < N
// is c(t) <- sum_k h[k] c(2t - k) on the grid; the wavelet is one step with g on phi.
#include "wavelet/cascade.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/source/memory/allocation.h"
#include "wavelet/entry.h"

namespace zel::wav {
namespace {

constexpr std::int64_t kLongestGrid = 2147483647;

// Zero-fills out (n taps) and places f of len taps at (n - len) / 2: the longer filter of a pair
// at 0, the shorter centred, rounded down. No rounding of n to even, unlike the filter banks.
void Centre(const double* f, std::int32_t len, std::int32_t n, double* out) {
  std::fill(out, out + n, 0.0);
  std::copy(f, f + len, out + (n - len) / 2);
}

// out[j] = sum_k f[k] · m[j - k·stride], j < count, m zero outside 0 .. half - 1.
void Upsampled(const double* f, std::int32_t taps, const double* m, std::int64_t half,
               std::int64_t stride, std::int64_t count, double* out) {
  for (std::int64_t j = 0; j < count; ++j) {
    double sum = 0.0;
    for (std::int32_t k = 0; k < taps; ++k) {
      const std::int64_t l = j - k * stride;
      if (l < 0) break;
      if (l < half) sum += f[k] * m[l];
    }
    out[j] = sum;
  }
}

}  // namespace

Status CascadeFunctions(const CoeffMox* pair, std::int32_t iterations, double* phi,
                        std::int32_t* phiLength, double* psi, std::int32_t* psiLength,
                        double* spacing) {
  if (iterations <= 0) return kBadIterations;
  if (pair == nullptr) return kBadFilterLength;
  if (pair->secondCount <= 0 || pair->second == nullptr) return kBadFilterLength;
  if (pair->firstCount <= 0 || pair->first == nullptr) return kBadFilterLength;
  const std::int32_t n = std::max(pair->firstCount, pair->secondCount);
  if (iterations >= 31 || (std::int64_t{n} - 1) << iterations > kLongestGrid) {
    return kBadIterations;
  }
  const std::int64_t d = std::int64_t{1} << iterations;
  const std::int64_t count = d * (n - 1);
  const std::int64_t half = count / 2;

  // The grid buffer c on its own, exactly N long; filters and the half-rate samples m together.
  auto grid = Buffer<double>::Allocate(static_cast<std::size_t>(count));
  auto work = Buffer<double>::Allocate(static_cast<std::uint64_t>(2 * std::int64_t{n} + half));
  if (!grid || !work) return kNoMemory;
  double* c = grid.data();
  double* h = work.data();
  double* g = h + n;
  double* m = g + n;
  Centre(pair->first, pair->firstCount, n, h);
  Centre(pair->second, pair->secondCount, n, g);

  std::fill(c, c + count, 0.0);
  for (std::int64_t k = 0; k * d < count; ++k) c[k * d] = h[k];
  double factor = 1.0 / std::sqrt(2.0);
  for (std::int32_t i = 0; i < iterations; ++i) {
    for (std::int64_t l = 0; l < half; ++l) m[l] = c[2 * l];
    Upsampled(h, n, m, half, d / 2, count, c);
    factor *= std::sqrt(2.0);
  }
  for (std::int64_t j = 0; j < count; ++j) phi[j] = factor * c[j];
  for (std::int64_t l = 0; l < half; ++l) m[l] = phi[2 * l];
  Upsampled(g, n, m, half, d / 2, count, psi);
  for (std::int64_t j = 0; j < count; ++j) psi[j] *= std::sqrt(2.0);
  *phiLength = static_cast<std::int32_t>(count);
  *psiLength = static_cast<std::int32_t>(count);
  *spacing = 1.0 / static_cast<double>(d);
  return kOk;
}

}  // namespace zel::wav
