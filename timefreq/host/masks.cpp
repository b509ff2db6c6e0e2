#include "timefreq/host/masks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hostarrays/host_array.h"
#include "timefreq/host/flood_fill.h"
#include "timefreq/host/mask_regions.h"

namespace zel::tf {
namespace {

// New thresholds of a region of threshold t: growing lowers it by at least 1 (never below 1),
// shrinking raises it by at least 1 (never above 255). fmin and fmax pass over a NaN fraction.
double GrownThreshold(double t, double growFraction) {
  return std::fmax(std::fmin(t - 1, (1 - growFraction) * t), 1.0);
}
double ShrunkThreshold(double t, double shrinkFraction) {
  return std::fmin(std::fmax(t + 1, t + shrinkFraction * t), 255.0);
}

// One click, worked on the labels in place.
class Editor {
 public:
  Editor(const MaskImage& m, double* thresholds, std::int32_t count)
      : m_(m),
        pixels_(static_cast<std::int64_t>(m.rows) * m.cols),
        fill_{m.levels, m.labels, m.rows, m.cols},
        book_(thresholds, count),
        most_(std::min(count, kMaxRegions)) {}

  Status Run(const MaskClick& click, std::int32_t* count) {
    const std::uint8_t L = RegionAt(m_.labels, m_.cols, click.row, click.col);
    if (L > most_) return kOk;  // a label with no threshold: nothing changes
    Status st = kOk;
    if (L == 0) {
      if (click.mode == kMaskGrow && Known()) {
        st = Create(click, m_.levels[static_cast<std::int64_t>(click.row) * m_.cols + click.col]);
      }
    } else if (click.mode == kMaskGrow) {
      st = Grow(L, GrownThreshold(book_.threshold(L), click.growFraction));
    } else if (click.mode == kMaskShrink) {
      st = Shrink(L, ShrunkThreshold(book_.threshold(L), click.shrinkFraction));
    } else if (Known()) {
      book_.RemoveRegion(L);  // delete: the region's pixels become 0, the labels above it drop
      Relabel(m_.labels, pixels_, book_.mapping());
    }
    if (st == kOk) *count = book_.count();
    return st;
  }

 private:
  // The created region grows under a label no pixel carries: the next one (its final label
  // unless it reaches other regions and merges with them), or 255 once 254 are in use.
  Status Create(const MaskClick& click, double g) {
    const auto next = static_cast<std::uint8_t>(std::min(book_.count() + 1, 255));
    m_.labels[static_cast<std::int64_t>(click.row) * m_.cols + click.col] = next;
    SpanRing queue;
    if (!queue.Reserve(1, pixels_) || !queue.Push({click.row, click.col, click.col})) {
      return kNoMemory;
    }
    bool reached[256] = {};
    if (const Status st = FloodGrow(fill_, g, next, queue, reached, nullptr); st != kOk) return st;
    reached[0] = false;
    const std::int32_t label = book_.MergeNewRegion(reached, g);
    if (label == 0) {
      // Region 255 would be needed: the click changes nothing. It reached no region, and no
      // pixel was labelled 255 before, so every pixel labelled 255 now was 0.
      std::uint8_t undo[256];
      for (int j = 0; j < 256; ++j) undo[j] = static_cast<std::uint8_t>(j);
      undo[next] = 0;
      Relabel(m_.labels, pixels_, undo);
      return kOk;
    }
    return Settle(next, label);
  }

  // The fill starts from every run of the region's pixels: it searches around each, and what
  // lies around a pixel inside the region is the region itself, so this reaches what starting
  // from the boundary pixels would, in one pass over the mask (which checks its labels too).
  Status Grow(std::uint8_t L, double t) {
    SpanRing queue;
    bool ok = queue.Reserve(1, pixels_);
    std::uint8_t top = 0;
    RegionRuns(
        m_.labels, m_.rows, m_.cols, L, [&](Span run) { ok = ok && queue.Push(run); }, Top(&top));
    if (!Known(top)) return kOk;
    if (!ok) return kNoMemory;
    bool reached[256] = {};
    if (const Status st = FloodGrow(fill_, t, L, queue, reached, nullptr); st != kOk) return st;
    return Settle(L, book_.MergeGrownRegion(L, reached, t));
  }

