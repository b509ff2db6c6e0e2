// Boundary extension: every mode against a direct construction from the definition of the mode,
// for signals shorter than, as long as and longer than the extension, real and complex; the
// worked examples; argument codes in the order they are checked; out-of-memory paths.
#include "core/source/extension.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/fault_injection.h"

namespace zel {
namespace {

constexpr double kGuard = -12345.678;  // written around the outputs to catch stray writes
constexpr int kGuardCount = 3;

// An output array of e elements with guard values on both sides.
struct Guarded {
  explicit Guarded(std::int64_t e)
      : storage(static_cast<std::size_t>(e + 2 * kGuardCount), kGuard) {}
  double* data() { return storage.data() + kGuardCount; }
  double operator[](std::int64_t i) const {
    return storage[static_cast<std::size_t>(i + kGuardCount)];
  }
  bool Untouched() const {
    for (double v : storage) {
      if (v != kGuard) return false;
    }
    return true;
  }
  bool GuardsIntact(std::int64_t e) const {
    for (int g = 0; g < kGuardCount; ++g) {
      if (storage[g] != kGuard || storage[static_cast<std::size_t>(e + kGuardCount + g)] != kGuard)
        return false;
    }
    return true;
  }
  std::vector<double> storage;
};

// Lagrange interpolation through (t[i], y[i]), a formula independent of the routine's.
long double Interpolate(const long double* t, const long double* y, int points, long double at) {
  long double sum = 0;
  for (int i = 0; i < points; ++i) {
    long double term = y[i];
    for (int m = 0; m < points; ++m) {
      if (m != i) term *= (at - t[m]) / (t[i] - t[m]);
    }
    sum += term;
  }
  return sum;
}

// The extension written straight from the table of modes: left[E-1-k] and right[k].
void Reference(const std::vector<double>& x, std::int32_t mode, std::int64_t e,
               std::vector<double>* left, std::vector<double>* right) {
  const std::int64_t len = static_cast<std::int64_t>(x.size());
  auto at = [&](std::int64_t j) {
    return j >= 0 && j < len ? x[static_cast<std::size_t>(j)] : 0.0;
  };
  left->assign(static_cast<std::size_t>(e), 0.0);
  right->assign(static_cast<std::size_t>(e), 0.0);
  for (std::int64_t k = 0; k < e; ++k) {
    double l = 0, r = 0;
    switch (mode) {
      case ExtSymmetric:
        l = k < len ? at(k) : 0.0;
        r = k < len ? at(len - 1 - k) : 0.0;
        break;
      case ExtPeriodic:
        l = at(len - 1 - k % len);
        r = at(k % len);
        break;
      case ExtWindowedSymmetric: {
        const double h =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(e - 1 + k) /
                                 static_cast<double>(2 * e + 1));
        l = h * at(k);
        r = h * at(len - 1 - k);
        break;
      }
      case ExtLinear:
      case ExtQuadratic: {
        const int points = mode == ExtLinear ? 2 : 3;
        long double tl[3], yl[3], tr[3], yr[3];
        for (int i = 0; i < points; ++i) {
          tl[i] = static_cast<long double>(e + i);  // x[0] sits at position E
          yl[i] = at(i);
          tr[i] = -1.0L - i;  // x[len-1] sits at position -1
          yr[i] = at(len - 1 - i);
        }
        // left[j] = p(j), right[j] = q(j)
        (*left)[static_cast<std::size_t>(e - 1 - k)] =
            static_cast<double>(Interpolate(tl, yl, points, static_cast<long double>(e - 1 - k)));
        r = static_cast<double>(Interpolate(tr, yr, points, static_cast<long double>(k)));
        (*right)[static_cast<std::size_t>(k)] = r;
        continue;
      }
      default:
        break;
    }
    (*left)[static_cast<std::size_t>(e - 1 - k)] = l;
    (*right)[static_cast<std::size_t>(k)] = r;
  }
}

std::vector<double> TestSignal(std::int64_t len, double phase) {
  std::vector<double> x(static_cast<std::size_t>(len));
  for (std::int64_t i = 0; i < len; ++i)
    x[static_cast<std::size_t>(i)] = std::sin(1.7 * i + phase) * 3 + 0.25 * i;
  return x;
}

// Modes 3, 5 and 6 compute (a window recurrence, a fit); the rest copy exactly.
double Tolerance(std::int32_t mode, const std::vector<double>& want) {
  if (mode == ExtZero || mode == ExtSymmetric || mode == ExtPeriodic) return 0.0;
  double scale = 1.0;
  for (double v : want) scale = std::max(scale, std::abs(v));
  return 1e-13 * scale;
}

struct Size {
  std::int32_t len, e;
};
// Signal shorter than, as long as and longer than the extension; the smallest signals each mode
// accepts; E = 1.
constexpr Size kSizes[] = {{1, 4}, {2, 5}, {3, 7}, {3, 3},   {5, 5},  {8, 3},
                           {9, 1}, {1, 1}, {4, 2}, {17, 40}, {40, 17}};
constexpr std::int32_t kProducedModes[] = {
    ExtZero, ExtSymmetric, ExtPeriodic, ExtWindowedSymmetric, ExtLinear, ExtQuadratic};

TEST(ExtendBoundaries, EveryModeMatchesItsDefinition) {
  for (std::int32_t mode : kProducedModes) {
    for (const Size& s : kSizes) {
      if ((mode == ExtLinear && s.len < 2) || (mode == ExtQuadratic && s.len < 3)) continue;
      SCOPED_TRACE(::testing::Message() << "mode " << mode << ", len " << s.len << ", E " << s.e);
      const std::vector<double> x = TestSignal(s.len, 0.3);
      std::vector<double> want_left, want_right;
      Reference(x, mode, s.e, &want_left, &want_right);
      Guarded left(s.e), right(s.e);
      ASSERT_EQ(ExtendBoundaries(x.data(), s.len, mode, s.e, left.data(), right.data()), kOk);
      EXPECT_TRUE(left.GuardsIntact(s.e));
      EXPECT_TRUE(right.GuardsIntact(s.e));
      const double tol_l = Tolerance(mode, want_left), tol_r = Tolerance(mode, want_right);
      for (std::int32_t k = 0; k < s.e; ++k) {
        EXPECT_NEAR(left[k], want_left[static_cast<std::size_t>(k)], tol_l) << "left " << k;
        EXPECT_NEAR(right[k], want_right[static_cast<std::size_t>(k)], tol_r) << "right " << k;
      }
    }
  }
}

TEST(ExtendBoundariesComplex, EveryModeExtendsRealAndImaginaryPartsAsTwoSignals) {
  for (std::int32_t mode : kProducedModes) {
    for (const Size& s : kSizes) {
      if ((mode == ExtLinear && s.len < 2) || (mode == ExtQuadratic && s.len < 3)) continue;
      SCOPED_TRACE(::testing::Message() << "mode " << mode << ", len " << s.len << ", E " << s.e);
      const std::vector<double> re = TestSignal(s.len, 0.3), im = TestSignal(s.len, 2.0);
      std::vector<double> x(2 * re.size());
      for (std::size_t i = 0; i < re.size(); ++i) {
        x[2 * i] = re[i];
        x[2 * i + 1] = -2 * im[i];
      }
      std::vector<double> im_scaled = im;
      for (double& v : im_scaled) v *= -2;
      std::vector<double> want[2][2];  // [part][left, right]
      Reference(re, mode, s.e, &want[0][0], &want[0][1]);
      Reference(im_scaled, mode, s.e, &want[1][0], &want[1][1]);
      Guarded left(2 * s.e), right(2 * s.e);
      ASSERT_EQ(ExtendBoundariesComplex(x.data(), s.len, mode, s.e, left.data(), right.data()),
                kOk);
      EXPECT_TRUE(left.GuardsIntact(2 * s.e));
      EXPECT_TRUE(right.GuardsIntact(2 * s.e));
      for (int part = 0; part < 2; ++part) {
        const double tol_l = Tolerance(mode, want[part][0]), tol_r = Tolerance(mode, want[part][1]);
        for (std::int32_t k = 0; k < s.e; ++k) {
          EXPECT_NEAR(left[2 * k + part], want[part][0][static_cast<std::size_t>(k)], tol_l)
              << "left " << k << " part " << part;
          EXPECT_NEAR(right[2 * k + part], want[part][1][static_cast<std::size_t>(k)], tol_r)
              << "right " << k << " part " << part;
        }
      }
    }
  }
}

// The worked examples, with left given from left[0] to left[E-1].
TEST(ExtendBoundaries, WorkedExamples) {
  struct Case {
    const char* what;
    std::vector<double> x;
    std::int32_t mode, e;
    std::vector<double> left, right;
  };
  const double a = 10, b = 20, c = 30;  // x0, x1, x2
  const Case cases[] = {
      //            2 3 1 2 3 | 1 2 3 | 1 2 3 1 2
      {"periodic, len 3 < E 5", {a, b, c}, ExtPeriodic, 5, {b, c, a, b, c}, {a, b, c, a, b}},
      //                0 0 2 1 | 1 2 | 2 1 0 0
      {"mirror, len 2 < E 4", {a, b}, ExtSymmetric, 4, {0, 0, b, a}, {b, a, 0, 0}},
      //              0 0 3 2 1 | 1 2 3 | 3 2 1 0 0
      {"mirror, len 3 < E 5", {a, b, c}, ExtSymmetric, 5, {0, 0, c, b, a}, {c, b, a, 0, 0}},
      //                    -1 0 | 1 2 3 4 | 5 6
      {"linear", {1, 2, 3, 4}, ExtLinear, 2, {-1, 0}, {5, 6}},
      //                  1 | 0 1 4 9 16 | 25
      {"quadratic", {0, 1, 4, 9, 16}, ExtQuadratic, 1, {1}, {25}},
      // 9 4 1 | 0 1 4 9 | 16 25 36: a parabola continues itself
      {"quadratic, E 3", {0, 1, 4, 9}, ExtQuadratic, 3, {9, 4, 1}, {16, 25, 36}},
      //                             0 | a b c | 0   (H = 0, 0.75, 0.75; weight H[0] = 0)
      {"tapered mirror, E 1", {a, b, c}, ExtWindowedSymmetric, 1, {0}, {0}},
      {"zero", {a, b, c}, ExtZero, 2, {0, 0}, {0, 0}},
      // The pictures in extension.h.
      {"linear, E 5", {1, 2, 3}, ExtLinear, 5, {-4, -3, -2, -1, 0}, {4, 5, 6, 7, 8}},
      {"quadratic, E 5", {1, 4, 9}, ExtQuadratic, 5, {16, 9, 4, 1, 0}, {16, 25, 36, 49, 64}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Guarded left(t.e), right(t.e);
    ASSERT_EQ(ExtendBoundaries(t.x.data(), static_cast<std::int32_t>(t.x.size()), t.mode, t.e,
                               left.data(), right.data()),
              kOk);
    for (std::int32_t k = 0; k < t.e; ++k) {
      EXPECT_DOUBLE_EQ(left[k], t.left[static_cast<std::size_t>(k)]) << "left " << k;
      EXPECT_DOUBLE_EQ(right[k], t.right[static_cast<std::size_t>(k)]) << "right " << k;
    }
  }
}

// The taper H has its peak between H[E] and H[E+1]: the mirrored sample next to the signal is
// weighted less than the two after it, and the far end falls off towards 0.
TEST(ExtendBoundaries, TaperWeightsRiseThenFall) {
  const std::int32_t e = 6;
  const std::vector<double> ones(10, 1.0);
  Guarded left(e), right(e);
  ASSERT_EQ(ExtendBoundaries(ones.data(), 10, ExtWindowedSymmetric, e, left.data(), right.data()),
            kOk);
  EXPECT_LT(right[0], right[1]);
  EXPECT_NEAR(right[1], right[2], 1e-15);  // H[E] = H[E+1], either side of the peak
  EXPECT_GT(right[2], right[3]);
  EXPECT_GT(right[e - 2], right[e - 1]);
  for (std::int32_t k = 0; k < e; ++k) EXPECT_EQ(left[e - 1 - k], right[k]) << k;
}

// Each row: arguments -> the code of the first check that fails, nothing written.
TEST(ExtendBoundaries, ArgumentCodesInCheckOrder) {
  struct Case {
    std::int32_t mode, len, e;
    Status code;
  };
  const Case cases[] = {
      {ExtUser, 5, 3, kExtensionBadMode},
      {ExtUser, 0, -1, kExtensionBadMode},  // the mode is checked before the sizes
      {7, 5, 3, kExtensionBadMode},
      {-1, 5, 3, kExtensionBadMode},
      {INT32_MIN, 5, 3, kExtensionBadMode},
      {ExtZero, 0, 3, kExtensionTooShort},
      {ExtPeriodic, -4, 3, kExtensionTooShort},
      {ExtSymmetric, 5, -1, kExtensionTooShort},
      {ExtLinear, 1, 3, kExtensionTooShort},
      {ExtQuadratic, 2, 3, kExtensionTooShort},
      {ExtQuadratic, 2, 0, kExtensionTooShort},
      {ExtWindowedSymmetric, 5, INT32_MAX, kNoMemory},  // a taper of 2E + 1 > 2^31 - 1 samples
  };
  const double x[5] = {1, 2, 3, 4, 5};
  for (const Case& t : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << t.mode << ", len " << t.len << ", E " << t.e);
    Guarded left(3), right(3);
    EXPECT_EQ(ExtendBoundaries(x, t.len, t.mode, t.e, left.data(), right.data()), t.code);
    EXPECT_EQ(ExtendBoundariesComplex(x, t.len, t.mode, t.e, left.data(), right.data()), t.code);
    EXPECT_TRUE(left.Untouched());
    EXPECT_TRUE(right.Untouched());
  }
}

TEST(ExtendBoundaries, ZeroExtensionWritesNothing) {
  const double x[6] = {1, 2, 3, 4, 5, 6};  // six real or three complex samples
  for (std::int32_t mode : kProducedModes) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(ExtendBoundaries(x, 6, mode, 0, nullptr, nullptr), kOk);
    EXPECT_EQ(ExtendBoundariesComplex(x, 3, mode, 0, nullptr, nullptr), kOk);
  }
}

