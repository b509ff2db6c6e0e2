// Region masks over a displayed time-frequency image. EditMask carries out one click of the
// user on a mask of numbered regions (create, grow, shrink or delete a region); ApplyMask zeroes
// every cell of an analysis object that lies outside the mask's regions.
#pragma once

#include <cstdint>

#include "core/source/memory/allocation.h"
#include "timefreq/host/analysis_object.h"

namespace zel::tf {

inline constexpr std::int32_t kMaskGrow = 0;    // grow a region, or create one outside them
inline constexpr std::int32_t kMaskShrink = 1;  // every other mode deletes

// A mask as the click finds it: rows x cols grey levels and labels, and the n thresholds.
struct MaskState {
  const std::int16_t* levels;
  const std::uint8_t* labels;
  std::int32_t rows, cols;
  const double* thresholds;
  std::int32_t count;
};

struct MaskClick {
  bool given;  // false when the host gave no position: nothing changes
  std::int32_t row, col;
  double growFraction, shrinkFraction;
  std::int32_t mode;
};

// The mask after the click: rows x cols labels and count thresholds.
struct MaskEdit {
  Buffer<std::uint8_t> labels;
  Buffer<double> thresholds;
  std::int32_t count = 0;
  std::int64_t visited = 0;  // pixels that the flood fill took off its queue
};

// Nothing changes (the edit is a copy of the state) when the click lies outside the image, its
// level is below 1, the mask holds a label above the thresholds' count (or above 254, which no
// edit makes), or the click would create region 255. kNoMemory when the work buffers or the
// fill's queue can't be had.
[[nodiscard]] Status EditMask(const MaskState& state, const MaskClick& click, MaskEdit* edit);

// Zeroes the cells (i, j), i < rows and j < cols, whose mask entry is 0 (mask rows are maskCols
// wide), by the object's kind: a double (1), a complex value (2), or both parts of bin j of a
// packed Hermitian row (3), never its bin cols/2. kNoUsableData for any other kind.
[[nodiscard]] Status ApplyMask(C2DArray* obj, const std::int8_t* mask, std::int32_t maskCols,
                               std::int32_t rows, std::int32_t cols);

}  // namespace zel::tf
