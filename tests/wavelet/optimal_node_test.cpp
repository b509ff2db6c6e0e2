// The optimal-node search: hand-set entropies whose answer is worked out below, ties, the
// near-zero entropy code, the full-tree requirement, an exhaustive scan over every node of
// decomposed signals, and a pure tone, whose least-changing node lies on the tone's path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/source/extension.h"
#include "tests/support/fault_injection.h"
#include "tests/wavelet/packet_testing.h"
#include "tests/wavelet/wavelet_testing.h"
#include "wavelet/codes.h"
#include "wavelet/entropy.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using test::FilterBankPair;
using test::Packets;

FilterBankPair Db4() {
  return test::OrthogonalPair("db8taps", test::DaubechiesLowpass(4));
}

// A full tree of depth 2 whose entropies are then set by hand.
class HandSetEntropies : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937_64 rng(21);
    ASSERT_EQ(p_.Decompose(test::RandomSignal(32, rng), 2, Db4(), ExtPeriodic, EntropyUser, 1.0),
              0);
  }
  void Set(std::vector<double> e) {
    for (std::size_t i = 0; i < e.size(); ++i) p_.data.entropy[i] = e[i];
  }
  int32_t Search(int32_t criterion, PacketNodeAddress* a) {
    return WPacketOptimalPath(&p_.data, &p_.tree, criterion, a);
  }
  Packets p_;
};

