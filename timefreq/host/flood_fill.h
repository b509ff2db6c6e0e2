// Flood fills over a grey-level image from a set of seed pixels, with the four neighbours above,
// below, left and right (no wrap at the borders).
//
// The fills work on spans, runs of pixels of one row: a span is taken whole (every pixel of it
// joins, or leaves, the selection) the moment it is found, then queued so that the rows above and
// below it are searched for more. Reading a row left to right costs a fraction of what a queue
// entry per pixel did, with three rows' worth of image at hand for each step. The set reached is
// the one a pixel-by-pixel breadth-first fill reaches; each pixel is taken at most once, so the
// queue never holds more spans than the image has pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "timefreq/host/codes.h"

namespace zel::tf {

// Pixels first ... last (inclusive) of one row. A span that a fill found also holds the span it
// was found from: the row above or below (fromRow) and that span's columns, whose pixels are
// taken already, so that the fill does not search them again. A seed has fromRow -1.
struct Span {
  std::int32_t row, first, last;
  std::int32_t fromRow = -1, fromFirst = 0, fromLast = -1;
};

// A ring of spans that grows fourfold when full, up to a given limit (the pixel count of the
// image: no fill ever queues more). Growth copies the ring, oldest first, into the larger block
// and carries on.
class SpanRing {
 public:
  // Room for 4 x max(seeds, 1024) spans, but no more than limit; false when out of memory.
  [[nodiscard]] bool Reserve(std::int64_t seeds, std::int64_t limit);
  [[nodiscard]] bool Push(Span s) {
    if (count_ == capacity_ && !Grow()) return false;
    std::size_t tail = head_ + count_;
    if (tail >= capacity_) tail -= capacity_;
    slots_[tail] = s;
    ++count_;
    return true;
  }
  bool Pop(Span* s) {
    if (count_ == 0) return false;
    *s = slots_[head_];
    if (++head_ == capacity_) head_ = 0;
    --count_;
    return true;
  }
  // The span that Pop will give after k more pops; null when fewer are queued.
  const Span* Ahead(std::size_t k) const {
    if (k >= count_) return nullptr;
    std::size_t at = head_ + k;
    if (at >= capacity_) at -= capacity_;
    return &slots_[at];
  }
  // Calls f(span) for every queued span, oldest first.
  template <class F>
  void ForEach(F&& f) const {
    for (std::size_t k = 0, at = head_; k < count_; ++k, at = at + 1 == capacity_ ? 0 : at + 1) {
      f(slots_[at]);
    }
  }
  std::size_t capacity() const { return capacity_; }

 private:
  [[nodiscard]] bool Grow();

  Buffer<Span> slots_;
  std::size_t capacity_ = 0, head_ = 0, count_ = 0, limit_ = 0;
};

// The image a fill works on: grey levels, and the labels of the region mask, which the fill
// edits in place, rows x cols each. The selection is read off the labels: the pixels carrying
// one label.
struct FillImage {
  const std::int16_t* levels;
  std::uint8_t* labels;
  std::int32_t rows, cols;
};

// FloodGrow: the selection is the pixels labelled region; the queued seed spans must be selected
// already. Pixels that are not selected and whose level is >= threshold join when they neighbour
// a seed or a pixel that joined: reached[their old label] is set and they take the label region.
// taken counts the pixels that joined.
[[nodiscard]] Status FloodGrow(const FillImage& image, double threshold, std::uint8_t region,
                               SpanRing& queue, bool reached[256], std::int64_t* taken);

// FloodShrink: the selection is the pixels labelled region; the queued seed spans must already
// be out of it (label 0). Pixels still in the region whose level is <= threshold leave it
// (label 0) when they neighbour a seed or a pixel that left. taken counts the pixels that left.
[[nodiscard]] Status FloodShrink(const FillImage& image, double threshold, std::uint8_t region,
                                 SpanRing& queue, std::int64_t* taken);

}  // namespace zel::tf
