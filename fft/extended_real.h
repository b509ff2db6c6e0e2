// Extended precision for the tables a plan computes once (twiddles, generic and Rader tables)
// and for the reference transforms of the tests: `ExtendedReal` is long double where it carries
// more than double's 53 bits (x87's 64 on x86-64), and otherwise a double-double, an unevaluated
// sum hi + lo of two doubles with about 106 bits (32-bit ARM, where long double is double).
// The double-double has what the tables need: +, -, * and division by a double, built on the
// error-free transforms TwoSum and TwoProd, and the roots of unity e^(2 pi i k/n) with the
// angle reduced exactly (integer arithmetic on k/n) and a Taylor series in double-double.
#pragma once

#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace zel::fft {

// hi + lo = a + b exactly, hi = fl(a + b). Any magnitudes.
struct SumAndError {
  double hi;
  double lo;
};
constexpr SumAndError TwoSum(double a, double b) noexcept {
  const double s = a + b;
  const double bVirtual = s - a;
  const double aVirtual = s - bVirtual;
  return {s, (a - aVirtual) + (b - bVirtual)};
}
// The same for |a| >= |b| (or a = 0), in three operations.
constexpr SumAndError FastTwoSum(double a, double b) noexcept {
  const double s = a + b;
  return {s, b - (s - a)};
}

// hi + lo = a * b exactly, hi = fl(a * b), barring overflow and underflow of the low part.
// With a fused multiply-add: one rounding of a*b - hi, which is exact.
inline SumAndError TwoProdFma(double a, double b) noexcept {
  const double p = a * b;
  return {p, std::fma(a, b, -p)};
}
// Without one (Dekker): each factor split into two 26-bit halves (Veltkamp), whose products
// are exact. Where the processor has no fused multiply-add (Debian's 32-bit ARM baseline)
// std::fma is a software routine many times slower than these 17 operations.
constexpr SumAndError TwoProdSplit(double a, double b) noexcept {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double ac = kSplitter * a;
  const double aHi = ac - (ac - a);
  const double aLo = a - aHi;
  const double bc = kSplitter * b;
  const double bHi = bc - (bc - b);
  const double bLo = b - bHi;
  const double p = a * b;
  return {p, ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo};
}
// The fused form wherever the processor has the instruction: there it is fast, and there the
// compiler could also fuse the split's products with their subtractions, which would break it.
// Constant evaluation takes the split.
#if defined(FP_FAST_FMA) || defined(__FMA__) || defined(__ARM_FEATURE_FMA)
inline constexpr bool kFusedTwoProd = true;
#else
inline constexpr bool kFusedTwoProd = false;
#endif
constexpr SumAndError TwoProd(double a, double b) noexcept {
  if (std::is_constant_evaluated() || !kFusedTwoProd) return TwoProdSplit(a, b);
  return TwoProdFma(a, b);
}

// hi + lo with |lo| <= ulp(hi)/2, so that static_cast<double> is hi: the double nearest the
// value whenever the pair's error (a few 2^-105 relative) does not straddle a rounding boundary.
struct DoubleDouble {
  double hi = 0;
  double lo = 0;

  constexpr DoubleDouble() noexcept = default;
  constexpr DoubleDouble(double value) noexcept : hi(value) {}  // NOLINT: implicit like a double
  // Integers exactly, including those beyond 2^53 (magnitudes below 2^62).
  template <std::integral Integer>
  constexpr DoubleDouble(Integer value) noexcept  // NOLINT
      : hi(static_cast<double>(value)),
        lo(static_cast<double>(static_cast<std::int64_t>(value) -
                               static_cast<std::int64_t>(static_cast<double>(value)))) {}
  static constexpr DoubleDouble FromPair(double hi, double lo) noexcept {
    const SumAndError s = FastTwoSum(hi, lo);
    DoubleDouble r;
    r.hi = s.hi;
    r.lo = s.lo;
    return r;
  }

  explicit constexpr operator double() const noexcept { return hi; }

