#include "timefreq/host/flood_fill.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The fills decide sixteen pixels of a row at once (Bits: bit k for pixel k) and branch once per
// run of pixels they find, not once per pixel: on noisy levels a branch per pixel mispredicts
// often, and each misprediction also throws away the loads of the rows ahead already under way.
#if defined(__SSE2__)
// Bytes 0xFF where a > b, for sixteen levels a (or sixteen levels b).
inline __m128i Greater(__m128i a0, __m128i a1, __m128i b0, __m128i b1) {
  return _mm_packs_epi16(_mm_cmpgt_epi16(a0, b0), _mm_cmpgt_epi16(a1, b1));
}
inline __m128i Load(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
#endif

// What a growing fill takes: pixels outside the region at or above the lowest level, which is
// within the int16 range unless it takes nothing.
// Bit k set where pixel k of the 16 from labels, levels joins the region under the rule, one
// pixel at a time: the fills' path where there are no 16-byte vectors.
template <class Rule>
std::uint32_t JoinBitsOneByOne(const Rule& rule, const std::uint8_t* labels,
                               const std::int16_t* levels) {
  std::uint32_t bits = 0;
  for (int k = 0; k < 16; ++k) {
    bits |= static_cast<std::uint32_t>(rule.Joins(labels[k], levels[k])) << k;
  }
  return bits;
}

class GrowRule {
 public:
  GrowRule(std::uint8_t region, std::int32_t lowest, bool* reached)
      : region_(region), lowest_(lowest), reached_(reached) {
#if defined(__SSE2__)
    regionWide_ = _mm_set1_epi8(static_cast<char>(region));
    lowestWide_ = _mm_set1_epi16(static_cast<std::int16_t>(std::clamp(lowest, -32768, 32767)));
#endif
  }
  bool TakesNothing() const {
    return lowest_ > 32767;
  }
  bool Joins(std::uint8_t label, std::int16_t level) const {
    return (label != region_) & (level >= lowest_);
  }
  std::uint32_t Bits(const std::uint8_t* labels, const std::int16_t* levels) const {
#if defined(__SSE2__)
    // Left out: the region's own pixels, and levels below the lowest.
    const __m128i out =
        _mm_or_si128(_mm_cmpeq_epi8(Load(labels), regionWide_),
                     Greater(lowestWide_, lowestWide_, Load(levels), Load(levels + 8)));
    return ~static_cast<std::uint32_t>(_mm_movemask_epi8(out)) & 0xFFFFu;
#else
    return JoinBitsOneByOne(*this, labels, levels);
#endif
  }
  void Take(std::uint8_t* labels, std::int32_t first, std::int32_t last) const {
    for (std::int32_t k = first; k <= last; ++k) reached_[labels[k]] = true;
    std::memset(labels + first, region_, static_cast<std::size_t>(last - first + 1));
  }

 private:
  std::uint8_t region_;
  std::int32_t lowest_;
  bool* reached_;
#if defined(__SSE2__)
  __m128i regionWide_, lowestWide_;
#endif
};

// What a shrinking fill takes: pixels of the region at or below the highest level, which is
// within the int16 range unless it takes nothing.
class ShrinkRule {
 public:
  ShrinkRule(std::uint8_t region, std::int32_t highest) : region_(region), highest_(highest) {
#if defined(__SSE2__)
    regionWide_ = _mm_set1_epi8(static_cast<char>(region));
    highestWide_ = _mm_set1_epi16(static_cast<std::int16_t>(std::clamp(highest, -32768, 32767)));
#endif
  }
  bool TakesNothing() const {
    return highest_ < -32768;
  }
  bool Joins(std::uint8_t label, std::int16_t level) const {
    return (label == region_) & (level <= highest_);
  }
  std::uint32_t Bits(const std::uint8_t* labels, const std::int16_t* levels) const {
#if defined(__SSE2__)
    // Taken: the region's pixels whose level is not above the highest.
    const __m128i taken =
        _mm_andnot_si128(Greater(Load(levels), Load(levels + 8), highestWide_, highestWide_),
                         _mm_cmpeq_epi8(Load(labels), regionWide_));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(taken));
#else
    return JoinBitsOneByOne(*this, labels, levels);
#endif
  }
  void Take(std::uint8_t* labels, std::int32_t first, std::int32_t last) const {
    std::memset(labels + first, 0, static_cast<std::size_t>(last - first + 1));
  }

 private:
  std::uint8_t region_;
  std::int32_t highest_;
#if defined(__SSE2__)
  __m128i regionWide_, highestWide_;
#endif
};

// Reads of memory the fill has not touched yet take long (several hundred nanoseconds where the
// image lies outside the processor's own caches), and a fill over a thin region finds its next
// row only once the row before has arrived. So the rows a span will search are fetched ahead:
// when it is queued, the row beyond it and the one after that (a region's rows mostly continue
// where the last ones were); and when it is a few places from the front of the queue, the rows
// around it (the only fetch that helps seeds, all queued before the fill begins). The fetches
// are inlined where they are used: GCC counts a prefetch as no effect at all and drops every
// call of a function that does nothing else.
constexpr std::size_t kFetchAhead = 8;

