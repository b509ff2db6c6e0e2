// The analysis step of a full packet decomposition, where every node of a level is split with
// the same pair: the signal is extended once per node and split into its even and odd samples,
// so that each branch becomes two plain convolutions running over contiguous memory, four
// outputs at a time (with AVX2 and FMA where the processor has them).
#pragma once

#include <cstdint>

#include "wavelet/codes.h"

namespace zel::wav {

// Working space of PacketAnalyse for nodes of up to m samples and extension L.
[[nodiscard]] constexpr std::int64_t PacketScratch(std::int64_t m, std::int32_t extension) {
  return 2 * (m + 2 * std::int64_t{extension}) + 2;
}

// out[k] = sum_{j<=L} h~[j] · xbar(2k + 1 - j), k < keep, for both aligned filters of L + 1
// taps (lo, hi as AlignedPair gives them), xbar the node extended by L samples per side in
// `mode` (not 4). keep must not exceed ceil((m + L - 1)/2). scratch holds PacketScratch(m, L)
// values. The values equal the filter bank's (phase 1) up to the order of summation. Codes:
// those of the boundary extension.
[[nodiscard]] Status PacketAnalyse(const double* x, std::int64_t m, const double* lo,
                                   const double* hi, std::int32_t extension, std::int32_t mode,
                                   double* low, double* high, std::int64_t keep, double* scratch);

}  // namespace zel::wav
