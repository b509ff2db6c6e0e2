// Packet join and reconstruction: the signal back from every mode, pair and depth, split then
// join giving the parent back, the node list and store after a join, the periodic-mode join of
// filters of equal odd length (every sample computed, none read from unset memory), the codes,
// and out of memory, after which the records must be exactly as they were.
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

FilterBankPair Db2() {
  return test::OrthogonalPair("db2", test::DaubechiesLowpass(2));
}

// Both filters of 5 taps (L = 4, even): db2's analysis taps followed by a zero, its synthesis
// taps preceded by one, which still reconstructs.
FilterBankPair OddEqualPair() {
  FilterBankPair f = Db2();
  f.name = "db2 in 5 taps";
  f.lo.push_back(0.0);
  f.hi.push_back(0.0);
  f.synLo.insert(f.synLo.begin(), 0.0);
  f.synHi.insert(f.synHi.begin(), 0.0);
  return f;
}

void ExpectSignal(Packets& p, const std::vector<double>& x, double tolerance) {
  std::vector<double> out(x.size() + 1, 1234.5);
  int32_t outLength = -1;
  ASSERT_EQ(WPacketReconstruct1D(&p.data, &p.tree, out.data(), &outLength), 0);
  ASSERT_EQ(outLength, int32_t(x.size()));
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(out[i], x[i], tolerance) << i;
  EXPECT_EQ(out[x.size()], 1234.5);
  EXPECT_EQ(p.Nodes(), std::vector<int32_t>{0});
  EXPECT_EQ(p.data.depth, 0);
  EXPECT_EQ(p.data.maxIndex, 0);  // every join dropped the last two entropy entries
}

TEST(PacketReconstruction, ReturnsTheSignalForEveryModePairAndDepth) {
  std::mt19937_64 rng(11);
  std::vector<FilterBankPair> pairs = test::ReconstructingPairs();
  pairs.push_back(OddEqualPair());
  for (const FilterBankPair& f : pairs) {
    for (int32_t n : {64, 37, 100}) {
      const auto x = test::RandomSignal(n, rng);
      for (int32_t mode :
           {ExtZero, ExtSymmetric, ExtPeriodic, ExtWindowedSymmetric, ExtLinear, ExtQuadratic}) {
        for (int32_t depth : {1, 2, 4}) {
          SCOPED_TRACE(f.name + " n " + std::to_string(n) + " mode " + std::to_string(mode) +
                       " depth " + std::to_string(depth));
          Packets p;
          ASSERT_EQ(p.Decompose(x, depth, f, mode), 0);
          ExpectSignal(p, x, 1e-12);
        }
      }
    }
  }
}

TEST(PacketJoin, PeriodicJoinOfOddEqualFiltersComputesTheLastSample) {
  // With L even a half-length periodic child repeated to floor((h + L - 1)/2) values would
  // synthesise h - 1 samples; the join repeats it to the analysis length and gets all h.
  std::mt19937_64 rng(12);
  const FilterBankPair f = OddEqualPair();
  for (int32_t n : {16, 64, 96}) {
    SCOPED_TRACE(n);
    const auto x = test::RandomSignal(n, rng);
    Packets p;
    ASSERT_EQ(p.Decompose(x, 2, f, ExtPeriodic), 0);
    EXPECT_EQ(p.Levels(), (std::vector<int32_t>{n, n / 2, n / 4}));
    ExpectSignal(p, x, 1e-12);
  }
}

TEST(PacketJoin, SplitThenJoinGivesTheParentBack) {
  std::mt19937_64 rng(13);
  const auto x = test::RandomSignal(50, rng);
  for (const FilterBankPair& f : {Db2(), test::SplinePair(2, 2), OddEqualPair()}) {
    for (int32_t mode : {ExtZero, ExtSymmetric, ExtPeriodic, ExtQuadratic}) {
      Packets p;
      ASSERT_EQ(p.Decompose(x, 2, f, mode), 0);
      for (int32_t position = 0; position < 4; ++position) {
        SCOPED_TRACE(f.name + " mode " + std::to_string(mode) + " node " +
                     std::to_string(3 + position));
        const std::vector<double> node = p.Node(3 + position);
        const std::vector<int32_t> nodes = p.Nodes(), lengths = p.Lengths();
        ASSERT_EQ(p.Split(2, position), 0);
        ASSERT_EQ(p.Join(2, position), 0);
        EXPECT_EQ(p.Nodes(), nodes);
        EXPECT_EQ(p.Lengths(), lengths);
        EXPECT_EQ(p.data.depth, 2);
        const std::vector<double> back = p.Node(3 + position);
        ASSERT_EQ(back.size(), node.size());
        for (std::size_t i = 0; i < node.size(); ++i) EXPECT_NEAR(back[i], node[i], 1e-12) << i;
      }
    }
  }
}

