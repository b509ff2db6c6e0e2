// The multirate host entry points: outputs sized through the host and equal to the wavelet
// core's own functions, the wrapper's codes in their order, outputs left empty on failure, and
// host resize failures mapped.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "wavelet/wavra.h"
#include "wavelethost/wavrahost.h"

namespace {

using zel::test::HostArray;

// Builds a one-dimensional host array of type 10 sized to the values and copies them in through
// data<double>().
HostArray Doubles(const std::vector<double>& values) {
  HostArray a(10, {static_cast<int32_t>(values.size())});
  for (size_t i = 0; i < values.size(); ++i) a.data<double>()[i] = values[i];
  return a;
}

// Each value is scale * (i + 1) plus 0.25 for every step of i % 3, so Ramp(3, 1.0) is {1, 2.25,
// 3.5} and neighbouring steps are uneven.
std::vector<double> Ramp(int n, double scale) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = scale * (i + 1) + (i % 3) * 0.25;
  return v;
}

// Every valid phase of factors 2 and 3 goes through the host entry and through the core's
// DecimationFilter with the same inputs, and the two outputs must match exactly.
TEST(MultirateEntries, DecimationEqualsTheCoreFunction) {
  const auto x = Ramp(11, 1.0), h = Ramp(3, 0.5), left = Ramp(2, -1.0), right = Ramp(3, 2.0);
  HostArray xh = Doubles(x), hh = Doubles(h), lh = Doubles(left), rh = Doubles(right);
  for (int32_t factor : {2, 3}) {
    for (int32_t phase = 0; phase < factor; ++phase) {
      SCOPED_TRACE(::testing::Message() << "factor " << factor << ", phase " << phase);
      HostArray out(10, {0});
      ASSERT_EQ(ZelDecimationFilterH(xh.handle(), hh.handle(), lh.handle(), rh.handle(), factor,
                                     phase, out.handle()),
                0);
      // The expected length is the left extension plus the signal, less the phase, divided by the
      // factor and rounded up; the right extension does not count. For factor 3 and phase 1 that
      // is (2 + 11 - 1 + 2) / 3 = 4.
      const int32_t count = (2 + 11 - phase + factor - 1) / factor;
      ASSERT_EQ(out.dim(0), count);
      std::vector<double> expected(count);
      ASSERT_EQ(DecimationFilter(x.data(), 11, h.data(), 3, left.data(), 2, right.data(), 3, factor,
                                 phase, expected.data(), count),
                0);
      EXPECT_EQ(out.values<double>(), expected);
    }
  }
}

TEST(MultirateEntries, InterpolationEqualsTheCoreFunction) {
  const auto x = Ramp(3, 1.0);
  HostArray xh = Doubles(x), five = Doubles(Ramp(5, 0.5));
  HostArray out(10, {0});
  // Factor 2 and phase 1, with the five taps that `five` holds.
  ASSERT_EQ(ZelInterpolationFilterH(xh.handle(), five.handle(), 2, 1, out.handle()), 0);
  ASSERT_EQ(out.dim(0), 3);  // 3 * 2 - 5 + 1 + 1
  std::vector<double> expected(3);
  // These are the same taps as `five`, rebuilt as a plain vector for the core function.
  const auto h = Ramp(5, 0.5);
  ASSERT_EQ(InterpolationFilter(x.data(), 3, h.data(), 5, 2, 1, expected.data(), 3), 0);
  EXPECT_EQ(out.values<double>(), expected);
}

// The reference sum below is out[i] = sum over j of h[j] * x[start + i - j * step], with any term
// whose position falls outside x dropped. For start 4 and step 3, out[0] is h[0] * x[4] + h[1] *
// x[1], because position -2 is dropped.
TEST(MultirateEntries, PolyPhaseTreatsPositionsOutsideTheSignalAsZero) {
  const auto x = Ramp(6, 1.0), h = Ramp(3, 0.5);
  HostArray xh = Doubles(x), hh = Doubles(h);
  struct Case {
    int32_t start, step, count;
  } cases[] = {{2, 1, 4}, {0, 2, 6}, {-5, 1, 3}, {4, 3, 5}, {1, -1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " " << c.step << " " << c.count);
    HostArray out(10, {0});
    ASSERT_EQ(ZelPolyPhaseFilterH(xh.handle(), hh.handle(), c.start, c.step, c.count, out.handle()),
              0);
    ASSERT_EQ(out.dim(0), c.count);
    // The reference clamps a negative start to 0, so the case {-5, 1, 3} must give what start 0
    // gives.
    const int32_t start = c.start < 0 ? 0 : c.start;
    for (int32_t i = 0; i < c.count; ++i) {
      double sum = 0;
      for (int32_t j = 0; j < 3; ++j) {
        const int32_t k = start + i - j * c.step;
        if (k >= 0 && k < 6) sum += h[j] * x[k];
      }
      EXPECT_EQ(out.data<double>()[i], sum) << i;
    }
  }
  // Nothing asked for: 0, and the output stays as it was.
  HostArray kept = Doubles({7, 8});
  EXPECT_EQ(ZelPolyPhaseFilterH(xh.handle(), hh.handle(), 0, 1, 0, kept.handle()), 0);
  EXPECT_EQ(kept.values<double>(), (std::vector<double>{7, 8}));
}

