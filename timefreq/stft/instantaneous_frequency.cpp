/*
 * Computes the power-weighted mean bin of every row of a row-major matrix, then replaces unusable
 * means by straight lines between usable neighbours, with 0 standing at rows -1 and `rows`.
 */
#include "timefreq/stft/instantaneous_frequency.h"

#include <cmath>

namespace zel::tf {

Status RowMeanFrequencies(const double* S, std::int32_t rows, std::int32_t cols, double* m,
                          double* rowSums) {
  if (rows < 1 || cols < 1) return kSignalTooShort;
  for (std::int32_t t = 0; t < rows; ++t) {
    const double* row = S + static_cast<std::int64_t>(t) * cols;
    double power = 0.0, moment = 0.0;
    for (std::int32_t k = 0; k < cols; ++k) {
      power += row[k];
      moment += k * row[k];
    }
    rowSums[t] = power;
    // A row of zero power gives 0/0, a NaN, which RepairMeans treats as unusable.
    m[t] = moment / power;
  }
  return kOk;
}

void RepairMeans(double* m, std::int32_t rows, std::int32_t cols) {
  auto usable = [&](double v) { return v > 0 && v <= cols - 1; };  // false for NaN
  std::int32_t last = -1;                                          // the last usable row
  double value = 0.0;                                              // and its mean
  for (std::int32_t t = 0; t < rows; ++t) {
    if (!usable(m[t])) continue;
    const std::int32_t gap = t - last;
    if (gap > 1) {
      const double slope = (m[t] - value) / gap;
      // Fills rows last+1 .. t-1 on the line from value at row last to m[t]; before any usable
      // row, last = -1 and value = 0, so with m[2] = 9 the leading run becomes m[0] = 3, m[1] = 6.
      for (std::int32_t s = 1; s < gap; ++s) m[t - s] = m[t] - s * slope;
    }
    last = t;
    value = m[t];
  }
  if (last < rows - 1) {  // down to 0 at row `rows`
    const std::int32_t gap = rows - last;
    for (std::int32_t s = 1; s < gap; ++s) m[rows - s] = s * value / gap;
  }
}

}  // namespace zel::tf
