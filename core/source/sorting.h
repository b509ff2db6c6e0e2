// Ordering of doubles: a sort that gives NaN values a defined place (all of them first), and the
// median, which refuses data holding NaN. libchirpa finds the median by quickselect, libwavra by
// sorting a copy (see variant.h); both return the same value.
#pragma once

#include <cstdint>

#include "core/source/status.h"

namespace zel {

// Sorts count values ascending (descending when non-zero), every NaN first as the quiet NaN
// 0x7FF8000000000000 (payloads and signs are not kept). With out non-null and different from
// values, values is copied to out and out is sorted; values is then left as it was.
// 0, or kSizeNotPositive when count <= 0 (nothing written).
[[nodiscard]] Status SortDoubles(double* values, std::int32_t count, std::int32_t descending,
                                 double* out);

// The median of count values, which are left unchanged: the middle value for odd count, the
// midpoint of the two middle values for even count. Returns
//   0                  with *median set;
//   kNaNInData         with *median = quiet NaN when any value is NaN;
//   kSizeNotPositive   when count <= 0 (*median untouched);
//   kNoMemory          when the working copy can't be allocated (*median is then set to the
//                      quiet NaN in libchirpa's build and left untouched in libwavra's).
[[nodiscard]] Status Median(const double* values, std::int32_t count, double* median);

}  // namespace zel
