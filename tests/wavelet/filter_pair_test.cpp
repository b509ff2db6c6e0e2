// Common length, extension length and alignment of a filter pair; the coefficient record.
#include "wavelet/filter_pair.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/fault_injection.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

TEST(OutFilterLen, FollowsTheCommonLengthRule) {
  struct Case {
    int32_t low, high, extension;
  } cases[] = {
      {4, 4, 3}, {5, 5, 4},  // equal lengths: no rounding, odd stays odd
      {9, 7, 9}, {7, 9, 9},  // unequal: the odd maximum rounds up to even
      {6, 3, 5}, {3, 6, 5},  // unequal: an even maximum stays
      {1, 1, 0}, {2, 5, 5}, {1, 2, 1}, {1, 3, 3}, {10, 2, 9}, {12, 12, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.low << " / " << c.high);
    int32_t extension = -7;
    EXPECT_EQ(OutFilterLen(c.low, c.high, &extension), 0);
    EXPECT_EQ(extension, c.extension);
    EXPECT_EQ(ExtensionLength(c.low, c.high), c.extension);
  }
}

// A pair whose common length M is no int32 (a length of INT32_MAX with an unequal partner, or a
// negative length whose L would wrap) is refused by OutFilterLen, extLen untouched, and by every
// filter bank and transform before it reads a tap.
TEST(OutFilterLen, LengthsWhoseResultIsNoInt32AreRefused) {
  struct Case {
    int32_t low, high, code, extension;
  } cases[] = {
      {INT32_MAX, 1, kBadFilterLength, -7},
      {1, INT32_MAX, kBadFilterLength, -7},
      {INT32_MAX - 1, INT32_MAX, kBadFilterLength, -7},
      {INT32_MIN, INT32_MIN, kBadFilterLength, -7},
      {INT32_MAX, INT32_MAX, 0, INT32_MAX - 1},  // equal lengths: M = INT32_MAX itself
      {INT32_MAX - 1, 2, 0, INT32_MAX - 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.low << " / " << c.high);
    int32_t extension = -7;
    EXPECT_EQ(OutFilterLen(c.low, c.high, &extension), c.code);
    EXPECT_EQ(extension, c.extension);
  }
  const double x[4] = {1, 2, 3, 4}, taps[2] = {0.5, 0.5};
  double a[4], b[4], out[16];
  int32_t lengths[4];
  EXPECT_EQ(AnalysisFilterBank(x, 4, taps, INT32_MAX, taps, 2, nullptr, nullptr, 0, 0, a, 4, b, 4),
            kBadFilterLength);
  EXPECT_EQ(SynthesisFilterBank(x, 4, x, 4, taps, 2, taps, INT32_MAX, 0, out), kBadLength);
  EXPECT_EQ(DWT(x, 4, taps, INT32_MAX, taps, 1, nullptr, nullptr, 1, 0, 0, out, 16, lengths, 3),
            kBadFilterLength);
  EXPECT_EQ(ArbitraryDWT(x, 4, "0", 1, taps, 2, taps, INT32_MAX, nullptr, nullptr, 0, 0, a, 4, b, 4,
                         lengths, 2),
            kBadFilterLength);
}

