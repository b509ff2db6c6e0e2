// Drives the packet references of the host wrapper with a sequence of calls chosen by the input,
// on three reference slots: make, delete, decompose, split, join, reconstruct, read and write
// coefficients, read entropies and the tree. References deleted earlier, and the null
// reference, are called again along the way and must be refused with -42226 (unless a newer
// reference was given the same address). Every code reaching the host is 0 or negative.
//
// Input: operations of one byte each, followed by the bytes that operation reads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "standins/qrt/qrt.h"
#include "wavelethost/wavrahost.h"

namespace {

using zel::fuzz::FuzzInput;

constexpr int32_t kDead = -42226;
constexpr int kSlots = 3;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A host array owned by the target, freed at the end of its scope.
struct Array {
  HostArrayHandle h;
  Array(int32_t type, int32_t n) : h(QrtNewArray(type, 1, &n)) { Check(h != nullptr); }
  ~Array() { QrtFreeArray(h); }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  double* doubles() { return static_cast<double*>(QrtElements(h, 10, 1)); }
};

PacketNodeAddress Node(FuzzInput& in) {
  const int32_t depth = in.Int(-2, 6);
  return PacketNodeAddress{depth, in.Int(-1, 63), in.Int(-1, 127)};
}

void Fill(Array& a, int32_t n, FuzzInput& in) {
  for (int32_t i = 0; i < n; ++i) a.doubles()[i] = (in.Int(0, 255) - 128) / 32.0;
}

// What a call on a dead reference may return: -42226, or one of the argument checks that come
// before the reference's (an empty signal, a negative depth, a negative node index).
bool RefusedAsDead(int32_t code) {
  return code == kDead || code == -42201 || code == -42212 || code == -42219;
}

bool IsLive(uint64_t ref, const uint64_t* slots) {
  for (int s = 0; s < kSlots; ++s) {
    if (slots[s] == ref) return true;
  }
  return false;
}

// One call on ref; returns its code.
int32_t Call(uint64_t ref, int op, FuzzInput& in) {
  switch (op) {
    case 0: {
      const int32_t n = in.Int(0, 48);
      Array x(10, n);
      Fill(x, n, in);
      Array lo(10, in.Int(0, 6)), hi(10, in.Int(0, 6)), slo(10, in.Int(0, 6)),
          shi(10, in.Int(0, 6));
      for (Array* f : {&lo, &hi, &slo, &shi}) Fill(*f, QrtGetDim(f->h, 0), in);
      const HostArrayPair analysis{lo.h, hi.h}, synthesis{slo.h, shi.h};
      const int32_t depth = in.Int(-1, 5), mode = in.Int(0, 7), type = in.Int(0, 6);
      const double param = in.Double();
      return ZelWPacketDecomposition1DH(ref, x.h, depth, mode, type, param, &synthesis, &analysis);
    }
    case 1: {
      const PacketNodeAddress node = Node(in);
      return ZelWPacketSplit1DH(ref, &node);
    }
    case 2: {
      const PacketNodeAddress node = Node(in);
      return ZelWPacketJoin1DH(ref, &node);
    }
    case 3: {
      Array out(10, 2);
      const int32_t code = ZelWPacketReconstruction1DH(ref, out.h);
      if (code != 0) Check(QrtGetDim(out.h, 0) == 0);
      return code;
    }
    case 4: {
      const PacketNodeAddress node = Node(in);
      Array out(10, 2);
      const int32_t code = ZelWPacketReadCoeffH(ref, &node, out.h);
      if (code != 0) Check(QrtGetDim(out.h, 0) == 0);
      return code;
    }
    case 5: {
      const PacketNodeAddress node = Node(in);
      const int32_t n = in.Int(0, 40);
      Array values(10, n);
      Fill(values, n, in);
      return ZelWPacketWriteCoeffH(ref, values.h, &node);
    }
    case 6: {
      const PacketNodeAddress node = Node(in);
      double value = 0.0;
      return ZelWPacketReadEntropyH(ref, &node, &value);
    }
    default: {
      Array out(3, 2);
      const int32_t code = ZelWPacketReadTreeStrH(ref, out.h);
      if (code != 0) Check(QrtGetDim(out.h, 0) == 0);
      return code;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  uint64_t slots[kSlots] = {};
  std::vector<uint64_t> dead{0};
  for (int steps = 0; steps < 64 && !in.Empty(); ++steps) {
    const int op = in.Int(0, 11);
    const int slot = in.Int(0, kSlots - 1);
    if (op == 8) {  // make (over a slot's earlier reference, which is deleted first)
      if (slots[slot] != 0) {
        Check(ZelWPacketRefDeleteH(slots[slot]) == 0);
        dead.push_back(slots[slot]);
      }
      uint64_t made = 0;
      const int32_t code = ZelWPacketRefMakeH(&made);
      Check(code == 0 || code == 26);
      slots[slot] = code == 0 ? made : 0;
    } else if (op == 9) {  // delete
      const int32_t code = ZelWPacketRefDeleteH(slots[slot]);
      Check(code == (slots[slot] != 0 ? 0 : kDead));
      if (slots[slot] != 0) dead.push_back(slots[slot]);
      slots[slot] = 0;
    } else if (op >= 10) {  // any call on a dead reference
      const uint64_t ref = dead[static_cast<size_t>(in.Int(0, 255)) % dead.size()];
      const int32_t code = Call(ref, in.Int(0, 7), in);
      if (!IsLive(ref, slots)) Check(RefusedAsDead(code));
    } else {
      const int32_t code = Call(slots[slot], op, in);
      Check(code <= 0);
      if (slots[slot] == 0) Check(RefusedAsDead(code));
    }
  }
  for (uint64_t ref : slots) {
    if (ref != 0) Check(ZelWPacketRefDeleteH(ref) == 0);
  }
  return 0;
}