  // The pixels that grew under the label grownAs belong to the region labelled label; when
  // regions were merged (or the labels differ), every label is mapped.
  Status Settle(std::uint8_t grownAs, std::int32_t label) {
    std::uint8_t mapping[256];
    std::memcpy(mapping, book_.mapping(), sizeof mapping);
    mapping[grownAs] = static_cast<std::uint8_t>(label);
    if (!KeepsEveryLabel(mapping)) Relabel(m_.labels, pixels_, mapping);
    return kOk;
  }

  Status Shrink(std::uint8_t L, double t) {
    SpanRing queue;
    bool ok = queue.Reserve(1, pixels_);
    std::uint8_t top = 0;
    const RegionExtent region = RegionBoundary(
        m_.labels, m_.rows, m_.cols, L, [&](Span s) { ok = ok && queue.Push(s); }, Top(&top));
    if (!Known(top)) return kOk;
    if (!ok) return kNoMemory;
    // The seeds leave the region once all are found (finding them reads the region).
    queue.ForEach([&](Span s) {
      std::memset(m_.labels + static_cast<std::int64_t>(s.row) * m_.cols + s.first, 0,
                  static_cast<std::size_t>(s.last - s.first + 1));
    });
    std::int64_t left = 0;
    if (const Status st = FloodShrink(fill_, t, L, queue, &left); st != kOk) return st;
    if (region.boundary + left == region.pixels) {  // nothing stays: the region goes
      book_.RemoveRegion(L);
      Relabel(m_.labels, pixels_, book_.mapping());
      return kOk;
    }
    book_.SetThreshold(L, t);
    return kOk;
  }

  // Whether every label of the mask has a threshold (labels above the thresholds' count, or
  // above 254, have none to work with), from the greatest label when the caller knew it, from
  // top (found by a pass that read the whole mask anyway) or from a pass of its own.
  bool Known(std::int32_t top = -1) const {
    if (m_.top >= 0) top = m_.top;
    if (top < 0) top = GreatestLabel(m_.labels, pixels_);
    return top <= most_;
  }
  // Where a pass over the mask is to note its greatest label: nowhere when it is known.
  std::uint8_t* Top(std::uint8_t* top) const { return m_.top >= 0 ? nullptr : top; }

  const MaskImage& m_;
  std::int64_t pixels_;
  FillImage fill_;
  LabelBook book_;
  std::int32_t most_;  // labels past it have no threshold
};

}  // namespace

Status EditMask(const MaskImage& image, const MaskClick& click, double* thresholds,
                std::int32_t* count) {
  const bool inside = click.given && click.row >= 0 && click.row < image.rows && click.col >= 0 &&
                      click.col < image.cols;
  if (!inside || image.levels == nullptr ||
      image.levels[static_cast<std::int64_t>(click.row) * image.cols + click.col] < 1) {
    return kOk;
  }
  return Editor(image, thresholds, *count).Run(click, count);
}

Status ApplyMask(C2DArray* obj, const std::int8_t* mask, std::int32_t maskCols, std::int32_t rows,
                 std::int32_t cols) {
  const std::int32_t kind = obj->info->kind;
  const std::int32_t width = obj->Cols();  // of the stored rows: C_full for kind 3
  const std::int32_t wanted = kind == kKindComplex ? host::kTypeComplex : host::kTypeDouble;
  if (kind < kKindReal || kind > kKindHermitian || obj->elementType != wanted) {
    return kNoUsableData;
  }
  for (std::int32_t i = 0; i < rows; ++i) {
    const std::int8_t* on = mask + static_cast<std::int64_t>(i) * maskCols;
    const std::int64_t start = static_cast<std::int64_t>(i) * width;
    for (std::int32_t j = 0; j < cols; ++j) {
      if (on[j] != 0) continue;
      if (kind == kKindComplex) {
        static_cast<Complex*>(obj->data)[start + j] = Complex(0, 0);
        continue;
      }
      double* row = static_cast<double*>(obj->data) + start;
      row[j] = 0;
      // Bin j >= 1 of a packed row keeps its imaginary part at width - j.
      if (kind == kKindHermitian && j >= 1) row[width - j] = 0;
    }
  }
  return kOk;
}

}  // namespace zel::tf