TEST_F(HandSetEntropies, LargestAndSmallestRelativeChange) {
  // Changes from the parent: node 1 |5/10 - 1| = 0.5, node 2 0.2, node 3 |5/5 - 1| = 0,
  // node 4 0.8, node 5 0, node 6 |24/12 - 1| = 1.
  Set({10, 5, 12, 5, 1, 12, 24});
  struct Case {
    int32_t criterion;
    PacketNodeAddress expected;
  } cases[] = {{0, {2, 3, 6}},  // the largest, 1 at node 6
               {1, {2, 0, 3}},  // the smallest, 0 first met at node 3 (node 5 ties later)
               {-4, {2, 0, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.criterion);
    PacketNodeAddress a{9, 9, 9};
    ASSERT_EQ(Search(c.criterion, &a), 0);
    EXPECT_EQ(a.depth, c.expected.depth);
    EXPECT_EQ(a.position, c.expected.position);
    EXPECT_EQ(a.index, c.expected.index);
  }
}

TEST_F(HandSetEntropies, TiesKeepTheShallowestThenLeftmost) {
  // Node 1 (|20/10 - 1|) and node 6 (|24/12 - 1|) both change by 1: the shallower is kept.
  Set({10, 20, 12, 5, 1, 12, 24});
  PacketNodeAddress a{9, 9, 9};
  ASSERT_EQ(Search(0, &a), 0);
  EXPECT_EQ(a.index, 1);
  // Equal changes everywhere: the smallest is R[0][0] itself, node 1.
  Set({1, 2, 2, 4, 4, 4, 4});
  ASSERT_EQ(Search(1, &a), 0);
  EXPECT_EQ(a.index, 1);
  // No change anywhere: nothing exceeds 0 and the address stays as given.
  Set({3, 3, 3, 3, 3, 3, 3});
  a = PacketNodeAddress{1, 1, 9};
  ASSERT_EQ(Search(0, &a), 0);
  EXPECT_EQ(a.depth, 1);
  EXPECT_EQ(a.position, 1);
  EXPECT_EQ(a.index, 2);
}

TEST_F(HandSetEntropies, NearZeroEntropyIsReported) {
  // Node 1's entropy is 0: its children's changes divide by it (5/0: infinite, the largest).
  Set({10, 0, 12, 5, 1, 12, 24});
  PacketNodeAddress a{9, 9, 9};
  EXPECT_EQ(Search(0, &a), kZeroEntropy);
  EXPECT_EQ(a.index, 3);
  // Every entropy 0: every change is NaN, none is taken, and the address is the root's.
  Set({0, 0, 0, 0, 0, 0, 0});
  a = PacketNodeAddress{9, 9, 9};
  EXPECT_EQ(Search(0, &a), kZeroEntropy);
  EXPECT_EQ(a.depth, 0);
  EXPECT_EQ(a.position, 0);
  EXPECT_EQ(a.index, 0);
  // 1e-16 is below the floor of 2.2e-16, 1e-15 above it.
  Set({1e-16, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(Search(1, &a), kZeroEntropy);
  Set({1e-15, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(Search(1, &a), 0);
}

TEST_F(HandSetEntropies, UnevenTreeIsRefused) {
  ASSERT_EQ(p_.Split(2, 1), 0);
  PacketNodeAddress a{9, 9, 9};
  EXPECT_EQ(Search(0, &a), kTreeNotFull);
  EXPECT_EQ(a.index, 9);
  ASSERT_EQ(p_.Join(0, 0), 0);  // the root alone: a full tree of depth 0, nothing to choose
  a = PacketNodeAddress{0, 0, 9};
  EXPECT_EQ(Search(1, &a), 0);
  EXPECT_EQ(a.index, 0);
}

// Every node (depth 1 first, then by position) against its parent, without the table.
PacketNodeAddress Exhaustive(const PacketData& d, int32_t depth, int32_t criterion) {
  const bool largest = criterion == 0;
  PacketNodeAddress best{largest ? 0 : 1, 0, largest ? 0 : 1};  // criterion 0: as given
  double bestChange = largest ? 0.0 : std::fabs(d.entropy[1] / d.entropy[0] - 1.0);
  for (int32_t level = 1; level <= depth; ++level) {
    for (int32_t position = 0; position < (1 << level); ++position) {
      const int32_t node = (1 << level) - 1 + position;
      const double change = std::fabs(d.entropy[node] / d.entropy[(node - 1) / 2] - 1.0);
      if (largest ? change > bestChange : change < bestChange) {
        bestChange = change;
        best = PacketNodeAddress{level, position, node};
      }
    }
  }
  return best;
}

TEST(OptimalNode, AgreesWithAnExhaustiveScanOfEveryNode) {
  std::mt19937_64 rng(22);
  struct Setting {
    int32_t type;
    double param;
  } settings[] = {{EntropyShannon, 0},
                  {EntropyNorm, 1.0},
                  {EntropyNorm, 2.0},
                  {EntropyLogEnergy, 0},
                  {EntropySure, 0.3}};
  for (int32_t depth = 1; depth <= 4; ++depth) {
    for (const Setting& s : settings) {
      for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE("depth " + std::to_string(depth) + " type " + std::to_string(s.type));
        Packets p;
        ASSERT_EQ(
            p.Decompose(test::RandomSignal(80, rng), depth, Db4(), ExtSymmetric, s.type, s.param),
            0);
        for (int32_t criterion : {0, 1}) {
          PacketNodeAddress a{0, 0, 0};
          ASSERT_EQ(WPacketOptimalPath(&p.data, &p.tree, criterion, &a), 0);
          const PacketNodeAddress e = Exhaustive(p.data, depth, criterion);
          EXPECT_EQ(a.depth, e.depth) << criterion;
          EXPECT_EQ(a.position, e.position) << criterion;
          EXPECT_EQ(a.index, e.index) << criterion;
        }
      }
    }
  }
}

TEST(OptimalNode, ToneOfOnePacketIsFoundOnItsPath) {
  // A signal whose energy lies in one terminal packet: that packet's coefficients written into
  // a decomposition of silence and reconstructed (Haar pair, periodic mode). Decomposed again
  // and rated by the number of coefficients above 1e-9, every node on the packet's path holds
  // only significant values, half as many as its parent (change 0.5), and every node off it
  // none (change 1; below them the changes divide by a zero entropy: code 31). The smallest
  // change is therefore on the path, and the largest off it.
  const int32_t n = 256, depth = 4;
  const double r = std::sqrt(0.5);
  const FilterBankPair haar{"haar", {r, r}, {-r, r}, {r, r}, {r, -r}};
  std::mt19937_64 rng(24);
  for (int32_t packet : {0, 5, 9, 15}) {
    SCOPED_TRACE(packet);
    Packets p;
    ASSERT_EQ(p.Decompose(std::vector<double>(n, 0.0), depth, haar, ExtPeriodic), 0);
    std::string path;
    for (int32_t bit = depth - 1; bit >= 0; --bit) path += char('0' + ((packet >> bit) & 1));
    const auto atom = test::RandomSignal(n >> depth, rng);
    ASSERT_EQ(
        WriteCoefficient(atom.data(), int32_t(atom.size()), &p.data, &p.tree, path.data(), depth),
        0);
    std::vector<double> x(n);
    int32_t length = 0;
    ASSERT_EQ(WPacketReconstruct1D(&p.data, &p.tree, x.data(), &length), 0);

    ASSERT_EQ(p.Decompose(x, depth, haar, ExtPeriodic, EntropyThreshold, 1e-9), 0);
    for (int32_t d = 0; d <= depth; ++d) {
      const int32_t onPath = (1 << d) - 1 + (packet >> (depth - d));
      EXPECT_EQ(p.data.entropy[onPath], n >> d) << d;
    }
    PacketNodeAddress a{0, 0, 0};
    const int32_t code = WPacketOptimalPath(&p.data, &p.tree, 1, &a);
    EXPECT_EQ(code, kZeroEntropy);
    EXPECT_EQ(a.position, packet >> (depth - a.depth)) << "depth " << a.depth;
    ASSERT_EQ(WPacketOptimalPath(&p.data, &p.tree, 0, &a), code);
    EXPECT_NE(a.position, packet >> (depth - a.depth)) << "depth " << a.depth;
    EXPECT_EQ(p.data.entropy[a.index], 0.0);
  }
}

TEST(OptimalNode, OutOfMemoryWritesNothing) {
  std::mt19937_64 rng(23);
  Packets p;
  ASSERT_EQ(p.Decompose(test::RandomSignal(40, rng), 3, Db4(), ExtSymmetric), 0);
  PacketNodeAddress a{9, 9, 9};
  const auto last = test::FailEachAllocation(
      [&] { return WPacketOptimalPath(&p.data, &p.tree, 0, &a); }, kNoMemory,
      [&](long) {
        EXPECT_EQ(a.depth, 9);
        EXPECT_EQ(a.index, 9);
      });
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(last.failingRuns, 1);
}

}  // namespace
}  // namespace zel::wav
