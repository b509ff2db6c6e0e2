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

// The mask a click edits, in place: rows x cols grey levels (null: there are none to read, and
// the click changes nothing) and labels.
struct MaskImage {
  const std::int16_t* levels;
  std::uint8_t* labels;
  std::int32_t rows, cols;
  std::int32_t top;  // the greatest label in the mask, or -1: EditMask finds it if it needs it
};

struct MaskClick {
  bool given;  // false when the host gave no position: nothing changes
  std::int32_t row, col;
  double growFraction, shrinkFraction;
  std::int32_t mode;
};

// Edits the labels in place and the list of *count thresholds (which has room for one more),
// updating *count. Nothing changes when the click lies outside the image, its level is below 1,
// the mask holds a label above the thresholds' count (or above 254, which no edit makes), or the
// click would create region 255. kNoMemory when the fill's queue can't be had: the labels and
// thresholds are then part-edited, and the caller discards them.
[[nodiscard]] Status EditMask(const MaskImage& image, const MaskClick& click, double* thresholds,
                              std::int32_t* count);

// Zeroes the cells (i, j), i < rows and j < cols, whose mask entry is 0 (mask rows are maskCols
// wide), by the object's kind: a double (1), a complex value (2), or both parts of bin j of a
// packed Hermitian row (3), never its bin cols/2. kNoUsableData for any other kind.
[[nodiscard]] Status ApplyMask(C2DArray* obj, const std::int8_t* mask, std::int32_t maskCols,
                               std::int32_t rows, std::int32_t cols);

}  // namespace zel::tf
