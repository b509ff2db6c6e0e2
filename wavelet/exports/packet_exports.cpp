// Exported functions of the wavelet packets: tree and store, decomposition, split, join,
// reconstruction, entropy and the optimal node.
#include <cmath>
#include <cstdint>

#include "core/source/export.h"
#include "core/source/memory/allocation.h"
#include "wavelet/entropy.h"
#include "wavelet/entry.h"
#include "wavelet/packet_transform.h"
#include "wavelet/packet_tree.h"
#include "wavelet/wavra.h"

using zel::wav::RunEntry;

// BuildTree fills the caller's tree for the given depth, and its status is returned.
ZEL_EXPORT int32_t MakeTree(int32_t depth, PacketTree* tree) {
  return RunEntry([&] { return zel::wav::BuildTree(depth, tree); });
}

// Not wrapped in RunEntry. nodes and lengths are freed only when count is nonzero. All three
// fields are then reset, so a second call on the same tree frees nothing and still returns 0.
ZEL_EXPORT int32_t DeleteTree(PacketTree* tree) {
  if (tree->count != 0) {
    zel::Free(tree->nodes);
    zel::Free(tree->lengths);
  }
  tree->nodes = nullptr;
  tree->lengths = nullptr;
  tree->count = 0;
  return 0;
}

// BuildData allocates the store of the given depth into data.
ZEL_EXPORT int32_t MakeData(int32_t depth, PacketData* data) {
  return RunEntry([&] { return zel::wav::BuildData(depth, data); });
}

// coeffs is freed only when coeffCount is nonzero, while the six other arrays are freed
// unconditionally. Value-initialising the struct afterwards leaves every pointer null and every
// count zero, so a repeated call frees nothing.
ZEL_EXPORT int32_t DeleteData(PacketData* data) {
  if (data->coeffCount != 0) zel::Free(data->coeffs);
  zel::Free(data->levelLengths);
  zel::Free(data->entropy);
  zel::Free(data->synthesisLow);
  zel::Free(data->synthesisHigh);
  zel::Free(data->analysisLow);
  zel::Free(data->analysisHigh);
  *data = PacketData{};
  return 0;
}

// Example: depth 2 with position 1 gives 4 - 1 + 1 = 4, and depth 0 with position 0 gives index 0.
ZEL_EXPORT int32_t DepPosToIndex(PacketNodeAddress* addr) {
  // 2^depth - 1 + position in double, truncated; a value outside int32 names no node and is
  // given as -1, which every caller refuses as an index.
  const double value = std::pow(2.0, addr->depth) - 1.0 + addr->position;
  addr->index = value > -2147483649.0 && value < 2147483648.0 ? static_cast<int32_t>(value) : -1;
  return 0;
}

// data is not read. FindTerminal writes the offset as int64 into a local, and the caller's offset
// is narrowed and written only on success. length and listPos are written by FindTerminal itself.
ZEL_EXPORT int32_t ReadCoefficient(PacketData* data, PacketTree* tree, int32_t index,
                                   int32_t* offset, int32_t* length, int32_t* listPos) {
  (void)data;
  return RunEntry([&] {
    std::int64_t at = 0;
    const zel::Status s = zel::wav::FindTerminal(*tree, index, &at, length, listPos);
    if (s == zel::kOk) *offset = static_cast<int32_t>(at);
    return s;
  });
}

// tree is not read. EntropySlot maps the path to an index into data->entropy, and value is read
// from it only when that succeeds.
ZEL_EXPORT int32_t ReadEntropy(PacketData* data, PacketTree* tree, const char* path,
                               int32_t pathLen, double* value) {
  (void)tree;
  return RunEntry([&] {
    int32_t index = 0;
    const zel::Status s = zel::wav::EntropySlot(*data, path, pathLen, &index);
    if (s == zel::kOk) *value = data->entropy[index];
    return s;
  });
}

// This mirrors ReadEntropy. The slot found for the path is overwritten only when EntropySlot
// succeeds, and tree goes unused.
ZEL_EXPORT int32_t WriteEntropy(double value, PacketData* data, PacketTree* tree, const char* path,
                                int32_t pathLen) {
  (void)tree;
  return RunEntry([&] {
    int32_t index = 0;
    const zel::Status s = zel::wav::EntropySlot(*data, path, pathLen, &index);
    if (s == zel::kOk) data->entropy[index] = value;
    return s;
  });
}

// Both data and the dereferenced tree go to WriteNode together with the path that names the node.
ZEL_EXPORT int32_t WriteCoefficient(const double* values, int32_t count, PacketData* data,
                                    PacketTree* tree, const char* path, int32_t pathLen) {
  return RunEntry([&] { return zel::wav::WriteNode(values, count, data, *tree, path, pathLen); });
}

// The synthesis pair comes before the analysis pair, and both are dereferenced and passed in that
// order. The entropy type and parameter choose how DecomposePackets rates each node.
ZEL_EXPORT int32_t WPacketDecomposition1D(const double* x, int32_t n, int32_t depth,
                                          const CoeffMox* synthesisPair,
                                          const CoeffMox* analysisPair, int32_t mode,
                                          int32_t entropyType, double entropyParam,
                                          PacketData* data, PacketTree* tree) {
  return zel::wav::RunEntry([&] {
    return zel::wav::DecomposePackets(x, n, depth, *synthesisPair, *analysisPair, mode, entropyType,
                                      entropyParam, data, tree);
  });
}

// SplitPacket receives the store, the tree and the node address as pointers and may write through
// any of them.
ZEL_EXPORT int32_t WPacketSplit1D(PacketData* data, PacketTree* tree, PacketNodeAddress* node) {
  return zel::wav::RunEntry([&] { return zel::wav::SplitPacket(data, tree, node); });
}

// JoinPacket receives the same three pointers as the split.
ZEL_EXPORT int32_t WPacketJoin1D(PacketData* data, PacketTree* tree, PacketNodeAddress* node) {
  return zel::wav::RunEntry([&] { return zel::wav::JoinPacket(data, tree, node); });
}

// ReconstructPackets writes the signal to out and its length to outLength.
ZEL_EXPORT int32_t WPacketReconstruct1D(PacketData* data, PacketTree* tree, double* out,
                                        int32_t* outLength) {
  return zel::wav::RunEntry(
      [&] { return zel::wav::ReconstructPackets(data, tree, out, outLength); });
}

// n is widened to int64, and a negative n counts as no values. There is no CheckEntropySettings
// step, so any parameter x is accepted. An unknown type gives kBadTableChoice and leaves value
// untouched.
ZEL_EXPORT int32_t EntropyCom(const double* s, int32_t n, int32_t type, double x, double* value) {
  return zel::wav::RunEntry([&] { return zel::wav::ComputeEntropy(s, n, type, x, value); });
}

ZEL_EXPORT int32_t WPacketOptimalPath(PacketData* data, PacketTree* tree, int32_t criterion,
                                      PacketNodeAddress* result) {
  // The store and the tree are dereferenced here. FindOptimalNode writes the chosen node's address
  // into result.
  return zel::wav::RunEntry(
      [&] { return zel::wav::FindOptimalNode(*data, *tree, criterion, result); });
}
