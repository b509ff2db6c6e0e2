#include "timefreq/host/masks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "timefreq/host/flood_fill.h"
#include "timefreq/host/host_array.h"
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

bool LabelsWithinCount(const std::uint8_t* labels, std::int64_t pixels, std::int32_t count) {
  std::uint8_t top = 0;
  for (std::int64_t p = 0; p < pixels; ++p) top = std::max(top, labels[p]);
  return top <= count;
}

class Editor {
 public:
  Editor(const MaskState& s, MaskEdit* e)
      : s_(s),
        e_(e),
        pixels_(static_cast<std::int64_t>(s.rows) * s.cols),
        image_{s.levels, s.labels, s.rows, s.cols},
        book_(e->thresholds.data(), s.count) {}

  Status Run(const MaskClick& click) {
    std::uint8_t* sel = e_->labels.data();
    const std::int64_t at = static_cast<std::int64_t>(click.row) * s_.cols + click.col;
    const double g = s_.levels[at];
    const RegionExtent region = RegionAt(s_.labels, s_.rows, s_.cols, click.row, click.col, sel);
    const std::int32_t L = region.label;
    if (L == 0) {
      if (click.mode != kMaskGrow) return Unchanged();
      return Create(click, g);
    }
    const double t = book_.threshold(L);
    if (click.mode == kMaskGrow) return Grow(region, GrownThreshold(t, click.growFraction));
    if (click.mode == kMaskShrink) return Shrink(region, ShrunkThreshold(t, click.shrinkFraction));
    book_.RemoveRegion(L);  // delete: the selection is the region, whose pixels become 0
    return Finish(0, book_.mapping());
  }

  Status Unchanged() {
    if (pixels_ > 0) std::memcpy(e_->labels.data(), s_.labels, static_cast<std::size_t>(pixels_));
    return Finish();
  }

 private:
  Status Create(const MaskClick& click, double g) {
    std::uint8_t* sel = e_->labels.data();
    sel[static_cast<std::int64_t>(click.row) * s_.cols + click.col] = 1;
    PixelRing queue;
    if (!queue.Reserve(1, pixels_) || !queue.Push({click.row, click.col})) return kNoMemory;
    bool reached[256] = {};
    if (const Status st = FloodGrow(image_, g, sel, queue, reached, &e_->visited); st != kOk) {
      return st;
    }
    const std::int32_t label = book_.MergeNewRegion(reached, g);
    if (label == 0) return Unchanged();  // region 255 would be needed
    return Finish(label, book_.mapping());
  }

  // Queues the boundary pixels of the region (the selection) as seeds: counted first, so that
  // the queue starts at four times their number.
  bool QueueBoundary(const RegionExtent& region, PixelRing& queue) {
    const std::uint8_t* sel = e_->labels.data();
    const std::int64_t seeds =
        RegionBoundary(sel, s_.rows, s_.cols, region.firstRow, region.lastRow, [](Pixel) {});
    if (!queue.Reserve(seeds, pixels_)) return false;
    bool ok = true;
    RegionBoundary(sel, s_.rows, s_.cols, region.firstRow, region.lastRow,
                   [&](Pixel p) { ok = ok && queue.Push(p); });
    return ok;
  }

  Status Grow(const RegionExtent& region, double t) {
    std::uint8_t* sel = e_->labels.data();
    PixelRing queue;
    // The region stays selected: its boundary pixels, as seeds, would be selected first anyway.
    if (!QueueBoundary(region, queue)) return kNoMemory;
    bool reached[256] = {};
    reached[region.label] = true;
    if (const Status st = FloodGrow(image_, t, sel, queue, reached, &e_->visited); st != kOk) {
      return st;
    }
    return Finish(book_.MergeGrownRegion(region.label, reached, t), book_.mapping());
  }

  Status Shrink(const RegionExtent& region, double t) {
    std::uint8_t* sel = e_->labels.data();
    PixelRing queue;
    if (!QueueBoundary(region, queue)) return kNoMemory;
    // The seeds leave the selection once all are found (finding them reads the selection).
    queue.ForEach([&](Pixel p) { sel[static_cast<std::int64_t>(p.row) * s_.cols + p.col] = 0; });
    std::int64_t removed = 0;
    if (const Status st = FloodShrink(image_, t, sel, queue, &removed); st != kOk) return st;
    e_->visited = removed;
    const std::int32_t L = region.label;
    if (removed == region.pixels) {  // nothing left: the region goes, labels above it drop
      book_.RemoveRegion(L);
      return Finish(0, book_.mapping());
    }
    book_.SetThreshold(L, t);
    std::uint8_t mapping[256];
    std::memcpy(mapping, book_.mapping(), sizeof mapping);
    mapping[L] = 0;  // pixels of the region that left the selection
    return Finish(static_cast<std::uint8_t>(L), mapping);
  }

  Status Finish(std::int32_t selectedLabel, const std::uint8_t* mapping) {
    Relabel(s_.labels, pixels_, mapping, static_cast<std::uint8_t>(selectedLabel),
            e_->labels.data());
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
  Editor editor(state, edit);
  const bool inside = click.given && click.row >= 0 && click.row < state.rows && click.col >= 0 &&
                      click.col < state.cols;
  if (!inside || state.levels == nullptr ||
      state.levels[static_cast<std::int64_t>(click.row) * state.cols + click.col] < 1 ||
      !LabelsWithinCount(state.labels, pixels, state.count)) {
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