// Taps 1, 2, 3, ... for the first filter and 101, 102, ... for the second, so that every slot
// shows which tap landed there (0 = empty).
TEST(AlignFilterPair, PlacesBothFiltersByTheRule) {
  struct Case {
    int first, second;
    std::vector<double> firstSlots, secondSlots;
  } cases[] = {
      {4, 4, {1, 2, 3, 4}, {101, 102, 103, 104}},
      {5, 5, {1, 2, 3, 4, 5}, {101, 102, 103, 104, 105}},
      {9, 7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 101, 102, 103, 104, 105, 106, 107, 0, 0}},
      {7, 9, {0, 1, 2, 3, 4, 5, 6, 7, 0, 0}, {0, 101, 102, 103, 104, 105, 106, 107, 108, 109}},
      {6, 3, {1, 2, 3, 4, 5, 6}, {0, 101, 102, 103, 0, 0}},
      {2, 5, {0, 0, 1, 2, 0, 0}, {0, 101, 102, 103, 104, 105}},
      {10, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 0, 0, 0, 101, 102, 0, 0, 0, 0}},
      {1, 2, {1, 0}, {101, 102}},
      {3, 1, {0, 1, 2, 3}, {0, 101, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << " / " << c.second);
    std::vector<double> first(c.first), second(c.second);
    for (int i = 0; i < c.first; ++i) first[i] = 1 + i;
    for (int i = 0; i < c.second; ++i) second[i] = 101 + i;
    const int32_t m = CommonFilterLength(c.first, c.second);
    ASSERT_EQ(m, int32_t(c.firstSlots.size()));
    std::vector<double> a(m, -1.0), b(m, -1.0);  // stale contents must be overwritten
    AlignFilterPair(first.data(), c.first, second.data(), c.second, a.data(), b.data(), m);
    EXPECT_EQ(a, c.firstSlots);
    EXPECT_EQ(b, c.secondSlots);
  }
}

TEST(AlignedPair, HoldsLowpassThenHighpassAndReportsNoMemory) {
  const double lo[] = {1, 2, 3};
  const double hi[] = {4, 5, 6, 7, 8};
  std::vector<double> gotLo, gotHi;
  const auto last = test::FailEachAllocation(
      [&] {
        AlignedPair pair;  // made and dropped within the run, so the runs leave no block behind
        const Status code = pair.Build(lo, 3, hi, 5);
        if (code == kOk) {
          EXPECT_EQ(pair.taps(), 6);
          gotLo.assign(pair.lo(), pair.lo() + pair.taps());
          gotHi.assign(pair.hi(), pair.hi() + pair.taps());
        }
        return code;
      },
      kNoMemory, [](long) {});
  ASSERT_EQ(last.code, kOk);
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_EQ(last.failingRuns, 1);
  EXPECT_EQ(gotLo, (std::vector<double>{0, 1, 2, 3, 0, 0}));
  EXPECT_EQ(gotHi, (std::vector<double>{0, 4, 5, 6, 7, 8}));
}

TEST(CoeffMox, FreshRecordIsEmptyAndFreesCleanly) {
  const long live = testing::LiveAllocations();
  CoeffMox* record = AllocCoeffMox();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->first, nullptr);
  EXPECT_EQ(record->firstCount, 0);
  EXPECT_EQ(record->second, nullptr);
  EXPECT_EQ(record->secondCount, 0);
  EXPECT_EQ(testing::LiveAllocations(), live + 1);  // the record only
  EXPECT_EQ(FreeCoeffMox(record), 0);
  EXPECT_EQ(testing::LiveAllocations(), live);
}

TEST(CoeffMox, FreesArraysTheLibraryAllocated) {
  const long live = testing::LiveAllocations();
  CoeffMox* record = AllocCoeffMox();
  ASSERT_NE(record, nullptr);
  record->first = Buffer<double>::Zeroed(4).Release();
  record->firstCount = 4;
  record->second = Buffer<double>::Zeroed(6).Release();
  record->secondCount = 6;
  EXPECT_EQ(FreeCoeffMox(record), 0);
  EXPECT_EQ(testing::LiveAllocations(), live);
}

TEST(CoeffMox, OutOfMemoryAndNullRecord) {
  const auto last = test::FailEachAllocation(
      [] {
        CoeffMox* record = AllocCoeffMox();
        if (record == nullptr) return false;
        EXPECT_EQ(FreeCoeffMox(record), 0);
        return true;
      },
      false, [](long) {});  // a failing run gives no record
  EXPECT_EQ(last.code, 1);
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_EQ(last.failingRuns, 1);
  // A null record is refused, not dereferenced.
  EXPECT_EQ(FreeCoeffMox(nullptr), kBadLength);
}

}  // namespace
}  // namespace zel::wav
