// Packet references from 8 threads at once: each makes, uses and deletes its own references,
// all of them read and rewrite one shared reference, and all race to delete a few more while
// reading them. Every result must equal that of the same work done on one thread; each raced
// reference is deleted exactly once and reads of it see it either whole or dead. Built to run
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/host_arrays.h"
#include "tests/wavelethost/packet_testing.h"
#include "wavelethost/packet_references.h"
#include "wavelethost/wavrahost.h"

namespace zel::test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 300;
constexpr int kRaced = 6;  // references deleted by a race, one every kStep rounds
constexpr int kStep = kRounds / kRaced;

// All threads wait here until the last arrives. A mutex and a condition variable, not
// std::barrier: the 64-bit Windows build's C++ library (GCC 12, no futex there) implements
// std::barrier's waiting on a shared table of waiters, and under Wine about one run in six of
// this test hung with every thread waiting in it; with this barrier none did.
class PhaseBarrier {
 public:
  explicit PhaseBarrier(int count) : count_(count) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    const long phase = phase_;
    if (++arrived_ == count_) {
      arrived_ = 0;
      ++phase_;
      all_.notify_all();
      return;
    }
    all_.wait(lock, [&] { return phase_ != phase; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_;
  const int count_;
  int arrived_ = 0;
  long phase_ = 0;
};

int DeletionRound(int k) {
  return k * kStep + kStep / 2;
}

// What one round on a thread's own reference returns, in order.
struct Outcome {
  std::vector<int32_t> codes;
  std::vector<int32_t> tree, splitTree, joinedTree;
  std::vector<double> node, reconstruction;
  double entropy = 0.0;
  bool operator==(const Outcome&) const = default;
};

std::vector<int32_t> Tree(uint64_t ref, std::vector<int32_t>* codes) {
  HostArray out(3, {0});
  codes->push_back(ZelWPacketReadTreeStrH(ref, out.handle()));
  return out.values<int32_t>();
}

// Make, decompose, read, split, join, reconstruct and delete a reference of one's own.
Outcome OwnRound(int thread, int round, const HostFilters& filters) {
  Outcome o;
  uint64_t ref = 0;
  o.codes.push_back(ZelWPacketRefMakeH(&ref));
  HostArray x = Doubles(Signal(24 + (thread + round) % 9, thread * 31 + round));
  const int32_t depth = 1 + round % 3;
  o.codes.push_back(ZelWPacketDecomposition1DH(ref, x.handle(), depth, kSymmetric, (round % 2) * 4,
                                               0.0, &filters.synthesis, &filters.analysis));
  o.tree = Tree(ref, &o.codes);
  HostArray node(10, {0});
  const PacketNodeAddress first{depth, 0, 0};
  o.codes.push_back(ZelWPacketReadCoeffH(ref, &first, node.handle()));
  o.node = node.values<double>();
  const PacketNodeAddress root{0, 0, 0};
  o.codes.push_back(ZelWPacketReadEntropyH(ref, &root, &o.entropy));
  o.codes.push_back(ZelWPacketSplit1DH(ref, &first));
  o.splitTree = Tree(ref, &o.codes);
  o.codes.push_back(ZelWPacketJoin1DH(ref, &first));  // back to the decomposed tree
  o.joinedTree = Tree(ref, &o.codes);
  HostArray out(10, {0});
  o.codes.push_back(ZelWPacketReconstruction1DH(ref, out.handle()));
  o.reconstruction = out.values<double>();
  o.codes.push_back(ZelWPacketRefDeleteH(ref));
  o.codes.push_back(ZelWPacketRefDeleteH(ref));  // dead now
  return o;
}

// Reads of the shared reference, and a rewrite of one node with the values it already holds.
struct SharedOutcome {
  std::vector<int32_t> codes;
  std::vector<int32_t> tree;
  std::vector<double> node;
  double entropy = 0.0;
  bool operator==(const SharedOutcome&) const = default;
};

SharedOutcome SharedRound(uint64_t shared, const HostArray& nodeValues) {
  SharedOutcome o;
  o.tree = Tree(shared, &o.codes);
  const PacketNodeAddress n21{2, 1, 0};
  o.codes.push_back(ZelWPacketWriteCoeffH(shared, nodeValues.handle(), &n21));
  HostArray node(10, {0});
  o.codes.push_back(ZelWPacketReadCoeffH(shared, &n21, node.handle()));
  o.node = node.values<double>();
  o.codes.push_back(ZelWPacketReadEntropyH(shared, &n21, &o.entropy));
  return o;
}

// A read of a raced reference (decomposed to depth 1): whole, or, when allowed, dead.
bool RacedRead(uint64_t ref, bool mayBeDead) {
  std::vector<int32_t> codes;
  const std::vector<int32_t> tree = Tree(ref, &codes);
  if (codes[0] == 0 && tree == std::vector<int32_t>{1, 2}) return true;
  return mayBeDead && codes[0] == -42226 && tree.empty();
}

TEST(PacketReferencesConcurrency, EightThreadsMatchOneThread) {
  const long blocksBefore = zel::testing::LiveAllocations();
  const size_t packetsBefore = zel::wavhost::LivePacketCount();
  HostFilters filters(Db2());

  // The work done once on this thread: what every thread must reproduce.
  std::vector<std::vector<Outcome>> expected(kThreads, std::vector<Outcome>(kRounds));
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRounds; ++r) expected[t][r] = OwnRound(t, r, filters);
  }
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRounds; ++r) {
      std::vector<int32_t> codes(expected[t][r].codes.size(), 0);
      codes.back() = -42226;
      ASSERT_EQ(expected[t][r].codes, codes) << t << " " << r;
      ASSERT_FALSE(expected[t][r].reconstruction.empty());
    }
  }

  uint64_t shared = 0;
  ASSERT_EQ(ZelWPacketRefMakeH(&shared), 0);
  HostArray sharedSignal = Doubles(Signal(40, 99));
  ASSERT_EQ(ZelWPacketDecomposition1DH(shared, sharedSignal.handle(), 2, kSymmetric, 0, 0.0,
                                       &filters.synthesis, &filters.analysis),
            0);
  HostArray n21(10, {0});
  const PacketNodeAddress n21Address{2, 1, 0};
  ASSERT_EQ(ZelWPacketReadCoeffH(shared, &n21Address, n21.handle()), 0);
  const SharedOutcome sharedExpected = SharedRound(shared, n21);
  ASSERT_EQ(sharedExpected.codes, std::vector<int32_t>(4, 0));

  // References that every thread reads and tries to delete at the same round.
  std::vector<uint64_t> raced(kRaced);
  std::vector<HostArray> racedSignals;
  for (int k = 0; k < kRaced; ++k) {
    ASSERT_EQ(ZelWPacketRefMakeH(&raced[k]), 0);
    racedSignals.push_back(Doubles(Signal(20, k)));
    ASSERT_EQ(ZelWPacketDecomposition1DH(raced[k], racedSignals[k].handle(), 1, kSymmetric, 0, 0.0,
                                         &filters.synthesis, &filters.analysis),
              0);
  }
  std::atomic<int> deletions[kRaced] = {};
  std::atomic<int> racedReadsBad{0};

  std::vector<std::vector<Outcome>> got(kThreads, std::vector<Outcome>(kRounds));
  std::vector<std::vector<SharedOutcome>> sharedGot(kThreads, std::vector<SharedOutcome>(kRounds));
  PhaseBarrier phase(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      phase.ArriveAndWait();
      for (int r = 0; r < kRounds; ++r) {
        got[t][r] = OwnRound(t, r, filters);
        sharedGot[t][r] = SharedRound(shared, n21);
        // The raced references not deleted yet are whole.
        for (int k = 0; k < kRaced; ++k) {
          if (DeletionRound(k) >= r && !RacedRead(raced[k], false)) racedReadsBad.fetch_add(1);
        }
        const int k = r / kStep;
        if (r != DeletionRound(k)) continue;
        // All threads read and delete raced[k] at once. No reference is made meanwhile, so its
        // address can't have been given to a new one: exactly one delete succeeds, and every
        // read sees it either whole or dead.
        phase.ArriveAndWait();
        if (!RacedRead(raced[k], true)) racedReadsBad.fetch_add(1);
        if (ZelWPacketRefDeleteH(raced[k]) == 0) deletions[k].fetch_add(1);
        if (!RacedRead(raced[k], true)) racedReadsBad.fetch_add(1);
        phase.ArriveAndWait();
      }
    });
  }
  for (auto& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRounds; ++r) {
      EXPECT_TRUE(got[t][r] == expected[t][r]) << "thread " << t << " round " << r;
      EXPECT_TRUE(sharedGot[t][r] == sharedExpected) << "thread " << t << " round " << r;
    }
  }
  for (int k = 0; k < kRaced; ++k) EXPECT_EQ(deletions[k].load(), 1) << k;
  EXPECT_EQ(racedReadsBad.load(), 0);

  ASSERT_EQ(ZelWPacketRefDeleteH(shared), 0);
  EXPECT_EQ(zel::wavhost::LivePacketCount(), packetsBefore);
  EXPECT_EQ(zel::testing::LiveAllocations(), blocksBefore);
}

}  // namespace
}  // namespace zel::test
