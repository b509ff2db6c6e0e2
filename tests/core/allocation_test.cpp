#include "core/source/memory/allocation.h"

#include <gtest/gtest.h>

#include <thread>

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