// Only the tapered mirror allocates (the taper and the window's phasors); every failure returns
// kNoMemory with nothing written and nothing leaked, and the run without failure is complete.
TEST(ExtendBoundaries, TaperAllocationFailuresWriteNothing) {
  const std::vector<double> x = TestSignal(7, 0.1);
  for (int complex = 0; complex < 2; ++complex) {
    SCOPED_TRACE(complex ? "complex" : "real");
    const std::int32_t e = 5;
    const std::int64_t out = complex ? 2 * e : e;
    Guarded left(out), right(out);
    const auto last = test::FailEachAllocation(
        [&] {
          left = Guarded(out);
          right = Guarded(out);
          return complex ? ExtendBoundariesComplex(x.data(), 3, ExtWindowedSymmetric, e,
                                                   left.data(), right.data())
                         : ExtendBoundaries(x.data(), 7, ExtWindowedSymmetric, e, left.data(),
                                            right.data());
        },
        kNoMemory,
        [&](long k) {
          EXPECT_TRUE(left.Untouched()) << k;
          EXPECT_TRUE(right.Untouched()) << k;
        });
    ASSERT_EQ(last.code, kOk);
    EXPECT_EQ(last.blocksAdded, 0);
    EXPECT_EQ(last.failingRuns, 2);  // both allocations were driven to failure
    EXPECT_NE(right[0], kGuard);
    EXPECT_NE(left[out - 1], kGuard);
    EXPECT_TRUE(left.GuardsIntact(out));
    EXPECT_TRUE(right.GuardsIntact(out));
  }
  // The other modes need no working memory at all.
  for (std::int32_t mode : {ExtZero, ExtSymmetric, ExtPeriodic, ExtLinear, ExtQuadratic}) {
    SCOPED_TRACE(mode);
    double left[4], right[4];
    const auto last = test::FailEachAllocation(
        [&] { return ExtendBoundaries(x.data(), 7, mode, 4, left, right); }, kNoMemory,
        [](long) {});
    EXPECT_EQ(last.code, kOk);
    EXPECT_EQ(last.blocksAdded, 0);
    EXPECT_EQ(last.failingRuns, 0);
  }
}

}  // namespace
}  // namespace zel
