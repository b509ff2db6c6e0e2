// Levels: with a value range [lo, hi] cut into 256 equal steps s = (hi − lo)/256, level k holds
// the values in [lo + k·s, lo + (k + 1)·s) (the top one also hi and above, level 0 everything
// below lo), so the value axis is {lo + s/2, s}. The clipped fractions of the linear scale are
// found on a histogram of 1000 equal bins, as the library's own rendering finds them.
#include "tools/demo_host/value_levels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace demo {
namespace {

constexpr int kHistogramBins = 1000;

// The level of a value, from (v − lo)/s computed as (v − lo)·(1/s): the cast truncates, which
// for the non-negative quotients left is the floor.
uint8_t Level(double v, double lo, double inverseStep) {
  const double k = (v - lo) * inverseStep;
  if (!(k > 0.0)) return 0;  // below the range, or NaN
  return k >= 255.0 ? 255 : static_cast<uint8_t>(k);
}

template <class Visit>
void ForDrawn(int rows, int cols, int firstCol, int endCol, Visit visit) {
  for (int r = 0; r < rows; ++r) {
    for (int c = firstCol; c < endCol; ++c) visit(static_cast<size_t>(r) * cols + c);
  }
}

// Moves lo up past the lowest clipLow fraction and hi down past the highest clipHigh fraction
// of the finite values drawn (n counts every cell drawn).
void Clip(const double* values, int rows, int cols, int firstCol, int endCol, double clipLow,
          double clipHigh, double* lo, double* hi) {
  const double n = static_cast<double>(rows) * (endCol - firstCol);
  const double low = std::floor(n * clipLow), high = std::floor(n * clipHigh);
  if (low <= 0.0 && high <= 0.0) return;
  const double width = (*hi - *lo) / kHistogramBins;
  std::vector<double> counts(kHistogramBins, 0.0);
  ForDrawn(rows, cols, firstCol, endCol, [&](size_t i) {
    if (!std::isfinite(values[i])) return;
    const int bin = static_cast<int>((values[i] - *lo) / width);
    counts[static_cast<size_t>(std::clamp(bin, 0, kHistogramBins - 1))] += 1.0;
  });
  const double bottom = *lo;
  if (low > 0.0) {
    double running = 0.0;
    for (int b = 0; b < kHistogramBins; ++b) {
      running += counts[static_cast<size_t>(b)];
      if (running >= low) {
        *lo = bottom + (b + 1) * width;
        break;
      }
    }
  }
  if (high > 0.0) {
    double running = 0.0;
    for (int b = kHistogramBins - 1; b >= 0; --b) {
      running += counts[static_cast<size_t>(b)];
      if (running >= high) {
        *hi = bottom + b * width;
        break;
      }
    }
  }
}

}  // namespace

Levels MapToLevels(const double* power, int rows, int cols, int firstCol, int endCol,
                   const LevelSettings& settings) {
  Levels out;
  const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  out.grey.assign(cells, 0);
  double peak = 0.0;
  double lo = std::numeric_limits<double>::max(), hi = -std::numeric_limits<double>::max();
  ForDrawn(rows, cols, firstCol, endCol, [&](size_t i) {
    const double v = power[i];
    if (!std::isfinite(v)) {
      ++out.nonFinite;
      return;
    }
    peak = std::max(peak, v);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  });

  if (settings.decibels) {
    // A silent picture has no peak to measure from: every cell is drawn at the bottom.
    const double reference =
        settings.reference > 0.0 ? settings.reference : (peak > 0.0 ? peak : 1.0);
    const double floor = -settings.dbRange;
    const double step = settings.dbRange / 256.0;
    const double inverseStep = 1.0 / step;
    // 10·log10(v/reference) as one natural logarithm: long signals make tens of millions of
    // cells.
    const double decibelsPerNeper = 10.0 / std::log(10.0);
    const double logReference = std::log(reference);
    if (settings.keepValues) out.values.resize(cells);
    for (size_t i = 0; i < cells; ++i) {
      const double v = power[i];
      double db = floor;
      if (std::isnan(v)) {
        db = v;
      } else if (v > 0.0) {
        db = std::max(decibelsPerNeper * (std::log(v) - logReference), floor);
      }
      out.grey[i] = Level(db, floor, inverseStep);
      if (settings.keepValues) out.values[i] = db;
    }
    out.value = {floor + step / 2.0, step};
    return out;
  }

  if (settings.keepValues) out.values.assign(power, power + cells);
  if (lo > hi) return out;  // nothing finite drawn: all black
  const double nearly = lo != 0.0 ? std::fabs((hi - lo) / lo) : std::fabs(hi);
  if (nearly >= 1e-10) {
    Clip(power, rows, cols, firstCol, endCol, settings.clipLow, settings.clipHigh, &lo, &hi);
  }
  const double spread = lo != 0.0 ? std::fabs((hi - lo) / lo) : std::fabs(hi);
  if (!(hi > lo) || spread < 1e-10) {
    out.value = {lo, 1.0};
    return out;
  }
  const double step = (hi - lo) / 256.0;
  const double inverseStep = 1.0 / step;
  for (size_t i = 0; i < cells; ++i) out.grey[i] = Level(power[i], lo, inverseStep);
  out.value = {lo + step / 2.0, step};
  return out;
}

}  // namespace demo
