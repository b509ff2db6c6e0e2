// Host entry points of the packet references: make and delete a reference, decompose, split,
// join and reconstruct the decomposition it holds, and read or write its coefficients, its
// entropies and its list of terminal nodes. Every entry but make works on a locked live object
// (packet_references.h); outputs that an entry fills are left empty when it fails.
#include <cstdint>
#include <cstring>

#include "core/source/export.h"
#include "core/source/memory/allocation.h"
#include "hostarrays/host_array.h"
#include "hostarrays/host_resize.h"
#include "wavelet/wavra.h"
#include "wavelethost/codes.h"
#include "wavelethost/packet_references.h"
#include "wavelethost/wavrahost.h"

namespace zel::wavhost {
namespace {

using host::kTypeDouble;
using host::kTypeInt32;

// A filter pair of the host as the wavelet core reads it: lowpass first. An absent pair reads
// as two empty filters, which the core refuses.
CoeffMox FilterPair(const HostArrayPair* pair) {
  if (pair == nullptr) return CoeffMox{nullptr, 0, nullptr, 0};
  return CoeffMox{host::Elements<double>(pair->first, kTypeDouble, 1), host::Dim(pair->first, 0),
                  host::Elements<double>(pair->second, kTypeDouble, 1), host::Dim(pair->second, 0)};
}

// The host's node address with its index recomputed from depth and position. An absent address
// names no node.
PacketNodeAddress NodeAddress(const PacketNodeAddress* node) {
  // Starts with index -1, so an absent address yields a negative index, which the callers that
  // test the index turn into kBadPath.
  PacketNodeAddress copy{0, 0, -1};
  if (node == nullptr) return copy;
  // Only depth and position are copied: the host's own index is ignored and DepPosToIndex's status
  // is dropped, so callers judge the address solely by the index it leaves.
  copy.depth = node->depth;
  copy.position = node->position;
  (void)DepPosToIndex(&copy);
  return copy;
}

// Unlike the helper in host_arrays.h, this one empties a single one-dimensional output of the
// given element type, which lets ReadTree empty an int32 array.
template <class Body>
Status EmptyOnFailure(HostArrayHandle out, std::int32_t typeCode, Body&& body) {
  const Status s = body();
  if (s != kOk) host::EmptyHostArray(out, typeCode, 1);
  return s;
}

Status Decomposition(std::uint64_t reference, HostArrayHandle xh, std::int32_t depth,
                     std::int32_t mode, std::int32_t entropyType, double entropyParam,
                     const HostArrayPair* synthesisPair, const HostArrayPair* analysisPair) {
  // The signal length and depth are checked before the lock is sought, so these errors come back
  // even for a dead reference.
  const std::int32_t n = host::Dim(xh, 0);
  if (n < 1) return kBadLength;
  if (depth < 0) return kBadLevels;
  LockedPacket packet;
  if (const Status s = packet.Acquire(reference); s != kOk) return s;
  // Filters are read only once the lock is held, and the core fills the object's data and tree
  // while it stays locked.
  const CoeffMox synthesis = FilterPair(synthesisPair), analysis = FilterPair(analysisPair);
  return WPacketDecomposition1D(host::Elements<double>(xh, kTypeDouble, 1), n, depth, &synthesis,
                                &analysis, mode, entropyType, entropyParam, &packet->data,
                                &packet->tree);
}

template <class Operation>
Status Reshape(std::uint64_t reference, const PacketNodeAddress* node, Operation operation) {
  LockedPacket packet;
  if (const Status s = packet.Acquire(reference); s != kOk) return s;
  // The lock is taken before the node is checked, so a dead reference reports kPacketNotLive even
  // with a null node, while a live one with a null node gets kBadPath.
  if (node == nullptr) return kBadPath;
  PacketNodeAddress address = NodeAddress(node);
  // operation is WPacketSplit1D or WPacketJoin1D, called with the object still locked; the lock
  // goes when packet leaves scope.
  return operation(&packet->data, &packet->tree, &address);
}

Status Reconstruction(std::uint64_t reference, HostArrayHandle out) {
  LockedPacket packet;
  if (const Status s = packet.Acquire(reference); s != kOk) return s;
  // The first level length sizes the scratch signal; a negative value allocates nothing rather
  // than wrapping to a huge size.
  const std::int32_t signalLength = packet->data.levelLengths[0];
  auto signal =
      Buffer<double>::Allocate(static_cast<std::size_t>(signalLength < 0 ? 0 : signalLength));
  if (!signal) return kNoMemory;
  std::int32_t length = 0;
  const Status s = WPacketReconstruct1D(&packet->data, &packet->tree, signal.data(), &length);
  // The lock is let go as soon as the core is done, so the host resize and the copy, which touch
  // only the private buffer, do not hold up other calls on this reference.
  packet.Release();
  if (s != kOk) return s;
  // The output takes the length the core reported, not the buffer's size.
  if (const Status r = host::ResizeHostArray(out, kTypeDouble, {length}); r != kOk) return r;
  if (length > 0) {
    std::memcpy(host::Elements<double>(out, kTypeDouble, 1), signal.data(),
                static_cast<std::size_t>(length) * sizeof(double));
  }
  return kOk;
}

// Where a terminal node's coefficients lie in the object's store.
struct NodeSpan {
  std::int32_t offset = 0;
  std::int32_t length = 0;
};

// ReadCoefficient also reports the node's place in the list, which is not needed here; any failure
// to find the node comes back as the core's code.
Status FindNode(PacketObject& object, std::int32_t index, NodeSpan* span) {
  std::int32_t listPos = 0;
  return ReadCoefficient(&object.data, &object.tree, index, &span->offset, &span->length, &listPos);
}

Status ReadCoeff(std::uint64_t reference, const PacketNodeAddress* node, HostArrayHandle out) {
  const PacketNodeAddress address = NodeAddress(node);
  // The address is judged before the lock, so a bad path reports kBadPath even for a dead
  // reference, the reverse of Reshape's order.
  if (address.index < 0) return kBadPath;
  LockedPacket packet;
  if (const Status s = packet.Acquire(reference); s != kOk) return s;
  NodeSpan span;
  if (const Status s = FindNode(*packet, address.index, &span); s != kOk) return s;
  // A node with no coefficients gives an empty output and kOk.
  if (const Status r = host::ResizeHostArray(out, kTypeDouble, {span.length}); r != kOk) return r;
  if (span.length > 0) {
    std::memcpy(host::Elements<double>(out, kTypeDouble, 1), packet->data.coeffs + span.offset,
                static_cast<std::size_t>(span.length) * sizeof(double));
  }
  return kOk;
}

Status WriteCoeff(std::uint64_t reference, HostArrayHandle values, const PacketNodeAddress* node) {
  const PacketNodeAddress address = NodeAddress(node);
  if (address.index < 0) return kBadPath;
  LockedPacket packet;
  if (const Status s = packet.Acquire(reference); s != kOk) return s;
  NodeSpan span;
  if (const Status s = FindNode(*packet, address.index, &span); s != kOk) return s;
  // The value count must match exactly: 7 values for a node of 8 coefficients give
  // kValueCountMismatch, which the host sees as -42225.
  if (host::Dim(values, 0) != span.length) return kValueCountMismatch;
  // The node's entropy stays as the decomposition or split left it.
  if (span.length > 0) {
    // The values overwrite the node's span in place in the object's coefficient store.
    std::memcpy(packet->data.coeffs + span.offset, host::Elements<double>(values, kTypeDouble, 1),
                static_cast<std::size_t>(span.length) * sizeof(double));
  }
  return kOk;
}

Status ReadEntropy(std::uint64_t reference, const PacketNodeAddress* node, double* value) {
  LockedPacket packet;
  if (const Status s = packet.Acquire(reference); s != kOk) return s;
  // maxIndex changes with every decomposition, split and join: read it under the lock.
  const PacketNodeAddress address = NodeAddress(node);
  if (address.index < 0 || address.index > packet->data.maxIndex) return kBadPath;
  // A null value pointer still validates the reference and address, returning kOk without writing.
  if (value != nullptr) *value = packet->data.entropy[address.index];
  return kOk;
}

Status ReadTree(std::uint64_t reference, HostArrayHandle out) {
  LockedPacket packet;
  if (const Status s = packet.Acquire(reference); s != kOk) return s;
  const std::int32_t count = packet->tree.count < 0 ? 0 : packet->tree.count;
  if (const Status r = host::ResizeHostArray(out, kTypeInt32, {count}); r != kOk) return r;
  if (count > 0) {
    // The list is copied as raw int32 entries, in the tree's own order.
    std::memcpy(host::Elements<std::int32_t>(out, kTypeInt32, 1), packet->tree.nodes,
                static_cast<std::size_t>(count) * sizeof(std::int32_t));
  }
  return kOk;
}

}  // namespace
}  // namespace zel::wavhost

