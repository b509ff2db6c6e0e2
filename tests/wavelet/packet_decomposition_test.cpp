// Packet decomposition and split: every node against PyWavelets' WaveletPacket (committed
// numbers, data/make_packets.py), the layout of the store, the split of one node, the codes in
// the order checked, and out of memory, after which the records must be exactly as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/source/extension.h"
#include "tests/support/fault_injection.h"
#include "tests/wavelet/packet_testing.h"
#include "tests/wavelet/wavelet_testing.h"
#include "wavelet/codes.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using test::FilterBankPair;
using test::Packets;
using test::PacketSnapshot;

// Builds the four-tap orthogonal pair, with DaubechiesLowpass(2) as its lowpass, that every test
// in this file decomposes with.
FilterBankPair Db2() {
  return test::OrthogonalPair("db2", test::DaubechiesLowpass(2));
}

// Rates v with entropy type 0 and parameter 0 through EntropyCom; a non-zero code fails the test,
// but e is still returned, and it stays 0 if the call never wrote it.
double Shannon(const std::vector<double>& v) {
  double e = 0.0;
  EXPECT_EQ(EntropyCom(v.data(), int32_t(v.size()), 0, 0.0, &e), 0);
  return e;
}

// For each committed case and each depth up to the case's own, decomposes afresh and compares only
// the nodes at exactly that depth, since those are the terminal ones; entropies are checked for
// every node at or above it.
TEST(PacketDecomposition, EveryNodeMatchesPyWavelets) {
  const auto cases = test::LoadPywtCases();
  ASSERT_EQ(cases.size(), 8u);
  for (const auto& c : cases) {
    for (int32_t depth = 1; depth <= c.depth; ++depth) {
      SCOPED_TRACE(c.wavelet + " mode " + std::to_string(c.mode) + " n " + std::to_string(c.n) +
                   " depth " + std::to_string(depth));
      Packets p;
      ASSERT_EQ(p.Decompose(c.x, depth, c.pair, c.mode), 0);
      // A full tree of depth d has 2^d terminal nodes, for example 4 at depth 2.
      ASSERT_EQ(p.tree.count, 1 << depth);
      for (const auto& [path, expected] : c.nodes) {
        // Path length is the node's depth, so deeper reference nodes belong to a later pass of the
        // depth loop.
        if (int32_t(path.size()) != depth) continue;
        SCOPED_TRACE("node " + path);
        const std::vector<double> got = p.Node(test::PathNode(path));
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-12) << i;
      }
      // Every node's entropy, internal ones included, is that of its PyWavelets coefficients.
      EXPECT_NEAR(p.data.entropy[0], Shannon(c.x), 1e-12);
      for (const auto& [path, values] : c.nodes) {
        if (int32_t(path.size()) > depth) continue;
        // The tolerance is relative, 1e-12 times (1 + |e|), because entropies of long or large
        // nodes grow well past 1.
        EXPECT_NEAR(p.data.entropy[test::PathNode(path)], Shannon(values),
                    1e-12 * (1.0 + std::fabs(Shannon(values))))
            << path;
      }
    }
  }
}

