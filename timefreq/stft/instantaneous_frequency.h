// Instantaneous frequency from a real time-frequency matrix: the power-weighted mean bin of
// every row, with unusable rows bridged by straight lines.
#pragma once

#include <cstdint>

#include "timefreq/host/codes.h"

namespace zel::tf {

// m[t] = sum_k k S[t][k] / sum_k S[t][k]; rowSums[t] receives the denominators. Code 1 when the
// matrix has no rows or no columns.
[[nodiscard]] Status RowMeanFrequencies(const double* S, std::int32_t rows, std::int32_t cols,
                                        double* m, double* rowSums);

// A mean is usable when 0 < m <= cols - 1 (not NaN). Unusable runs are replaced by the line
// between their usable neighbours; a leading run starts from 0 at row -1, a trailing run ends
// at 0 at row `rows`; with no usable row every value is 0.
//
//   m:   ?  ?  9  .  ?  .  8  ?  ?        ? unusable
//        3  6  9        ...  8  16/3 8/3  (rows = 9 here: 8 * 2/3, 8 * 1/3)
void RepairMeans(double* m, std::int32_t rows, std::int32_t cols);

}  // namespace zel::tf
