// Packet records: creation and release, node addressing, the path rule of the entropy readers
// and writers, finding a terminal node's coefficients, writing them, and out of memory.
#include "wavelet/packet_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fault_injection.h"
#include "tests/wavelet/packet_testing.h"
#include "tests/wavelet/wavelet_testing.h"
#include "wavelet/codes.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using test::Packets;
using test::PacketSnapshot;

// The index is 2^depth - 1 + position, for example 3+3 = 6 for depth 2, position 3. Depth 31 and
// position 0 give 2^31 - 1 = INT32_MAX. Anything past that gives -1. Every case returns 0.
TEST(DepPosToIndex, FillsTheBreadthFirstIndex) {
  struct Case {
    int32_t depth, position, index;
  } cases[] = {{2, 3, 6},          {0, 0, 0},   {3, 0, 7},  {1, 1, 2}, {30, 0, (1 << 30) - 1},
               {-1, 0, 0},  // 2^-1 - 1 = -0.5, truncated
               {2, 7, 10},  // no range check: another node's index
               {31, 0, INT32_MAX}, {31, 1, -1}, {40, 5, -1}};  // beyond int32: no node
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + "," + std::to_string(c.position));
    // The index starts at 99, so each case shows that it was overwritten.
    PacketNodeAddress a{c.depth, c.position, 99};
    EXPECT_EQ(DepPosToIndex(&a), 0);
    EXPECT_EQ(a.index, c.index);
    EXPECT_EQ(a.depth, c.depth);
    EXPECT_EQ(a.position, c.position);
  }
}