using namespace zel::wavhost;

ZEL_EXPORT int32_t ZelWPacketRefMakeH(uint64_t* out) {
  // The one entry whose codes reach the host unmapped: 26 when no reference can be made, the
  // record functions' own codes otherwise.
  if (out == nullptr) return kPacketNotLive;
  PacketObject* made = nullptr;
  // On failure MakePacket leaves nothing allocated, and *out is not written.
  if (const zel::Status s = MakePacket(&made); s != zel::kOk) return s;
  *out = reinterpret_cast<uint64_t>(made);
  return 0;
}

ZEL_EXPORT int32_t ZelWPacketRefDeleteH(uint64_t obj) {
  // Deletion has no outputs, so only the code mapping applies; a reference no longer live reports
  // kPacketNotLive as -42226.
  return RunEntry([&] { return DeletePacket(obj); });
}

ZEL_EXPORT int32_t ZelWPacketDecomposition1DH(uint64_t obj, HostArrayHandle x, int32_t depth,
                                              int32_t mode, int32_t entropyType,
                                              double entropyParam,
                                              const HostArrayPair* synthesisPair,
                                              const HostArrayPair* analysisPair) {
  return RunEntry([&] {
    return Decomposition(obj, x, depth, mode, entropyType, entropyParam, synthesisPair,
                         analysisPair);
  });
}

