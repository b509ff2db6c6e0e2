// The numbered regions of a mask: finding a region, its boundary, and the bookkeeping of labels
// and thresholds when regions are created, merged, shrunk away or deleted.
//
// A mask holds one unsigned 8-bit label per pixel: 0 = no region, 1 ... n = region number, with
// the threshold of region L in entry L - 1 of a list of n doubles. Labels stay consecutive from
// 1: removing a region lowers every label above it by one.
//
// An edit works on the labels in place: a growing fill gives the pixels it takes in the label
// of the region it grows (a created region: the next free label); when regions were merged or
// removed, the edit ends by mapping every label through a 256-entry table (Relabel).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "timefreq/host/codes.h"
#include "timefreq/host/flood_fill.h"

namespace zel::tf {

// Region labels are 8-bit and 255 stays unused, so a mask holds at most 254 regions.
inline constexpr std::int32_t kMaxRegions = 254;

// RegionAt: the label of the clicked pixel; the region's selection is every pixel with it.
inline std::uint8_t RegionAt(const std::uint8_t* labels, std::int32_t cols, std::int32_t row,
                             std::int32_t col) {
  return labels[static_cast<std::int64_t>(row) * cols + col];
}

struct RegionExtent {
  std::int64_t pixels = 0;    // of the region
  std::int64_t boundary = 0;  // of those, boundary pixels
};

// The greatest of n labels.
std::uint8_t GreatestLabel(const std::uint8_t* labels, std::int64_t n);

// RegionRuns: calls visit(Span) for every run of region L's pixels, row by row. The runs are
// found with memchr, so the image's other pixels cost little. Returns the region's pixel count.
// With top given, it also finds the greatest label of the mask, each row read while at hand.
template <class Visit>
std::int64_t RegionRuns(const std::uint8_t* labels, std::int32_t rows, std::int32_t cols,
                        std::uint8_t L, Visit&& visit, std::uint8_t* top = nullptr) {
  std::int64_t pixels = 0;
  for (std::int32_t i = 0; i < rows; ++i) {
    const std::uint8_t* row = labels + static_cast<std::int64_t>(i) * cols;
    const std::uint8_t* end = row + cols;
    if (i + 2 < rows) {  // read in order: the row after next is asked for (see CopyLabels)
      for (std::int32_t c = 0; c < cols; c += 64) __builtin_prefetch(row + 2 * cols + c);
    }
    if (top != nullptr) *top = std::max(*top, GreatestLabel(row, cols));
    const std::uint8_t* at = row;
    while ((at = static_cast<const std::uint8_t*>(std::memchr(at, L, end - at))) != nullptr) {
      const std::uint8_t* first = at;
      while (at != end && *at == L) ++at;
      pixels += at - first;
      visit(
          Span{i, static_cast<std::int32_t>(first - row), static_cast<std::int32_t>(at - row) - 1});
      if (at == end) break;
    }
  }
  return pixels;
}

// RegionBoundary: calls visit(Span) for every run of boundary pixels of region L: pixels of the
// region in the outer rows or columns of the image, or with a neighbour outside the region.
template <class Visit>
RegionExtent RegionBoundary(const std::uint8_t* labels, std::int32_t rows, std::int32_t cols,
                            std::uint8_t L, Visit&& visit, std::uint8_t* top = nullptr) {
  RegionExtent r;
  r.pixels = RegionRuns(
      labels, rows, cols, L,
      [&](Span run) {
        const std::uint8_t* row = labels + static_cast<std::int64_t>(run.row) * cols;
        const bool outerRow = run.row == 0 || run.row == rows - 1;
        // The ends of a run have a neighbour outside the region, or lie in an outer column.
        std::int32_t open = -1;  // first column of the boundary run being gathered
        for (std::int32_t j = run.first; j <= run.last; ++j) {
          const bool boundary = outerRow || j == run.first || j == run.last || row[j - cols] != L ||
                                row[j + cols] != L;
          if (boundary && open < 0) open = j;
          if (!boundary && open >= 0) {
            visit(Span{run.row, open, j - 1});
            r.boundary += j - open;
            open = -1;
          }
        }
        if (open >= 0) {
          visit(Span{run.row, open, run.last});
          r.boundary += run.last + 1 - open;
        }
      },
      top);
  return r;
}

// Copies n labels and returns the greatest.
std::uint8_t CopyLabels(std::uint8_t* __restrict dst, const std::uint8_t* __restrict src,
                        std::int64_t n);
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

// True when the mapping leaves every label 0 .. 255 as it is.
bool KeepsEveryLabel(const std::uint8_t* mapping);

// Relabel: labels[p] = mapping[labels[p]] for every pixel.
void Relabel(std::uint8_t* labels, std::int64_t pixels, const std::uint8_t* mapping);

}  // namespace zel::tf
