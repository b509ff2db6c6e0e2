// Packet references: the life cycle of one reference end to end against the wavelet core's own
// records, every code of the entries in the order checked with their outputs, dead and null
// references, host resize failures and the wrapper's own allocation failures.
#include "wavelethost/packet_references.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "tests/wavelethost/packet_testing.h"
#include "wavelet/wavra.h"
#include "wavelethost/wavrahost.h"

namespace zel::test {
namespace {

constexpr int32_t kDead = -42226;

// A reference decomposed to depth 2 from 32 samples with db2, and the same decomposition held
// in the core's records.
struct Decomposed {
  std::vector<double> x = Signal(32, 3);
  HostArray xh = Doubles(x);
  HostFilters filters{Db2()};
  uint64_t ref = 0;
  Packets core;

  Decomposed() {
    EXPECT_EQ(ZelWPacketRefMakeH(&ref), 0);
    EXPECT_EQ(Decompose(), 0);
    EXPECT_EQ(core.Decompose(x, 2, Db2(), kSymmetric), 0);
  }
  ~Decomposed() {
    if (ref != 0) {
      EXPECT_EQ(ZelWPacketRefDeleteH(ref), 0);
    }
  }
  int32_t Decompose() {
    return ZelWPacketDecomposition1DH(ref, xh.handle(), 2, kSymmetric, 0, 0.0, &filters.synthesis,
                                      &filters.analysis);
  }
};

std::vector<int32_t> TreeString(uint64_t ref, int32_t* code) {
  HostArray out(3, {0});
  *code = ZelWPacketReadTreeStrH(ref, out.handle());
  return out.values<int32_t>();
}

std::vector<double> ReadNode(uint64_t ref, int32_t depth, int32_t position, int32_t* code) {
  HostArray out(10, {0});
  const PacketNodeAddress node{depth, position, -5};  // the index is recomputed
  *code = ZelWPacketReadCoeffH(ref, &node, out.handle());
  return out.values<double>();
}

double Entropy(uint64_t ref, int32_t depth, int32_t position, int32_t* code) {
  const PacketNodeAddress node{depth, position, 0};
  double value = -1.0;
  *code = ZelWPacketReadEntropyH(ref, &node, &value);
  return value;
}

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(PacketReferences, LifeCycleFollowsTheCoreRecords) {
  const std::vector<double> x = Signal(32, 3);
  HostArray xh = Doubles(x);
  HostFilters filters(Db2());
  Packets core;
  const size_t liveBefore = zel::wavhost::LivePacketCount();

  uint64_t ref = 0;
  ASSERT_EQ(ZelWPacketRefMakeH(&ref), 0);
  ASSERT_NE(ref, 0u);
  EXPECT_EQ(zel::wavhost::LivePacketCount(), liveBefore + 1);
  int32_t code = 0;
  EXPECT_EQ(TreeString(ref, &code), std::vector<int32_t>{0});  // the root alone
  EXPECT_EQ(code, 0);

  // Nothing to reconstruct yet: the root is already terminal; out is emptied.
  HostArray out = Doubles({9.0, 9.0, 9.0});
  EXPECT_EQ(ZelWPacketReconstruction1DH(ref, out.handle()), -42220);
  EXPECT_EQ(out.dim(0), 0);

  ASSERT_EQ(ZelWPacketDecomposition1DH(ref, xh.handle(), 2, kSymmetric, 0, 0.0, &filters.synthesis,
                                       &filters.analysis),
            0);
  ASSERT_EQ(core.Decompose(x, 2, Db2(), kSymmetric), 0);
  EXPECT_EQ(TreeString(ref, &code), (std::vector<int32_t>{3, 4, 5, 6}));
  EXPECT_EQ(code, 0);
  for (int32_t p = 0; p < 4; ++p) {
    EXPECT_EQ(ReadNode(ref, 2, p, &code), core.Node(3 + p)) << p;
    EXPECT_EQ(code, 0);
  }
  // Every node's entropy, internal ones included, as the decomposition stored it.
  for (int32_t index = 0; index <= 6; ++index) {
    const int32_t depth = index == 0 ? 0 : index < 3 ? 1 : 2;
    const int32_t position = index - ((1 << depth) - 1);
    EXPECT_EQ(Bits(Entropy(ref, depth, position, &code)), Bits(core.data.entropy[index])) << index;
    EXPECT_EQ(code, 0);
  }
  double shannon = 0.0;
  const std::vector<double> node4 = core.Node(4);
  ASSERT_EQ(EntropyCom(node4.data(), int32_t(node4.size()), 0, 0.0, &shannon), 0);
  EXPECT_NEAR(Entropy(ref, 2, 1, &code), shannon, 1e-12);

  // Writing a node's coefficients keeps its entropy: it is not recomputed.
  const double entropyBefore = Entropy(ref, 2, 1, &code);
  std::vector<double> changed = node4;
  for (double& v : changed) v = 2.0 * v + 1.0;
  HostArray changedh = Doubles(changed);
  const PacketNodeAddress n21{2, 1, 99};
  ASSERT_EQ(ZelWPacketWriteCoeffH(ref, changedh.handle(), &n21), 0);
  EXPECT_EQ(ReadNode(ref, 2, 1, &code), changed);
  EXPECT_EQ(Bits(Entropy(ref, 2, 1, &code)), Bits(entropyBefore));
  HostArray original = Doubles(node4);
  ASSERT_EQ(ZelWPacketWriteCoeffH(ref, original.handle(), &n21), 0);
  EXPECT_EQ(ReadNode(ref, 2, 1, &code), node4);

  // Split and join as the core does them.
  const PacketNodeAddress n20{2, 0, -1}, n10{1, 0, 0};
  ASSERT_EQ(ZelWPacketSplit1DH(ref, &n20), 0);
  ASSERT_EQ(core.Split(2, 0), 0);
  EXPECT_EQ(TreeString(ref, &code), (std::vector<int32_t>{7, 8, 4, 5, 6}));
  EXPECT_EQ(TreeString(ref, &code), core.Nodes());
  EXPECT_EQ(ReadNode(ref, 3, 1, &code), core.Node(8));
  EXPECT_EQ(Bits(Entropy(ref, 3, 1, &code)), Bits(core.data.entropy[8]));
  ASSERT_EQ(ZelWPacketJoin1DH(ref, &n10), 0);
  ASSERT_EQ(core.Join(1, 0), 0);
  EXPECT_EQ(TreeString(ref, &code), (std::vector<int32_t>{1, 5, 6}));
  EXPECT_EQ(ReadNode(ref, 1, 0, &code), core.Node(1));

  // The signal comes back; the tree is then the root alone, holding it.
  ASSERT_EQ(ZelWPacketReconstruction1DH(ref, out.handle()), 0);
  const std::vector<double> back = out.values<double>();
  ASSERT_EQ(back.size(), x.size());
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(back[i], x[i], 1e-12) << i;
  std::vector<double> coreBack(x.size());
  int32_t coreLength = 0;
  ASSERT_EQ(WPacketReconstruct1D(&core.data, &core.tree, coreBack.data(), &coreLength), 0);
  EXPECT_EQ(back, coreBack);
  EXPECT_EQ(TreeString(ref, &code), std::vector<int32_t>{0});
  EXPECT_EQ(ReadNode(ref, 0, 0, &code), back);

  ASSERT_EQ(ZelWPacketRefDeleteH(ref), 0);
  EXPECT_EQ(zel::wavhost::LivePacketCount(), liveBefore);
}

// Every entry on a deleted reference, on a null one and on a value never made: -42226, its
// outputs emptied, and the freed object never read (the address sanitizer would say).
TEST(PacketReferences, DeadReferencesAreRefusedWithoutBeingRead) {
  // A live reference with its top bit set: where a pointer has 32 bits, that value cut to a
  // pointer is the live object, so a reference is looked up with all its 64 bits. Made first, so
  // that the deleted one below cannot take its address.
  uint64_t live = 0;
  ASSERT_EQ(ZelWPacketRefMakeH(&live), 0);
  const uint64_t liveWithTopBit = live | (uint64_t{1} << 63);
  uint64_t deleted = 0;
  ASSERT_EQ(ZelWPacketRefMakeH(&deleted), 0);
  ASSERT_EQ(ZelWPacketRefDeleteH(deleted), 0);
  std::vector<double> onStack(8, 1.0);
  const uint64_t neverMade = reinterpret_cast<uint64_t>(onStack.data());

  HostArray x = Doubles(Signal(16, 1));
  HostFilters filters(Db2());
  const PacketNodeAddress node{1, 0, 1};
  for (uint64_t ref : {deleted, uint64_t{0}, neverMade, ~uint64_t{0}, liveWithTopBit}) {
    SCOPED_TRACE(::testing::Message() << "reference " << ref);
    EXPECT_EQ(ZelWPacketDecomposition1DH(ref, x.handle(), 1, kSymmetric, 0, 0.0, &filters.synthesis,
                                         &filters.analysis),
              kDead);
    EXPECT_EQ(ZelWPacketSplit1DH(ref, &node), kDead);
    EXPECT_EQ(ZelWPacketJoin1DH(ref, &node), kDead);
    HostArray out = Doubles({1.0, 2.0});
    EXPECT_EQ(ZelWPacketReconstruction1DH(ref, out.handle()), kDead);
    EXPECT_EQ(out.dim(0), 0);
    HostArray coeffs = Doubles({1.0, 2.0});
    EXPECT_EQ(ZelWPacketReadCoeffH(ref, &node, coeffs.handle()), kDead);
    EXPECT_EQ(coeffs.dim(0), 0);
    HostArray values = Doubles({1.0});
    EXPECT_EQ(ZelWPacketWriteCoeffH(ref, values.handle(), &node), kDead);
    double value = 7.5;
    EXPECT_EQ(ZelWPacketReadEntropyH(ref, &node, &value), kDead);
    EXPECT_EQ(value, 7.5);
    HostArray tree = Int32s({4, 5});
    EXPECT_EQ(ZelWPacketReadTreeStrH(ref, tree.handle()), kDead);
    EXPECT_EQ(tree.dim(0), 0);
    EXPECT_EQ(ZelWPacketRefDeleteH(ref), kDead);
  }
  EXPECT_EQ(onStack, std::vector<double>(8, 1.0));
  EXPECT_EQ(ZelWPacketRefDeleteH(live), 0);
}

TEST(PacketReferences, ManyReferencesStayApart) {
  std::vector<uint64_t> refs(40);
  std::vector<HostArray> signals;
  HostFilters filters(Db2());
  for (size_t k = 0; k < refs.size(); ++k) {
    ASSERT_EQ(ZelWPacketRefMakeH(&refs[k]), 0);
    signals.push_back(Doubles(Signal(int32_t(8 + k), int32_t(k))));
    ASSERT_EQ(ZelWPacketDecomposition1DH(refs[k], signals[k].handle(), int32_t(k % 3), kSymmetric,
                                         0, 0.0, &filters.synthesis, &filters.analysis),
              0);
  }
  // Deleting every other one leaves the rest intact.
  for (size_t k = 0; k < refs.size(); k += 2) ASSERT_EQ(ZelWPacketRefDeleteH(refs[k]), 0);
  for (size_t k = 0; k < refs.size(); ++k) {
    int32_t code = 0;
    const auto nodes = TreeString(refs[k], &code);
    if (k % 2 == 0) {
      EXPECT_EQ(code, kDead) << k;
      continue;
    }
    EXPECT_EQ(code, 0) << k;
    EXPECT_EQ(nodes.size(), size_t{1} << (k % 3)) << k;
    HostArray out(10, {0});
    if (k % 3 == 0) continue;  // the root alone: nothing to reconstruct
    ASSERT_EQ(ZelWPacketReconstruction1DH(refs[k], out.handle()), 0) << k;
    const auto x = Signal(int32_t(8 + k), int32_t(k));
    const auto back = out.values<double>();
    ASSERT_EQ(back.size(), x.size());
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(back[i], x[i], 1e-12) << k << " " << i;
  }
  for (size_t k = 1; k < refs.size(); k += 2) ASSERT_EQ(ZelWPacketRefDeleteH(refs[k]), 0);
}

TEST(PacketReferences, MakeRefusesANullOutWithThePlainCode) {
  EXPECT_EQ(ZelWPacketRefMakeH(nullptr), 26);
}

// The codes of each entry in the order they are checked: the first failing check decides.
TEST(PacketReferences, CodesInTheOrderChecked) {
  Decomposed d;
  uint64_t dead = 0;
  ASSERT_EQ(ZelWPacketRefMakeH(&dead), 0);
  ASSERT_EQ(ZelWPacketRefDeleteH(dead), 0);
  HostArray empty(10, {0});
  HostFilters noTaps(FilterBankPair{"none", {}, {}, {}, {}});
  HostArrayPair& ana = d.filters.analysis;
  HostArrayPair& syn = d.filters.synthesis;
  struct DecompositionCase {
    const char* name;
    uint64_t ref;
    HostArrayHandle x;
    int32_t depth, mode, entropyType;
    double param;
    const HostArrayPair *syn, *ana;
    int32_t expected;
  } decompositions[] = {
      {"empty signal before the reference", dead, empty.handle(), 1, 1, 0, 0.0, &syn, &ana, -42201},
      {"negative depth before the reference", dead, d.xh.handle(), -1, 1, 0, 0.0, &syn, &ana,
       -42212},
      {"dead reference", dead, d.xh.handle(), 1, 1, 0, 0.0, &syn, &ana, kDead},
      {"synthesis without taps", d.ref, d.xh.handle(), 1, 1, 0, 0.0, &noTaps.synthesis, &ana,
       -42218},
      {"absent analysis pair", d.ref, d.xh.handle(), 1, 1, 0, 0.0, &syn, nullptr, -42218},
      {"threshold entropy with parameter 0", d.ref, d.xh.handle(), 1, 1, 1, 0.0, &syn, &ana,
       -42224},
      {"norm entropy below 1", d.ref, d.xh.handle(), 1, 1, 3, 0.5, &syn, &ana, -42224},
      {"unknown entropy type", d.ref, d.xh.handle(), 1, 1, 6, 0.0, &syn, &ana, -20061},
      {"mode 4 (no extension arrays)", d.ref, d.xh.handle(), 1, 4, 0, 0.0, &syn, &ana, -42204},
  };
  int32_t code = 0;
  const auto treeBefore = TreeString(d.ref, &code);
  for (const auto& c : decompositions) {
    EXPECT_EQ(ZelWPacketDecomposition1DH(c.ref, c.x, c.depth, c.mode, c.entropyType, c.param, c.syn,
                                         c.ana),
              c.expected)
        << c.name;
    // A refused decomposition leaves the reference's tree as it was.
    EXPECT_EQ(TreeString(d.ref, &code), treeBefore) << c.name;
  }

  // Split, join, read, write and entropy, on the depth-2 tree 3, 4, 5, 6.
  HostArray two = Doubles({1.0, 2.0});
  const int32_t nodeLength = int32_t(d.core.Node(3).size());
  HostArray tooMany = Doubles(std::vector<double>(nodeLength + 1, 0.5));
  HostArray tooFew = Doubles(std::vector<double>(nodeLength - 1, 0.5));
  const PacketNodeAddress internal{1, 0, 7}, leaf{2, 0, 0}, below{3, 0, 0}, huge{40, 0, 0},
      pastStore{3, 0, 0};
  struct NodeCase {
    const char* name;
    std::function<int32_t()> call;
    int32_t expected;
    HostArray* emptied;  // the output left empty on failure, if any
  };
  HostArray out = Doubles({3.0});
  double value = 0.0;
  const NodeCase nodeCases[] = {
      {"split, dead reference", [&] { return ZelWPacketSplit1DH(dead, &huge); }, kDead, nullptr},
      {"split, index beyond int32", [&] { return ZelWPacketSplit1DH(d.ref, &huge); }, -42219,
       nullptr},
      {"split, absent address", [&] { return ZelWPacketSplit1DH(d.ref, nullptr); }, -42219,
       nullptr},
      {"split, internal node", [&] { return ZelWPacketSplit1DH(d.ref, &internal); }, -42221,
       nullptr},
      {"join, dead reference", [&] { return ZelWPacketJoin1DH(dead, &leaf); }, kDead, nullptr},
      {"join, terminal node", [&] { return ZelWPacketJoin1DH(d.ref, &leaf); }, -42220, nullptr},
      {"join, below the tree", [&] { return ZelWPacketJoin1DH(d.ref, &below); }, -42219, nullptr},
      {"read, index < 0 before the reference",
       [&] { return ZelWPacketReadCoeffH(dead, &huge, out.handle()); }, -42219, &out},
      {"read, dead reference", [&] { return ZelWPacketReadCoeffH(dead, &leaf, out.handle()); },
       kDead, &out},
      {"read, internal node", [&] { return ZelWPacketReadCoeffH(d.ref, &internal, out.handle()); },
       -42221, &out},
      {"write, index < 0 before the reference",
       [&] { return ZelWPacketWriteCoeffH(dead, two.handle(), &huge); }, -42219, nullptr},
      {"write, dead reference", [&] { return ZelWPacketWriteCoeffH(dead, two.handle(), &leaf); },
       kDead, nullptr},
      {"write, internal node",
       [&] { return ZelWPacketWriteCoeffH(d.ref, two.handle(), &internal); }, -42221, nullptr},
      {"write, one value too many",
       [&] { return ZelWPacketWriteCoeffH(d.ref, tooMany.handle(), &leaf); }, -42225, nullptr},
      {"write, one value too few",
       [&] { return ZelWPacketWriteCoeffH(d.ref, tooFew.handle(), &leaf); }, -42225, nullptr},
      {"entropy, dead reference before the index",
       [&] { return ZelWPacketReadEntropyH(dead, &huge, &value); }, kDead, nullptr},
      {"entropy, index < 0", [&] { return ZelWPacketReadEntropyH(d.ref, &huge, &value); }, -42219,
       nullptr},
      {"entropy, past the store", [&] { return ZelWPacketReadEntropyH(d.ref, &pastStore, &value); },
       -42219, nullptr},
      {"delete, dead reference", [&] { return ZelWPacketRefDeleteH(dead); }, kDead, nullptr},
  };
  const std::vector<double> leafBefore = d.core.Node(3);
  for (const auto& c : nodeCases) {
    ASSERT_EQ(ZelWPacketReadCoeffH(d.ref, &leaf, out.handle()), 0);  // out holds values
    ASSERT_GT(out.dim(0), 0);
    value = -3.0;
    EXPECT_EQ(c.call(), c.expected) << c.name;
    if (c.emptied != nullptr) {
      EXPECT_EQ(c.emptied->dim(0), 0) << c.name;
    }
    EXPECT_EQ(value, -3.0) << c.name;
    // Nothing changed: the same tree, the same coefficients.
    EXPECT_EQ(TreeString(d.ref, &code), (std::vector<int32_t>{3, 4, 5, 6})) << c.name;
    EXPECT_EQ(ReadNode(d.ref, 2, 0, &code), leafBefore) << c.name;
  }
}

// Host resize failures of the three entries that fill an array: -(42200 + host value), the
// output emptied.
TEST(PacketReferences, HostResizeFailuresAreMappedAndEmptyTheOutput) {
  Decomposed d;
  HostArray out(10, {0});
  HostArray tree(3, {0});
  const PacketNodeAddress leaf{2, 1, 0};
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    HostArray* output;
  } cases[] = {
      {"read coefficients", [&] { return ZelWPacketReadCoeffH(d.ref, &leaf, out.handle()); }, &out},
      {"tree string", [&] { return ZelWPacketReadTreeStrH(d.ref, tree.handle()); }, &tree},
      {"reconstruction",
       [&] {
         // Reconstruction joins the tree: every run starts from the decomposition.
         EXPECT_EQ(d.Decompose(), 0);
         return ZelWPacketReconstruction1DH(d.ref, out.handle());
       },
       &out},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t hostValue : {2, 7}) {
      const auto last = FailEachResize(
          c.call, -(42200 + hostValue), [&](long n) { EXPECT_EQ(c.output->dim(0), 0) << n; },
          hostValue);
      EXPECT_EQ(last.code, 0);
      EXPECT_EQ(last.failingRuns, 1);
      EXPECT_GT(c.output->dim(0), 0);
    }
  }
}

