// The numbered regions of a mask: finding a region, its boundary, and the bookkeeping of labels
// and thresholds when regions are created, merged, shrunk away or deleted.
//
// A mask holds one unsigned 8-bit label per pixel: 0 = no region, 1 ... n = region number, with
// the threshold of region L in entry L - 1 of a list of n doubles. Labels stay consecutive from
// 1: removing a region lowers every label above it by one.
//
// Every edit ends in one pass over the image (Relabel): a pixel of the edited selection takes
// one label, every other pixel's old label is mapped through a 256-entry table.
#pragma once

#include <cstdint>

#include "timefreq/host/codes.h"
#include "timefreq/host/flood_fill.h"

namespace zel::tf {

// Region labels are 8-bit and 255 stays unused, so a mask holds at most 254 regions.
inline constexpr std::int32_t kMaxRegions = 254;

struct RegionExtent {
  std::int32_t label;     // 0 when the pixel is in no region
  std::int64_t pixels;    // pixels of the region (0 for label 0)
  std::int32_t firstRow;  // rows holding the region: firstRow .. lastRow
  std::int32_t lastRow;
};

// RegionAt: the label at (row, col) and its selection (selection[p] = 1 where labels[p] is that
// label; all 0 for label 0).
RegionExtent RegionAt(const std::uint8_t* labels, std::int32_t rows, std::int32_t cols,
                      std::int32_t row, std::int32_t col, std::uint8_t* selection);

// RegionBoundary: calls visit(Pixel) for every boundary pixel of the selection within rows
// first .. last: a selected pixel in the outer rows or columns of the image, or one with an
// unselected neighbour. Returns how many there were.
template <class Visit>
std::int64_t RegionBoundary(const std::uint8_t* s, std::int32_t rows, std::int32_t cols,
                            std::int32_t first, std::int32_t last, Visit&& visit) {
  std::int64_t count = 0;
  for (std::int32_t i = first; i <= last; ++i) {
    const std::uint8_t* row = s + static_cast<std::int64_t>(i) * cols;
    const bool outerRow = i == 0 || i == rows - 1;
    for (std::int32_t j = 0; j < cols; ++j) {
      if (row[j] == 0) continue;
      const bool boundary = outerRow || j == 0 || j == cols - 1 || row[j - cols] == 0 ||
                            row[j + cols] == 0 || row[j - 1] == 0 || row[j + 1] == 0;
      if (!boundary) continue;
      ++count;
      visit(Pixel{i, j});
    }
  }
  return count;
}

// The label list of a mask being edited: n thresholds with room for one more, and the mapping
// of old labels to new ones that the edit builds up.
class LabelBook {
 public:
  // thresholds: room for count + 1 entries, holding the count current ones.
  LabelBook(double* thresholds, std::int32_t count);

  std::int32_t count() const { return count_; }
  double threshold(std::int32_t label) const { return thresholds_[label - 1]; }
  const std::uint8_t* mapping() const { return map_; }

  // MergeNewRegion: a region created with threshold g whose selection reached the regions
  // marked in reached[1 .. 255]. Returns the label its pixels take, or 0 when it would need a
  // label past kMaxRegions (nothing is then changed).
  std::int32_t MergeNewRegion(const bool reached[256], double g);
  // MergeGrownRegion: region L regrown with threshold t reached the regions marked in reached.
  // Returns the label of the merged region.
  std::int32_t MergeGrownRegion(std::int32_t L, const bool reached[256], double t);
  // Region L leaves: its pixels map to 0, labels above it drop by one, its entry leaves the list.
  void RemoveRegion(std::int32_t L);
  void SetThreshold(std::int32_t label, double t) { thresholds_[label - 1] = t; }

 private:
  // Merges the regions marked in merged into the smallest of them, with threshold t; the
  // others leave the list. Returns the merged label.
  std::int32_t Merge(const bool merged[256], double t);

  double* thresholds_;
  std::int32_t count_;
  std::uint8_t map_[256];
};

// Relabel: the final pass of an edit, in place over the selection:
//   selection[p] = selection[p] != 0 ? selectedLabel : mapping[labels[p]].
void Relabel(const std::uint8_t* labels, std::int64_t pixels, const std::uint8_t* mapping,
             std::uint8_t selectedLabel, std::uint8_t* selection);

}  // namespace zel::tf