// Depth 3 lists its 8 leaves, indices 7..14, with zero lengths. After DeleteTree the same record
// can be made again; at depth 0 it holds only the root, 0.
TEST(MakeTree, ListsTheWholeLevel) {
  PacketTree tree{};
  ASSERT_EQ(MakeTree(3, &tree), 0);
  EXPECT_EQ(std::vector<int32_t>(tree.nodes, tree.nodes + tree.count),
            (std::vector<int32_t>{7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(std::vector<int32_t>(tree.lengths, tree.lengths + tree.count),
            std::vector<int32_t>(8, 0));
  EXPECT_EQ(DeleteTree(&tree), 0);
  EXPECT_EQ(tree.count, 0);
  ASSERT_EQ(MakeTree(0, &tree), 0);
  EXPECT_EQ(tree.count, 1);
  EXPECT_EQ(tree.nodes[0], 0);
  EXPECT_EQ(DeleteTree(&tree), 0);
}

// Depth 2 has 7 nodes, indices 0..6, so maxIndex is 6. Each node's entropy starts as NaN, and the
// store and filter counts start at 1.
TEST(MakeData, SizesEveryArrayForTheDepth) {
  PacketData data{};
  ASSERT_EQ(MakeData(2, &data), 0);
  EXPECT_EQ(data.coeffCount, 1);
  EXPECT_EQ(data.depth, 2);
  EXPECT_EQ(data.maxIndex, 6);
  EXPECT_EQ(data.synthesisLowCount, 1);
  EXPECT_EQ(data.synthesisHighCount, 1);
  EXPECT_EQ(data.analysisLowCount, 1);
  EXPECT_EQ(data.analysisHighCount, 1);
  for (int i = 0; i <= 6; ++i) EXPECT_TRUE(std::isnan(data.entropy[i])) << i;
  EXPECT_EQ(DeleteData(&data), 0);
  EXPECT_EQ(data.coeffs, nullptr);
}

// The pointer 8, the count 77 and coeffCount 55 are sentinels. They must survive each refused
// depth, which shows that a refusal writes nothing.
TEST(MakeTreeAndData, RefuseDepthsTheRecordsCannotCount) {
  for (int32_t depth : {-1, 31, 1000}) {
    SCOPED_TRACE(depth);
    PacketTree tree{reinterpret_cast<int32_t*>(8), nullptr, 77};
    EXPECT_EQ(MakeTree(depth, &tree), kBadLevels);
    EXPECT_EQ(tree.count, 77);
    PacketData data{};
    data.coeffCount = 55;
    EXPECT_EQ(MakeData(depth, &data), kBadLevels);
    EXPECT_EQ(data.coeffCount, 55);
  }
}

TEST(MakeTreeAndData, OutOfMemoryLeavesTheRecordAndNoBlock) {
  // Each run that succeeds frees what it made, so every run must end with the blocks it began
  // with.
  PacketTree tree{nullptr, nullptr, 77};
  auto last = test::FailEachAllocation(
      [&] {
        const int32_t code = MakeTree(4, &tree);
        if (code == 0) {
          EXPECT_EQ(tree.count, 16);
          DeleteTree(&tree);
          // After a successful run the record is freed, and the sentinel is restored so the next
          // failing run still has something to check.
          tree.count = 77;
        }
        return code;
      },
      kNoMemory, [&](long) { EXPECT_EQ(tree.count, 77); });
  EXPECT_EQ(last.code, 0);
  // MakeTree at depth 4 gives 2 failing runs and MakeData 7, as FailEachAllocation counts them,
  // and the last run succeeds.
  EXPECT_EQ(last.failingRuns, 2);

  PacketData data{};
  data.coeffCount = 55;
  last = test::FailEachAllocation(
      [&] {
        const int32_t code = MakeData(4, &data);
        if (code == 0) {
          EXPECT_EQ(data.maxIndex, 30);
          DeleteData(&data);
          data.coeffCount = 55;
        }
        return code;
      },
      kNoMemory, [&](long) { EXPECT_EQ(data.coeffCount, 55); });
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(last.failingRuns, 7);
}

// 64 samples, 4-tap pair (L = 3), depth 2, zero mode: nodes 3..6 of 18 values each.
class PacketStore : public ::testing::Test {
 protected:
  // The level-1 length is (64+3)/2 = 33 and level 2 is (33+3)/2 = 18, both truncated, which gives
  // the 18-value nodes.
  void SetUp() override {
    std::mt19937_64 rng(5);
    x_ = test::RandomSignal(64, rng);
    ASSERT_EQ(p_.Decompose(x_, 2, test::OrthogonalPair("db2", test::DaubechiesLowpass(2)), 0), 0);
  }
  std::vector<double> x_;
  Packets p_;
};

TEST_F(PacketStore, ReadCoefficientFindsEachTerminalNode) {
  for (int32_t k = 3; k <= 6; ++k) {
    int32_t offset = -1, length = -1, pos = -1;
    ASSERT_EQ(ReadCoefficient(&p_.data, &p_.tree, k, &offset, &length, &pos), 0);
    // Terminal nodes are stored back to back in list order, so node k starts 18*(k-3) values in.
    EXPECT_EQ(offset, 18 * (k - 3));
    EXPECT_EQ(length, 18);
    EXPECT_EQ(pos, k - 3);
  }
  int32_t offset = -1, length = -1, pos = -1;
  // The internal nodes 0..2, node 7 below the tree and the index -1 are all refused, and offset
  // stays -1.
  for (int32_t k : {0, 1, 2, 7, -1}) {
    EXPECT_EQ(ReadCoefficient(&p_.data, &p_.tree, k, &offset, &length, &pos), kNotTerminalNode)
        << k;
  }
  EXPECT_EQ(offset, -1);
}

// The offset is the sum of the lengths listed before the match. Node 1's later entry gives 4+3 = 7
// with length 2. Once lengths[1] is -1, node 6 gives 4+0+2 = 6. The empty data record shows that
// only the tree is read.
TEST(ReadCoefficient, EmptyListAndRepeatedEntries) {
  int32_t nodes[] = {1, 5, 1, 6}, lengths[] = {4, 3, 2, 5};
  PacketData data{};
  PacketTree empty{nodes, lengths, 0};
  int32_t offset = -1, length = -1, pos = -1;
  EXPECT_EQ(ReadCoefficient(&data, &empty, 1, &offset, &length, &pos), kNotTerminalNode);
  // Listed twice: the later entry wins.
  PacketTree tree{nodes, lengths, 4};
  ASSERT_EQ(ReadCoefficient(&data, &tree, 1, &offset, &length, &pos), 0);
  EXPECT_EQ(offset, 7);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(pos, 2);
  // Entries of -1 (being removed by a join) take no room.
  lengths[1] = -1;
  ASSERT_EQ(ReadCoefficient(&data, &tree, 6, &offset, &length, &pos), 0);
  EXPECT_EQ(offset, 6);
}

// By PathNode, "0" is 1, "1" is 2 and "10" is 5. "000" is deeper than depth 2, and "2" and "0a"
// hold bad characters, so all three are refused. On failure the value is not written.
TEST_F(PacketStore, EntropyPathsNameTheirIndex) {
  for (int i = 0; i <= 6; ++i) p_.data.entropy[i] = 100.0 + i;
  struct Case {
    std::string path;
    int32_t code;
    double value;
  } cases[] = {{"", 0, 100.0},   {"0", 0, 101.0},      {"1", 0, 102.0},    {"10", 0, 105.0},
               {"11", 0, 106.0}, {"000", kBadPath, 0}, {"2", kBadPath, 0}, {"0a", kBadPath, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("path '" + c.path + "'");
    double value = -1.0;
    EXPECT_EQ(ReadEntropy(&p_.data, &p_.tree, c.path.data(), int32_t(c.path.size()), &value),
              c.code);
    EXPECT_EQ(value, c.code == 0 ? c.value : -1.0);
    EXPECT_EQ(WriteEntropy(-5.0, &p_.data, &p_.tree, c.path.data(), int32_t(c.path.size())),
              c.code);
    if (c.code == 0) {
      EXPECT_EQ(p_.data.entropy[test::PathNode(c.path)], -5.0);
    }
  }
  double value = -1.0;
  // A negative length, and a 40-character path deeper than any record can count, are refused the
  // same way.
  EXPECT_EQ(ReadEntropy(&p_.data, &p_.tree, "0", -1, &value), kBadPath);
  const std::string deep(40, '1');
  EXPECT_EQ(ReadEntropy(&p_.data, &p_.tree, deep.data(), 40, &value), kBadPath);
  EXPECT_EQ(value, -1.0);
}

TEST(PacketEntropy, RecordsWithoutAStoreRefuseEveryPath) {
  // A record as the caller declares it, before (or after a failed) decomposition: no store.
  PacketData data{};
  int32_t nodes[] = {0}, lengths[] = {0};
  PacketTree tree{nodes, lengths, 1};
  const double values[] = {1.0};
  double value = -1.0;
  // The tree lists the root, but without a store even the empty path is refused by all three
  // calls.
  EXPECT_EQ(ReadEntropy(&data, &tree, "", 0, &value), kBadPath);
  EXPECT_EQ(value, -1.0);
  EXPECT_EQ(WriteEntropy(2.0, &data, &tree, "", 0), kBadPath);
  EXPECT_EQ(WriteCoefficient(values, 1, &data, &tree, "", 0), kBadPath);
}

TEST_F(PacketStore, WriteCoefficientCopiesTheNodesLengthAndRatesAllValues) {
  // 20 values for an 18-value node: 18 copied, the entropy over all 20.
  std::vector<double> values(20);
  for (int i = 0; i < 20; ++i) values[i] = 0.1 * (i + 1);
  double all = 0.0;
  // The node's entropy is expected to equal type 0 with parameter 0 over all 20 values, the
  // entropy type Decompose uses by default.
  ASSERT_EQ(EntropyCom(values.data(), 20, 0, 0.0, &all), 0);
  const std::vector<double> before = p_.Node(6);
  // The path "01" is node 3+1 = 4; the next write's "11" is node 6.
  ASSERT_EQ(WriteCoefficient(values.data(), 20, &p_.data, &p_.tree, "01", 2), 0);
  EXPECT_EQ(p_.Node(4), std::vector<double>(values.begin(), values.begin() + 18));
  EXPECT_EQ(p_.data.entropy[4], all);
  EXPECT_EQ(p_.Node(6), before);
  // Fewer values: only those are replaced.
  ASSERT_EQ(WriteCoefficient(values.data(), 3, &p_.data, &p_.tree, "11", 2), 0);
  const std::vector<double> after = p_.Node(6);
  EXPECT_EQ(std::vector<double>(after.begin(), after.begin() + 3),
            std::vector<double>(values.begin(), values.begin() + 3));
  EXPECT_EQ(std::vector<double>(after.begin() + 3, after.end()),
            std::vector<double>(before.begin() + 3, before.end()));
}

// Each failure must leave both records equal to the snapshot, store addresses included. Type 9 is
// set before the snapshot so that only the call can cause a difference.
TEST_F(PacketStore, WriteCoefficientFailuresWriteNothing) {
  const std::vector<double> values(18, 2.0);
  struct Case {
    const char* path;
    int32_t pathLen, entropyType, code;
  } cases[] = {{"0x", 2, 0, kBadPath},         // bad character
               {"0", 1, 0, kNotTerminalNode},  // internal node
               {"000", 3, 0, kNotTerminalNode},
               {"01", 2, 9, kBadTableChoice}};  // the records' entropy type is unknown
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    p_.data.entropyType = c.entropyType;
    const PacketSnapshot before(p_);
    EXPECT_EQ(WriteCoefficient(values.data(), 18, &p_.data, &p_.tree, c.path, c.pathLen), c.code);
    EXPECT_TRUE(PacketSnapshot(p_) == before);
  }
}

}  // namespace
}  // namespace zel::wav
