// The plan cache: sharing by length and kernel level, use counts, Rader sub-plans as ordinary
// entries, freeing with the last release, and plan builds that run out of memory at every
// allocation in turn.
#include <gtest/gtest.h>

#include <vector>

#include "core/source/cpu_features.h"
#include "fft/plan.h"
#include "tests/support/fault_injection.h"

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

// A level forced for tests and benchmarks gets plans of its own; the plans of the other level
// stay cached beside them and are found again when that level is back. The Rader sub-plan of 53
// is acquired at the level of its parent.
TEST(PlanCache, PlansAreKeptPerLevel) {
  const int before = CachedPlanCount();
  const long live = testing::LiveAllocations();
  const VectorLevel widest = DetectedVectorLevel();
  const bool two = widest != VectorLevel::kScalar;
  FFTPlan* wide = AcquireFFTPlan(53);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->level, widest);
  EXPECT_EQ(wide->stages[0]->raderPlan->level, widest);
  ASSERT_EQ(ForceVectorLevel(VectorLevel::kScalar), VectorLevel::kScalar);
  FFTPlan* plain = AcquireFFTPlan(53);
  FFTPlan* plainAgain = AcquireFFTPlan(53);
  ClearForcedVectorLevel();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->level, VectorLevel::kScalar);
  EXPECT_EQ(plain->stages[0]->raderPlan->level, VectorLevel::kScalar);
  EXPECT_EQ(plainAgain, plain);
  EXPECT_EQ(plain != wide, two);
  EXPECT_EQ(CachedPlanCount(), before + (two ? 4 : 2));  // 53 and its sub-plan 52, per level
  FFTPlan* wideAgain = AcquireFFTPlan(53);
  EXPECT_EQ(wideAgain, wide);
  for (FFTPlan* plan : {wide, wideAgain, plain, plainAgain}) ReleaseFFTPlan(plan);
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

// 53*53: both Rader stages hold the one 52-plan, which goes with the last of them.
TEST(PlanCache, RaderStagesShareTheirSubPlan) {
  const int before = CachedPlanCount();
  const long live = testing::LiveAllocations();
  FFTPlan* plan = AcquireFFTPlan(53 * 53);
  ASSERT_NE(plan, nullptr);
  ASSERT_EQ(plan->factorCount, 2);
  FFTPlan* sub = plan->stages[0]->raderPlan;
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(plan->stages[1]->raderPlan, sub);
  EXPECT_EQ(sub->length, 52);
  EXPECT_EQ(sub->useCount, 2);
  EXPECT_EQ(CachedPlanCount(), before + 2);
  ReleaseFFTPlan(plan);
  EXPECT_EQ(CachedPlanCount(), before);
  EXPECT_EQ(testing::LiveAllocations(), live);
}

// 10006 = 2*5003 would need Rader's algorithm again, so the 10007-plan convolves at the padded
// length 20160 = 2^6*3^2*5*7 (the smallest length >= 2*10006 - 1 without prime factors above 7):
// one acquisition holds two plans, and its release frees both.
TEST(PlanCache, PaddedRaderSubPlanIsFreedWithItsRoot) {
  const int before = CachedPlanCount();
  const long live = testing::LiveAllocations();
  FFTPlan* plan = AcquireFFTPlan(10007);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(CachedPlanCount(), before + 2);
  const FFTPlan* sub = plan->stages[0]->raderPlan;
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->length, 20160);
  EXPECT_EQ(sub->useCount, 1);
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
  const Case cases[] = {{1, 0},    {12, 0},    {4096, 0},      {23, 0},    {1081, 0},
                        {53, 0},   {53, 52},   {106, 0},       {139, 0},   {3127, 0},
                        {2809, 0}, {10007, 0}, {10007, 20160}, {16384, 0}, {16384, 8192}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    SCOPED_TRACE(c.heldBefore);
    FFTPlan* held = c.heldBefore > 0 ? AcquireFFTPlan(c.heldBefore) : nullptr;
    const std::int32_t heldCount = held ? held->useCount : 0;
    const int before = CachedPlanCount();
    const long live = testing::LiveAllocations();
    // Each run acquires the plan and, when it was made, releases it again within the run, so
    // that the successful run too leaves the cache and the allocations as they were.
    std::int32_t useCount = 0;
    const auto last = test::FailEachAllocation(
        [&] {
          FFTPlan* plan = AcquireFFTPlan(c.n);
          if (plan == nullptr) return false;
          useCount = plan->useCount;
          ReleaseFFTPlan(plan);
          return true;
        },
        false,  // every failing build gives a null plan
        [&](long k) {
          EXPECT_EQ(CachedPlanCount(), before) << k;
          if (held) {
            EXPECT_EQ(held->useCount, heldCount) << k;
          }
        });
    EXPECT_EQ(last.code, 1);
    EXPECT_EQ(last.blocksAdded, 0);
    EXPECT_GE(last.failingRuns, c.n > 1 ? 1 : 0);
    EXPECT_EQ(useCount, 1);
    EXPECT_EQ(CachedPlanCount(), before);
    EXPECT_EQ(testing::LiveAllocations(), live);
    ReleaseFFTPlan(held);
  }
}

}  // namespace
}  // namespace zel::fft
