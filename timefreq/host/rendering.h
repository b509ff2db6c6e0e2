// Turning an analysis object's matrix into something a host can show: powers (optionally in dB)
// or an 8-bit grey image whose contrast stretch clips chosen fractions of the lowest and the
// highest values.
#pragma once

#include <cstdint>

#include "timefreq/host/analysis_object.h"

namespace zel::tf {

struct ValueRange {
  double lo, hi;
};

struct Extremes {
  double max, min;                  // NaN when every value is NaN
  std::int64_t maxIndex, minIndex;  // -1 when every value is NaN
};

// Least and greatest finite value; {DBL_MAX, -DBL_MAX} when there is none.
ValueRange FiniteRange(const double* values, std::int64_t n);
// |(b - a)/a| < 1e-10 when a != 0, else b == 0.
bool NearlyEqual(double a, double b);
// Counts of finite values in 1000 equal bins over [lo, hi] (clamped to the end bins).
inline constexpr int kHistogramBins = 1000;
// The power of two by which values are scaled so that the span hi - lo and its 1000th are
// finite normal numbers (1 for every ordinary range).
double RangeScale(double lo, double hi);
void ValueHistogram(const double* values, std::int64_t n, double lo, double hi,
                    std::int64_t* counts);
Extremes MaxMinWithIndex(const double* values, std::int64_t n);

// Levels 0..255 of n values, after clipping floor(n * bottomFraction) values from below and
// floor(n * topFraction) from above; valueAxis gets {first, step}: level k stands for
// first + k * step. kNoMemory when the histogram can't be allocated (image untouched).
[[nodiscard]] Status RenderGrey(const double* values, std::uint8_t* image, std::int64_t n,
                                double* valueAxis, double topFraction, double bottomFraction);

// The object's display matrix (DisplaySize rows x cols) as powers: kind 1 as stored, kind 2 as
// |z|^2, kind 3 as the powers of bins 0 .. cols-1 of each packed Hermitian row.
void FillPowers(const C2DArray* obj, std::int32_t kind, double* power);

// 10 log10(max(v, M / 1e7)) for every cell, M the largest non-NaN value: a 70 dB range.
void ToDecibels(double* values, std::int64_t n);

}  // namespace zel::tf
