#include "core/source/memory/allocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace zel {
namespace {

TEST(Allocation, FaultSwitchFailsTheKthAllocationOnly) {
  testing::FailAllocation(3);
  void* a = Allocate(8);
  void* b = Allocate(8);
  void* c = Allocate(8);
  void* d = Allocate(8);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  EXPECT_TRUE(testing::AllocationFailureFired());
  Free(a);
  Free(b);
  Free(d);
  testing::ClearAllocationFailure();
}

TEST(Allocation, PersistentFailureKeepsFailing) {
  testing::FailAllocation(2, true);
  void* a = Allocate(1);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(Allocate(1), nullptr);
  EXPECT_EQ(Allocate(1), nullptr);
  testing::ClearAllocationFailure();
  void* b = Allocate(1);
  EXPECT_NE(b, nullptr);
  Free(a);
  Free(b);
}

TEST(Allocation, BufferReportsFailureAndOverflowAsEmpty) {
  const long live = testing::LiveAllocations();
  {
    auto ok = Buffer<double>::Zeroed(5);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok.size(), 5u);
    for (double v : ok) EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(Buffer<double>::Allocate(SIZE_MAX / 4));  // byte count overflows
    testing::FailAllocation(1);
    EXPECT_FALSE(Buffer<int>::Allocate(3));
    testing::ClearAllocationFailure();
    auto moved = std::move(ok);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(ok);  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
  }
  EXPECT_EQ(testing::LiveAllocations(), live);
}

// Counts are 64-bit so that callers compute products of sizes without wrapping where size_t has
// 32 bits: there 2^32 + 1 elements is refused, never taken for 1. Each refusal happens before the
// system is asked (the armed fault would fire if it were).
TEST(Allocation, CountsPastSizeTAreRefusedNotWrapped) {
  const long live = testing::LiveAllocations();
  std::vector<std::uint64_t> counts = {~std::uint64_t{0},
                                       std::uint64_t{SIZE_MAX} / sizeof(double) + 1};
  if (sizeof(std::size_t) == 4) counts.push_back((std::uint64_t{1} << 32) + 1);
  for (std::uint64_t count : counts) {
    SCOPED_TRACE(count);
    testing::FailAllocation(1);
    EXPECT_FALSE(Buffer<double>::Allocate(count));
    EXPECT_FALSE(Buffer<double>::Zeroed(count));
    EXPECT_FALSE(testing::AllocationFailureFired());
    testing::ClearAllocationFailure();
  }
  EXPECT_EQ(testing::LiveAllocations(), live);
}

TEST(Allocation, SwitchIsPerThread) {
  testing::FailAllocation(1, true);
  void* other = nullptr;
  std::thread([&] { other = Allocate(4); }).join();
  EXPECT_NE(other, nullptr);
  EXPECT_EQ(Allocate(4), nullptr);
  testing::ClearAllocationFailure();
  Free(other);
}

}  // namespace
}  // namespace zel
