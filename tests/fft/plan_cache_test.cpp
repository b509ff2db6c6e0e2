// The plan cache: sharing by length, use counts, Rader sub-plans as ordinary entries, freeing
// with the last release, and plan builds that run out of memory at every allocation in turn.
#include <gtest/gtest.h>

#include <vector>

#include "fft/plan.h"

namespace zel::fft {
namespace {

TEST(PlanCache, NonPositiveLengthsGiveNoPlan) {
  const int before = CachedPlanCount();
  for (std::int32_t n : {0, -1, -5, INT32_MIN}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(AcquireFFTPlan(n), nullptr);
  }
  EXPECT_EQ(CachedPlanCount(), before);
  ReleaseFFTPlan(nullptr);  // ignored
  EXPECT_EQ(CachedPlanCount(), before);
}

TEST(PlanCache, AcquisitionsShareOnePlanUntilTheLastRelease) {
  const int before = CachedPlanCount();
  const long live = testing::LiveAllocations();
  FFTPlan* first = AcquireFFTPlan(360);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->length, 360);
  EXPECT_EQ(first->useCount, 1);
  FFTPlan* second = AcquireFFTPlan(360);
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->useCount, 2);
  EXPECT_EQ(CachedPlanCount(), before + 1);
  FFTPlan* other = AcquireFFTPlan(361);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  EXPECT_EQ(CachedPlanCount(), before + 2);
  ReleaseFFTPlan(first);
  EXPECT_EQ(second->useCount, 1);
  EXPECT_EQ(CachedPlanCount(), before + 2);
  ReleaseFFTPlan(second);
  EXPECT_EQ(CachedPlanCount(), before + 1);
  ReleaseFFTPlan(other);
  EXPECT_EQ(CachedPlanCount(), before);
  EXPECT_EQ(testing::LiveAllocations(), live);
}

// The 53-plan's sub-plan of length 52 (4*13) is an ordinary cache entry.
TEST(PlanCache, RaderSubPlanIsSharedAndOutlivesItsParent) {
  const int before = CachedPlanCount();
  FFTPlan* p53 = AcquireFFTPlan(53);
  ASSERT_NE(p53, nullptr);
  ASSERT_EQ(p53->factorCount, 1);
  EXPECT_EQ(p53->kinds[0], kRaderFactor);
  FFTPlan* sub = p53->stages[0]->raderPlan;
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->length, 52);
  EXPECT_EQ(sub->useCount, 1);
  EXPECT_EQ(sub->factorCount, 2);
  EXPECT_EQ(sub->factors[0], 4);
  EXPECT_EQ(sub->factors[1], 13);
  EXPECT_EQ(CachedPlanCount(), before + 2);

  FFTPlan* p52 = AcquireFFTPlan(52);
  EXPECT_EQ(p52, sub);
  EXPECT_EQ(p52->useCount, 2);
  ReleaseFFTPlan(p53);
  EXPECT_EQ(CachedPlanCount(), before + 1);
  EXPECT_EQ(p52->useCount, 1);
  // A new 53-plan finds the 52-plan in the cache.
  FFTPlan* again = AcquireFFTPlan(53);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->stages[0]->raderPlan, p52);
  EXPECT_EQ(p52->useCount, 2);
  ReleaseFFTPlan(p52);
  ReleaseFFTPlan(again);
  EXPECT_EQ(CachedPlanCount(), before);
}

// 10007 -> 10006 = 2*5003 -> 5002 = 2*41*61 -> 60: one acquisition holds a chain of four
// plans, and its release frees them all.
TEST(PlanCache, NestedRaderChainIsFreedWithItsRoot) {
  const int before = CachedPlanCount();
  const long live = testing::LiveAllocations();
  FFTPlan* plan = AcquireFFTPlan(10007);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(CachedPlanCount(), before + 4);
  const FFTPlan* p10006 = plan->stages[0]->raderPlan;
  ASSERT_NE(p10006, nullptr);
  ASSERT_EQ(p10006->factorCount, 2);
  EXPECT_EQ(p10006->factors[1], 5003);
  const FFTPlan* p5002 = p10006->stages[1]->raderPlan;
  ASSERT_NE(p5002, nullptr);
  EXPECT_EQ(p5002->length, 5002);
  ASSERT_EQ(p5002->factorCount, 3);
  EXPECT_EQ(p5002->kinds[2], kRaderFactor);
  EXPECT_EQ(p5002->stages[2]->raderPlan->length, 60);
  ReleaseFFTPlan(plan);
  EXPECT_EQ(CachedPlanCount(), before);
  EXPECT_EQ(testing::LiveAllocations(), live);
}

// Every allocation of a build failing in turn: each attempt gives a null plan and leaves the
// cache (entries and use counts) and the allocation count as they were, until the build
// succeeds untouched.
TEST(PlanCache, FailedBuildsLeaveTheCacheAsItWas) {
  struct Case {
    std::int32_t n;
    std::int32_t heldBefore;  // a plan held during the loop (0: none), e.g. the Rader sub-plan
  };
  const Case cases[] = {{1, 0},   {12, 0},  {4096, 0}, {23, 0},   {1081, 0},  {53, 0},
                        {53, 52}, {106, 0}, {139, 0},  {3127, 0}, {10007, 0}, {10007, 5002}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    SCOPED_TRACE(c.heldBefore);
    FFTPlan* held = c.heldBefore > 0 ? AcquireFFTPlan(c.heldBefore) : nullptr;
    const std::int32_t heldCount = held ? held->useCount : 0;
    const int before = CachedPlanCount();
    const long live = testing::LiveAllocations();
    for (long k = 1;; ++k) {
      SCOPED_TRACE(k);
      testing::FailAllocation(k);
      FFTPlan* plan = AcquireFFTPlan(c.n);
      const bool fired = testing::AllocationFailureFired();
      testing::ClearAllocationFailure();
      if (!fired) {
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan->useCount, 1);
        ReleaseFFTPlan(plan);
        break;
      }
      ASSERT_EQ(plan, nullptr);
      ASSERT_EQ(CachedPlanCount(), before);
      ASSERT_EQ(testing::LiveAllocations(), live);
      if (held) {
        ASSERT_EQ(held->useCount, heldCount);
      }
    }
    EXPECT_EQ(CachedPlanCount(), before);
    EXPECT_EQ(testing::LiveAllocations(), live);
    ReleaseFFTPlan(held);
  }
}

}  // namespace
}  // namespace zel::fft
