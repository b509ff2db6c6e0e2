// Common length and alignment of a filter pair, and the record that carries a pair (or a
// sampled wavelet) between the core and its callers.
#include "wavelet/filter_pair.h"

#include <algorithm>

#include "wavelet/wavra.h"

namespace zel::wav {

void AlignFilterPair(const double* first, std::int32_t firstLen, const double* second,
                     std::int32_t secondLen, double* firstOut, double* secondOut, std::int32_t m) {
  std::fill(firstOut, firstOut + m, 0.0);
  std::fill(secondOut, secondOut + m, 0.0);
  std::int32_t firstAt = 0;
  std::int32_t secondAt = 0;
  if (firstLen != secondLen) {
    // The longer filter ends in the last slot; the shorter sits in the middle, rounded down.
    const bool firstLonger = firstLen > secondLen;
    const std::int32_t longer = firstLonger ? firstLen : secondLen;
    const std::int32_t shorter = firstLonger ? secondLen : firstLen;
    const std::int32_t longAt = longer % 2 == 0 ? 0 : 1;
    const std::int32_t shortAt = (m - shorter) / 2;
    firstAt = firstLonger ? longAt : shortAt;
    secondAt = firstLonger ? shortAt : longAt;
  }
  std::copy(first, first + firstLen, firstOut + firstAt);
  std::copy(second, second + secondLen, secondOut + secondAt);
}

Status AlignedPair::Build(const double* lo, std::int32_t nLo, const double* hi, std::int32_t nHi,
                          std::size_t scratch) {
  const auto m = static_cast<std::int32_t>(CommonFilterLength(nLo, nHi));
  block_ = Buffer<double>::Allocate(2 * static_cast<std::uint64_t>(m) + scratch);
  if (!block_) return kNoMemory;
  taps_ = m;
  AlignFilterPair(lo, nLo, hi, nHi, block_.data(), block_.data() + m, m);
  return kOk;
}

}  // namespace zel::wav
