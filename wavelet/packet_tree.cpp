// Creation, release, addressing, reading and writing of the packet records. Every operation that
// can fail computes what it needs first and changes the records last, so that a failing call
// leaves them as they were.
#include "wavelet/packet_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "wavelet/entropy.h"
#include "wavelet/entry.h"

namespace zel::wav {

// The all-ones bit pattern is a NaN, so any comparison with this marker is false; it marks entropy
// slots that have not been filled yet.
double UnfilledEntropy() {
  return std::bit_cast<double>(~std::uint64_t{0});
}

// Nodes are numbered in level order, so the depth is floor(log2(index + 1)). For example, index 5
// gives bit_width(6) - 1 = 2, the depth shared by indices 3 to 6. Index 0 and negative indices
// both give depth 0.
std::int32_t NodeDepth(std::int64_t index) {
  if (index <= 0) return 0;
  return static_cast<std::int32_t>(std::bit_width(static_cast<std::uint64_t>(index) + 1) - 1);
}

// Each character picks a child, 0 or 1, and the index is 2^pathLen - 1 + position. For example,
// "10" gives 3 + 2 = 5, and an empty path gives the root, 0. Every character is checked before the
// length is.
Status PathIndex(const char* path, std::int32_t pathLen, std::int32_t* index) {
  if (pathLen < 0) return kBadPath;
  std::int64_t position = 0;
  for (std::int32_t i = 0; i < pathLen; ++i) {
    if (path[i] != '0' && path[i] != '1') return kBadPath;
    // Only the first 31 digits are accumulated, so position cannot overflow on a long path that
    // will be rejected anyway.
    if (i < 31) position = 2 * position + (path[i] - '0');
  }
  // Depth 31 and beyond name nodes past the int32 index range.
  if (pathLen > kMaxPacketDepth) return kBadPath;
  *index = static_cast<std::int32_t>((std::int64_t{1} << pathLen) - 1 + position);
  return kOk;
}

// The node's offset in the coefficient store is the sum of the lengths of the list entries before
// it. Entries of length -1 add nothing. If an index appears twice, the later entry is the one
// returned.
Status FindTerminal(const PacketTree& tree, std::int32_t index, std::int64_t* offset,
                    std::int32_t* length, std::int32_t* listPos) {
  if (tree.count <= 0) return kNotTerminalNode;
  std::int64_t before = 0;
  std::int32_t found = -1;
  std::int64_t foundOffset = 0;
  for (std::int32_t i = 0; i < tree.count; ++i) {
    if (tree.nodes[i] == index) {
      found = i;
      foundOffset = before;
    }
    if (tree.lengths[i] != -1) before += tree.lengths[i];
  }
  if (found < 0) return kNotTerminalNode;
  *offset = foundOffset;
  *length = tree.lengths[found];
  *listPos = found;
  return kOk;
}

// Deeper nodes have larger indices, so the largest index alone gives the depth. An empty list
// gives 0.
std::int32_t PacketTreeDepth(const PacketTree& tree) {
  std::int32_t largest = 0;
  for (std::int32_t i = 0; i < tree.count; ++i) largest = std::max(largest, tree.nodes[i]);
  return NodeDepth(largest);
}

// Row d holds each terminal node's ancestor at depth d, and the last row holds the nodes
// themselves. Each row is filled from the one below by parent = (i - 1) / 2, with the root and -1
// giving -1. For example, node 5 gives 2, then 0, then -1. An empty buffer is returned when depth
// is negative, when BytesFor rejects the size, or when allocation fails.
Buffer<std::int32_t> PacketAncestorTable(const PacketTree& tree, std::int32_t depth) {
  const auto count = static_cast<std::size_t>(std::max(tree.count, 0));
  std::size_t cells;
  if (depth < 0 || !BytesFor(static_cast<std::size_t>(depth) + 1, count, &cells)) return {};
  auto table = Buffer<std::int32_t>::Allocate(cells);
  if (!table) return table;
  std::int32_t* row = table.data() + static_cast<std::size_t>(depth) * count;
  std::copy(tree.nodes, tree.nodes + count, row);
  for (std::int32_t d = depth; d > 0; --d) {
    std::int32_t* above = row - count;
    for (std::size_t j = 0; j < count; ++j) above[j] = row[j] <= 0 ? -1 : (row[j] - 1) / 2;
    row = above;
  }
  return table;
}

// The old array is freed and the field takes ownership; fresh is left empty.
void AdoptArray(double** field, Buffer<double>& fresh) {
  Free(*field);
  *field = fresh.Release();
}

void AdoptArray(std::int32_t** field, Buffer<std::int32_t>& fresh) {
  Free(*field);
  *field = fresh.Release();
}

// Builds the full tree: the 2^depth nodes of the deepest level in order, all with length 0. At
// depth 2 these are nodes 3, 4, 5 and 6. The record is written only after both allocations
// succeed.
Status BuildTree(std::int32_t depth, PacketTree* tree) {
  if (depth < 0 || depth > kMaxPacketDepth) return kBadLevels;
  const std::int64_t count = std::int64_t{1} << depth;
  auto nodes = Buffer<std::int32_t>::Allocate(static_cast<std::size_t>(count));
  auto lengths = Buffer<std::int32_t>::Zeroed(static_cast<std::size_t>(count));
  if (!nodes || !lengths) return kNoMemory;
  for (std::int64_t k = 0; k < count; ++k) nodes[k] = static_cast<std::int32_t>(count - 1 + k);
  tree->nodes = nodes.Release();
  tree->lengths = lengths.Release();
  tree->count = static_cast<std::int32_t>(count);
  return kOk;
}

// The entropy array has one slot per node of a full tree of this depth, 2^(depth+1) - 1 slots, and
// maxIndex is its last index. The store and the four filters each start as one zero value with a
// count of 1.
Status BuildData(std::int32_t depth, PacketData* data) {
  if (depth < 0 || depth > kMaxPacketDepth) return kBadLevels;
  const std::int64_t entries = (std::int64_t{1} << (depth + 1)) - 1;
  // Contents are defined even where the records leave them open: a reader never meets
  // uninitialised memory.
  auto coeffs = Buffer<double>::Zeroed(1);
  auto levels = Buffer<std::int32_t>::Zeroed(static_cast<std::size_t>(depth) + 1);
  auto entropy = Buffer<double>::Allocate(static_cast<std::size_t>(entries));
  Buffer<double> filters[4];
  for (auto& f : filters) f = Buffer<double>::Zeroed(1);
  if (!coeffs || !levels || !entropy || !filters[0] || !filters[1] || !filters[2] || !filters[3]) {
    return kNoMemory;
  }
  std::fill(entropy.begin(), entropy.end(), UnfilledEntropy());
  *data = PacketData{};
  data->coeffs = coeffs.Release();
  data->coeffCount = 1;
  data->levelLengths = levels.Release();
  data->depth = depth;
  data->entropy = entropy.Release();
  data->maxIndex = static_cast<std::int32_t>(entries - 1);
  data->synthesisLow = filters[0].Release();
  data->synthesisLowCount = 1;
  data->synthesisHigh = filters[1].Release();
  data->synthesisHighCount = 1;
  data->analysisLow = filters[2].Release();
  data->analysisLowCount = 1;
  data->analysisHigh = filters[3].Release();
  data->analysisHighCount = 1;
  return kOk;
}

Status EntropySlot(const PacketData& data, const char* path, std::int32_t pathLen,
                   std::int32_t* index) {
  if (const Status s = PathIndex(path, pathLen, index); s != kOk) return s;
  // Records never made, or left empty by a failed decomposition, have no entropy store at all:
  // no index names a slot there.
  if (data.entropy == nullptr || *index > data.maxIndex) return kBadPath;
  return kOk;
}

// Only min(count, length) values are copied, and a negative count or length copies nothing. The
// entropy is still computed over all count values. memmove keeps the copy correct even if values
// points into the store itself.
Status WriteNode(const double* values, std::int32_t count, PacketData* data, const PacketTree& tree,
                 const char* path, std::int32_t pathLen) {
  std::int32_t index = 0;
  if (const Status s = PathIndex(path, pathLen, &index); s != kOk) return s;
  std::int64_t offset = 0;
  std::int32_t length = 0, listPos = 0;
  if (const Status s = FindTerminal(tree, index, &offset, &length, &listPos); s != kOk) return s;
  // The entropy and its slot are settled before anything is written.
  if (data->entropy == nullptr || index > data->maxIndex) return kBadPath;
  double entropy = 0.0;
  if (const Status s =
          ComputeEntropy(values, count, data->entropyType, data->entropyParam, &entropy);
      s != kOk) {
    return s;
  }
  const std::int64_t copied = std::clamp<std::int64_t>(std::min(count, length), 0, INT32_MAX);
  if (copied > 0) std::memmove(data->coeffs + offset, values, copied * sizeof(double));
  data->entropy[index] = entropy;
  return kOk;
}

}  // namespace zel::wav
