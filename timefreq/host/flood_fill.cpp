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

// What a growing fill takes: pixels outside the region at or above the lowest level.
struct GrowRule {
  std::uint8_t region;
  std::int32_t lowest;
  bool* reached;
  bool Joins(std::uint8_t label, std::int16_t level) const {
    return (label != region) & (level >= lowest);
  }
  void Take(std::uint8_t& label) const {
    reached[label] = true;
    label = region;
  }
};

// What a shrinking fill takes: pixels of the region at or below the highest level.
struct ShrinkRule {
  std::uint8_t region;
  std::int32_t highest;
  bool Joins(std::uint8_t label, std::int16_t level) const {
    return (label == region) & (level <= highest);
  }
  void Take(std::uint8_t& label) const { label = 0; }
};

// The rows around the span this many places ahead in the queue are fetched into the cache while
// the spans before it are worked on: a fill reaches a new row every span or two, and without
// this it mostly waits for memory.
constexpr std::size_t kFetchAhead = 8;

void Fetch(const FillImage& image, const Span& s) {
  for (std::int32_t row = s.row - 1; row <= s.row + 1; row += 2) {
    if (row < 0 || row == image.rows) continue;
    const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(image.cols) +
                           static_cast<std::size_t>(s.first);
    __builtin_prefetch(image.levels + at);
    __builtin_prefetch(image.labels + at);
  }
}

// Takes a span off the queue and searches its neighbours for pixels the rule takes: the row
// above and the row below over the span's columns (but for the columns of the span it was found
// from, taken already), and for a seed the pixel on either side of it (a span the fill found
// ends where the rule stops taking). Each pixel found grows into the widest span around it,
// which is taken and queued.
template <class Rule>
Status Walk(const FillImage& image, SpanRing& queue, std::int64_t* taken, const Rule& rule) {
  const std::int32_t rows = image.rows, cols = image.cols;
  std::int64_t count = 0;
  Span s;
  auto search = [&](std::int32_t row, std::int32_t from, std::int32_t to) {
    const std::size_t start = static_cast<std::size_t>(row) * static_cast<std::size_t>(cols);
    std::uint8_t* labels = image.labels + start;
    const std::int16_t* levels = image.levels + start;
    for (std::int32_t c = from; c <= to; ++c) {
      if (!rule.Joins(labels[c], levels[c])) continue;
      std::int32_t first = c, last = c;
      while (first > 0 && rule.Joins(labels[first - 1], levels[first - 1])) --first;
      while (last + 1 < cols && rule.Joins(labels[last + 1], levels[last + 1])) ++last;
      for (std::int32_t k = first; k <= last; ++k) rule.Take(labels[k]);
      count += last - first + 1;
      if (!queue.Push({row, first, last, s.row, s.first, s.last})) return false;
      c = last + 1;  // the pixel after the span was not taken: the search goes on past it
    }
    return true;
  };
  while (queue.Pop(&s)) {
    if (const Span* later = queue.Ahead(kFetchAhead)) Fetch(image, *later);
    bool ok = true;
    for (std::int32_t row = s.row - 1; ok && row <= s.row + 1; row += 2) {
      if (row < 0 || row == rows) continue;
      if (row != s.fromRow) {
        ok = search(row, s.first, s.last);
      } else {
        ok = (s.first >= s.fromFirst || search(row, s.first, s.fromFirst - 1)) &&
             (s.last <= s.fromLast || search(row, s.fromLast + 1, s.last));
      }
    }
    if (ok && s.fromRow < 0) {
      ok = (s.first == 0 || search(s.row, s.first - 1, s.first - 1)) &&
           (s.last + 1 == cols || search(s.row, s.last + 1, s.last + 1));
    }
    if (!ok) return kNoMemory;
  }
  if (taken != nullptr) *taken = count;
  return kOk;
}

}  // namespace

bool SpanRing::Reserve(std::int64_t seeds, std::int64_t limit) {
  const std::int64_t wanted = 4 * std::max<std::int64_t>(seeds, 1024);
  limit_ = static_cast<std::size_t>(std::max<std::int64_t>(limit, 1));
  capacity_ = std::min(static_cast<std::size_t>(wanted), limit_);
  head_ = count_ = 0;
  slots_ = Buffer<Span>::Allocate(capacity_);
  if (!slots_) capacity_ = 0;
  return static_cast<bool>(slots_);
}

bool SpanRing::Grow() {
  if (capacity_ >= limit_) return false;  // cannot happen while each pixel is taken once
  const std::size_t larger = capacity_ > limit_ / 4 ? limit_ : 4 * capacity_;
  auto block = Buffer<Span>::Allocate(larger);
  if (!block) return false;
  // The ring, oldest first: from head to the end of the block, then the wrapped part.
  const std::size_t first = std::min(count_, capacity_ - head_);
  std::memcpy(block.data(), slots_.data() + head_, first * sizeof(Span));
  std::memcpy(block.data() + first, slots_.data(), (count_ - first) * sizeof(Span));
  slots_ = std::move(block);
  capacity_ = larger;
  head_ = 0;
  return true;
}

Status FloodGrow(const FillImage& image, double threshold, std::uint8_t region, SpanRing& queue,
                 bool reached[256], std::int64_t* taken) {
  return Walk(image, queue, taken, GrowRule{region, LowestJoining(threshold), reached});
}

Status FloodShrink(const FillImage& image, double threshold, std::uint8_t region, SpanRing& queue,
                   std::int64_t* taken) {
  return Walk(image, queue, taken, ShrinkRule{region, HighestLeaving(threshold)});
}

}  // namespace zel::tf
