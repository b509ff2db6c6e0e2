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

// One click, worked on the copy of the labels in edit->labels.
class Editor {
 public:
  Editor(const MaskState& s, MaskEdit* e)
      : s_(s),
        e_(e),
        pixels_(static_cast<std::int64_t>(s.rows) * s.cols),
        image_{s.levels, e->labels.data(), s.rows, s.cols},
        book_(e->thresholds.data(), s.count) {}

  Status Run(const MaskClick& click) {
    std::uint8_t* labels = e_->labels.data();
    const std::int64_t at = static_cast<std::int64_t>(click.row) * s_.cols + click.col;
    const std::uint8_t L = RegionAt(labels, s_.cols, click.row, click.col);
    if (L == 0) {
      if (click.mode != kMaskGrow) return Finish();
      return Create(click, s_.levels[at]);
    }
    const double t = book_.threshold(L);
    if (click.mode == kMaskGrow) return Grow(L, GrownThreshold(t, click.growFraction));
    if (click.mode == kMaskShrink) return Shrink(L, ShrunkThreshold(t, click.shrinkFraction));
    book_.RemoveRegion(L);  // delete: the region's pixels become 0, the labels above it drop
    Relabel(labels, pixels_, book_.mapping());
    return Finish();
  }

  // The labels as they came: the copy is restored (a click that changes nothing).
  Status Unchanged() {
    if (pixels_ > 0) std::memcpy(e_->labels.data(), s_.labels, static_cast<std::size_t>(pixels_));
    book_ = LabelBook(e_->thresholds.data(), s_.count);
    return Finish();
  }

 private:
  // The created region grows under a label no pixel carries: the next one (its final label
  // unless it reaches other regions and merges with them), or 255 once 254 are in use.
  Status Create(const MaskClick& click, double g) {
    std::uint8_t* labels = e_->labels.data();
    const auto next = static_cast<std::uint8_t>(std::min(book_.count() + 1, 255));
    bool reached[256] = {};
    labels[static_cast<std::int64_t>(click.row) * s_.cols + click.col] = next;
    PixelRing queue;
    if (!queue.Reserve(1, pixels_) || !queue.Push({click.row, click.col})) return kNoMemory;
    if (const Status st = FloodGrow(image_, g, next, queue, reached, &e_->visited); st != kOk) {
      return st;
    }
    reached[0] = false;
    const std::int32_t label = book_.MergeNewRegion(reached, g);
    if (label == 0) return Unchanged();  // region 255 would be needed
    return Settle(next, label);
  }

  // Queues the boundary pixels of region L as seeds: counted first, so that the queue starts at
  // four times their number. Returns the region's extent, or pixels < 0 when out of memory.
  RegionExtent QueueBoundary(std::uint8_t L, PixelRing& queue) {
    const std::uint8_t* labels = e_->labels.data();
    RegionExtent region = RegionBoundary(labels, s_.rows, s_.cols, L, [](Pixel) {});
    bool ok = queue.Reserve(region.boundary, pixels_);
    if (ok) RegionBoundary(labels, s_.rows, s_.cols, L, [&](Pixel p) { ok = ok && queue.Push(p); });
    if (!ok) region.pixels = -1;
    return region;
  }

  Status Grow(std::uint8_t L, double t) {
    PixelRing queue;
    // The seeds are in the region, hence selected already.
    if (QueueBoundary(L, queue).pixels < 0) return kNoMemory;
    bool reached[256] = {};
    if (const Status st = FloodGrow(image_, t, L, queue, reached, &e_->visited); st != kOk) {
      return st;
    }
    return Settle(L, book_.MergeGrownRegion(L, reached, t));
  }

  // The pixels that grew under the label grownAs belong to the region labelled label; when
  // regions were merged (or the labels differ), every label is mapped.
  Status Settle(std::uint8_t grownAs, std::int32_t label) {
    std::uint8_t mapping[256];
    std::memcpy(mapping, book_.mapping(), sizeof mapping);
    mapping[grownAs] = static_cast<std::uint8_t>(label);
    if (!KeepsEveryLabel(mapping)) Relabel(e_->labels.data(), pixels_, mapping);
    return Finish();
  }

  Status Shrink(std::uint8_t L, double t) {
    std::uint8_t* labels = e_->labels.data();
    PixelRing queue;
    const RegionExtent region = QueueBoundary(L, queue);
    if (region.pixels < 0) return kNoMemory;
    // The seeds leave the region once all are found (finding them reads the region).
    queue.ForEach([&](Pixel p) { labels[static_cast<std::int64_t>(p.row) * s_.cols + p.col] = 0; });
    if (const Status st = FloodShrink(image_, t, L, queue, &e_->visited); st != kOk) return st;
    if (e_->visited == region.pixels) {  // nothing left: the region goes, labels above it drop
      book_.RemoveRegion(L);
      Relabel(labels, pixels_, book_.mapping());
      return Finish();
    }
    book_.SetThreshold(L, t);
    return Finish();
  }

  Status Finish() {
    e_->count = book_.count();
    return kOk;
  }

  const MaskState& s_;
  MaskEdit* e_;
  std::int64_t pixels_;
  FillImage image_;
  LabelBook book_;
};

}  // namespace

Status EditMask(const MaskState& state, const MaskClick& click, MaskEdit* edit) {
  const std::int64_t pixels = static_cast<std::int64_t>(state.rows) * state.cols;
  edit->labels = Buffer<std::uint8_t>::Allocate(static_cast<std::size_t>(pixels));
  edit->thresholds = Buffer<double>::Allocate(static_cast<std::size_t>(state.count) + 1);
  if (!edit->labels || !edit->thresholds) return kNoMemory;
  if (state.count > 0) {
    std::copy(state.thresholds, state.thresholds + state.count, edit->thresholds.data());
  }
  edit->count = state.count;
  edit->visited = 0;
  // Labels above the thresholds' count (or above 254) have no threshold to work with.
  const std::uint8_t top = pixels > 0 ? CopyLabels(edit->labels.data(), state.labels, pixels) : 0;
  const bool labelsKnown = top <= std::min(state.count, kMaxRegions);
  Editor editor(state, edit);
  const bool inside = click.given && click.row >= 0 && click.row < state.rows && click.col >= 0 &&
                      click.col < state.cols;
  if (!inside || state.levels == nullptr ||
      state.levels[static_cast<std::int64_t>(click.row) * state.cols + click.col] < 1 ||
      !labelsKnown) {
    return editor.Unchanged();
  }
  return editor.Run(click);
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