  friend constexpr DoubleDouble operator-(const DoubleDouble& a) noexcept {
    DoubleDouble r;
    r.hi = -a.hi;
    r.lo = -a.lo;
    return r;
  }
  // Both parts summed with their errors carried (the accurate addition, not the sloppy one
  // that loses everything when hi parts cancel).
  friend constexpr DoubleDouble operator+(const DoubleDouble& a, const DoubleDouble& b) noexcept {
    const SumAndError high = TwoSum(a.hi, b.hi);
    const SumAndError low = TwoSum(a.lo, b.lo);
    const SumAndError mid = FastTwoSum(high.hi, high.lo + low.hi);
    return FromPair(mid.hi, mid.lo + low.lo);
  }
  friend constexpr DoubleDouble operator-(const DoubleDouble& a, const DoubleDouble& b) noexcept {
    return a + -b;
  }
  friend constexpr DoubleDouble operator*(const DoubleDouble& a, const DoubleDouble& b) noexcept {
    const SumAndError p = TwoProd(a.hi, b.hi);
    return FromPair(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
  }
  // Division by a double (an integer count below 2^53 is one exactly): the first quotient's
  // remainder, exact through TwoProd, gives the correction.
  friend constexpr DoubleDouble operator/(const DoubleDouble& a, double b) noexcept {
    const double q = a.hi / b;
    const SumAndError p = TwoProd(q, b);
    const double remainder = ((a.hi - p.hi) - p.lo) + a.lo;
    return FromPair(q, remainder / b);
  }

  DoubleDouble& operator+=(const DoubleDouble& b) noexcept { return *this = *this + b; }
  DoubleDouble& operator-=(const DoubleDouble& b) noexcept { return *this = *this - b; }
  DoubleDouble& operator*=(const DoubleDouble& b) noexcept { return *this = *this * b; }
  DoubleDouble& operator/=(double b) noexcept { return *this = *this / b; }
};

namespace extended_detail {

// pi/4 and sqrt(1/2) to 106 bits: the double nearest, and the double nearest the rest.
inline constexpr DoubleDouble kQuarterPi =
    DoubleDouble::FromPair(0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55);
inline constexpr DoubleDouble kHalfSqrt2 =
    DoubleDouble::FromPair(0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55);

// (-1)^m / (2m+1)! and (-1)^m / (2m)!, m = 0..kTerms-1, by exact division of 1 by integers.
// With |x| <= pi/8 the first term left out, x^25/25! and x^24/24!, is below 2^-110 of the sums.
inline constexpr int kTerms = 13;
struct SeriesCoefficients {
  DoubleDouble sine[kTerms];
  DoubleDouble cosine[kTerms];
};
constexpr SeriesCoefficients MakeSeriesCoefficients() noexcept {
  SeriesCoefficients c;
  DoubleDouble inverseFactorial = 1.0;  // 1/j!
  for (int j = 0; j < 2 * kTerms; ++j) {
    if (j > 0) inverseFactorial = inverseFactorial / static_cast<double>(j);
    const DoubleDouble term = (j / 2) % 2 == 0 ? inverseFactorial : -inverseFactorial;
    if (j % 2 == 0) {
      c.cosine[j / 2] = term;
    } else {
      c.sine[j / 2] = term;
    }
  }
  return c;
}
inline constexpr SeriesCoefficients kSeries = MakeSeriesCoefficients();

}  // namespace extended_detail

// cos and sin of 2 pi k/n for 0 < n < 2^53 and any k: with 8k mod 8n = q n + r (integers,
// exact), the angle is q pi/4 + (pi/4) r/n, r taken in (-n/2, n/2] so that the remaining angle
// x = (pi/4) r/n lies within pi/8, where the series converges fast. Then, with C + iS = e^(ix):
//   even q: e^(i q pi/4) (C + iS), a multiple of i, so only exchanges and signs;
//   odd q:  e^(i (q-1) pi/4) (C - S + i (C + S)) sqrt(1/2), where C - S and C + S exceed 0.5.
inline void RootOfUnity(std::int64_t k, std::int64_t n, DoubleDouble* cosOut,
                        DoubleDouble* sinOut) noexcept {
  using extended_detail::kSeries;
  using extended_detail::kTerms;
  k %= n;
  if (k < 0) k += n;
  // 8k < 8n: no overflow for n < 2^60.
  std::int64_t q = 8 * k / n;
  std::int64_t r = 8 * k - q * n;
  if (2 * r > n) {
    ++q;
    r -= n;
  }
  const DoubleDouble x = extended_detail::kQuarterPi * (DoubleDouble(r) / static_cast<double>(n));
  const DoubleDouble x2 = x * x;
  DoubleDouble sine = kSeries.sine[kTerms - 1];
  DoubleDouble cosine = kSeries.cosine[kTerms - 1];
  for (int m = kTerms - 2; m >= 0; --m) {
    sine = sine * x2 + kSeries.sine[m];
    cosine = cosine * x2 + kSeries.cosine[m];
  }
  sine = sine * x;
  if (q % 2 != 0) {
    const DoubleDouble c = (cosine - sine) * extended_detail::kHalfSqrt2;
    const DoubleDouble s = (cosine + sine) * extended_detail::kHalfSqrt2;
    cosine = c;
    sine = s;
  }
  switch ((q / 2) % 4) {  // quarter turns: multiply by i^(q/2)
    case 0:
      *cosOut = cosine;
      *sinOut = sine;
      break;
    case 1:
      *cosOut = -sine;
      *sinOut = cosine;
      break;
    case 2:
      *cosOut = -cosine;
      *sinOut = -sine;
      break;
    default:
      *cosOut = sine;
      *sinOut = -cosine;
      break;
  }
}

// The same in long double: the angle 2 pi k/n rounded once to long double, then the library's
// cos and sin. Its 64 bits leave errors near 2^-63 (below 2e-19), far below double's rounding.
inline void RootOfUnity(std::int64_t k, std::int64_t n, long double* cosOut,
                        long double* sinOut) noexcept {
  constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;
  k %= n;
  if (k < 0) k += n;
  const long double angle = kTwoPi * static_cast<long double>(k) / static_cast<long double>(n);
  *cosOut = std::cos(angle);
  *sinOut = std::sin(angle);
}

#if LDBL_MANT_DIG > 53
using ExtendedReal = long double;
#else
using ExtendedReal = DoubleDouble;
#endif

}  // namespace zel::fft