// Fetches the levels and labels of row `row` that a search over columns first ... last reads:
// from sixteen columns before to sixteen after.
[[gnu::always_inline]] inline void FetchRow(const FillImage& image, std::int32_t row,
                                            std::int32_t first, std::int32_t last) {
  if (row < 0 || row >= image.rows) return;
  const std::size_t start = static_cast<std::size_t>(row) * static_cast<std::size_t>(image.cols);
  const std::int32_t from = std::max(first - 16, 0), to = std::min(last + 16, image.cols - 1);
  const std::int16_t* levels = image.levels + start;
  const std::uint8_t* labels = image.labels + start;
  for (std::int32_t c = from; c < to; c += 32) __builtin_prefetch(levels + c);
  __builtin_prefetch(levels + to);
  for (std::int32_t c = from; c < to; c += 64) __builtin_prefetch(labels + c);
  __builtin_prefetch(labels + to);
}

[[gnu::always_inline]] inline void Fetch(const FillImage& image, const Span& s) {
  FetchRow(image, s.row - 1, s.first, s.last);
  FetchRow(image, s.row + 1, s.first, s.last);
  if (s.fromRow < 0) FetchRow(image, s.row, s.first - 1, s.last + 1);  // a seed's sides
}

// One row of the image, as a rule sees it.
template <class Rule>
struct Row {
  const Rule& rule;
  std::uint8_t* labels;
  const std::int16_t* levels;
  std::int32_t cols;

  bool Joins(std::int32_t c) const { return rule.Joins(labels[c], levels[c]); }
  std::uint32_t Bits(std::int32_t c) const { return rule.Bits(labels + c, levels + c); }

  // The last column of the run of taken pixels that reaches column c - 1.
  std::int32_t RunEnd(std::int32_t c) const {
    for (; c + 16 <= cols; c += 16) {
      if (const std::uint32_t stop = ~Bits(c) & 0xFFFFu; stop != 0) {
        return c + std::countr_zero(stop) - 1;
      }
    }
    while (c < cols && Joins(c)) ++c;
    return c - 1;
  }
  // The first column of the run of taken pixels that reaches column c.
  std::int32_t RunStart(std::int32_t c) const {
    for (; c >= 16; c -= 16) {
      if (const std::uint32_t stop = ~Bits(c - 16) & 0xFFFFu; stop != 0) {
        return c - 16 + (31 - std::countl_zero(stop)) + 1;
      }
    }
    while (c > 0 && Joins(c - 1)) --c;
    return c;
  }
  // Finds the runs of taken pixels that meet columns from ... to, each whole: calls found(first,
  // last) for each, which takes it; stops early (false) when found does.
  template <class Found>
  bool Search(std::int32_t from, std::int32_t to, Found&& found) const {
    std::int32_t c = from;
    while (c <= to) {
      std::int32_t first, last;
      if (c + 16 <= cols) {
        const std::uint32_t all = Bits(c);
        const std::int32_t width = to - c + 1;
        const std::uint32_t bits = width >= 16 ? all : all & ((1u << width) - 1);
        if (bits == 0) {
          c += 16;
          continue;
        }
        const int k = std::countr_zero(bits);
        first = c + k;
        const std::uint32_t stop = (~all & 0xFFFFu) >> k;
        last = stop != 0 ? first + std::countr_zero(stop) - 1 : RunEnd(c + 16);
      } else {
        if (!Joins(c)) {
          ++c;
          continue;
        }
        first = c;
        last = RunEnd(c + 1);
      }
      // Pixels left of from were not searched; inside the range, the pixel before c was
      // searched and not taken.
      if (first == from) first = RunStart(first);
      rule.Take(labels, first, last);
      if (!found(first, last)) return false;
      c = last + 2;  // the pixel after the run is not taken
    }
    return true;
  }
};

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
  if (rule.TakesNothing()) {
    while (queue.Pop(&s)) {
    }
    if (taken != nullptr) *taken = 0;
    return kOk;
  }
  auto search = [&](std::int32_t row, std::int32_t from, std::int32_t to) {
    const std::size_t start = static_cast<std::size_t>(row) * static_cast<std::size_t>(cols);
    const Row<Rule> line{rule, image.labels + start, image.levels + start, cols};
    return line.Search(from, to, [&](std::int32_t first, std::int32_t last) {
      count += last - first + 1;
      if (const std::int32_t away = row - s.row; away != 0) {  // not beside a seed
        FetchRow(image, row + away, first, last);
        FetchRow(image, row + 2 * away, first, last);
      }
      return queue.Push({row, first, last, s.row, s.first, s.last});
    });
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
      // A seed's sides: one pixel each, looked at before a search is set up for it.
      const std::size_t start = static_cast<std::size_t>(s.row) * static_cast<std::size_t>(cols);
      const std::uint8_t* labels = image.labels + start;
      const std::int16_t* levels = image.levels + start;
      const std::int32_t before = s.first - 1, after = s.last + 1;
      ok = (before < 0 || !rule.Joins(labels[before], levels[before]) ||
            search(s.row, before, before)) &&
           (after == cols || !rule.Joins(labels[after], levels[after]) ||
            search(s.row, after, after));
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