// The wrapper's own allocations (the object, its place among the live objects, the
// reconstruction buffer): each failure gives the entry's code and leaves nothing behind.
TEST(PacketReferences, AllocationFailuresLeaveNothingBehind) {
  const size_t liveBefore = zel::wavhost::LivePacketCount();
  uint64_t ref = 12345;
  int32_t deleted = -1;
  // The run that succeeds deletes what it made, so that every run leaves no block behind.
  const auto made = FailEachAllocation(
      [&] {
        ref = 12345;
        const int32_t code = ZelWPacketRefMakeH(&ref);
        if (code == 0) deleted = ZelWPacketRefDeleteH(ref);
        return code;
      },
      26,
      [&](long n) {
        EXPECT_EQ(ref, 12345u) << n;
        EXPECT_EQ(zel::wavhost::LivePacketCount(), liveBefore) << n;
      });
  ASSERT_EQ(made.code, 0);
  EXPECT_NE(ref, 12345u);
  EXPECT_EQ(deleted, 0);
  EXPECT_GE(made.failingRuns, 1);
  if (liveBefore == 0) {
    EXPECT_EQ(made.failingRuns, 2);  // the object, then the live set
  }

  Decomposed d;
  HostArray out = Doubles({1.0});
  const auto rebuilt = FailEachAllocation(
      [&] {
        EXPECT_EQ(d.Decompose(), 0);
        return ZelWPacketReconstruction1DH(d.ref, out.handle());
      },
      -20001,
      [&](long n) {
        EXPECT_EQ(out.dim(0), 0) << n;
        int32_t code = 0;
        // Refused before the tree was touched.
        EXPECT_EQ(TreeString(d.ref, &code), (std::vector<int32_t>{3, 4, 5, 6})) << n;
      });
  EXPECT_EQ(rebuilt.code, 0);
  EXPECT_EQ(rebuilt.failingRuns, 1);
  EXPECT_EQ(out.values<double>().size(), d.x.size());
}

}  // namespace
}  // namespace zel::test
