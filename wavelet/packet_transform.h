// Operations that build and reshape a wavelet-packet tree (see packet_tree.h for the records):
// a full decomposition to a depth, the split of one terminal node into its two children, the
// join of a subtree back into one node, and the reconstruction of the signal. Splits use phase 1
// with the records' analysis pair and mode, joins phase 1 with their synthesis pair.
//
// Each operation computes its result aside and changes the records only when it has succeeded:
// a failing call, out of memory included, leaves both records as they were.
#pragma once

#include <cstdint>

#include "wavelet/codes.h"
#include "wavelet/wavra.h"

namespace zel::wav {

// Codes, in the order checked: kBadLength n <= 0; kBadLevels depth < 0 or above
// kMaxPacketDepth; kBadFilterLength a count <= 0; kBadTableChoice an unknown entropy type;
// kBadEntropyParameter; kBadExtensionMode mode 4 (the packet operations have no extension arrays)
// or outside 0..6; kBadLength a level whose nodes would be empty or too short for the mode;
// kNoMemory (also for a store beyond int32).
[[nodiscard]] Status DecomposePackets(const double* x, std::int32_t n, std::int32_t depth,
                                      const CoeffMox& synthesisPair, const CoeffMox& analysisPair,
                                      std::int32_t mode, std::int32_t entropyType,
                                      double entropyParam, PacketData* data, PacketTree* tree);

// Codes: kBadPath index < 0 or whose children lie beyond int32; kNotTerminalNode empty tree or
// node not terminal; kBadExtensionMode mode 4; kBadLength an empty node or children that would
// be empty (one-tap filters on one sample); the analysis bank's codes; kBadTableChoice the
// records' entropy type; kNoMemory.
[[nodiscard]] Status SplitPacket(PacketData* data, PacketTree* tree, PacketNodeAddress* node);

// Codes: kBadPath index < 0; kNodeAlreadyTerminal; kBadPath depth >= tree depth, or a node with
// no terminal node below it (it lies under a terminal node); kNotTerminalNode the terminal nodes
// below it are not a complete subtree in list order; kLengthMismatch a level that synthesises no
// sample; kNoMemory.
[[nodiscard]] Status JoinPacket(PacketData* data, PacketTree* tree, PacketNodeAddress* node);

// Joins the root, then copies its levelLengths[0] values to out.
[[nodiscard]] Status ReconstructPackets(PacketData* data, PacketTree* tree, double* out,
                                        std::int32_t* outLength);

// The optimal node of a full tree (see optimal_node.cpp). Codes: kTreeNotFull count != 2^depth;
// kNoMemory; kBadPath an entropy index beyond the records' array; kZeroEntropy (the address
// still written) when an ancestor's entropy is below 2.2e-16 in magnitude.
[[nodiscard]] Status FindOptimalNode(const PacketData& data, const PacketTree& tree,
                                     std::int32_t criterion, PacketNodeAddress* result);

}  // namespace zel::wav
