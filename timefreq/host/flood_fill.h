// Flood fills over a grey-level image, breadth first from a set of seed pixels, with the four
// neighbours above, below, left and right (no wrap at the borders).
//
// Both fills mark a pixel the moment it is queued rather than when it leaves the queue: the set
// reached is the same, but each pixel enters the queue at most once, so the queue never holds
// more entries than the image has pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "timefreq/host/codes.h"

namespace zel::tf {

struct Pixel {
  std::int32_t row, col;
};

// A ring of pixel coordinates that grows fourfold when full, up to a given limit (the pixel
// count of the image, no fill ever queues more, plus kSlack). Growth copies the ring, oldest
// first, into the larger block and carries on.
class PixelRing {
 public:
  // Entries past the pixel count, so that the four neighbours of a pixel can be offered after
  // one check for room (MakeRoom) rather than one per neighbour.
  static constexpr std::size_t kSlack = 4;

  // Room for 4 x max(seeds, 1024) pixels, but no more than limit + kSlack; false when out of
  // memory.
  [[nodiscard]] bool Reserve(std::int64_t seeds, std::int64_t limit);
  // Room for kSlack more entries (growing when needed); false when out of memory.
  [[nodiscard]] bool MakeRoom() { return capacity_ - count_ >= kSlack || Grow(); }
  // Queues p when queued is true; the slot is written either way. Needs room (MakeRoom).
  void PushIf(bool queued, Pixel p) {
    std::size_t tail = head_ + count_;
    if (tail >= capacity_) tail -= capacity_;
    slots_[tail] = p;
    count_ += queued ? 1 : 0;
  }
  [[nodiscard]] bool Push(Pixel p) {
    if (count_ == capacity_ && !Grow()) return false;
    std::size_t tail = head_ + count_;
    if (tail >= capacity_) tail -= capacity_;
    slots_[tail] = p;
    ++count_;
    return true;
  }
  bool Pop(Pixel* p) {
    if (count_ == 0) return false;
    *p = slots_[head_];
    if (++head_ == capacity_) head_ = 0;
    --count_;
    return true;
  }
  // Calls f(pixel) for every queued pixel, oldest first.
  template <class F>
  void ForEach(F&& f) const {
    for (std::size_t k = 0, at = head_; k < count_; ++k, at = at + 1 == capacity_ ? 0 : at + 1) {
      f(slots_[at]);
    }
  }
  std::size_t capacity() const { return capacity_; }

 private:
  [[nodiscard]] bool Grow();

  Buffer<Pixel> slots_;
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

// FloodGrow: the selection is the pixels labelled region; the queued seeds must be selected
// already. From each pixel taken off the queue, neighbours that are not selected and whose level
// is >= threshold join: reached[their old label] is set, they take the label region and are
// queued. visited counts the pixels taken off the queue.
[[nodiscard]] Status FloodGrow(const FillImage& image, double threshold, std::uint8_t region,
                               PixelRing& queue, bool reached[256], std::int64_t* visited);

// FloodShrink: the selection is the pixels labelled region; the queued seeds must already be
// out of it (label 0). From each pixel taken off the queue, neighbours still in the region whose
// level is <= threshold leave it (label 0) and are queued. removed counts the pixels that left.
[[nodiscard]] Status FloodShrink(const FillImage& image, double threshold, std::uint8_t region,
                                 PixelRing& queue, std::int64_t* removed);

}  // namespace zel::tf