TEST(PacketJoin, ReplacesTheSubtreeByOneNode) {
  std::mt19937_64 rng(14);
  const auto x = test::RandomSignal(64, rng);
  const FilterBankPair f = Db2();
  Packets p;
  ASSERT_EQ(p.Decompose(x, 2, f, ExtZero), 0);
  const double entropy1 = p.data.entropy[1];
  const std::vector<double> five = p.Node(5), six = p.Node(6);
  // The level-1 lowpass node, by the one-level bank, is what the join of 3 and 4 must give.
  std::vector<double> a(33), d(33);
  ASSERT_EQ(AnalysisFilterBank(x.data(), 64, f.lo.data(), 4, f.hi.data(), 4, nullptr, nullptr,
                               ExtZero, 1, a.data(), 33, d.data(), 33),
            0);
  ASSERT_EQ(p.Join(1, 0), 0);
  EXPECT_EQ(p.Nodes(), (std::vector<int32_t>{1, 5, 6}));
  EXPECT_EQ(p.Lengths(), (std::vector<int32_t>{33, 18, 18}));
  EXPECT_EQ(p.data.coeffCount, 69);
  EXPECT_EQ(p.data.depth, 2);
  EXPECT_EQ(p.data.maxIndex, 6);           // 4 is not the last index: nothing dropped
  EXPECT_EQ(p.data.entropy[1], entropy1);  // kept, not recomputed
  const std::vector<double> one = p.Node(1);
  for (int i = 0; i < 33; ++i) EXPECT_NEAR(one[i], a[i], 1e-12) << i;
  EXPECT_EQ(p.Node(5), five);
  EXPECT_EQ(p.Node(6), six);
  // Joining node 2 now leaves the tree one level deep and drops entries 5 and 6.
  ASSERT_EQ(p.Join(1, 1), 0);
  EXPECT_EQ(p.Nodes(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(p.data.depth, 1);
  EXPECT_EQ(p.Levels(), (std::vector<int32_t>{64, 33}));
  EXPECT_EQ(p.data.maxIndex, 4);
  for (int i = 0; i < 33; ++i) EXPECT_NEAR(p.Node(2)[i], d[i], 1e-12) << i;
}

TEST(PacketJoin, CodesLeaveTheRecordsAsTheyWere) {
  std::mt19937_64 rng(15);
  const auto x = test::RandomSignal(40, rng);
  Packets p;
  ASSERT_EQ(p.Decompose(x, 2, Db2(), ExtSymmetric), 0);
  ASSERT_EQ(p.Join(1, 0), 0);
  ASSERT_EQ(p.Split(2, 2), 0);  // terminal nodes 1, 11, 12, 6: depth 3
  ASSERT_EQ(p.Nodes(), (std::vector<int32_t>{1, 11, 12, 6}));
  struct Case {
    const char* what;
    int32_t depth, position, code;
  } cases[] = {
      {"index beyond int32", 31, 1, kBadPath},
      {"terminal node", 1, 0, kNodeAlreadyTerminal},
      {"terminal node at depth 3", 3, 4, kNodeAlreadyTerminal},
      {"depth of the tree", 3, 0, kBadPath},
      {"below the terminal node 1", 2, 0, kBadPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PacketSnapshot before(p);
    EXPECT_EQ(p.Join(c.depth, c.position), c.code);
    EXPECT_TRUE(PacketSnapshot(p) == before);
  }
  // The root alone cannot be reconstructed: it is terminal already.
  Packets root;
  std::vector<double> out(4, 0.0);
  int32_t outLength = -1;
  EXPECT_EQ(WPacketReconstruct1D(&root.data, &root.tree, out.data(), &outLength),
            kNodeAlreadyTerminal);
  EXPECT_EQ(outLength, -1);
}

TEST(PacketJoin, OutOfMemoryLeavesTheRecordsAsTheyWere) {
  std::mt19937_64 rng(16);
  const auto x = test::RandomSignal(48, rng);
  for (int32_t mode : {ExtSymmetric, ExtPeriodic}) {
    SCOPED_TRACE(mode);
    Packets p;
    ASSERT_EQ(p.Decompose(x, 3, OddEqualPair(), mode), 0);
    ASSERT_EQ(p.Split(3, 5), 0);
    const PacketSnapshot before(p);
    std::vector<double> out(48, 0.0);
    int32_t outLength = -1;
    const auto last = test::FailEachAllocation(
        [&] { return WPacketReconstruct1D(&p.data, &p.tree, out.data(), &outLength); }, kNoMemory,
        [&](long) {
          EXPECT_TRUE(PacketSnapshot(p) == before);
          EXPECT_EQ(outLength, -1);
        });
    EXPECT_EQ(last.code, 0);
    EXPECT_GE(last.failingRuns, 8);
    for (int i = 0; i < 48; ++i) EXPECT_NEAR(out[i], x[i], 1e-12) << i;
  }
}

}  // namespace
}  // namespace zel::wav
