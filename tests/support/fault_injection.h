// The one fault-injection driver of the tests, after SQLite's: run a call with its N-th
// allocation (or N-th host resize) failing, for N = 1, 2, ... until a run no longer meets the
// failure. Every failing run must return exactly the code expected for that failure site, leave
// the outputs in their specified failure state (the caller's check says so) and leave exactly as
// many live blocks (and host arrays) as before; the last run, which met no failure, is returned
// for the caller to check as an ordinary success, with the blocks it added.
//
//   const auto last = zel::test::FailEachAllocation(
//       [&] { return ZelReWVDH(ref, signal, 16, 3); },       // fresh inputs each run
//       [](long) { return -42641; },                          // the code for failure site N
//       [&](long n) { EXPECT_EQ(RowsOf(ref), 0) << n; });   // the failure state
//   EXPECT_EQ(last.code, 0);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "core/source/memory/allocation.h"
#include "standins/qrt/qrt.h"

namespace zel::test {

struct FaultRunResult {
  int64_t code = 0;      // what the last (unfailed) run returned
  long failingRuns = 0;  // how many runs met their injected failure
  long blocksAdded = 0;  // live blocks the last run added (a success may keep what it made)
};

namespace detail {

// The expected code may be one value for every failure site or a function of the site N.
template <class Expected>
int64_t ExpectedAt(const Expected& expected, long n) {
  if constexpr (std::is_invocable_v<const Expected&, long>) {
    return static_cast<int64_t>(expected(n));
  } else {
    return static_cast<int64_t>(expected);
  }
}

template <class Arm, class Fired, class Disarm, class Call, class Expected, class Check>
FaultRunResult DriveFailures(const char* what, Arm arm, Fired fired, Disarm disarm, Call&& call,
                             const Expected& expected, Check&& checkFailed, long maxRuns) {
  FaultRunResult result;
  for (long n = 1; n <= maxRuns; ++n) {
    const long liveBlocks = zel::testing::LiveAllocations();
    const int64_t liveArrays = QrtLiveArrays();
    arm(n);
    const int64_t code = static_cast<int64_t>(call());
    const bool met = fired();
    disarm();
    if (!met) {
      result.code = code;
      result.blocksAdded = zel::testing::LiveAllocations() - liveBlocks;
      return result;
    }
    ++result.failingRuns;
    EXPECT_EQ(zel::testing::LiveAllocations(), liveBlocks) << what << " " << n << " failing";
    EXPECT_EQ(QrtLiveArrays(), liveArrays) << what << " " << n << " failing";
    EXPECT_EQ(code, ExpectedAt(expected, n)) << what << " " << n << " failing";
    checkFailed(n);
  }
  ADD_FAILURE() << "the call still met a failure after " << maxRuns << " runs";
  return result;
}

}  // namespace detail

// Fails the N-th allocation of the allocation layer, N = 1, 2, ...
template <class Call, class Expected, class Check>
FaultRunResult FailEachAllocation(Call&& call, const Expected& expected, Check&& checkFailed,
                                  long maxRuns = 100000) {
  return detail::DriveFailures(
      "allocation", [](long n) { zel::testing::FailAllocation(n); },
      [] { return zel::testing::AllocationFailureFired(); },
      [] { zel::testing::ClearAllocationFailure(); }, call, expected, checkFailed, maxRuns);
}

// Fails the N-th host resize (NumericArrayResize of the host stand-in) with resizeCode.
template <class Call, class Expected, class Check>
FaultRunResult FailEachResize(Call&& call, const Expected& expected, Check&& checkFailed,
                              int32_t resizeCode = 2, long maxRuns = 10000) {
  return detail::DriveFailures(
      "resize", [resizeCode](long n) { QrtFailResize(static_cast<int32_t>(n), resizeCode); },
      [] { return QrtResizeFailureFired() != 0; }, [] { QrtFailResize(0, 0); }, call, expected,
      checkFailed, maxRuns);
}

}  // namespace zel::test