// Each row: the call, the code it must return (checks in their order), and the output emptied.
TEST(MultirateEntries, CodesInOrderLeaveTheOutputEmpty) {
  HostArray none = Doubles({}), three = Doubles(Ramp(3, 1.0)), five = Doubles(Ramp(5, 1.0)),
            nine = Doubles(Ramp(9, 1.0));
  struct Case {
    const char* name;
    int32_t expected;
    std::function<int32_t(HostArrayHandle)> call;
  };
  // Each case passes every check before the one it names, so its code shows which check comes
  // first.
  const Case cases[] = {
      {"decimation: empty x first", -42201,
       [&](HostArrayHandle out) {
         // Everything is invalid here (empty arrays, factor 1, phase -1), and the empty signal is
         // reported first.
         return ZelDecimationFilterH(none.handle(), none.handle(), none.handle(), none.handle(), 1,
                                     -1, out);
       }},
      {"decimation: factor 1", -42213,
       [&](HostArrayHandle out) {
         // Factor 1 is refused before the empty filter is looked at.
         return ZelDecimationFilterH(three.handle(), none.handle(), none.handle(), none.handle(), 1,
                                     -1, out);
       }},
      {"decimation: empty filter", -42218,
       [&](HostArrayHandle out) {
         return ZelDecimationFilterH(three.handle(), none.handle(), none.handle(), none.handle(), 2,
                                     -1, out);
       }},
      {"decimation: phase = factor", -42215,
       [&](HostArrayHandle out) {
         // A phase must lie in 0 to factor - 1, so phase 2 with factor 2 is refused, as is -1
         // below.
         return ZelDecimationFilterH(three.handle(), five.handle(), none.handle(), none.handle(), 2,
                                     2, out);
       }},
      {"decimation: negative phase", -42215,
       [&](HostArrayHandle out) {
         return ZelDecimationFilterH(three.handle(), five.handle(), none.handle(), none.handle(), 2,
                                     -1, out);
       }},
      {"interpolation: empty x", -42201,
       [&](HostArrayHandle out) {
         return ZelInterpolationFilterH(none.handle(), none.handle(), 1, -1, out);
       }},
      {"interpolation: factor 1", -42214,
       [&](HostArrayHandle out) {
         return ZelInterpolationFilterH(three.handle(), none.handle(), 1, -1, out);
       }},
      {"interpolation: empty filter", -42218,
       [&](HostArrayHandle out) {
         return ZelInterpolationFilterH(three.handle(), none.handle(), 2, -1, out);
       }},
      {"interpolation: phase = factor", -42215,
       [&](HostArrayHandle out) {
         return ZelInterpolationFilterH(three.handle(), five.handle(), 2, 2, out);
       }},
      {"interpolation: negative length", -42201,
       [&](HostArrayHandle out) {
         // With the length rule used above, 3 * 2 - 9 + 1 + 0 = -2, so there is no output to size.
         return ZelInterpolationFilterH(three.handle(), nine.handle(), 2, 0, out);
       }},
      {"polyphase: empty x", -42201,
       [&](HostArrayHandle out) {
         return ZelPolyPhaseFilterH(none.handle(), none.handle(), 0, 1, 0, out);
       }},
      {"polyphase: empty filter", -42218,
       [&](HostArrayHandle out) {
         return ZelPolyPhaseFilterH(three.handle(), none.handle(), 0, 1, 0, out);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output starts with three values, so its emptying by the failed call can be seen.
    HostArray out = Doubles({1, 2, 3});
    EXPECT_EQ(c.call(out.handle()), c.expected);
    EXPECT_EQ(out.dim(0), 0);
  }
}

// Each entry is run with every host resize failing in turn: a failed run must return the mapped
// code and leave the output empty, and the final run must succeed.
TEST(MultirateEntries, HostResizeFailuresAreMappedAndLeaveTheOutputEmpty) {
  HostArray x = Doubles(Ramp(8, 1.0)), h = Doubles(Ramp(3, 1.0)), none = Doubles({});
  const std::function<int32_t(HostArrayHandle)> calls[] = {
      [&](HostArrayHandle out) {
        return ZelDecimationFilterH(x.handle(), h.handle(), none.handle(), none.handle(), 2, 0,
                                    out);
      },
      [&](HostArrayHandle out) {
        return ZelInterpolationFilterH(x.handle(), h.handle(), 2, 1, out);
      },
      [&](HostArrayHandle out) {
        return ZelPolyPhaseFilterH(x.handle(), h.handle(), 1, 1, 4, out);
      },
  };
  for (const auto& call : calls) {
    // One value at the start, so both the emptying on failure and the growth on success can be
    // seen.
    HostArray out = Doubles({5});
    // The host's failure value 7 is expected back as -(42200 + 7), that is -42207.
    const auto last = zel::test::FailEachResize([&] { return call(out.handle()); }, -42207,
                                                [&](long n) { EXPECT_EQ(out.dim(0), 0) << n; }, 7);
    EXPECT_EQ(last.code, 0);
    EXPECT_EQ(last.failingRuns, 1);  // one resize: the output's
    EXPECT_GT(out.dim(0), 0);
  }
}

}  // namespace
