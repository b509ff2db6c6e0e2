// The numbered regions of a mask: finding a region, its boundary, and the bookkeeping of labels
// and thresholds when regions are created, merged, shrunk away or deleted.
//
// A mask holds one unsigned 8-bit label per pixel: 0 = no region, 1 ... n = region number, with
// the threshold of region L in entry L - 1 of a list of n doubles. Labels stay consecutive from
// 1: removing a region lowers every label above it by one.
//
// An edit works on a copy of the labels: a growing fill gives the pixels it takes in the label
// of the region it grows (a created region: the next free label); when regions were merged or
// removed, the edit ends by mapping every label through a 256-entry table (Relabel).
#pragma once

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

// RegionBoundary: calls visit(Pixel) for every boundary pixel of region L: a pixel of the region
// in the outer rows or columns of the image, or one with a neighbour outside the region. The
// region's pixels are found with memchr, so the image's other pixels cost little.
template <class Visit>
RegionExtent RegionBoundary(const std::uint8_t* labels, std::int32_t rows, std::int32_t cols,
                            std::uint8_t L, Visit&& visit) {
  RegionExtent r;
  for (std::int32_t i = 0; i < rows; ++i) {
    const std::uint8_t* row = labels + static_cast<std::int64_t>(i) * cols;
    const bool outerRow = i == 0 || i == rows - 1;
    const std::uint8_t* at = row;
    const std::uint8_t* end = row + cols;
    // memchr finds the start of each run of the region's pixels; the run is walked directly.
    while ((at = static_cast<const std::uint8_t*>(std::memchr(at, L, end - at))) != nullptr) {
      for (; at != end && *at == L; ++at) {
        const auto j = static_cast<std::int32_t>(at - row);
        ++r.pixels;
        if (outerRow || j == 0 || j == cols - 1 || row[j - cols] != L || row[j + cols] != L ||
            row[j - 1] != L || row[j + 1] != L) {
          ++r.boundary;
          visit(Pixel{i, j});
        }
      }
      if (at == end) break;
    }
  }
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
