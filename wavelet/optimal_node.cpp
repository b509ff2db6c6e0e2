// The optimal node of a full packet tree: the node whose entropy differs most (criterion 0) or
// least (any other criterion) from its parent's, relative to the parent's. With E[i][j] the
// entropy of the depth-i ancestor of terminal node j (row D: the terminal nodes themselves),
//   R[i][j] = | E[i+1][j] / E[i][j] - 1 |,   i = 0 .. D-1,
// scanned shallowest first, then left to right, so ties keep the first occurrence.
#include <cmath>
#include <cstdint>

#include "wavelet/entry.h"
#include "wavelet/packet_transform.h"
#include "wavelet/packet_tree.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

// Entropies at or below this are treated as zero: the relative change from them is not
// meaningful (the search still divides, and reports it).
constexpr double kEntropyFloor = 2.2e-16;

}  // namespace

Status FindOptimalNode(const PacketData& data, const PacketTree& tree, std::int32_t criterion,
                       PacketNodeAddress* result) {
  const std::int32_t depth = PacketTreeDepth(tree);
  const std::int64_t count = tree.count;
  if (count != (std::int64_t{1} << depth)) return kTreeNotFull;

  auto ancestors = PacketAncestorTable(tree, depth);
  if (!ancestors) return kNoMemory;
  for (std::int64_t c = 0; c < (depth + 1) * count; ++c) {
    if (ancestors[c] < 0 || ancestors[c] > data.maxIndex) return kBadPath;
  }
  const std::int32_t* table = ancestors.data();
  auto entropyOf = [&](std::int32_t i, std::int64_t j) {
    return data.entropy[table[i * count + j]];
  };

  Status code = kOk;
  for (std::int32_t i = 0; i < depth && code == kOk; ++i) {
    for (std::int64_t j = 0; j < count; ++j) {
      if (std::fabs(entropyOf(i, j)) < kEntropyFloor) {
        result->depth = 0;
        result->position = 0;
        code = kZeroEntropy;
        break;
      }
    }
  }

  // A tree of depth 0 has no node below the root to choose: the address stays as it is.
  if (depth > 0) {
    const bool largest = criterion == 0;
    double best = 0.0;
    if (!largest) {
      best = std::fabs(entropyOf(1, 0) / entropyOf(0, 0) - 1.0);
      result->depth = 1;
      result->position = 0;
    }
    for (std::int32_t i = 0; i < depth; ++i) {
      for (std::int64_t j = 0; j < count; ++j) {
        const double r = std::fabs(entropyOf(i + 1, j) / entropyOf(i, j) - 1.0);
        if (largest ? r > best : r < best) {
          best = r;
          result->depth = i + 1;
          result->position = static_cast<std::int32_t>(j >> (depth - i - 1));
        }
      }
    }
  }
  (void)DepPosToIndex(result);
  return code;
}

}  // namespace zel::wav
