// Helpers of the wavelet-packet tests: records that free themselves, a decomposition from
// vectors, snapshots of both records for "left as they were" checks, and the PyWavelets cases
// of data/packets_pywt.txt (written by data/make_packets.py).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/wavelet/wavelet_filters.h"
#include "wavelet/wavra.h"

namespace zel::test {

// A PacketData / PacketTree pair made empty (depth 0) and deleted at the end.
struct Packets {
  // Both records start zero-filled, so DeleteData and DeleteTree in the destructor still see a
  // defined record if MakeData or MakeTree fails.
  PacketData data{};
  PacketTree tree{};
  // Each record is made at depth 0. EXPECT_EQ only records a failure, so the test goes on with
  // whatever records came back.
  Packets() {
    EXPECT_EQ(MakeData(0, &data), 0);
    EXPECT_EQ(MakeTree(0, &tree), 0);
  }
  ~Packets() {
    DeleteData(&data);
    DeleteTree(&tree);
  }
  // The destructor releases the records, so two copies would both release the same blocks.
  Packets(const Packets&) = delete;
  Packets& operator=(const Packets&) = delete;

  // The pair's vectors are wrapped, not copied: f must outlive the call. The synthesis pair is
  // passed before the analysis pair, and the call's code is returned unchanged.
  int32_t Decompose(const std::vector<double>& x, int32_t depth, const FilterBankPair& f,
                    int32_t mode, int32_t entropyType = 0, double entropyParam = 0.0) {
    CoeffMox syn{const_cast<double*>(f.synLo.data()), int32_t(f.synLo.size()),
                 const_cast<double*>(f.synHi.data()), int32_t(f.synHi.size())};
    CoeffMox ana{const_cast<double*>(f.lo.data()), int32_t(f.lo.size()),
                 const_cast<double*>(f.hi.data()), int32_t(f.hi.size())};
    return WPacketDecomposition1D(x.data(), int32_t(x.size()), depth, &syn, &ana, mode, entropyType,
                                  entropyParam, &data, &tree);
  }
  int32_t Split(int32_t depth, int32_t position) {
    // Only depth and position come from the caller; the index field is passed as -7 rather than
    // computed with DepPosToIndex.
    PacketNodeAddress a{depth, position, -7};
    return WPacketSplit1D(&data, &tree, &a);
  }
  int32_t Join(int32_t depth, int32_t position) {
    PacketNodeAddress a{depth, position, -7};
    return WPacketJoin1D(&data, &tree, &a);
  }
  // These copy the first count entries, so later changes to the records leave the returned vectors
  // as they were.
  std::vector<int32_t> Nodes() const { return {tree.nodes, tree.nodes + tree.count}; }
  std::vector<int32_t> Lengths() const { return {tree.lengths, tree.lengths + tree.count}; }
  // There is one entry for each level from 0 to depth, hence depth + 1.
  std::vector<int32_t> Levels() const {
    return {data.levelLengths, data.levelLengths + data.depth + 1};
  }
  // The coefficients of a terminal node.
  std::vector<double> Node(int32_t index) {
    // If ReadCoefficient fails without setting offset, it stays -1 and an empty vector is returned
    // instead of reading data.coeffs.
    int32_t offset = -1, length = -1, pos = -1;
    EXPECT_EQ(ReadCoefficient(&data, &tree, index, &offset, &length, &pos), 0) << index;
    if (offset < 0) return {};
    return {data.coeffs + offset, data.coeffs + offset + length};
  }
};

// Everything the records hold, by value, for exact before/after comparisons (entropy compared
// bit for bit, so that NaN entries compare equal).
struct PacketSnapshot {
  std::vector<double> coeffs;
  std::vector<int32_t> levels, nodes, lengths;
  std::vector<uint64_t> entropyBits;
  int32_t depth = 0, maxIndex = 0, count = 0, coeffCount = 0;
  // The store addresses are kept too, so equality also fails when a call reallocated a store, even
  // with the same contents.
  const double* coeffsAt = nullptr;
  const int32_t* nodesAt = nullptr;

  explicit PacketSnapshot(const Packets& p) {
    coeffCount = p.data.coeffCount;
    coeffs.assign(p.data.coeffs, p.data.coeffs + coeffCount);
    depth = p.data.depth;
    levels.assign(p.data.levelLengths, p.data.levelLengths + depth + 1);
    maxIndex = p.data.maxIndex;
    for (int32_t i = 0; i <= maxIndex; ++i) {
      uint64_t bits;
      // memcpy reads the double's bits without a type-punning cast; one entry is stored for each
      // index from 0 to maxIndex.
      std::memcpy(&bits, &p.data.entropy[i], sizeof bits);
      entropyBits.push_back(bits);
    }
    count = p.tree.count;
    nodes = p.Nodes();
    lengths = p.Lengths();
    coeffsAt = p.data.coeffs;
    nodesAt = p.tree.nodes;
  }
  bool operator==(const PacketSnapshot& o) const {
    return coeffs == o.coeffs && levels == o.levels && nodes == o.nodes && lengths == o.lengths &&
           entropyBits == o.entropyBits && depth == o.depth && maxIndex == o.maxIndex &&
           count == o.count && coeffCount == o.coeffCount && coeffsAt == o.coeffsAt &&
           nodesAt == o.nodesAt;
  }
};

struct PywtCase {
  std::string wavelet;
  int32_t mode = 0, n = 0, depth = 0;
  FilterBankPair pair;
  std::vector<double> x;
  std::map<std::string, std::vector<double>> nodes;  // by path
};

// A "case" line opens a new case and sets its wavelet, mode, n and depth. Later lines fill the
// last case by their label, and a "node" line gives a path before its values. Lines before the
// first case, and unknown labels, store nothing. A missing file is only an EXPECT failure and
// returns no cases.
inline std::vector<PywtCase> LoadPywtCases() {
  std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/tests/wavelet/data/packets_pywt.txt");
  EXPECT_TRUE(in.good());
  std::vector<PywtCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string label;
    s >> label;
    if (label == "case") {
      cases.emplace_back();
      s >> cases.back().wavelet >> cases.back().mode >> cases.back().n >> cases.back().depth;
      // The pair takes the wavelet's name, so traces that print f.name show which case failed.
      cases.back().pair.name = cases.back().wavelet;
      continue;
    }
    if (label == "end" || cases.empty()) continue;
    PywtCase& c = cases.back();
    std::string path;
    if (label == "node") s >> path;
    std::vector<double> v;
    // This reads doubles until the first token that does not parse as a number.
    for (double d; s >> d;) v.push_back(d);
    if (label == "lo") c.pair.lo = v;
    if (label == "hi") c.pair.hi = v;
    if (label == "synlo") c.pair.synLo = v;
    if (label == "synhi") c.pair.synHi = v;
    if (label == "x") c.x = v;
    // A path given twice keeps the later values.
    if (label == "node") c.nodes[path] = v;
  }
  return cases;
}

// Index of the node a path names.
inline int32_t PathNode(const std::string& path) {
  int32_t position = 0;
  for (char c : path) position = 2 * position + (c - '0');
  return (1 << path.size()) - 1 + position;
}

}  // namespace zel::test
