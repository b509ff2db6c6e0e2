// Moving rows between host arrays and an analysis object: plain copies, the row half-swap that
// moves frequency bin 0 to the middle of a row, and the packed Hermitian rows.
#pragma once

#include <algorithm>
#include <cstdint>

#include "timefreq/host/analysis_object.h"

namespace zel::tf {

// Row half-swap, in place: with h = floor(n / 2), elements j and h + j trade places for j < h.
// For an odd width the last element stays where it is, so the swap is its own inverse.
template <class T>
void HalfSwapRow(T* row, std::int32_t n) {
  const std::int32_t h = n / 2;
  std::swap_ranges(row, row + h, row + h);
}

// Stores rows x cols host elements in obj as the given kind (1 real, 2 complex, 3 packed
// Hermitian from complex input), half-swapping each row first when shift is set.
[[nodiscard]] Status StoreRows(C2DArray* obj, std::int32_t kind, const void* src, std::int32_t rows,
                               std::int32_t cols, bool shift);

// Writes the object's rows to dst (rows x cols doubles for kind 1, complex for kinds 2 and 3).
void LoadRows(const C2DArray* obj, std::int32_t kind, void* dst, bool shift);

}  // namespace zel::tf