ZEL_EXPORT int32_t ZelWPacketSplit1DH(uint64_t obj, const PacketNodeAddress* node) {
  return RunEntry([&] { return Reshape(obj, node, WPacketSplit1D); });
}

ZEL_EXPORT int32_t ZelWPacketJoin1DH(uint64_t obj, const PacketNodeAddress* node) {
  return RunEntry([&] { return Reshape(obj, node, WPacketJoin1D); });
}

ZEL_EXPORT int32_t ZelWPacketReconstruction1DH(uint64_t obj, HostArrayHandle out) {
  // Reconstruction, ReadCoeff and ReadTree empty their output inside RunEntry, so on any failure
  // the host finds the output empty.
  return RunEntry(
      [&] { return EmptyOnFailure(out, kTypeDouble, [&] { return Reconstruction(obj, out); }); });
}

ZEL_EXPORT int32_t ZelWPacketReadCoeffH(uint64_t obj, const PacketNodeAddress* node,
                                        HostArrayHandle out) {
  return RunEntry(
      [&] { return EmptyOnFailure(out, kTypeDouble, [&] { return ReadCoeff(obj, node, out); }); });
}

ZEL_EXPORT int32_t ZelWPacketWriteCoeffH(uint64_t obj, HostArrayHandle values,
                                         const PacketNodeAddress* node) {
  // values is an input, so nothing is emptied when the write fails, and the store is left
  // untouched.
  return RunEntry([&] { return WriteCoeff(obj, values, node); });
}

ZEL_EXPORT int32_t ZelWPacketReadEntropyH(uint64_t obj, const PacketNodeAddress* node,
                                          double* value) {
  // On failure *value is left as the host passed it.
  return RunEntry([&] { return ReadEntropy(obj, node, value); });
}

ZEL_EXPORT int32_t ZelWPacketReadTreeStrH(uint64_t obj, HostArrayHandle out) {
  // The tree list is emptied as an int32 array, matching how ReadTree sizes it.
  return RunEntry(
      [&] { return EmptyOnFailure(out, kTypeInt32, [&] { return ReadTree(obj, out); }); });
}
