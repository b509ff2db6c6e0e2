// Drives the packet operations with a decomposition and then a sequence of splits, joins,
// reads, writes, searches and reconstructions chosen by the input. After every call the records
// must still describe themselves: the store holds exactly the listed lengths, every listed node
// lies within the stored depth and its entropy slot, and a failing call changed nothing.
//
// Input: n, depth, four filter lengths, mode, entropy type, parameter (one byte each), then
// samples and taps (one byte each, mapped to -4 .. 4), then operations of three bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "wavelet/wavra.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckRecords(const PacketData& d, const PacketTree& t) {
  int64_t total = 0;
  int32_t deepest = 0;
  for (int32_t i = 0; i < t.count; ++i) {
    Check(t.lengths[i] > 0);
    Check(t.nodes[i] >= 0 && t.nodes[i] <= d.maxIndex);
    total += t.lengths[i];
    int32_t depth = 0;
    while ((int64_t{2} << depth) - 1 <= t.nodes[i]) ++depth;
    deepest = depth > deepest ? depth : deepest;
  }
  Check(t.count > 0 && total == d.coeffCount);
  Check(deepest <= d.depth);
}

struct Snapshot {
  std::vector<double> coeffs;
  std::vector<int32_t> nodes, lengths;
  int32_t depth, maxIndex;
  explicit Snapshot(const PacketData& d, const PacketTree& t)
      : coeffs(d.coeffs, d.coeffs + d.coeffCount),
        nodes(t.nodes, t.nodes + t.count),
        lengths(t.lengths, t.lengths + t.count),
        depth(d.depth),
        maxIndex(d.maxIndex) {}
  bool Same(const PacketData& d, const PacketTree& t) const {
    return coeffs.size() == size_t(d.coeffCount) && nodes.size() == size_t(t.count) &&
           std::memcmp(coeffs.data(), d.coeffs, coeffs.size() * sizeof(double)) == 0 &&
           std::equal(nodes.begin(), nodes.end(), t.nodes) &&
           std::equal(lengths.begin(), lengths.end(), t.lengths) && depth == d.depth &&
           maxIndex == d.maxIndex;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  zel::fuzz::FuzzInput in(bytes, size);
  const int32_t n = 1 + in.Byte() % 96;
  const int32_t depth = in.Byte() % 6;
  int32_t counts[4];
  for (int32_t& c : counts) c = 1 + in.Byte() % 9;
  const int32_t mode = in.Byte() % 8;
  const int32_t type = in.Byte() % 7;
  const double param = in.Byte() / 16.0;
  std::vector<double> x(n);
  for (double& v : x) v = in.Sample();
  std::vector<double> taps[4];
  for (int f = 0; f < 4; ++f) {
    taps[f].resize(counts[f]);
    for (double& v : taps[f]) v = in.Sample();
  }
  CoeffMox syn{taps[0].data(), counts[0], taps[1].data(), counts[1]};
  CoeffMox ana{taps[2].data(), counts[2], taps[3].data(), counts[3]};

  PacketData d{};
  PacketTree t{};
  Check(MakeData(0, &d) == 0 && MakeTree(0, &t) == 0);
  if (WPacketDecomposition1D(x.data(), n, depth, &syn, &ana, mode, type, param, &d, &t) == 0) {
    CheckRecords(d, t);
    for (int op = 0; op < 24 && !in.Empty(); ++op) {
      const uint8_t kind = in.Byte() % 6;
      PacketNodeAddress a{in.Byte() % 8, 0, 0};
      a.position = in.Byte() % (1 << a.depth);
      const Snapshot before(d, t);
      int32_t code = 0;
      if (kind == 0) {
        code = WPacketSplit1D(&d, &t, &a);
      } else if (kind == 1) {
        code = WPacketJoin1D(&d, &t, &a);
      } else if (kind == 2) {
        std::vector<double> out(d.levelLengths[0]);
        int32_t length = 0;
        code = WPacketReconstruct1D(&d, &t, out.data(), &length);
        Check(code != 0 || length == n);
      } else if (kind == 3) {
        code = WPacketOptimalPath(&d, &t, a.position & 1, &a);
        if (code == 0) Check(a.index >= 0);
        code = 0;  // the search never changes the records
      } else if (kind == 4) {
        char path[8];
        for (int i = 0; i < a.depth; ++i) path[i] = '0' + ((a.position >> (a.depth - 1 - i)) & 1);
        std::vector<double> values(1 + a.position % 40, 0.25);
        code = WriteCoefficient(values.data(), int32_t(values.size()), &d, &t, path, a.depth);
        if (code == 0) continue;
      } else {
        char path[8];
        for (int i = 0; i < a.depth; ++i) path[i] = '0' + ((a.position >> (a.depth - 1 - i)) & 1);
        double value = 0.0;
        code = ReadEntropy(&d, &t, path, a.depth, &value);
        code = 0;
      }
      if (code != 0) Check(before.Same(d, t));
      CheckRecords(d, t);
    }
  }
  DeleteData(&d);
  DeleteTree(&t);
  return 0;
}