// Zero mode keeps floor((n + L - 1) / 2) values per level with L = 3: 64 gives (64 + 3) / 2 = 33,
// then (33 + 3) / 2 = 18. Periodic mode halves: 64, 32, 16.
TEST(PacketDecomposition, StoreLayoutOf64SamplesToDepthTwo) {
  std::mt19937_64 rng(2);
  const auto x = test::RandomSignal(64, rng);
  const FilterBankPair f = Db2();
  struct Case {
    int32_t mode;
    std::vector<int32_t> levels;
  } cases[] = {{ExtZero, {64, 33, 18}}, {ExtPeriodic, {64, 32, 16}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Packets p;
    ASSERT_EQ(p.Decompose(x, 2, f, c.mode), 0);
    EXPECT_EQ(p.Levels(), c.levels);
    EXPECT_EQ(p.data.depth, 2);
    // Node indices at depth d run from 2^d - 1, so depth 2 is nodes 3 to 6, which is also the
    // largest index, 6.
    EXPECT_EQ(p.Nodes(), (std::vector<int32_t>{3, 4, 5, 6}));
    EXPECT_EQ(p.Lengths(), std::vector<int32_t>(4, c.levels[2]));
    // Every depth-2 node has the same length, so the store holds 4 × 18 = 72 values in zero mode
    // and 64 in periodic.
    EXPECT_EQ(p.data.coeffCount, 4 * c.levels[2]);
    EXPECT_EQ(p.data.maxIndex, 6);
    EXPECT_EQ(p.data.mode, c.mode);
    EXPECT_EQ(std::vector<double>(p.data.analysisLow, p.data.analysisLow + 4), f.lo);
    EXPECT_EQ(std::vector<double>(p.data.synthesisHigh, p.data.synthesisHigh + 4), f.synHi);
    // Node 4 ("01") is the highpass half of the lowpass half, by the one-level bank.
    const int32_t k1 = c.levels[1], k2 = c.levels[2];
    std::vector<double> a(k1), d(k1), aa(k2), ad(k2);
    // Two one-level passes, lowpass of x then the highpass of that lowpass, give node 4's values
    // independently of the packet code.
    ASSERT_EQ(AnalysisFilterBank(x.data(), 64, f.lo.data(), 4, f.hi.data(), 4, nullptr, nullptr,
                                 c.mode, 1, a.data(), k1, d.data(), k1),
              0);
    ASSERT_EQ(AnalysisFilterBank(a.data(), k1, f.lo.data(), 4, f.hi.data(), 4, nullptr, nullptr,
                                 c.mode, 1, aa.data(), k2, ad.data(), k2),
              0);
    // The decomposition's own kernel sums in another order than the bank: equal to rounding.
    const std::vector<double> four = p.Node(4);
    ASSERT_EQ(four.size(), ad.size());
    for (int32_t i = 0; i < k2; ++i) EXPECT_NEAR(four[i], ad[i], 1e-14) << i;
    EXPECT_NEAR(p.data.entropy[1], Shannon(a), 1e-13);
    EXPECT_NEAR(p.data.entropy[4], Shannon(ad), 1e-13);
  }
}

// At depth 0 the root is the only terminal node and stores x unchanged; type 3 with parameter 2
// sums the squared magnitudes.
TEST(PacketDecomposition, DepthZeroHoldsTheSignal) {
  const std::vector<double> x = {1.0, -2.0, 0.5};
  Packets p;
  ASSERT_EQ(p.Decompose(x, 0, Db2(), ExtSymmetric, 3, 2.0), 0);
  EXPECT_EQ(p.Nodes(), std::vector<int32_t>{0});
  EXPECT_EQ(p.Lengths(), std::vector<int32_t>{3});
  EXPECT_EQ(p.Node(0), x);
  EXPECT_EQ(p.data.entropy[0], 5.25);  // 1 + 4 + 0.25
  EXPECT_EQ(p.data.entropyType, 3);
  EXPECT_EQ(p.data.entropyParam, 2.0);
}

// Each case is wrong in the first property checked and in several later ones, so the code returned
// shows the order of the checks; every refusal must leave the records untouched.
TEST(PacketDecomposition, CodesInTheOrderChecked) {
  std::mt19937_64 rng(3);
  const auto x = test::RandomSignal(16, rng);
  const FilterBankPair f = Db2();
  // CoeffMox holds non-const pointers, so the pair's const taps are cast to fill it.
  CoeffMox syn{const_cast<double*>(f.synLo.data()), 4, const_cast<double*>(f.synHi.data()), 4};
  CoeffMox ana{const_cast<double*>(f.lo.data()), 4, const_cast<double*>(f.hi.data()), 4};
  // The highpass count of 0 is what makes this bank invalid; the lowpass half is a real four-tap
  // filter.
  CoeffMox empty{const_cast<double*>(f.lo.data()), 4, const_cast<double*>(f.hi.data()), 0};
  const double nan = std::nan("");
  struct Case {
    const char* what;
    int32_t n, depth;
    const CoeffMox *syn, *ana;
    int32_t mode, type;
    double param;
    int32_t code;
  } cases[] = {
      {"n 0 before all", 0, -1, &empty, &empty, 4, 9, -1, kBadLength},
      {"negative depth", 16, -1, &empty, &empty, 4, 9, -1, kBadLevels},
      {"depth 31", 16, 31, &syn, &ana, 0, 0, 0, kBadLevels},
      {"synthesis count 0", 16, 1, &empty, &ana, 4, 9, -1, kBadFilterLength},
      {"analysis count 0", 16, 1, &syn, &empty, 4, 9, -1, kBadFilterLength},
      {"unknown entropy", 16, 1, &syn, &ana, 4, 9, -1, kBadTableChoice},
      {"threshold 0", 16, 1, &syn, &ana, 4, 1, 0.0, kBadEntropyParameter},
      {"sure -1", 16, 1, &syn, &ana, 4, 2, -1.0, kBadEntropyParameter},
      {"norm 0.5", 16, 1, &syn, &ana, 4, 3, 0.5, kBadEntropyParameter},
      {"norm NaN", 16, 1, &syn, &ana, 4, 3, nan, kBadEntropyParameter},
      {"mode 4", 16, 1, &syn, &ana, 4, 1, 0.5, kBadExtensionMode},
      {"mode 7", 16, 1, &syn, &ana, 7, 0, 0, kBadExtensionMode},
      {"mode -1", 16, 1, &syn, &ana, -1, 0, 0, kBadExtensionMode},
      {"linear on one sample", 1, 1, &syn, &ana, ExtLinear, 0, 0, kBadLength},
      {"quadratic node of 2", 2, 2, &syn, &ana, ExtQuadratic, 0, 0, kBadLength},
  };
  Packets p;
  ASSERT_EQ(p.Decompose(x, 2, f, ExtSymmetric), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The snapshot is taken per case, so one refusal that altered the records would be caught on
    // that case alone.
    const PacketSnapshot before(p);
    EXPECT_EQ(WPacketDecomposition1D(x.data(), c.n, c.depth, c.syn, c.ana, c.mode, c.type, c.param,
                                     &p.data, &p.tree),
              c.code);
    EXPECT_TRUE(PacketSnapshot(p) == before);
  }
  // The boundaries of the entropy parameters are accepted.
  EXPECT_EQ(p.Decompose(x, 1, f, 0, 3, 1.0), 0);
  EXPECT_EQ(p.Decompose(x, 1, f, 0, 1, 1e-300), 0);
}

// FailEachAllocation makes each allocation fail in turn and runs the callback after each failed
// run; the loop ends at the first run that succeeds.
TEST(PacketDecomposition, OutOfMemoryLeavesTheRecordsAsTheyWere) {
  std::mt19937_64 rng(4);
  const auto x = test::RandomSignal(40, rng);
  const FilterBankPair f = Db2();
  Packets p;
  ASSERT_EQ(p.Decompose(x, 1, f, ExtPeriodic), 0);
  const PacketSnapshot before(p);
  // A success replaces both records by as many blocks as they held, and ends the loop.
  const auto last =
      test::FailEachAllocation([&] { return p.Decompose(x, 3, f, ExtSymmetric); }, kNoMemory,
                               [&](long) { EXPECT_TRUE(PacketSnapshot(p) == before); });
  EXPECT_EQ(last.code, 0);
  EXPECT_GT(last.failingRuns, 10);
  // After the successful run the tree is the full depth-3 one, nodes 7 to 14.
  EXPECT_EQ(p.Nodes(), (std::vector<int32_t>{7, 8, 9, 10, 11, 12, 13, 14}));
}

// 64 samples, 4 taps, depth 2, zero mode; node 4 split.
TEST(PacketSplit, ReplacesTheNodeByItsChildren) {
  std::mt19937_64 rng(6);
  const auto x = test::RandomSignal(64, rng);
  const FilterBankPair f = Db2();
  // m is node 4's length (18 in zero mode, 16 in periodic), so b is 10 or 9: the split uses the
  // zero-mode length rule in both modes.
  for (int32_t mode : {ExtZero, ExtPeriodic}) {
    SCOPED_TRACE(mode);
    Packets p;
    ASSERT_EQ(p.Decompose(x, 2, f, mode), 0);
    const int32_t m = p.Lengths()[1];
    const int32_t b = (m + 3) / 2;  // ceil((m + L - 1) / 2), never halved
    const std::vector<double> node = p.Node(4), left = p.Node(3), right = p.Node(5);
    // The index given is ignored; the split computes it from depth and position, 2^2 - 1 + 1 = 4,
    // and writes it back.
    PacketNodeAddress a{2, 1, -7};
    ASSERT_EQ(WPacketSplit1D(&p.data, &p.tree, &a), 0);
    EXPECT_EQ(a.index, 4);
    EXPECT_EQ(p.Nodes(), (std::vector<int32_t>{3, 9, 10, 5, 6}));
    EXPECT_EQ(p.Lengths(), (std::vector<int32_t>{m, b, b, m, m}));
    EXPECT_EQ(p.data.depth, 3);
    EXPECT_EQ(p.Levels().back(), b);
    EXPECT_EQ(p.data.maxIndex, 10);
    // Three untouched depth-2 nodes plus the two new children: 3m + 2b values.
    EXPECT_EQ(p.data.coeffCount, 3 * m + 2 * b);
    std::vector<double> lo(b), hi(b);
    ASSERT_EQ(AnalysisFilterBank(node.data(), m, f.lo.data(), 4, f.hi.data(), 4, nullptr, nullptr,
                                 mode, 1, lo.data(), b, hi.data(), b),
              0);
    EXPECT_EQ(p.Node(9), lo);
    EXPECT_EQ(p.Node(10), hi);
    EXPECT_EQ(p.Node(3), left);
    EXPECT_EQ(p.Node(5), right);
    EXPECT_EQ(p.data.entropy[9], Shannon(lo));
    EXPECT_EQ(p.data.entropy[10], Shannon(hi));
    // Entries 7 and 8 were created for depth 3 but name nodes not in the tree, so they are left
    // NaN.
    for (int i = 7; i <= 8; ++i) EXPECT_TRUE(std::isnan(p.data.entropy[i])) << i;
    // A second split at the same depth neither adds a level nor grows the entropy array.
    ASSERT_EQ(p.Split(2, 0), 0);
    EXPECT_EQ(p.Nodes(), (std::vector<int32_t>{7, 8, 9, 10, 5, 6}));
    EXPECT_EQ(p.data.depth, 3);
    EXPECT_EQ(p.data.maxIndex, 10);
  }
}

// Each case writes the count and mode straight into the records before the snapshot, so a refusal
// must also keep those altered values.
TEST(PacketSplit, CodesLeaveTheRecordsAsTheyWere) {
  std::mt19937_64 rng(7);
  const auto x = test::RandomSignal(20, rng);
  Packets p;
  ASSERT_EQ(p.Decompose(x, 1, Db2(), ExtSymmetric), 0);
  struct Case {
    const char* what;
    int32_t depth, position, count, mode, code;
  } cases[] = {
      {"index beyond int32", 31, 1, 2, ExtSymmetric, kBadPath},
      {"empty tree", 1, 0, 0, ExtSymmetric, kNotTerminalNode},
      {"internal node", 0, 0, 2, ExtSymmetric, kNotTerminalNode},
      {"below a terminal node", 2, 0, 2, ExtSymmetric, kNotTerminalNode},
      {"mode 4", 1, 0, 2, ExtUser, kBadExtensionMode},
      {"mode 9", 1, 1, 2, 9, kBadExtensionMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.tree.count = c.count;
    p.data.mode = c.mode;
    const PacketSnapshot before(p);
    EXPECT_EQ(p.Split(c.depth, c.position), c.code);
    EXPECT_TRUE(PacketSnapshot(p) == before);
  }
  // Puts back the count and mode that the last cases overwrote.
  p.tree.count = 2;
  p.data.mode = ExtSymmetric;
}

// Depth 0 is accepted for one sample because no child is built; only a split or a deeper
// decomposition needs children of at least one value.
TEST(PacketSplit, RefusesChildrenWithoutValues) {
  // One-tap filters (L = 0) halve one sample to ceil(0 / 2) = 0 values per child.
  const FilterBankPair one{"one tap", {1.0}, {1.0}, {1.0}, {1.0}};
  Packets p;
  ASSERT_EQ(p.Decompose({0.5}, 0, one, ExtZero), 0);
  const PacketSnapshot before(p);
  EXPECT_EQ(p.Split(0, 0), kBadLength);
  EXPECT_TRUE(PacketSnapshot(p) == before);
  // The decomposition refuses the same level.
  EXPECT_EQ(p.Decompose({0.5}, 1, one, ExtZero), kBadLength);
  EXPECT_TRUE(PacketSnapshot(p) == before);
}

// Splits node 2, the level-1 highpass node; the failing runs must leave the one-level tree, nodes
// 1 and 2, as it was.
TEST(PacketSplit, OutOfMemoryLeavesTheRecordsAsTheyWere) {
  std::mt19937_64 rng(8);
  const auto x = test::RandomSignal(30, rng);
  Packets p;
  ASSERT_EQ(p.Decompose(x, 1, Db2(), ExtSymmetric), 0);
  const PacketSnapshot before(p);
  const auto last =
      test::FailEachAllocation([&] { return p.Split(1, 1); }, kNoMemory,
                               [&](long) { EXPECT_TRUE(PacketSnapshot(p) == before); });
  EXPECT_EQ(last.code, 0);
  EXPECT_GE(last.failingRuns, 5);
  // The success replaces node 2 by its children 5 and 6.
  EXPECT_EQ(p.Nodes(), (std::vector<int32_t>{1, 5, 6}));
}

}  // namespace
}  // namespace zel::wav
