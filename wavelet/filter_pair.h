// A filter pair (lowpass first) and the one common length M that both filters are brought to
// before filtering. M fixes the extension length L = M - 1 and through it every output length
// of the filter banks and transforms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "wavelet/codes.h"

namespace zel::wav {

// M for filters of a and b taps (both >= 1):  a = b      -> a (odd or even, no rounding)
//                                              a != b     -> max(a, b) rounded up to even
// In 64 bits: a length of INT32_MAX with an unequal partner gives M = 2^31.
[[nodiscard]] constexpr std::int64_t CommonFilterLength(std::int64_t a, std::int64_t b) {
  if (a == b) return a;
  const std::int64_t longer = a > b ? a : b;
  return longer % 2 == 0 ? longer : longer + 1;
}

// A pair of lengths every filter bank accepts: both at least 1, and M an int32 (so L and the
// output lengths that follow from it can be formed without wrapping).
[[nodiscard]] constexpr bool ValidFilterLengths(std::int32_t a, std::int32_t b) {
  return a >= 1 && b >= 1 && CommonFilterLength(a, b) <= INT32_MAX;
}

// L: the samples added on each side of a signal before filtering with the pair. For lengths
// that pass ValidFilterLengths.
[[nodiscard]] constexpr std::int32_t ExtensionLength(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(CommonFilterLength(a, b) - 1);
}

// Zero-fills firstOut and secondOut (m doubles each) and places the two filters:
//   equal lengths       both at slot 0;
//   unequal lengths     the longer so that it ends in the last slot (slot 0 when its length is
//                       even, slot 1 when odd), the shorter at slot (m - shorter) / 2.
// Lengths 9 and 7 (m = 10):  long  . 0 1 2 3 4 5 6 7 8      short  . 0 1 2 3 4 5 6 . .
// Lengths 2 and 5 (m = 6):   long  . 0 1 2 3 4              short  . . 0 1 . .
void AlignFilterPair(const double* first, std::int32_t firstLen, const double* second,
                     std::int32_t secondLen, double* firstOut, double* secondOut, std::int32_t m);

// A pair aligned into one block of 2·M doubles (lowpass taps, then highpass taps), followed by
// `scratch` doubles of working space for the caller, so that a filter bank needs one allocation.
class AlignedPair {
 public:
  // kNoMemory when the block can't be allocated. Lengths must be >= 1.
  [[nodiscard]] Status Build(const double* lo, std::int32_t nLo, const double* hi, std::int32_t nHi,
                             std::size_t scratch = 0);
  const double* lo() const { return block_.data(); }
  const double* hi() const { return block_.data() + taps_; }
  double* scratch() { return block_.data() + 2 * static_cast<std::size_t>(taps_); }
  std::int32_t taps() const { return taps_; }

 private:
  Buffer<double> block_;
  std::int32_t taps_ = 0;
};

}  // namespace zel::wav
