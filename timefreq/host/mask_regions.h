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
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The runs of one label in a row of labels, found a block of pixels at a time: a run opens at
// a set bit of the block's match bits and closes at the next clear one, so a row costs a compare
// per block and a few bit operations per run, wherever its runs lie.
class RunTracker {
 public:
  // The block of `width` pixels from column `at`, bit k set where pixel at + k has the label.
  template <class Close>
  void Block(std::uint64_t bits, std::int32_t at, int width, Close&& close) {
    const std::uint64_t all = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    int k = 0;
    while (k < width) {
      if (open_ >= 0) {
        const std::uint64_t gaps = (~bits & all) >> k;
        if (gaps == 0) return;  // the run goes on into the next block
        k += std::countr_zero(gaps);
        close(open_, at + k - 1);
        open_ = -1;
      } else {
        const std::uint64_t starts = bits >> k;
        if (starts == 0) return;
        k += std::countr_zero(starts);
        open_ = at + k;
      }
    }
  }
  // Whether a run is open past the last block: it ends at the row's last column.
  bool Open() const { return open_ >= 0; }
  std::int32_t first() const { return open_; }

 private:
  std::int32_t open_ = -1;  // first column of the run being read, or -1
};

// RegionRuns: calls visit(Span) for every run of region L's pixels, row by row. Returns the
// region's pixel count. With top given, it also raises *top to the greatest label of the mask:
// one read of each row serves both, since the pass is bound by reading the mask from memory.
template <class Visit>
std::int64_t RegionRuns(const std::uint8_t* labels, std::int32_t rows, std::int32_t cols,
                        std::uint8_t L, Visit&& visit, std::uint8_t* top = nullptr) {
  std::int64_t pixels = 0;
  std::uint8_t greatest = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(L));
  __m128i high = _mm_setzero_si128();
#endif
  for (std::int32_t i = 0; i < rows; ++i) {
    const std::uint8_t* row = labels + static_cast<std::int64_t>(i) * cols;
    auto close = [&](std::int32_t first, std::int32_t last) {
      pixels += last - first + 1;
      visit(Span{i, first, last});
    };
    RunTracker runs;
    std::int32_t j = 0;
#if defined(__SSE2__)
    // Read in order, the row after next asked for a block at a time: the processor's own
    // fetching stops at each 4 KiB page, about a row (see CopyLabels).
    const std::int64_t ahead = i + 2 < rows ? 2 * static_cast<std::int64_t>(cols) : 0;
    auto match = [&](__m128i v) {
      return static_cast<std::uint64_t>(
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted))));
    };
    for (; j + 64 <= cols; j += 64) {
      if (ahead != 0) __builtin_prefetch(row + j + ahead);
      const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
      const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j + 16));
      const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j + 32));
      const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j + 48));
      high = _mm_max_epu8(high, _mm_max_epu8(_mm_max_epu8(v0, v1), _mm_max_epu8(v2, v3)));
      const __m128i any =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v0, wanted), _mm_cmpeq_epi8(v1, wanted)),
                       _mm_or_si128(_mm_cmpeq_epi8(v2, wanted), _mm_cmpeq_epi8(v3, wanted)));
      // Most blocks hold none of the region and no run is open across them.
      if (_mm_movemask_epi8(any) == 0 && !runs.Open()) continue;
      runs.Block(match(v0) | match(v1) << 16 | match(v2) << 32 | match(v3) << 48, j, 64, close);
    }
    for (; j + 16 <= cols; j += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
      high = _mm_max_epu8(high, v);
      runs.Block(match(v), j, 16, close);
    }
#endif
    for (; j < cols; ++j) {
      greatest = std::max(greatest, row[j]);
      runs.Block(row[j] == L, j, 1, close);
    }
    if (runs.Open()) close(runs.first(), cols - 1);
  }
#if defined(__SSE2__)
  // The sixteen lanes' greatest, folded by halves.
  high = _mm_max_epu8(high, _mm_srli_si128(high, 8));
  high = _mm_max_epu8(high, _mm_srli_si128(high, 4));
  high = _mm_max_epu8(high, _mm_srli_si128(high, 2));
  high = _mm_max_epu8(high, _mm_srli_si128(high, 1));
  greatest = std::max(greatest, static_cast<std::uint8_t>(_mm_cvtsi128_si32(high) & 0xFF));
#endif
  if (top != nullptr) *top = std::max(*top, greatest);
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
