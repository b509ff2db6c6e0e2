// The dual window phase by phase: each phase class i + k dM of the dual solves its own small
// system through the pseudo-inverse, always handed over in its tall orientation, so that the SVD
// works on the K x J or J x K matrix without transposing it again.
#include "timefreq/gabor/dual_window.h"

#include <climits>
#include <cstring>

#include "core/source/linalg/pseudo_inverse.h"
#include "core/source/memory/allocation.h"
#include "timefreq/stft/framing.h"

namespace zel::tf {

Status GaborDualWindow(const double* window, std::int32_t L, std::int32_t dM, std::int32_t N,
                       std::int32_t mode, double* dual) {
  if (dM < 1 || !IsPowerOfTwo(N)) return kBadWindowSettings;
  if (L < 1 || L % dM != 0 || L % N != 0) return kSignalTooShort;
  if (N < dM) return kBadWindowSettings;
  if (mode != kDualCircular && mode != kDualLinear) return kBadTableChoice;
  if (mode == kDualCircular) return GaborDualWindowByZak(window, L, dM, N, dual);
  return GaborDualWindowBySVD(window, L, dM, N, mode, dual);
}

Status GaborDualWindowBySVD(const double* window, std::int32_t L, std::int32_t dM, std::int32_t N,
                            std::int32_t mode, double* dual) {
  const bool circular = mode == kDualCircular;
  const std::int64_t period = circular ? L : 2 * static_cast<std::int64_t>(L) - N;  // L'
  const std::int64_t J = circular ? L / N : 2 * static_cast<std::int64_t>(L / N) - 1;
  const std::int64_t K = L / dM;
  if (period > INT32_MAX || J > INT32_MAX) return kNoMemory;
  // In mode 1 the padding makes every index from L to L' - 1 a zero sample: the rows j >= L/N
  // then read the window at i + k dM - (2L/N - 1 - j) N, the negative shifts.
  auto padded = Buffer<double>::Zeroed(static_cast<std::size_t>(period));
  auto matrix = Buffer<double>::Allocate(static_cast<std::uint64_t>(J * K));
  auto inverse = Buffer<double>::Allocate(static_cast<std::uint64_t>(J * K));
  if (!padded || !matrix || !inverse) return kNoMemory;
  std::memcpy(padded.data(), window, sizeof(double) * static_cast<std::size_t>(L));

  const bool tall = K < J;  // H_i itself is tall; otherwise its transpose is
  for (std::int32_t i = 0; i < dM; ++i) {
    for (std::int64_t j = 0; j < J; ++j) {
      std::int64_t at = (i + j * N) % period;
      for (std::int64_t k = 0; k < K; ++k) {
        const std::int64_t where = tall ? j * K + k : k * J + j;
        matrix[static_cast<std::size_t>(where)] = padded[static_cast<std::size_t>(at)];
        at += dM;
        if (at >= period) at -= period;
      }
    }
    const auto rows = static_cast<std::int32_t>(tall ? J : K);
    const auto cols = static_cast<std::int32_t>(tall ? K : J);
    if (const Status s = PseudoInverse(matrix.data(), rows, cols, kDualTolerance, inverse.data());
        s != kOk) {
      return s;
    }
    // Column 0 of H_i^+ (K x J), or row 0 of (H_i^T)^+ (J x K): the same K numbers.
    for (std::int64_t k = 0; k < K; ++k) {
      const double p =
          tall ? inverse[static_cast<std::size_t>(k * J)] : inverse[static_cast<std::size_t>(k)];
      dual[i + k * dM] = p / dM;
    }
  }
  return kOk;
}

}  // namespace zel::tf
