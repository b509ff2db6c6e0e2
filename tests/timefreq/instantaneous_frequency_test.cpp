// ZelInstantFreqH: mean bins per row, the repair of unusable rows and the scaling.
#include "timefreq/stft/instantaneous_frequency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/analysis_fixtures.h"
#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"

namespace {

using zel::test::HostArray;

using Ref = zel::test::ObjectRef;

// Each row's only nonzero cell sits at bin 1 + t, so its mean bin is 1 + t whatever the cell's
// value is. With info[5] at 0, that mean is scaled by info[4] = 256: row 0 gives 256 and row 4
// gives 1280.
TEST(InstantaneousFrequency, OneNonzeroPerRowGivesItsBinTimesTheBins) {
  Ref ref;
  const int32_t rows = 5, cols = 8;
  std::vector<double> S(rows * cols, 0.0);
  for (int t = 0; t < rows; ++t) S[t * cols + 1 + t] = 2.5;
  HostArray in = zel::test::DoubleMatrix(rows, cols, S);
  // info[2] = 1 picks the real matrix, info[3] = 12 comes back as the time step, and info[4] = 256
  // is the multiplier.
  const int32_t info[7] = {0, 100, 1, 12, 256, 0, -1};
  ASSERT_EQ(ZelSetDataH(ref.value, 0, in.handle(), nullptr, info), 0);
  HostArray out(10, {0});
  int32_t step = 0;
  ASSERT_EQ(ZelInstantFreqH(ref.value, 0.0, out.handle(), &step), 0);
  EXPECT_EQ(step, 12);
  EXPECT_EQ(out.values<double>(), (std::vector<double>{256, 512, 768, 1024, 1280}));
}

TEST(InstantaneousFrequency, RepairsInteriorLeadingAndTrailingRuns) {
  const double nan = NAN;
  struct Case {
    int32_t cols;
    std::vector<double> m, expected;
  } cases[] = {
      {8, {2, nan, 4}, {2, 3, 4}},   // an interior row: its neighbours' mean
      {16, {nan, 0, 9}, {3, 6, 9}},  // leading rows ramp up from 0 (0 is unusable)
      {16, {1, 1, 1, 1, 1, 1, 1, 8, nan, 99}, {1, 1, 1, 1, 1, 1, 1, 8, 16.0 / 3, 8.0 / 3}},
      {8, {nan, nan}, {0, 0}},  // nothing usable
      {8, {7.5, 2}, {1, 2}},    // above cols - 1 is unusable too
      {8, {7, 1}, {7, 1}},      // cols - 1 itself is usable
  };
  // Each case traces one rule. {nan, 0, 9} has no usable row before 9, so it ramps 0 → 3 → 6 → 9.
  // In the third case, 99 is above cols - 1 = 15, so rows 8 and 9 ramp down from 8 to 0 in thirds:
  // 16/3, then 8/3.
  for (Case& c : cases) {
    zel::tf::RepairMeans(c.m.data(), static_cast<int32_t>(c.m.size()), c.cols);
    for (size_t t = 0; t < c.m.size(); ++t) EXPECT_NEAR(c.m[t], c.expected[t], 1e-12) << t;
  }
}

TEST(InstantaneousFrequency, ZeroRowsAreBridgedAndScaledWithTheFirstBin) {
  Ref ref;
  std::vector<double> S = {0, 0, 1, 0,   // m = 2
                           0, 0, 0, 0,   // 0/0: repaired to 2.5
                           0, 0, 1, 1};  // m = 2.5 ... (2 + 3)/2
  HostArray in = zel::test::DoubleMatrix(3, 4, S);
  const int32_t info[7] = {0, 100, 1, 1, 2, -1, -1};
  ASSERT_EQ(ZelSetDataH(ref.value, 0, in.handle(), nullptr, info), 0);
  HostArray out(10, {0});
  int32_t step;
  ASSERT_EQ(ZelInstantFreqH(ref.value, 0.0, out.handle(), &step), 0);
  const auto f = out.values<double>();
  EXPECT_DOUBLE_EQ(f[0], (2 - 1) * 2);
  // Row 1 becomes the mean of its neighbours (2 + 2.5) / 2 = 2.25. With info[5] = -1, each mean is
  // shifted by -1 and then multiplied by info[4] = 2.
  EXPECT_DOUBLE_EQ(f[1], (2.25 - 1) * 2);
  EXPECT_DOUBLE_EQ(f[2], (2.5 - 1) * 2);
}

// A reference of 0 gives -42642, kinds 2 and 3 give -42643, and a matrix with no rows gives
// -42601. In every case the output is resized to empty and the step is not written.
TEST(InstantaneousFrequency, OtherKindsDeadReferencesAndEmptyMatricesEmptyTheOutput) {
  HostArray out(10, {3});
  int32_t step = -5;
  EXPECT_EQ(ZelInstantFreqH(0, 0.0, out.handle(), &step), -42642);
  EXPECT_EQ(out.dim(0), 0);
  Ref ref;
  HostArray cIn(13, {2, 2});
  for (int32_t kind : {2, 3}) {
    HostArray full(10, {3});
    const int32_t info[7] = {0, 4, kind, 1, 2, 0, -1};
    ASSERT_EQ(ZelSetDataH(ref.value, 0, nullptr, cIn.handle(), info), 0);
    EXPECT_EQ(ZelInstantFreqH(ref.value, 0.0, full.handle(), &step), -42643);
    EXPECT_EQ(full.dim(0), 0);
  }
  HostArray empty(10, {0, 4});
  const int32_t info[7] = {0, 4, 1, 1, 2, 0, -1};
  ASSERT_EQ(ZelSetDataH(ref.value, 0, empty.handle(), nullptr, info), 0);
  HostArray full(10, {3});
  EXPECT_EQ(ZelInstantFreqH(ref.value, 0.0, full.handle(), &step), -42601);
  EXPECT_EQ(full.dim(0), 0);
  EXPECT_EQ(step, -5);
}

TEST(InstantaneousFrequency, OutOfMemoryAndARefusedOutputEmptyIt) {
  // The output is resized first, then the row sums' buffer is allocated: a refusal returns the
  // host's value (2 -> -42602), the buffer's failure -20001, both with the output empty and the
  // time step not written.
  Ref ref;
  HostArray S = zel::test::DoubleMatrix(3, 2, {1, 1, 0, 2, 3, 1});
  const int32_t info[7] = {0, 4, 1, 6, 2, 0, -1};
  ASSERT_EQ(ZelSetDataH(ref.value, 0, S.handle(), nullptr, info), 0);
  HostArray out(10, {2});
  int32_t step = -5;
  const auto call = [&] { return ZelInstantFreqH(ref.value, 0.0, out.handle(), &step); };
  const auto emptied = [&](long n) {
    EXPECT_EQ(out.dim(0), 0) << n;
    EXPECT_EQ(step, -5) << n;
  };
  // failingRuns of 1 means the call makes a single allocation, for the row sums. The final,
  // unfailed run returns 0 and adds no blocks.
  auto last = zel::test::FailEachAllocation(call, -20001, emptied);
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_EQ(last.failingRuns, 1);
  // Row means are (0·1 + 1·1)/2 = 0.5, (1·2)/2 = 1 and (1·1)/(3 + 1) = 0.25. Each is then
  // multiplied by info[4] = 2.
  const std::vector<double> want = {0.5 * 2, 1.0 * 2, 0.25 * 2};  // mean bin x bins
  EXPECT_EQ(out.values<double>(), want);
  EXPECT_EQ(step, 6);
  // The step is reset so that the emptied check can see that refused resizes leave it unwritten.
  step = -5;
  last = zel::test::FailEachResize(call, -42602, emptied);
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_EQ(last.failingRuns, 1);
  EXPECT_EQ(out.values<double>(), want);
  EXPECT_EQ(step, 6);
}

}  // namespace
