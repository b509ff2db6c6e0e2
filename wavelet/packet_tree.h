// The wavelet-packet tree and its coefficient store. Nodes are numbered breadth-first:
//
//   depth 0                    0
//   depth 1            1               2            lowpass child of k: 2k + 1
//   depth 2        3       4       5       6        highpass child of k: 2k + 2
//
// node (depth d, position p) = 2^d - 1 + p; a path "01" (first split first, '0' lowpass) reads
// as the position in binary. The PacketTree lists the terminal nodes in the order their
// coefficients follow each other in the PacketData's store; the PacketData also keeps the entropy
// of every node by index, the node length of every depth and the filters the tree was built with.
#pragma once

#include <cstdint>

#include "core/source/memory/allocation.h"
#include "wavelet/codes.h"
#include "wavelet/wavra.h"

namespace zel::wav {

// Deepest tree the int32 fields can describe: 2^(D+1) - 1 entropy entries must stay countable.
inline constexpr std::int32_t kMaxPacketDepth = 30;

// All-ones bit pattern (a quiet NaN): entropy entries no split has filled.
[[nodiscard]] double UnfilledEntropy();

// floor(log2(index + 1)): the depth of a node (0 for index <= 0).
[[nodiscard]] std::int32_t NodeDepth(std::int64_t index);

// Index named by a path of pathLen '0'/'1' characters. kBadPath for another character, a
// negative length or an index beyond int32.
[[nodiscard]] Status PathIndex(const char* path, std::int32_t pathLen, std::int32_t* index);

// Where a terminal node's coefficients lie: offset (sum of the lengths before it, entries of
// -1 skipped), length and list position; the later entry wins when an index is listed twice.
// kNotTerminalNode when the list is empty or the index is not in it.
[[nodiscard]] Status FindTerminal(const PacketTree& tree, std::int32_t index, std::int64_t* offset,
                                  std::int32_t* length, std::int32_t* listPos);

// floor(ln(m + 1) / ln 2), m the largest index listed (0 for an empty list).
[[nodiscard]] std::int32_t PacketTreeDepth(const PacketTree& tree);

// (depth + 1) x count table, row `depth` the node list, each row above the parents of the row
// below ((v - 1) / 2 rounded down, -1 above the root). Empty on allocation failure.
[[nodiscard]] Buffer<std::int32_t> PacketAncestorTable(const PacketTree& tree, std::int32_t depth);

// Replaces the records' arrays by new ones, freeing the old: the last step of every operation
// that reshapes a tree, taken only once everything it needs has been computed.
void AdoptArray(double** field, Buffer<double>& fresh);
void AdoptArray(std::int32_t** field, Buffer<std::int32_t>& fresh);

// The content of MakeTree / MakeData built aside, for an operation to adopt when it succeeds.
[[nodiscard]] Status BuildTree(std::int32_t depth, PacketTree* tree);
[[nodiscard]] Status BuildData(std::int32_t depth, PacketData* data);

// The entropy slot of the node a path names: kBadPath for a bad path or a node past the store.
[[nodiscard]] Status EntropySlot(const PacketData& data, const char* path, std::int32_t pathLen,
                                 std::int32_t* index);
// Copies min(count, node length) values over the terminal node the path names and stores the
// entropy of all count values; nothing is written on failure.
[[nodiscard]] Status WriteNode(const double* values, std::int32_t count, PacketData* data,
                               const PacketTree& tree, const char* path, std::int32_t pathLen);

}  // namespace zel::wav
