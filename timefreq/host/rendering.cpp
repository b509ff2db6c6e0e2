#include "timefreq/host/rendering.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "core/source/memory/allocation.h"

namespace zel::tf {

ValueRange FiniteRange(const double* values, std::int64_t n) {
  ValueRange r{DBL_MAX, -DBL_MAX};
  for (std::int64_t j = 0; j < n; ++j) {
    const double v = values[j];
    if (!std::isfinite(v)) continue;
    if (v < r.lo) r.lo = v;
    if (v > r.hi) r.hi = v;
  }
  return r;
}

bool NearlyEqual(double a, double b) {
  return a != 0 ? std::abs((b - a) / a) < 1e-10 : b == 0;
}

double RangeScale(double lo, double hi) {
  // A power of two, so scaling is exact. A span wider than DBL_MAX (e.g. -1e308 .. 1e308) is
  // quartered, so the span and its bins stay finite; a span so narrow that a 1000th of it
  // would fall below the normal range (values near the subnormals) is magnified. Ranges in
  // between are left as they are, so their bins are exactly (v - lo) / ((hi - lo) / 1000).
  if (!std::isfinite(hi - lo)) return 0.25;
  if (hi - lo < 0x1p-980) return 0x1p900;
  return 1.0;
}

int HistogramBin(double v, double lo, double width) {
  const double at = std::floor((v - lo) / width);
  if (!(at >= 0)) return 0;  // below the range, or NaN: never an index out of the table
  return at > kHistogramBins - 1 ? kHistogramBins - 1 : static_cast<int>(at);
}

void ValueHistogram(const double* values, std::int64_t n, double lo, double hi,
                    std::int64_t* counts) {
  for (int b = 0; b < kHistogramBins; ++b) counts[b] = 0;
  const double scale = RangeScale(lo, hi);
  const double scaledLo = lo * scale;
  const double width = (hi * scale - scaledLo) / kHistogramBins;
  for (std::int64_t j = 0; j < n; ++j) {
    const double v = values[j];
    if (!std::isfinite(v)) continue;
    ++counts[HistogramBin(v * scale, scaledLo, width)];
  }
}

Extremes MaxMinWithIndex(const double* values, std::int64_t n) {
  Extremes e{NAN, NAN, -1, -1};
  for (std::int64_t j = 0; j < n; ++j) {
    const double v = values[j];
    if (std::isnan(v)) continue;
    if (e.maxIndex < 0 || v > e.max) e.max = v, e.maxIndex = j;
    if (e.minIndex < 0 || v < e.min) e.min = v, e.minIndex = j;
  }
  return e;
}

namespace {

// Moves the bounds inward past the clipped counts. Where fewer finite values exist than a count,
// the scan stops at the far end of the histogram (the bound meets the other one).
Status ClipRange(const double* values, std::int64_t n, std::int64_t below, std::int64_t above,
                 ValueRange* r) {
  auto counts = Buffer<std::int64_t>::Allocate(kHistogramBins);
  if (!counts) return kNoMemory;
  ValueHistogram(values, n, r->lo, r->hi, counts.data());
  // Bin edges in the histogram's scaled units, brought back exactly by the power of two.
  const double scale = RangeScale(r->lo, r->hi);
  const double lo = r->lo * scale;
  const double width = (r->hi * scale - lo) / kHistogramBins;
  if (below > 0) {
    std::int64_t running = 0;
    int b = 0;
    while (b < kHistogramBins - 1 && (running += counts[b]) < below) ++b;
    r->lo = (lo + (b + 1) * width) / scale;
  }
  if (above > 0) {
    std::int64_t running = 0;
    int b = kHistogramBins - 1;
    while (b > 0 && (running += counts[b]) < above) --b;
    r->hi = (lo + b * width) / scale;
  }
  return kOk;
}

// The level of v when level k starts at lo + k * step; all three are in the same scaled units.
std::uint8_t Level(double v, double lo, double step) {
  const double steps = (v - lo) / step;
  if (!(steps >= 0)) return 0;  // below the range, -inf or NaN
  return steps >= 256 ? 255 : static_cast<std::uint8_t>(steps);
}

}  // namespace

Status RenderGrey(const double* values, std::uint8_t* image, std::int64_t n, double* valueAxis,
                  double topFraction, double bottomFraction) {
  if (image == nullptr || n < 0) return kOk;
  ValueRange r = FiniteRange(values, n);
  if (r.lo > r.hi) {  // nothing finite to scale by
    for (std::int64_t j = 0; j < n; ++j) image[j] = 0;
    valueAxis[0] = 0.0;
    valueAxis[1] = 1.0;
    return kOk;
  }
  if (!(bottomFraction >= 0 && bottomFraction < 1)) bottomFraction = 0;
  if (!(topFraction >= 0 && topFraction < 1 - bottomFraction)) topFraction = 0;
  if (!NearlyEqual(r.hi, r.lo)) {
    const auto below = static_cast<std::int64_t>(std::floor(n * bottomFraction));
    const auto above = static_cast<std::int64_t>(std::floor(n * topFraction));
    if (below > 0 || above > 0) {
      if (const Status s = ClipRange(values, n, below, above, &r); s != kOk) return s;
    }
  }
  if (NearlyEqual(r.hi, r.lo)) {
    for (std::int64_t j = 0; j < n; ++j) image[j] = 0;
    valueAxis[0] = r.lo;
    valueAxis[1] = 1.0;
    return kOk;
  }
  // Levels in scaled units: a span past DBL_MAX or in the subnormals still gives finite steps.
  const double scale = RangeScale(r.lo, r.hi);
  const double lo = r.lo * scale;
  const double step = (r.hi * scale - lo) * 0.00390625;  // 1/256
  valueAxis[0] = (lo + step / 2) / scale;
  // A step finer than the subnormal spacing is given as that spacing, never as 0.
  valueAxis[1] = std::max(step / scale, std::numeric_limits<double>::denorm_min());
  for (std::int64_t j = 0; j < n; ++j) image[j] = Level(values[j] * scale, lo, step);
  return kOk;
}

void FillPowers(const C2DArray* obj, std::int32_t kind, double* power) {
  const std::int64_t rows = obj->Rows(), cols = obj->Cols();
  if (rows == 0 || cols == 0) return;
  if (kind == kKindReal) {
    const auto* in = static_cast<const double*>(obj->data);
    for (std::int64_t j = 0; j < rows * cols; ++j) power[j] = in[j];
  } else if (kind == kKindComplex) {
    const auto* in = static_cast<const Complex*>(obj->data);
    for (std::int64_t j = 0; j < rows * cols; ++j) power[j] = std::norm(in[j]);
  } else if (kind == kKindHermitian) {
    const std::int64_t width = (cols + 1) / 2;
    for (std::int64_t i = 0; i < rows; ++i) {
      const double* x = static_cast<const double*>(obj->data) + i * cols;
      double* out = power + i * width;
      out[0] = x[0] * x[0];
      for (std::int64_t k = 1; k < width; ++k) out[k] = x[k] * x[k] + x[cols - k] * x[cols - k];
    }
  }
}

void ToDecibels(double* values, std::int64_t n) {
  const Extremes e = MaxMinWithIndex(values, n);
  const double floor = e.max / 1e7;
  for (std::int64_t j = 0; j < n; ++j) {
    const double v = values[j];
    if (std::isnan(v)) continue;
    values[j] = 10 * std::log10(v > floor ? v : floor);
  }
}

}  // namespace zel::tf
