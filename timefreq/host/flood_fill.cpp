#include "timefreq/host/flood_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel::tf {
namespace {

// Levels are int16, so "level >= t" is "level >= ceil(t)" and "level <= t" is
// "level <= floor(t)"; bounds past the int16 range (and NaN) select nothing or everything.
std::int32_t LowestJoining(double t) {
  if (!(t <= 32767.0)) return 32768;  // NaN too: no level is >= NaN
  if (t <= -32768.0) return -32768;
  return static_cast<std::int32_t>(std::ceil(t));
}

std::int32_t HighestLeaving(double t) {
  if (!(t >= -32768.0)) return -32769;
  if (t >= 32767.0) return 32767;
  return static_cast<std::int32_t>(std::floor(t));
}

// Breadth-first walk: take a pixel off the queue, offer its four neighbours to take(index),
// which marks a neighbour that is to be queued and says so. take decides without branches, and
// a neighbour's slot is written whether or not it is queued: on noisy levels whether a neighbour
// joins is as good as random, and a mispredicted branch per neighbour cost more than the fill.
template <class Take>
Status Walk(const FillImage& image, PixelRing& queue, std::int64_t* visited, Take&& take) {
  const std::int32_t rows = image.rows, cols = image.cols;
  std::int64_t count = 0;
  Pixel p;
  while (queue.Pop(&p)) {
    ++count;
    if (!queue.MakeRoom()) return kNoMemory;
    const std::size_t at = static_cast<std::size_t>(p.row) * cols + p.col;
    if (p.row > 0) queue.PushIf(take(at - cols), {p.row - 1, p.col});
    if (p.row + 1 < rows) queue.PushIf(take(at + cols), {p.row + 1, p.col});
    if (p.col > 0) queue.PushIf(take(at - 1), {p.row, p.col - 1});
    if (p.col + 1 < cols) queue.PushIf(take(at + 1), {p.row, p.col + 1});
  }
  if (visited != nullptr) *visited = count;
  return kOk;
}

}  // namespace

bool PixelRing::Reserve(std::int64_t seeds, std::int64_t limit) {
  const std::int64_t wanted = 4 * std::max<std::int64_t>(seeds, 1024);
  limit_ = static_cast<std::size_t>(std::max<std::int64_t>(limit, 1)) + kSlack;
  capacity_ = std::min(static_cast<std::size_t>(wanted), limit_);
  head_ = count_ = 0;
  slots_ = Buffer<Pixel>::Allocate(capacity_);
  if (!slots_) capacity_ = 0;
  return static_cast<bool>(slots_);
}

bool PixelRing::Grow() {
  if (capacity_ >= limit_) return false;  // cannot happen while each pixel is queued once
  const std::size_t larger = capacity_ > limit_ / 4 ? limit_ : 4 * capacity_;
  auto block = Buffer<Pixel>::Allocate(larger);
  if (!block) return false;
  // The ring, oldest first: from head to the end of the block, then the wrapped part.
  const std::size_t first = std::min(count_, capacity_ - head_);
  std::memcpy(block.data(), slots_.data() + head_, first * sizeof(Pixel));
  std::memcpy(block.data() + first, slots_.data(), (count_ - first) * sizeof(Pixel));
  slots_ = std::move(block);
  capacity_ = larger;
  head_ = 0;
  return true;
}

Status FloodGrow(const FillImage& image, double threshold, std::uint8_t region, PixelRing& queue,
                 bool reached[256], std::int64_t* visited) {
  const std::int32_t lowest = LowestJoining(threshold);
  const std::int16_t* levels = image.levels;
  std::uint8_t* labels = image.labels;
  return Walk(image, queue, visited, [&](std::size_t q) {
    const std::uint8_t label = labels[q];
    const bool joins = (label != region) & (levels[q] >= lowest);
    reached[label] |= joins;
    labels[q] = joins ? region : label;
    return joins;
  });
}

Status FloodShrink(const FillImage& image, double threshold, std::uint8_t region, PixelRing& queue,
                   std::int64_t* removed) {
  const std::int32_t highest = HighestLeaving(threshold);
  const std::int16_t* levels = image.levels;
  std::uint8_t* labels = image.labels;
  return Walk(image, queue, removed, [&](std::size_t q) {
    const std::uint8_t label = labels[q];
    const bool leaves = (label == region) & (levels[q] <= highest);
    labels[q] = leaves ? 0 : label;
    return leaves;
  });
}

}  // namespace zel::tf
